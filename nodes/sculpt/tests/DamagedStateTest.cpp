// A node whose saved state in a scene is damaged: the error names the node and the scene, the
// unread bytes stay on the node and are saved back unchanged until the user changes the node,
// which replaces them with one warning.
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A node left at its unread state strokes with the per-mode settings every restored node gets
// (the pressure of each brush mode is never saved), without an error per sample.
TEST(DamagedScene, ANodeLeftUnreadStrokesWithTheRestoredDefaults) {
    const std::string dir = shelltest::tempDir();
    // The runs save a scene, which may write the user's pattern list in the working folder.
    struct InDir {
        std::filesystem::path was = std::filesystem::current_path();
        explicit InDir(const std::string& d) { std::filesystem::current_path(d); }
        ~InDir() { std::filesystem::current_path(was); }
    } inDir(dir);
    const std::string good = dir + "/unread_good.rza", bad = dir + "/unread_bad.rza";
    const std::string module = std::string("-plugin ") + MORVEK_MODULE;
    shelltest::rezebatchOutput(module + " -command 'polySphere -n head -r 1 -sx 16 -sy 12; "
                                        "Morvek -create -node head; pointPosition head.vtx[0]; "
                                        "file -rename \"" + good + "\"; file -save'");
    StateWords w = stateWords(readText(good), "MorvekND1");
    ASSERT_GT(w.words.size(), 300u);
    damage(w, stateDamages()[1]);
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << joined(w);

    const std::string out = shelltest::rezebatchOutput(
        "-interactive " + module + " -file " + bad +
        " -command 'select -r head; MorvekSculpt -mode 0; viewStroke -steps 8 0 0 0.9 0.3 0.3 0.9; "
        "print (\"pressure \" + `getAttr -size MorvekND1.paintPressMult` + \" \" + "
        "`getAttr MorvekND1.paintPressMult[0]` + \" \" + `getAttr MorvekND1.paintPressMult[12]` + \" \" + "
        "`getAttr MorvekND1.paintPressMult[13]` + \"\\n\")'");
    EXPECT_NE(out.find("can not be read"), std::string::npos) << out;
    EXPECT_EQ(out.find("has 0 elements"), std::string::npos) << out;
    // 20 elements; mode 0 at 0.1, mode 12 at 2 and mode 13 at the attribute's default 1.
    const size_t at = out.find("pressure ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream answer(out.substr(at + 9));
    int size = 0;
    double mode0 = 0, mode12 = 0, mode13 = 0;
    answer >> size >> mode0 >> mode12 >> mode13;
    EXPECT_EQ(size, 20);
    EXPECT_FLOAT_EQ(static_cast<float>(mode0), 0.1f);
    EXPECT_EQ(mode12, 2.0);
    EXPECT_EQ(mode13, 1.0);
    for (const std::string& p : {good, bad}) std::remove(p.c_str());
}

}  // namespace
