// An old scene as a user meets it: a legacy node whose target is keyed on its phoneme track,
// saved by this host, opened again (the scene callbacks restore the legacy node and replace it by
// a sculpt node), played; the mesh it deforms looks the same before and after the conversion.
#include <cstdio>
#include <fstream>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

namespace {

struct OldScene : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() {}");
    }
    std::string path(const std::string& file) { return shelltest::tempDir() + "/" + file; }
    std::vector<std::string> ofType(const std::string& type) {
        std::vector<std::string> names;
        s.melArray("ls -type " + type, names);
        return names;
    }
};

}  // namespace

TEST_F(OldScene, ConvertedNodeDeformsAsTheLegacyNodeDid) {
    run("polyCube -n box; deformer -type Morvek -n old box");
    const MPointArray rest = points("boxShape");
    ASSERT_EQ(rest.length(), 8u);

    // Target 0 from an OBJ file that lifts the first vertex, keyed at frame 1.
    const std::string obj = path("lifted.obj");
    {
        std::ofstream f(obj);
        for (unsigned int i = 0; i < rest.length(); ++i)
            f << "v " << rest[i].x << " " << rest[i].y + (i == 0 ? 0.5 : 0.0) << " " << rest[i].z << "\n";
    }
    run("setAttr old.param0 0; setAttr -type \"string\" old.param2 \"" + obj + "\";"
        "setAttr old.commnad 17; setAttr old.execute 1");
    run("setAttr old.commnad 24; setAttr old.execute 1");
    ASSERT_EQ(run("getAttr old.param0"), "0") << s.lastError();
    run("currentTime 1; setAttr old.param0 0; setAttr old.param1 1; setAttr old.commnad 11; setAttr old.execute 1");
    run("currentTime 2; currentTime 1");
    const MPointArray played = points("boxShape");
    ASSERT_NEAR(played[0].y, rest[0].y + 0.5, 1e-5);

    // The binary scene writes the legacy node's state through its owned saved-state value.
    const std::string scene = path("old_scene.rzb");
    run("file -rename \"" + scene + "\"; file -save; file -new -force");
    s.clearJournal();
    run("file -open \"" + scene + "\"");
    s.pump();
    EXPECT_TRUE(ofType("Morvek").empty());
    ASSERT_EQ(ofType("MorvekND").size(), 1u);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();

    run("currentTime 2; currentTime 1");
    const MPointArray converted = points("boxShape");
    ASSERT_EQ(converted.length(), played.length());
    for (unsigned int i = 0; i < played.length(); ++i) EXPECT_TRUE(converted[i].isEquivalent(played[i], 1e-5)) << i;
}
