#pragma once
// The one check every reader of a file in the host makes before it opens the file.
#include <string>
#include <sys/stat.h>

namespace reze {

// True when `path` names something that is there but is no plain file (through any symbolic
// links): a pipe, a device, a socket or a folder. Such a thing is refused, named, before it is
// opened: opening a pipe waits for a writer that may never come, a device such as /dev/zero never
// ends, and a folder holds no bytes. A path that names nothing is not special: opening it fails
// the ordinary way.
inline bool notARegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The words that refuse such a path: "<path> is not a regular file."
inline std::string notARegularFileText(const std::string& path) { return path + " is not a regular file."; }

}  // namespace reze
