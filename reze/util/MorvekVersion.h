#pragma once
// The plug-in's version: the text the host is given at registration and the number nodes store.

// "v 6.5.27": given to the host at load, shown in the loaded message, stamped into nodes.
const char* GetVersionStr();
// 6527: the digits of the version text run together; nodes store it in "versionInt".
int GetVersionInt();
