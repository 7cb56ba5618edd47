// Multi-mesh sculpting of the legacy node over its followers: the level-count check through the
// follower protocol, the composites and the hand-back of the deltas by the follower list built
// with them, composites of different part counts, and the end of a multi-sculpt.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;
using namespace DorvantaSDK;
using reze::testing::Line;

namespace {

struct Multi : Registered {
    MorvekNode* lead = nullptr;
    MorvekNode* follower = nullptr;
    // Lead "a" and follower "b", each deforming its own plane, linked and multi-sculpt on; the
    // follower's answer to the level query is `levels`.
    void link(int levelsAnswered) {
        lead = &deformedPlane("a");
        follower = &deformedPlane("b");
        run("connectAttr a.followers b.lead; setAttr a.multiSculpt 1");
        run("setAttr b.param0 " + std::to_string(levelsAnswered));
    }
    int param0(const char* node) { return std::stoi(run(std::string("getAttr ") + node + ".param0")); }
    int code(const char* node) { return std::stoi(run(std::string("getAttr ") + node + ".commnad")); }
    KSubdivMesh* delta(MorvekNode& n) { return n.GetMorphDelta()->GetDeltaMesh(); }
    KSubdivMeshComp* deltaComposite() { return lead->GetMorphDelta()->GetMeshComp(); }
    KSubdivMeshComp* positionComposite() { return lead->GetMeshObject()->GetCompMesh(); }
};

}  // namespace

// Without a follower there is nothing to start or to finish.
TEST_F(Multi, NoFollowerStartsNothing) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.multiSculpt 1");
    EXPECT_FALSE(n.doMultiSculpt());
    EXPECT_FALSE(n.finishMultiSculpt());
    EXPECT_EQ(run("getAttr n.multiSculpt"), "1");
}

// The lead asks each follower for its level count with 85 and 101010 on "execute0" and starts
// only when the answer matches its own.
TEST_F(Multi, LevelCountsMustMatch) {
    link(1);
    ASSERT_EQ(lead->levelCount(), 1);
    EXPECT_TRUE(lead->doMultiSculpt());
    EXPECT_EQ(code("b"), 85);
    EXPECT_EQ(run("getAttr b.execute0"), "101010");

    // A follower with a level more answers 2.
    ASSERT_TRUE(follower->SubdivideAll(true));
    run("setAttr b.param0 2");
    s.clearJournal();
    EXPECT_FALSE(lead->doMultiSculpt());
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Can not start multi mesh sculping, numbers of subdivisions do not match"));
    EXPECT_FALSE(lead->initMultiSculpt());
    EXPECT_EQ(positionComposite(), nullptr);
}

// The set-up asks the followers to ensure their neutral, then composes the lead (piece 0) and the
// follower (piece 1). The hand-back goes by the list built then, even after the follower was
// unlinked: piece 0 to the lead, piece 1 to the follower, which is told to refresh its output.
TEST_F(Multi, DeltasGoBackByTheFollowerList) {
    link(1);
    EXPECT_FALSE(lead->initMultiSculpt());
    EXPECT_EQ(code("b"), 171);
    ASSERT_EQ(lead->GetFollowerCount(), 1);
    ASSERT_NE(deltaComposite(), nullptr);
    ASSERT_NE(positionComposite(), nullptr);
    EXPECT_EQ(deltaComposite()->GetMeshCount(), 2);
    EXPECT_EQ(positionComposite()->GetMeshCount(), 2);
    EXPECT_EQ(lead->GetMeshObject()->CompVertSelRef().size(),
              static_cast<size_t>(positionComposite()->GetLevelVertCount(0)));

    deltaComposite()->GetMesh(0)->SetGlobalVert(1, KPoint3(0, 0.5f, 0));
    deltaComposite()->GetMesh(1)->SetGlobalVert(2, KPoint3(0, 0.25f, 0));
    run("disconnectAttr a.followers b.lead");
    // The follower takes its piece as sculpted, without a change of space.
    follower->SculptingRef() = true;
    lead->splitComposition();
    follower->SculptingRef() = false;
    EXPECT_EQ(delta(*lead)->GetGlobalVert(1), KPoint3(0, 0.5f, 0));
    EXPECT_EQ(delta(*follower)->GetGlobalVert(2), KPoint3(0, 0.25f, 0));
    EXPECT_EQ(code("b"), 224);
    EXPECT_EQ(run("getAttr b.execute"), "1001");
    EXPECT_EQ(lead->GetFollowerCount(), 0);
    EXPECT_EQ(deltaComposite(), nullptr);
    EXPECT_EQ(positionComposite(), nullptr);
}

// Growing the lead's face selection during a multi-sculpt grows each follower's by one ring too,
// and the composite's selection is the lead's bytes followed by the follower's; shrinking takes
// both back.
TEST_F(Multi, GrowAndShrinkReachTheFollowers) {
    link(1);
    for (MorvekNode* n : {lead, follower}) {
        KMeshObject* o = n->GetMeshObject();
        ASSERT_TRUE(o->SetFaceSelected(0, 1, false));
        o->UpdateLevelSelection();
        o->UpdateHasSelection();
    }
    lead->initMultiSculpt();
    ASSERT_EQ(lead->GetFollowerCount(), 1);
    auto count = [](const std::vector<uint8_t>& bytes) { return std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }); };
    const auto before = count(follower->GetMeshObject()->GetBaseFaceSelection());
    run("setAttr a.commnad 112; setAttr a.execute 1");
    const std::vector<uint8_t>& grown = follower->GetMeshObject()->GetBaseFaceSelection();
    EXPECT_GT(count(grown), before);
    std::vector<uint8_t> joined = lead->GetMeshObject()->GetBaseFaceSelection();
    joined.insert(joined.end(), grown.begin(), grown.end());
    EXPECT_EQ(lead->GetMeshObject()->CompFaceSelRef(), joined);

    run("setAttr a.commnad 113; setAttr a.execute 1; setAttr a.commnad 113; setAttr a.execute 1");
    EXPECT_EQ(count(follower->GetMeshObject()->GetBaseFaceSelection()), 0);
    EXPECT_EQ(count(lead->GetMeshObject()->CompFaceSelRef()), 0);
    lead->splitComposition();
}

// Composites whose part counts differ hand nothing back but are still deleted and detached.
TEST_F(Multi, CompositesOfDifferentPartCountsAreDetached) {
    link(1);
    lead->initMultiSculpt();
    ASSERT_NE(positionComposite(), nullptr);
    ASSERT_TRUE(positionComposite()->AddMesh(lead->GetMeshObject()->GetMesh()));
    deltaComposite()->GetMesh(0)->SetGlobalVert(1, KPoint3(0, 0.5f, 0));
    lead->splitComposition();
    EXPECT_EQ(delta(*lead)->GetGlobalVert(1), KPoint3(0, 0, 0));
    EXPECT_EQ(deltaComposite(), nullptr);
    EXPECT_EQ(positionComposite(), nullptr);
}

// A piece whose follower is gone is reported, while the lead still gets piece 0.
TEST_F(Multi, APieceNobodyTakesIsReported) {
    link(1);
    lead->initMultiSculpt();
    deltaComposite()->GetMesh(0)->SetGlobalVert(1, KPoint3(0, 0.5f, 0));
    lead->FollowersRef().clear();
    s.clearJournal();
    lead->splitCompositionQuiet();
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode: multi mesh part 1 could not be handed back"));
    EXPECT_EQ(delta(*lead)->GetGlobalVert(1), KPoint3(0, 0.5f, 0));
    EXPECT_NE(deltaComposite(), nullptr);
}

// A connected node of another type cannot answer the lead's level question: it is not asked, stops
// the start, and takes no part in the composites.
TEST_F(Multi, OtherNodeTypesStopTheStartAndTakeNoPart) {
    link(1);
    run("createNode transform -n x; connectAttr a.followers x.visibility");
    EXPECT_FALSE(lead->doMultiSculpt());
    lead->buildComposition();
    EXPECT_EQ(lead->GetFollowerCount(), 1);
    ASSERT_NE(deltaComposite(), nullptr);
    EXPECT_EQ(deltaComposite()->GetMeshCount(), 2);
}

// The end of a multi-sculpt switches it off and breaks the follower links.
TEST_F(Multi, FinishUnlinksTheFollowers) {
    link(1);
    lead->initMultiSculpt();
    EXPECT_FALSE(lead->finishMultiSculpt());
    EXPECT_EQ(run("getAttr a.multiSculpt"), "0");
    MPlugArray fed;
    lead->plug(MorvekLegacyAttr::aFollowers).connectedTo(fed, false, true);
    EXPECT_EQ(fed.length(), 0u);
    EXPECT_EQ(deltaComposite(), nullptr);
}

// A level change sent to the followers reports whether every one of them answered that it was done.
TEST_F(Multi, LevelChangesReadTheFollowersAnswers) {
    link(1);
    EXPECT_TRUE(lead->forwardLevelChange(MorvekLegacyCode::eSubdivideFollower));
    EXPECT_EQ(code("b"), 94);
    EXPECT_EQ(run("getAttr b.execute"), "909");
    // A follower that cannot answer counts as failed.
    run("createNode transform -n x; connectAttr a.followers x.visibility");
    EXPECT_FALSE(lead->forwardLevelChange(MorvekLegacyCode::eDeleteTopLevelFollower));
}

// The lead composes again after a level change only when every follower made it too.
TEST_F(Multi, SubdivideRecomposesOnlyWhenEveryFollowerFollowed) {
    link(1);
    lead->initMultiSculpt();
    ASSERT_NE(deltaComposite(), nullptr);
    run("setAttr a.commnad 92; setAttr a.execute 1");
    EXPECT_EQ(follower->levelCount(), 2);
    ASSERT_NE(deltaComposite(), nullptr);
    EXPECT_EQ(deltaComposite()->GetLevelCount(), 2);

    run("createNode transform -n x; connectAttr a.followers x.visibility");
    s.clearJournal();
    run("setAttr a.commnad 92; setAttr a.execute 1");
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode: a follower could not change its levels; the meshes are not composed again."));
    EXPECT_EQ(deltaComposite(), nullptr);
    EXPECT_EQ(positionComposite(), nullptr);
}

// During a session the matrices come from the session's stored ones, unless asked fresh: then
// they come from the output shape's transform.
TEST_F(Multi, FreshMatricesComeFromTheOutputShape) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr nPlane.translateX 2");
    MMatrix stored;
    stored[3][1] = 5.0;
    n.setWorldToObjMatrix(stored);
    n.SculptingRef() = true;
    MMatrix m;
    n.getWorldToObjMatrix(m, false);
    EXPECT_DOUBLE_EQ(m[3][1], 5.0);
    n.getWorldToObjMatrix(m, true);
    EXPECT_DOUBLE_EQ(m[3][0], -2.0);
    EXPECT_DOUBLE_EQ(m[3][1], 0.0);
    n.getObjToWorldMatrix(m, true);
    EXPECT_DOUBLE_EQ(m[3][0], 2.0);
    n.SculptingRef() = false;
}

// Code 228 during a multi-mesh sculpt: the followers evaluate their tracks at the lead's level and
// the composite the session sculpts takes their new deltas in object space. The follower's NEUTRAL
// holds 0.5 along the normal in tangent space (its third component); the plane's normal is +y.
TEST_F(Multi, AnimationStateReachesTheComposite) {
    link(1);
    KSubdivMesh offsets(*delta(*follower), false);
    offsets.ZeroAllLevels();
    offsets.SetGlobalVert(1, KPoint3(0, 0, 0.5f));
    ASSERT_TRUE(follower->GetNeutralTarget()->SetFromSubdivMesh(&offsets));
    ASSERT_NE(lead->GetMixTargets(), nullptr);  // the node has its set from birth
    lead->initMultiSculpt();
    lead->SculptingRef() = true;  // a session as far as code 228 looks
    ASSERT_NE(deltaComposite(), nullptr);
    ASSERT_EQ(deltaComposite()->GetMeshCount(), 2);
    EXPECT_EQ(deltaComposite()->GetMesh(1)->GetGlobalVert(1), KPoint3());
    run("setAttr a.commnad 228; setAttr a.execute 1");
    for (const KPoint3& d : {delta(*follower)->GetGlobalVert(1), deltaComposite()->GetMesh(1)->GetGlobalVert(1)}) {
        EXPECT_NEAR(d.x, 0.0f, 1e-5f);
        EXPECT_NEAR(d.y, 0.5f, 1e-5f);
        EXPECT_NEAR(d.z, 0.0f, 1e-5f);
    }
    lead->SculptingRef() = false;
    lead->finishMultiSculpt();
}
