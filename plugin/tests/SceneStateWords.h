#pragma once
// The saved-state value of a node in an ASCII scene, as words a test can damage and compare: the
// byte count, then the bytes, between the attribute's name and the closing semicolon.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "testing/HostSession.h"

namespace shelltest {

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct StateWords {
    std::string before, after;   // the text around the words
    std::vector<std::string> words;
};

// The words of the value of "<node>.blindData" in the scene text; none when it is not there.
inline StateWords stateWords(const std::string& text, const std::string& node = "n") {
    StateWords w;
    const std::string key = "\"" + node + ".blindData\" ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return w;
    const size_t start = at + key.size(), end = text.find(';', start);
    w.before = text.substr(0, start);
    w.after = text.substr(end);
    std::istringstream in(text.substr(start, end - start));
    for (std::string s; in >> s;) w.words.push_back(s);
    return w;
}

inline std::string joined(const StateWords& w) {
    std::string t = w.before;
    for (size_t i = 0; i < w.words.size(); ++i) t += (i ? " " : "") + w.words[i];
    return t + w.after;
}

// A damage done to the bytes of a saved state, as a user's tool or a broken disk leaves it.
struct StateDamage {
    const char* what;
    size_t from, to;             // bytes of the state (after the count) overwritten with `value`
    bool cut;                    // the state cut short after `from` bytes instead
    const char* value = "255";   // a byte written signed (-128 to -1) is an older scene's form
};

inline const std::vector<StateDamage>& stateDamages() {
    static const std::vector<StateDamage> damages = {
        {"version digits", 0, 3, false},
        {"the first chunks", 8, 24, false},
        {"cut short", 200, 0, true},
        {"bytes written signed", 0, 3, false, "-1"},
        {"negative numbers", 8, 12, false, "-90"},
    };
    return damages;
}

// Does `d` to the words (which must hold more than d.from and d.to bytes).
inline void damage(StateWords& w, const StateDamage& d) {
    if (d.cut) {
        w.words.resize(d.from + 1);
        w.words[0] = std::to_string(d.from);
    } else {
        for (size_t i = d.from; i < d.to; ++i) w.words[i + 1] = d.value;
    }
}

// Whether a line of `kind` holds both `a` and `b`.
inline bool sawWith(const reze::testing::HostSession& s, reze::testing::Line::Kind kind, const std::string& a,
                    const std::string& b) {
    for (const std::string& l : s.lines(kind))
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
}

}  // namespace shelltest
