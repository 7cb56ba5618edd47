// UI script procedures the plug-in runs by name and reads answers from: paint texture size, the
// selected pose part, the material rehash of a node, and the tool panel's brush menu and levels
// list.
#include <gtest/gtest.h>

#include <cstdio>
#include "plugin/tests/ShellFixture.h"
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;

namespace {

struct UiProcedures : Recorded {};

// Every procedure the tools and the nodes run by name is there and takes what its caller passes,
// without a panel open; the two falloff procedures answer one "value,position,interpolation"
// string per ramp point.
TEST_F(UiProcedures, EveryProcedureRunByNameTakesItsCallersArguments) {
    const char* const calls[] = {
        "MorvekToolContextHotkeys on", "MorvekToolContextHotkeys off", "MorvekToolContextUpdateProjPatternRot",
        "MorvekToolContextUpdateProjPatternSize", "MorvekToolContextUpdateProjPatternOpac",
        "MorvekToolContextUpdateIconSize", "MorvekUpdateBrushPreview", "rebuildMorvekBrushPatternLayout",
        "MorvekUpdateDispRtStates", "morvekUpdateUseStencilBoxes", "MorvekGroupRecordDlg 1",
        "MorvekGroupRecordDlgLabel 3", "MorvekGroupRecordDlg 0", "MorvekUpdateGrpSwatches", "MorvekUpdateGrpButtons",
        "MorvekResetAEModes", "release_morvekRecordGroupBox", "UpdateCurrentAE", "MorvekImportOutlinerClose",
        "push_morvekImportTargetBox", "release_morvekImportTargetBox", "onrelease_mvImportNeturalButton",
        "release_morvekOutlinerImportTargetBox", "MorvekUpdateSwatches", "MorvekUpdateNeutral",
    };
    for (const char* call : calls) EXPECT_TRUE(s.mel(call)) << call << "\n" << s.lastError();
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();

    for (const char* proc : {"MorvekGetFalloffCurve", "MorvekGetFalloffCurve2"}) {
        std::vector<std::string> curve;
        ASSERT_TRUE(s.melArray(proc, curve)) << proc;
        ASSERT_FALSE(curve.empty()) << proc;
        for (const std::string& point : curve) {
            float value = 0, position = 0;
            int interpolation = 0, used = 0;
            EXPECT_EQ(std::sscanf(point.c_str(), "%f,%f,%d%n", &value, &position, &interpolation, &used), 3) << point;
            EXPECT_EQ(size_t(used), point.size()) << point;
        }
    }
}

TEST_F(UiProcedures, TextureSizeFollowsTheUsersChoice) {
    EXPECT_EQ(run("MorvekGetTextureSize"), "2048");
    std::vector<std::string> res;
    ASSERT_TRUE(s.melArray("MorvekGetTextureSizeRes", res));
    EXPECT_EQ(res, (std::vector<std::string>{"2048", "2048"}));
    run("optionVar -intValue MorvekTextureSize 1024");
    ASSERT_TRUE(s.melArray("MorvekGetTextureSizeRes", res));
    EXPECT_EQ(res, (std::vector<std::string>{"1024", "1024"}));
    EXPECT_EQ(run("MorvekDoPrintRBFs"), "0");
}

TEST_F(UiProcedures, SelectedPosePartIsZeroBasedOrNone) {
    EXPECT_EQ(run("MorvekGetSelectedPoseParts"), "-1");   // no panel
    run("window w; columnLayout; textScrollList -append a -append b morvekPartsList");
    EXPECT_EQ(run("MorvekGetSelPosePart"), "-1");         // nothing selected
    run("textScrollList -e -selectIndexedItem 2 morvekPartsList");
    EXPECT_EQ(run("MorvekGetSelectedPoseParts"), "1");
    EXPECT_EQ(run("MorvekGetSelPosePart"), "1");
}

TEST_F(UiProcedures, RehashReadsMaterialIdsThenRebuildsTheSet) {
    run("morvekRehasMaterials rec");
    ASSERT_EQ(RecordingNode::writes.size(), 2u);
    EXPECT_EQ(RecordingNode::writes[0].code, 241);
    EXPECT_EQ(RecordingNode::writes[1].code, 242);
    RecordingNode::writes.clear();
    run("morvekRehasMaterials recMesh");   // not a sculpt node: nothing sent
    EXPECT_TRUE(RecordingNode::writes.empty());
}

// The module loaded and the sculpt tool current on a sphere's sculpt node, with the tool panel
// built.
struct ToolPanel : shelltest::Loaded {
    std::string node;
    void SetUp() override {
        Loaded::SetUp();
        run("polySphere -n head");
        node = run("Morvek -create -node head");
        run("select -r head; MorvekSculpt -mode 1; MorvekToolContextProperties");
    }
    std::vector<std::string> items(const std::string& query) {
        std::vector<std::string> r;
        EXPECT_TRUE(s.melArray(query, r)) << query;
        return r;
    }
};

// The brush menu lists the sculpt modes by number and name, and choosing an entry sets the node's
// mode through the tool and enables the settings of that mode.
TEST_F(ToolPanel, BrushMenuListsTheSculptModesAndSetsTheChosenOne) {
    const std::vector<std::string> labels = items("optionMenuGrp -q -allItems morvekBrushModeMenu");
    ASSERT_EQ(labels.size(), 20u);
    for (const auto& mode : {std::make_pair(0, "0 move"), std::make_pair(1, "1 twist"), std::make_pair(2, "2 lift"),
                             std::make_pair(8, "8 push"), std::make_pair(12, "12 smooth"),
                             std::make_pair(19, "19 restore")})
        EXPECT_EQ(labels[size_t(mode.first)], mode.second);
    EXPECT_EQ(run("getAttr " + node + ".sculptMode"), "8");
    run("optionMenuGrp -e -select 13 morvekBrushModeMenu; MorvekToolPanelMode");
    EXPECT_EQ(run("getAttr " + node + ".sculptMode"), "12");
    EXPECT_EQ(run("floatSliderGrp -q -enable morvekStrengthSlider"), "1");
    run("optionMenuGrp -e -select 3 morvekBrushModeMenu; MorvekToolPanelMode");
    EXPECT_EQ(run("getAttr " + node + ".sculptMode"), "2");
    EXPECT_EQ(run("floatSliderGrp -q -enable morvekStrengthSlider"), "0");
}

// The levels list shows the node's levels by name, also after a level is added.
TEST_F(ToolPanel, LevelsListShowsTheLevelNames) {
    run("MorvekUpdateSubdivLevelsList");
    std::vector<std::string> levels = items("textScrollList -q -allItems morvekSubdivLevelsList");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], run("MorvekSubdivs -q -name 0"));
    EXPECT_EQ(levels[0].rfind("0 Original [f", 0), 0u) << levels[0];
    run("MorvekSubdivs -newsubdiv");
    levels = items("textScrollList -q -allItems morvekSubdivLevelsList");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[1], run("MorvekSubdivs -q -name 1"));
    for (const std::string& level : levels) EXPECT_NE(level, node);
}

// The pose parts list shows the parts of the selected node by name, in the order the node keeps
// them, so that the index of the part picked there is the part's own.
TEST_F(ToolPanel, PartsListShowsThePartNames) {
    run("createNode joint -n hips; createNode joint -n spine -p hips");
    run("polyPlane -n body -sx 1 -sy 1; createNode skinCluster -n skin");
    run("connectAttr hips.worldMatrix[0] skin.matrix[0]; connectAttr spine.worldMatrix[0] skin.matrix[1]");
    run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
    run("createNode MorvekND -n n2; connectAttr skin.outputGeometry[0] n2.inputGeom");
    run("createNode mesh -n out2Shape; connectAttr n2.outputGeom out2Shape.inMesh; getAttr out2Shape.outMesh");
    run("window partsPanel; columnLayout; textScrollList morvekPartsList; select out2Shape");
    run("MorvekPoseParts -a \"torso,hips\"; MorvekPoseParts -a \"top,spine\"");
    EXPECT_EQ(items("textScrollList -q -allItems morvekPartsList"), (std::vector<std::string>{"torso", "top"}));
    run("MorvekPoseParts -d 0");
    EXPECT_EQ(items("textScrollList -q -allItems morvekPartsList"), std::vector<std::string>{"top"});
}

}  // namespace
