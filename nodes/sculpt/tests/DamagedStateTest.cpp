// A node whose saved state in a scene is damaged: the error names the node and the scene, the
// unread bytes stay on the node and are saved back unchanged until the user changes the node,
// which replaces them with one warning.
#include <fstream>
#include <sstream>
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The words of the saved-state value in an ASCII scene: the byte count, then the bytes.
struct StateWords {
    std::string before, after;   // the text around the words
    std::vector<std::string> words;
};

StateWords stateWords(const std::string& text) {
    StateWords w;
    const std::string key = "\"n.blindData\" ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return w;
    const size_t start = at + key.size(), end = text.find(';', start);
    w.before = text.substr(0, start);
    w.after = text.substr(end);
    std::istringstream in(text.substr(start, end - start));
    for (std::string s; in >> s;) w.words.push_back(s);
    return w;
}

std::string joined(const StateWords& w) {
    std::string t = w.before;
    for (size_t i = 0; i < w.words.size(); ++i) t += (i ? " " : "") + w.words[i];
    return t + w.after;
}

bool sawWith(const reze::testing::HostSession& s, Line::Kind kind, const std::string& a, const std::string& b) {
    for (const std::string& l : s.lines(kind))
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
}

struct Damaged : ContentNodes {
    void save(const std::string& path) {
        code("n", 28);
        run("file -rename \"" + path + "\"");
        run("file -save");
        code("n", 30);
    }
    void open(const std::string& path) {
        run("file -f -new");
        s.clearJournal();
        run("file -open \"" + path + "\"");
        code("n", 29);
    }
};

TEST_F(Damaged, UnreadStateIsKeptUntilTheNodeChanges) {
    const std::string dir = shelltest::tempDir();
    const std::string good = dir + "/damaged_good.rza", bad = dir + "/damaged_bad.rza",
                      copy = dir + "/damaged_copy.rza";
    struct Damage {
        const char* what;
        size_t from, to;   // bytes of the state (after the count) overwritten with 255
        bool cut;          // the state cut short after `from` bytes instead
    };
    const Damage damages[] = {
        {"version digits", 0, 3, false},
        {"the first chunks", 8, 24, false},
        {"cut short", 200, 0, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        run("file -f -new");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
        full("n");
        run("connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape;"
            "connectAttr n.outputGeom outShape.inMesh");
        save(good);
        StateWords w = stateWords(readText(good));
        ASSERT_GT(w.words.size(), 300u);
        if (d.cut) {
            w.words.resize(d.from + 1);
            w.words[0] = std::to_string(d.from);
        } else {
            for (size_t i = d.from; i < d.to; ++i) w.words[i + 1] = "255";
        }
        const std::vector<std::string> damaged = w.words;
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << joined(w);

        // Opened: one error names the node and the scene; saved as it is, the bytes go back.
        open(bad);
        EXPECT_TRUE(sawWith(s, Line::kError, "node \"n\"", bad)) << s.lastError();
        save(copy);
        EXPECT_EQ(stateWords(readText(copy)).words, damaged);
        // Evaluated and saved again, still unchanged.
        open(copy);
        EXPECT_TRUE(sawWith(s, Line::kError, "node \"n\"", copy));
        run("getAttr outShape.vt[0]");
        save(copy);
        EXPECT_EQ(stateWords(readText(copy)).words, damaged);

        // A change to the node replaces them, with one warning.
        s.clearJournal();
        code("n", 49);   // a new group
        code("n", 49);
        EXPECT_EQ(s.lines(Line::kWarning).size(), 1u);
        EXPECT_TRUE(sawWith(s, Line::kWarning, "node \"n\" was changed", "replaced"));
        save(copy);
        EXPECT_NE(stateWords(readText(copy)).words, damaged);
        open(copy);
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    }
    for (const std::string& p : {good, bad, copy}) std::remove(p.c_str());
}

}  // namespace
