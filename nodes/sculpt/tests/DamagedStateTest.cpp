// A node whose saved state in a scene is damaged: the error names the node and the scene, the
// unread bytes stay on the node and are saved back unchanged until the user changes the node,
// which replaces them with one warning.
#include <fstream>
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "plugin/tests/SceneStateWords.h"

using namespace sculpttest;
using reze::testing::Line;
using namespace shelltest;

namespace {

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
    for (const StateDamage& d : stateDamages()) {
        SCOPED_TRACE(d.what);
        run("file -f -new");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
        full("n");
        run("connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape;"
            "connectAttr n.outputGeom outShape.inMesh");
        save(good);
        StateWords w = stateWords(readText(good));
        ASSERT_GT(w.words.size(), 300u);
        damage(w, d);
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
