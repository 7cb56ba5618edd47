#pragma once
// Process-wide switches of the tools. Main thread only.

// True while the face selection command switches tools: the sculpt tool's clean-up then leaves
// the node sculpting, since the selection tool goes on with it.
extern bool selCmdRunning;
