// An old scene as a user meets it: a legacy node with a named target keyed on its phoneme track,
// saved by this host in a binary scene (the node's state written by its owned saved-state value),
// opened again (the scene callbacks restore the legacy node and replace it by a sculpt node) and
// played; the mesh it deforms looks the same before and after the conversion, and the sculpt node
// holds the legacy node's targets.
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

namespace {

struct OldScene : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() {}");
    }
    std::vector<std::string> ofType(const std::string& type) {
        std::vector<std::string> names;
        s.melArray("ls -type " + type, names);
        return names;
    }
    // Runs a code on a node and answers its param0 (or param2 when `text`).
    std::string answer(const std::string& node, int code, int index, bool text = false) {
        run("setAttr " + node + ".param0 " + std::to_string(index) + "; setAttr " + node + ".commnad " +
            std::to_string(code) + "; setAttr " + node + ".execute 1");
        return run("getAttr " + node + (text ? ".param2" : ".param0"));
    }
};

}  // namespace

TEST_F(OldScene, ConvertedNodeDeformsAsTheLegacyNodeDid) {
    run("polyCube -n box; deformer -type Morvek -n old box; setAttr box.translateX 2");
    ASSERT_EQ(points("boxShape").length(), 8u);
    run("setAttr old.param0 3; setAttr -type \"string\" old.param2 \"kept name\";"
        "setAttr old.commnad 8; setAttr old.execute 1");
    const std::string targets = answer("old", 19, 0);
    ASSERT_NE(targets, "0");
    ASSERT_EQ(answer("old", 7, 3, true), "kept name");
    // The saved-state value the node's editing codes leave: it writes the node when the scene is.
    run("setAttr old.commnad 27; setAttr old.execute 1");
    run("currentTime 2; currentTime 1");
    const MPointArray played = points("boxShape");
    ASSERT_EQ(played.length(), 8u);

    const std::string scene = shelltest::tempDir() + "/old_scene.rzb";
    run("file -rename \"" + scene + "\"; file -save; file -new -force");
    s.clearJournal();
    run("file -open \"" + scene + "\"");
    s.pump();
    EXPECT_TRUE(ofType("Morvek").empty());
    const std::vector<std::string> converted = ofType("MorvekND");
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    EXPECT_EQ(answer(converted[0], 19, 0), targets);
    EXPECT_EQ(answer(converted[0], 7, 3, true), "kept name");

    run("currentTime 2; currentTime 1");
    const MPointArray after = points("boxShape");
    ASSERT_EQ(after.length(), played.length());
    for (unsigned int i = 0; i < played.length(); ++i) EXPECT_TRUE(after[i].isEquivalent(played[i], 1e-5)) << i;
}
