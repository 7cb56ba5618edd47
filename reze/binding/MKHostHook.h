#pragma once

// The host services the core asks for (MEL with a string answer, the
// information output), served by the running host. The plug-in installs it
// at load and removes it at unload; until then the core's log, its known-
// procedure calls and its warnings find no host.
namespace MKHostHook {

void Install();
void Remove();

}  // namespace MKHostHook
