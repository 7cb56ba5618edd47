#pragma once
// The one check every reader of a file in the plug-in makes before it opens the file.

namespace DorvantaSDK {

// True when `path` names something that is there but is no plain file (through any symbolic
// links): a pipe, a device, a socket or a folder. Such a thing is refused, named, before it is
// opened: opening a pipe waits for a writer that may never come, a device such as /dev/zero never
// ends, and a folder holds no bytes. A path that names nothing is not special: opening it fails the
// ordinary way.
bool KIsNotARegularFile(const char* path);

}  // namespace DorvantaSDK
