#pragma once
// Paths of the build's own files and of the sources, as the test programs and fuzz targets name
// them. The build records each path relative to the program's own folder and the program makes it
// absolute at run time, so the compile commands hold no absolute path of the checkout: a compiler
// cache then serves one clone's objects to another clone in another folder.
#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace dorvanta_test {

inline std::string BuildPath(const char* relative)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path = relative;
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        dir.erase(dir.rfind('/'));
        path = dir + "/" + relative;
    }
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace dorvanta_test
