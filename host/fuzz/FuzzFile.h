#pragma once
// The readers under fuzzing take file paths: each input is written to one file of this process,
// named with the extension that chooses the reader, and read back from there.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzfile {

// A path in TMPDIR (or /tmp) unique to this process, ending in the given name.
inline std::string pathFor(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/dorvanta-fuzz-" + std::to_string(getpid()) + "-" + name;
}

// Writes the input whole; false when the file cannot be written.
inline bool write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace fuzzfile
