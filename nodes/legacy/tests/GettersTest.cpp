// The legacy node's settings getters: the attribute each one reads, the constants it answers where
// the node has no attribute, and the rules it shares with the sculpt node, over a node whose first
// evaluation has run.
#include <string>
#include "core/foundation/KInputState.h"
#include "nodes/common/MorvekGetterTable.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace MorvekLegacyAttr;
using namespace legacytest;
using reze::testing::Line;

// Where the sculpt node reads an attribute this node lacks, it answers 0 or false; useColorAsStencil,
// which the sculpt node never reads, is read here, and so is mixTargSpace, the space the node's mix
// targets are made in and evaluated through.
TEST_F(Registered, LegacyConstantsAndTheStencilColour) {
    MorvekNode& n = deformedPlane("n");
    EXPECT_EQ(n.getMixTargSpace(), 2);
    run("setAttr n.mixTargSpace 1; setAttr n.useColorAsStencil 1; setAttr n.numViewSubdivLvls 2");
    EXPECT_EQ(n.getMixTargSpace(), 1);
    EXPECT_TRUE(n.getUseColorAsStencil());
    EXPECT_TRUE(n.getNumViewSubdivLvls());
    EXPECT_FALSE(n.getUnderNorm() || n.getUnderTangs() || n.getUnderSkin() || n.getUnderSkinSolid() ||
                 n.getUnderVect() || n.getPoseUseCache() || n.getGroupsJointsOn() || n.getMixJointsOn());
    EXPECT_EQ(n.getObjSmIt(), 0);
    EXPECT_FALSE(n.getReservedFlag());
    EXPECT_TRUE(n.getUseFalloffCurve());
    EXPECT_FLOAT_EQ(n.getFalloff2CenterValue(), 1.0f);
    run("setAttr n.useColorAsStencil 0");
    EXPECT_FALSE(n.getUseColorAsStencil());
}

// Plain getters answer their own attribute of this node, read anew at every call.
TEST_F(Registered, PlainGettersReadTheirAttribute) {
    MorvekNode& n = deformedPlane("n");
    EXPECT_EQ(n.getSymmetry(), 4);
    EXPECT_EQ(n.getDisplayMode(), 3);
    EXPECT_EQ(n.getDynMaskAzm(), -85);
    EXPECT_FLOAT_EQ(n.getRbfExponent(), 4.7f);
    EXPECT_EQ(n.getBlendSpace(), 2);
    run("setAttr n.symmetry 2; setAttr n.displayMode 1; setAttr n.dynMaskAzm 40; setAttr n.projectiveRot 33.6;"
        "setAttr n.mixTracksOn 0; setAttr n.patternMode 1; setAttr n.dynMasksOn 3");
    EXPECT_EQ(n.getSymmetry(), 2);
    EXPECT_EQ(n.getDisplayMode(), 1);
    EXPECT_EQ(n.getDynMaskAzm(), 40);
    EXPECT_EQ(n.getProjectiveRot(), 33);
    EXPECT_EQ(n.getMixTracksOn(), 0);
    EXPECT_TRUE(n.isProjectivePattern());
    EXPECT_TRUE(n.getDynMasksOn());
    float w = -1.0f, h = -1.0f;
    n.getRefimageSize(w, h);
    EXPECT_FLOAT_EQ(w, 0.05f);
    EXPECT_FLOAT_EQ(h, 0.05f);
    const DorvantaSDK::KPoint3 c = n.getVertexPaintColor();
    EXPECT_FLOAT_EQ(c.x + c.y + c.z, 3.0f);
}

// The per-mode strengths and the tool size take the element of the current mode; Shift moves the
// element to the smoothing mode of the family.
TEST_F(Registered, PerModeElementsFollowTheMode) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.sculptMode 8");
    EXPECT_FLOAT_EQ(n.getVertColorStrength(false), 1.5f * 0.1f);
    EXPECT_FLOAT_EQ(n.getTextureStrength(false), 1.0f);
    EXPECT_FLOAT_EQ(n.getToolSize(), 0.05f);
    n.setToolSize(0.25f, -1);
    EXPECT_EQ(run("getAttr n.toolSize[8]"), "0.25");
    n.setToolSize(0.75f, 2);
    EXPECT_EQ(run("getAttr n.toolSize[2]"), "0.75");
    DorvantaSDK::SetShiftPressed(true);
    EXPECT_EQ(n.getSculptMode(false), 12);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 2.0f * 0.1f);
    DorvantaSDK::SetShiftPressed(false);
    // An array without elements (a node not evaluated yet) answers its fallback and says so.
    run("createNode Morvek -n empty");
    s.clearJournal();
    EXPECT_FLOAT_EQ(node("empty").getToolSize(), 0.3f);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: toolSize plug has 0 elements")) << s.lastError();
}
