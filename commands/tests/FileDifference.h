#pragma once
// Two files written by saves compared byte for byte, for a failure message that shows where.
#include <fstream>
#include <iterator>
#include <string>

namespace savetest {

inline std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where two files first differ, around that place; "" when they are equal.
inline std::string fileDifference(const std::string& a, const std::string& b) {
    const std::string x = bytesOf(a), y = bytesOf(b);
    if (x.empty()) return a + " is empty";
    if (x == y) return "";
    size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
    const size_t from = at > 80 ? at - 80 : 0;
    return "the files differ at byte " + std::to_string(at) + " (" + std::to_string(x.size()) + " bytes against " +
           std::to_string(y.size()) + ")\n  " + x.substr(from, 160) + "\nagainst\n  " + y.substr(from, 160);
}

}  // namespace savetest
