#pragma once
// Text patterns of MEL: the regular expressions of match and substitute, and the wildcards of
// gmatch and ls. Both run in time proportional to the pattern times the text and use no
// recursion over the text, so that no input can exhaust the stack or take exponential time.
#include <cstddef>
#include <string>
#include <vector>

namespace reze {

// A regular expression: characters, '.', classes "[a-z]" and "[^...]", '\' escapes, groups "(...)",
// alternatives '|', the repeats '*', '+' and '?', and the anchors '^' (at the start) and '$' (at
// the end). find gives the leftmost match, the longest one there.
class MelRegex {
public:
    // False with a reason when the pattern is not a valid expression.
    bool compile(const std::string& pattern, std::string& err);
    bool find(const std::string& text, size_t& begin, size_t& end) const;

private:
    struct Inst {
        enum Op { kChar, kAny, kClass, kSplit, kJump, kBegin, kEnd, kMatch } op;
        unsigned char c = 0;
        int x = 0, y = 0;   // kSplit and kJump: targets as offsets from this instruction; kClass: class index
    };
    std::vector<Inst> code_;
    std::vector<std::string> classes_;   // 256 flags per class

    struct Parser;
};

// A wildcard pattern: '*' any run, '?' any one character, "[...]" classes, '\' escapes.
bool melGlobMatch(const std::string& pattern, const std::string& text);

}  // namespace reze
