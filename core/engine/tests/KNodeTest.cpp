/*
 * Checks the contract between the sculpting engine's KNode class and the host nodes that derive
 * from it. Two tests work on types alone: they turn pointers to KNode members into virtual table
 * entry numbers and compare these with a fixed order, once for the full list of operations and
 * once for the rows of the settings table. The remaining tests build a TestNode, whose settings
 * fields supply the getter answers, and call it directly or through a KNode reference. They cover
 * the mark flag, settings, wrappers, refusals with no mesh object bound, and the reset of a
 * delta's changed range.
 */
#include "core/engine/KNode.h"
#include "core/engine/KSettingsTable.h"
#include "core/engine/tests/TestNode.h"
#include "core/morph/KMorphDelta.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace DorvantaSDK;
using DorvantaSDK::testing::TestNode;

namespace {

// Under the Itanium C++ ABI (g++, clang) a pointer to a virtual member
// function holds 1 + the byte offset of its entry in the virtual table. The
// virtual destructor takes the first two entries, so the operation in place k
// of the host interface (the destructor being place 0) sits at entry k + 1.
template <class F>
long VtableEntry(F pmf)
{
    // The layout read below is two pointer-sized words, the function part and then the adjustment
    // to this. On an ABI with another size the build stops here instead of producing meaningless
    // entry numbers.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "unexpected member-pointer layout");
    // The language has no cast from a member pointer to an integer, so the bytes are copied out.
    // Only the first word is used.
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &pmf, sizeof raw);
    // An even first word is a plain function address, so an operation that loses its virtual
    // keyword yields -1, which matches no expected entry.
    if ((raw[0] & 1) == 0) return -1; // not virtual
    // With 8-byte pointers, the first operation after the destructor holds 17, and (17 - 1) / 8
    // gives entry 2.
    return static_cast<long>((raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// Pairs an entry number with the operation's spelling, so that a failed expectation can say which
// operation moved. The name points at a string literal and needs no freeing.
struct Slot {
    const char* name;
    long entry;
};

// Takes the name once for both the text and the member pointer, so the two cannot disagree. The
// operation must be accessible and not overloaded in KNode, or the template argument cannot be
// deduced.
#define SLOT(op) Slot{#op, VtableEntry(&KNode::op)}

} // namespace

// The host nodes fill this table by position, so every operation must stay in
// its place, in this order.
TEST(KNodeHostInterface, VirtualOperationsKeepTheirSlotOrder)
{
    // The order here is the expected result, not a convenience: each index is turned into an entry
    // number below. An operation inserted in the middle of the class shifts all later ones by one,
    // so the first reported mismatch marks the spot.
    const std::vector<Slot> slots = {
        SLOT(SetMeshObject),
        SLOT(ReleaseMeshObject),
        SLOT(CreateMorphDelta),
        SLOT(queryOption1),
        SLOT(queryOption2),
        SLOT(queryOption3),
        SLOT(InitSculpt),
        SLOT(SetMark),
        SLOT(UpdateAdjFaceList),
        SLOT(InitTransform),
        SLOT(Transform),
        SLOT(FinishTransform),
        SLOT(FinishSculpt),
        SLOT(ClearMark),
        SLOT(CreateColorDelta),
        SLOT(SubdivideAll),
        SLOT(SetActiveLevel),
        SLOT(PropagateLevelEdits),
        SLOT(DeleteTopLevel),
        SLOT(DeleteTopLevelXfn),
        SLOT(GetMtlSet),
        SLOT(GetReservedInt1),
        SLOT(GetReservedInt2),
        SLOT(objectToView),
        SLOT(worldToView),
        SLOT(objectToWorld),
        SLOT(getViewDirection),
        SLOT(getUpDirection),
        SLOT(getObjViewDirection),
        SLOT(getObjUpDirection),
        SLOT(getObjEyePoint),
        SLOT(updateBrushTexture),
        SLOT(createDisplayCache),
        SLOT(updateLowerLevelsDisplayCaches),
        SLOT(createProgressCallback),
        SLOT(reservedHook),
        SLOT(onReleaseMeshObject),
        SLOT(updatePoseSkin),
        SLOT(getSculptMode),
        SLOT(getPushPullMode),
        SLOT(getPaintPressMult),
        SLOT(getAccumulate),
        SLOT(getSymmetry),
        SLOT(getDoSymmetrySnapping),
        SLOT(getSymmetrySnapRadius),
        SLOT(getFullRecEval),
        SLOT(getUseFalloff),
        SLOT(getUseFalloff2),
        SLOT(getUseFalloffCurve),
        SLOT(getFalloffRimValue),
        SLOT(getFalloffCenterValue),
        SLOT(getFalloffExtra1),
        SLOT(getFalloffExtra2),
        SLOT(getUseFalloff2Curve),
        SLOT(getFalloff2RimValue),
        SLOT(getFalloff2CenterValue),
        SLOT(getFalloff2Extra1),
        SLOT(getFalloff2Extra2),
        SLOT(getQuickFlatten),
        SLOT(getNumSmoothIterations),
        SLOT(getNumSharpenIterations),
        SLOT(getNumSmoothIterations2),
        SLOT(getNumSharpenIterations2),
        SLOT(getAlignToMotion),
        SLOT(isProjectivePattern),
        SLOT(getColorAsAlpha),
        SLOT(getPatternMode),
        SLOT(getProjectiveTiling),
        SLOT(getProjectiveTilingFit),
        SLOT(getAffectGeometry),
        SLOT(getAffectVertColor),
        SLOT(getAffectStencil),
        SLOT(getAffectTexture),
        SLOT(getAffectTexStencil),
        SLOT(getVertColorStrength),
        SLOT(getVertexPaintColor),
        SLOT(setVertexPaintColor),
        SLOT(getTextureStrength),
        SLOT(getShowProjBackground),
        SLOT(getScreenOffset),
        SLOT(getRandPatternRotation),
        SLOT(getRandPatternOffset),
        SLOT(getRandPatternScale),
        SLOT(getMaxPatternRotation),
        SLOT(getMaxPatternOffset),
        SLOT(getMinPatternScale),
        SLOT(getMaxPatternScale),
        SLOT(getProjectiveSize),
        SLOT(getProjectiveRot),
        SLOT(getProjectiveOpac),
        SLOT(getProjectiveTilingFit2),
        SLOT(getPatternUVchannel),
        SLOT(getUvsetpatternOpac),
        SLOT(getRefimageRot),
        SLOT(getRefimageOpac),
        SLOT(getRefimageSize),
        SLOT(getUseColorAsStencil),
        SLOT(getUseStencil),
        SLOT(getInvertStencil),
        SLOT(getUseChainPatterns),
        SLOT(getDoSmoothGeomSubdivs),
        SLOT(getDoSmoothColorSubdivs),
        SLOT(getDoSmoothUVSubdivs),
        SLOT(getNumViewSubdivLvls),
        SLOT(getNumRenderSubdivLvls),
        SLOT(getForceRenderTopLevel),
        SLOT(getDoKeepSmGroups),
        SLOT(getDoSmoothProtectOpenEdges),
        SLOT(getReservedFlag),
        SLOT(getUnderNorm),
        SLOT(getUnderTangs),
        SLOT(getUnderSkin),
        SLOT(getUnderSkinSolid),
        SLOT(getUnderVect),
        SLOT(getDisplayMode),
        SLOT(getObjectOpacity),
        SLOT(getUseShaders),
        SLOT(getUseShadow),
        SLOT(getShadowFilter),
        SLOT(getShadowAzm),
        SLOT(getShadowAlt),
        SLOT(getUseSpecular),
        SLOT(getSpecularStren),
        SLOT(getUseDiffuse),
        SLOT(getCullBackface),
        SLOT(getUseSSAO),
        SLOT(getSSAOradius),
        SLOT(getSSAOsamples),
        SLOT(getShowTextures),
        SLOT(getTextureOpac),
        SLOT(getPoseAnimOn),
        SLOT(getPoseUseCache),
        SLOT(getLiveRbfUpdate),
        SLOT(getRbfExponent),
        SLOT(getRbfScale),
        SLOT(getBlendSpace),
        SLOT(getCsSpace),
        SLOT(getPsdSpace),
        SLOT(getMixTargSpace),
        SLOT(getNeutralize),
        SLOT(getHiActiveParts),
        SLOT(getGroupAnimOn),
        SLOT(getMixTracksOn),
        SLOT(getPorjEditMush),
        SLOT(getDynMasksOn),
        SLOT(getDynMaskActive),
        SLOT(getDynMaksGamma),
        SLOT(getDynMaksCeiling),
        SLOT(getDynMaskAlt),
        SLOT(getDynMaskAzm),
        SLOT(getWrapUVs),
        SLOT(getUVchannel),
        SLOT(getObjSmIt),
        SLOT(getTexChannel),
        SLOT(getMixTracks),
        SLOT(getGroupsJointsOn),
        SLOT(getMixJointsOn),
        SLOT(doMultiSculpt),
        SLOT(initMultiSculpt),
        SLOT(finishMultiSculpt),
    };
    // A wrong length ends the test at once, since a line dropped from or added to the list would
    // make the later comparisons misleading.
    ASSERT_EQ(slots.size(), 160u);
    // Index 0 is place 1 and entry 2, because the destructor holds entries 0 and 1. For example,
    // getSculptMode has index 38, so it is place 39 and must be at entry 40.
    for (size_t k = 0; k < slots.size(); ++k)
        EXPECT_EQ(slots[k].entry, static_cast<long>(k + 2)) << "operation " << slots[k].name << " in place " << k + 1;
}

// The settings table lists the getters in their slot order (the one setter
// between them has no row), so that whatever is built from its rows meets
// the getters in the host interface's order.
TEST(KNodeHostInterface, SettingsTableFollowsTheGetterSlots)
{
    // Filled in table order by the macros below, one element per row.
    std::vector<Slot> rows;
// Only the getter column is used; the other columns are dropped. The semicolon is part of the
// macro, so the expanded rows become a run of statements.
#define ROW_SLOT(use, Type, name, getter, params, deflt) rows.push_back(SLOT(getter));
#define PAIR_SLOT(Type, name, getter, d0, d1) rows.push_back(SLOT(getter));
    // Both pair kinds use the same macro, because a getter that answers two values still takes a
    // single slot.
    DORVANTA_ENGINE_SETTINGS(ROW_SLOT, PAIR_SLOT, PAIR_SLOT)
#undef ROW_SLOT
#undef PAIR_SLOT
    const long setter = VtableEntry(&KNode::setVertexPaintColor);
    // Counts on independently of the rows, starting at the first settings getter.
    long expected = VtableEntry(&KNode::getSculptMode);
    for (const Slot& row : rows) {
        // Steps over the setter's slot. getVertexPaintColor is at entry 77 and the setter at 78,
        // so the row for getTextureStrength is compared with 79.
        if (expected == setter) ++expected;
        EXPECT_EQ(row.entry, expected++) << "row " << row.name;
    }
    // doMultiSculpt directly follows the last getter, so this catches rows missing from the end of
    // the table, which the loop alone would not notice.
    EXPECT_EQ(expected, VtableEntry(&KNode::doMultiSculpt));
}

// The mark starts cleared, and SetMark reports success.
TEST(KNodeHostInterface, MarkFlagAndReservedAnswers)
{
    TestNode node;
    EXPECT_FALSE(node.Marked());
    EXPECT_TRUE(node.SetMark());
    EXPECT_TRUE(node.Marked());
    node.ClearMark();
    EXPECT_FALSE(node.Marked());

    // The answer is 5 whatever the argument, shown with a negative, a zero and a positive value.
    for (int v : {-1, 0, 7}) {
        EXPECT_EQ(node.GetReservedInt1(v), 5);
        EXPECT_EQ(node.GetReservedInt2(v), 5);
    }

    EXPECT_EQ(node.GetMtlSet(), nullptr);
    // Merely a distinct non-null address to compare. It does not point at a material set and must
    // not be dereferenced.
    KMaterialSet* fake = reinterpret_cast<KMaterialSet*>(&node);
    node.SetMtlSetForTest(fake);
    EXPECT_EQ(node.GetMtlSet(), fake);
}

// Called through the engine's own base, the getters reach the node's answers:
// this is how every engine operation reads its settings.
TEST(KNodeHostInterface, SettingsReachTheEngineThroughTheBase)
{
    TestNode node;
    node.settings.sculptMode = eSculptPull;
    node.settings.symmetry = eSymmetryY;
    node.settings.affectGeometry = false;
    node.settings.projectiveTiling[0] = 3;
    node.settings.projectiveTiling[1] = 4;
    KNode& engine = node;
    // The literals 9 and 2 pin the numeric values of eSculptPull and eSymmetryY, so renumbering
    // either enumerator fails here.
    EXPECT_EQ(engine.getSculptMode(false), 9);
    EXPECT_EQ(engine.getSymmetry(), 2);
    EXPECT_FALSE(engine.getAffectGeometry());
    // Starting from 0 and expecting two different values shows that both outputs are written and
    // not swapped.
    int tx = 0, ty = 0;
    engine.getProjectiveTiling(tx, ty);
    EXPECT_EQ(tx, 3);
    EXPECT_EQ(ty, 4);
    // These fractions are exact in binary floating point, so the colour can be compared without a
    // tolerance.
    engine.setVertexPaintColor(KPoint3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(engine.getVertexPaintColor(), KPoint3(0.25f, 0.5f, 0.75f));
}

// The non-virtual forms answer what the node's getters answer, each its own setting.
TEST(KNodeHostInterface, WrappersAnswerTheirOwnGetter)
{
    TestNode node;
    // Neighbouring flags alternate, so a wrapper that forwards to the getter next to its own gives
    // the wrong answer.
    node.settings.affectGeometry = false;
    node.settings.affectVertColor = true;
    node.settings.affectStencil = false;
    node.settings.affectTexture = true;
    node.settings.affectTexStencil = false;
    node.settings.poseAnimOn = 2;
    node.settings.uVchannel = 3;
    node.settings.vertexPaintColor = KPoint3(0.25f, 0.5f, 0.75f);
    EXPECT_FALSE(node.AffectsGeometry());
    EXPECT_TRUE(node.AffectsVertColor());
    EXPECT_FALSE(node.AffectsStencil());
    // The argument here and in the AffectsTexStencil call is the opposite of the setting, which
    // shows that the setting decides the result.
    EXPECT_TRUE(node.AffectsTexture(false));
    EXPECT_FALSE(node.AffectsTexStencil(true));
    EXPECT_EQ(node.PoseAnimOn(), 2);
    EXPECT_EQ(node.UVChannel(), 3);
    KPoint3 colour;
    // The wrapper fills the caller's object and returns a reference to that same object, hence the
    // comparison of addresses.
    EXPECT_EQ(&node.GetVertexPaintColorInto(colour), &colour);
    EXPECT_EQ(colour, KPoint3(0.25f, 0.5f, 0.75f));
}

// With nothing bound the engine refuses binding-dependent work and still
// tells the node that the object was released.
TEST(KNodeHostInterface, UnboundEngineRefusesWork)
{
    TestNode node;
    EXPECT_EQ(node.SetMeshObject(nullptr), KNode::eUnusableObject);
    EXPECT_FALSE(node.CreateMorphDelta());
    EXPECT_FALSE(node.UpdateAdjFaceList());
    EXPECT_FALSE(node.InitSculpt());
    EXPECT_FALSE(node.InitTransform(KPoint3(), KPoint3(), KPoint3(), KPoint3(), KPoint2(), 1.0f, eSculptPush, true));
    EXPECT_FALSE(node.SubdivideAll(false));
    EXPECT_FALSE(node.SetActiveLevel(0));
    EXPECT_FALSE(node.DeleteTopLevel(true));
    EXPECT_FALSE(node.DeleteTopLevelXfn(true));
    node.ReleaseMeshObject();
    // Exactly one call in total: the release notifies the node even with nothing bound, and none
    // of the refused operations before it did.
    EXPECT_EQ(node.releaseHookCalls, 1);
}

TEST(KNodeHostInterface, ChangedRangeResetEmptiesTheSculptDeltaRange)
{
    TestNode node;
    node.ResetChangedRange(); // no delta: nothing to do
    // The delta lives on the stack and is destroyed before the node, so the node's pointer to it
    // is set back to null at the end of the test.
    KMorphDelta delta(&node);
    // A non-empty range to begin with, so that the reset has something visible to change.
    delta.SetFrameRange(0, 4000);
    *node.MorphDeltaRef() = &delta;
    EXPECT_EQ(node.GetMorphDelta(), &delta);
    node.ResetChangedRange();
    // Empty is stored as an inverted range, with the start above the end. Widening it by minimum
    // and maximum then needs no special case: taking in 12 would give 12 to 12.
    EXPECT_EQ(delta.GetValidFrom(), INT32_MAX);
    EXPECT_EQ(delta.GetValidTo(), INT32_MIN);
    *node.MorphDeltaRef() = nullptr;
}
