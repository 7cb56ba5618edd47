// The main node command's UV-set, settings, material, colour-display and proxy flags, driven by
// MEL with the module loaded on a cube that feeds sculpt node "n", whose output feeds "outShape".
#include "commands/tests/MorvekCmdFixture.h"

namespace {

using namespace morvekcmdtest;

using MorvekCmdSettings = morvekcmdtest::MorvekCmd;

TEST_F(MorvekCmdSettings, UVSetsAreListedAndSwitched) {
    EXPECT_EQ("1", run("Morvek -q -numuvsets"));
    EXPECT_EQ("map1", run("Morvek -q -uvsetname 0"));
    // An index past the last set: the string the node leaves for it.
    EXPECT_EQ("error", run("Morvek -q -uvsetname 5"));
    EXPECT_EQ("0", run("Morvek -q -activeuvset"));
    run("Morvek -activeuvset 0");   // the node's own set: nothing changes
    EXPECT_EQ(124, plugOf("n", "commnad").asInt());
    EXPECT_EQ("0", run("Morvek -q -activeuvset"));
    // Not queries without query mode.
    refuse("Morvek -numuvsets");
    refuse("Morvek -uvsetname 0");
}

TEST_F(MorvekCmdSettings, SettingsAndResetsReachTheNode) {
    run("Morvek -objsmit 2");
    EXPECT_EQ("2", run("Morvek -q -objsmit"));
    run("Morvek -wrapUVs true");
    EXPECT_EQ("1", run("Morvek -q -wrapUVs"));
    EXPECT_EQ(131, plugOf("n", "commnad").asInt());
    run("Morvek -updateuvsets");
    run("Morvek -recalcTMs");
    EXPECT_EQ(133, plugOf("n", "commnad").asInt());
    run("Morvek -zerojoints");
    EXPECT_EQ(187, plugOf("n", "commnad").asInt());
    run("Morvek -zerowork");
    EXPECT_EQ(248, plugOf("n", "commnad").asInt());
    // Without a node the queries of materials answer 0 and succeed; the others fail silently.
    run("select -cl");
    s.clearJournal();
    EXPECT_EQ("0", run("Morvek -q -hasallmaps"));
    EXPECT_EQ("0", run("Morvek -q -hasmtlset"));
    refuse("Morvek -q -objsmit");
    refuse("Morvek -zerowork");
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
}

// The paint channel needs a file texture on every material that has the channel. A channel fed
// by another kind of node does not count; a texture's placement does not matter; channels outside
// 1 to 4 need nothing; the plug-in's display shape downstream does not hide the mesh.
TEST_F(MorvekCmdSettings, HasAllMapsLooksForFileTexturesOnTheChannel) {
    std::string shader = run("createAndAssignShader lambert outShape");
    run("createNode MorvekSurface -n surf; connectAttr n.displayCbk surf.displayCbk");
    run("createNode lambert -n other; createNode file -n paint; select outShape");
    struct Row {
        int channel;
        const char* answer;
    };
    run("setAttr n.texChannel 1");
    EXPECT_EQ("0", run("Morvek -q -hasallmaps"));
    run("connectAttr other.outColor " + shader + ".color");
    EXPECT_EQ("0", run("Morvek -q -hasallmaps"));
    for (const Row& r : {Row{0, "1"}, Row{5, "1"}, Row{3, "0"}, Row{2, "1"}}) {   // a lambert has no specular
        run("setAttr n.texChannel " + std::to_string(r.channel));
        EXPECT_EQ(r.answer, run("Morvek -q -hasallmaps")) << r.channel;
    }
    run("setAttr n.texChannel 1");
    run("setAttr paint.fileTextureName -type \"string\" \"skin.png\"");
    run("connectAttr -f paint.outColor " + shader + ".color");
    EXPECT_EQ("1", run("Morvek -q -hasallmaps"));
    run("setAttr paint.repeatUV 2 2");
    EXPECT_EQ("1", run("Morvek -q -hasallmaps"));
}

TEST_F(MorvekCmdSettings, ShowColorsSwitchesEveryMeshDownstream) {
    run("Morvek -showcolors true");
    EXPECT_TRUE(plugOf("outShape", "displayColors").asBool());
    EXPECT_FALSE(plugOf("boxShape", "displayColors").asBool());   // upstream stays
    run("Morvek -showcolors false");
    EXPECT_FALSE(plugOf("outShape", "displayColors").asBool());
    run("select -cl; Morvek -showcolors true");
    EXPECT_FALSE(plugOf("outShape", "displayColors").asBool());
}

// The proxy: made once, fed by "outputProxy", named after the node and put beside the driven mesh;
// a second request changes nothing; removing it deletes what "outputProxy" fed.
TEST_F(MorvekCmdSettings, ProxyIsMadeOnceAndRemoved) {
    EXPECT_EQ("0", run("Morvek -q -proxy"));
    run("Morvek -proxy true");
    EXPECT_EQ("1", run("Morvek -q -proxy"));
    ASSERT_FALSE(obj("nproxyShape").isNull());
    ASSERT_FALSE(obj("nproxy").isNull());
    EXPECT_EQ("n.outputProxy", sourceOf("nproxyShape.inMesh"));
    EXPECT_EQ(parentOf("outShape"), parentOf("nproxy"));
    std::vector<std::string> nodes = list("ls");
    EXPECT_EQ((std::vector<std::string>{"outShape"}), list("ls -sl"));

    run("Morvek -proxy true");
    EXPECT_EQ(nodes, list("ls"));

    run("Morvek -proxy false");
    EXPECT_EQ("0", run("Morvek -q -proxy"));
    EXPECT_TRUE(obj("nproxyShape").isNull());
}

TEST_F(MorvekCmdSettings, ShapeNamesTheMeshANodeDrives) {
    s.clearJournal();
    EXPECT_EQ("outShape", run("Morvek -q -shape n"));
    EXPECT_TRUE(s.saw(Line::kInfo, "outShape"));
    refuse("Morvek -q -shape nosuch");
    run("createNode MorvekND -n idle");
    refuse("Morvek -q -shape idle");
}

}  // namespace
