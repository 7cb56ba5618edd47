// A lead and two followers sculpted as one: the composites and their pieces, a stroke across a
// follower ending in that follower's own delta, the start check, the hand-back by the follower
// list, the matrices and the face selection's growth over the followers.
#include <cmath>
#include "core/foundation/KMeshComp.h"
#include "core/morph/KMorphTarget.h"
#include "nodes/sculpt/tests/MultiMeshFixture.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;
using DorvantaSDK::KSubdivMeshComp;

namespace {

bool near(const KPoint3& a, const KPoint3& b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

}  // namespace

// Composition at session start gives three pieces in both composites; the end hands back, shows the
// followers again, switches "multiSculpt" off and unlinks them.
TEST_F(MultiMesh, TwoFollowersComposeThreePiecesAndTheEndUnlinksThem) {
    ::testing::internal::CaptureStdout();
    send(*head, MorvekCode::eStartSculpt);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(head->IsSculpting());
    EXPECT_NE(out.find("bcomp num meshes 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dcomp num meshes 3\n"), std::string::npos) << out;
    ASSERT_EQ(head->GetFollowerCount(), 2);
    EXPECT_EQ(head->GetFollower(0), static_cast<DorvantaSDK::KNode*>(eyeL));
    KSubdivMeshComp* base = head->GetMeshObject()->GetCompMesh();
    ASSERT_TRUE(base && deltaComposite(*head));
    EXPECT_EQ(deltaComposite(*head)->GetMeshCount(), 3);
    EXPECT_EQ(base->GetVertCount(), 121 + 25 + 25);
    // Piece 1 is the left eye in the head's object space.
    EXPECT_TRUE(near(*base->GetMesh(1)->GetVert(0), KPoint3(-3, 0.2f, 1))) << base->GetMesh(1)->GetVert(0)->x;
    EXPECT_FALSE(visible("eyeLOutShape"));
    EXPECT_FALSE(visible("eyeROutShape"));

    send(*head, MorvekCode::eFinishSculpt);
    EXPECT_FALSE(head->IsSculpting());
    EXPECT_EQ(run("getAttr head.multiSculpt"), "0");
    EXPECT_TRUE(destinations("head.followers").empty());
    EXPECT_EQ(head->GetFollowerCount(), 0);
    EXPECT_EQ(head->GetMeshObject()->GetCompMesh(), nullptr);
    EXPECT_EQ(deltaComposite(*head), nullptr);
    EXPECT_TRUE(visible("eyeLOutShape"));
    EXPECT_TRUE(visible("eyeROutShape"));
}

// The stroke passes over both eyes and the head; after the end each node's own delta holds its
// share, exactly what the composite held.
TEST_F(MultiMesh, AStrokeAcrossAFollowerEndsInItsOwnDelta) {
    send(*head, MorvekCode::eStartSculpt);
    ASSERT_EQ(head->GetFollowerCount(), 2);
    stroke(-3, 3, 1.2f);
    std::vector<KPoint3> piece;
    KSubdivMesh* p1 = deltaComposite(*head)->GetMesh(1);
    for (int i = 0; i < p1->GetLevelVertCount(p1->GetLevelCount() - 1); ++i) piece.push_back(p1->GetGlobalVert(i));
    ASSERT_GT(changed(piece), 0);
    send(*head, MorvekCode::eFinishSculpt);

    EXPECT_GT(changed(ownDelta(*head)), 0);
    EXPECT_GT(changed(ownDelta(*eyeR)), 0);
    const std::vector<KPoint3> own = ownDelta(*eyeL);
    ASSERT_EQ(own.size(), piece.size());
    // The follower's delta is object space outside its session as in it: its piece as it was.
    for (size_t i = 0; i < piece.size(); ++i) EXPECT_TRUE(near(own[i], piece[i])) << "vertex " << i;
}

// A mix target made or stored by the lead during a multi-mesh session hands every follower its
// share of the composition first: the followers, told to make mix targets of their own, make them
// of the sculpt just done.
TEST_F(MultiMesh, MixTargetsOfTheLeadHandTheFollowersTheirShareFirst) {
    send(*head, MorvekCode::eStartSculpt);
    stroke(-3, 3, 1.2f);
    ASSERT_EQ(changed(ownDelta(*eyeL)), 0);
    send(*head, MorvekCode::eCreateMixTarget);
    EXPECT_GT(changed(ownDelta(*eyeL)), 0);
    stroke(1, 3, 1.2f);
    const std::vector<KPoint3> before = ownDelta(*eyeR);
    head->plug(MorvekAttr::aParam0).setValue(0);
    send(*head, MorvekCode::eStoreMixTarget);
    EXPECT_TRUE(ownDelta(*eyeR) != before);
    send(*head, MorvekCode::eFinishSculpt);
}

// A follower one level finer than the lead: the start check warns once, the session runs on the
// lead alone, and the end still unlinks the followers.
TEST_F(MultiMesh, ALevelMismatchWarnsOnceAndSculptsTheLeadAlone) {
    send(*eyeR, MorvekCode::eSubdivide);
    ASSERT_EQ(eyeR->GetDeltaMesh()->GetLevelCount(), 2);
    s.clearJournal();
    send(*head, MorvekCode::eStartSculpt);
    EXPECT_TRUE(head->IsSculpting());
    int warned = 0;
    for (const std::string& w : s.lines(reze::testing::Line::kWarning))
        warned += w.find("Morvek: Can not start multi mesh sculping, numbers of subdivisions do not match") !=
                  std::string::npos;
    EXPECT_EQ(warned, 1);
    EXPECT_EQ(head->GetFollowerCount(), 0);
    EXPECT_EQ(head->GetMeshObject()->GetCompMesh(), nullptr);
    EXPECT_TRUE(visible("eyeLOutShape"));
    send(*head, MorvekCode::eFinishSculpt);
    EXPECT_EQ(run("getAttr head.multiSculpt"), "0");
    EXPECT_TRUE(destinations("head.followers").empty());
}

// A follower whose sculpt object lost its finest level joins at its delta's level count.
TEST_F(MultiMesh, AFollowerBaseWithFewerLevelsIsSubdividedToTheDelta) {
    send(*eyeL, MorvekCode::eSubdivide);
    KSubdivMesh* levels = eyeL->makeWorldBaseMesh();
    ASSERT_TRUE(eyeL->GetMeshObject()->RemoveTopLevel(false));
    ASSERT_EQ(eyeL->GetMeshObject()->GetMesh()->GetLevelCount(), 1);
    ASSERT_EQ(eyeL->GetDeltaMesh()->GetLevelCount(), 2);
    KSubdivMesh* rebuilt = eyeL->makeWorldBaseMesh();
    ASSERT_EQ(rebuilt->GetLevelCount(), 2);
    const int n = levels->GetLevelVertCount(1);
    ASSERT_EQ(rebuilt->GetLevelVertCount(1), n);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(near(rebuilt->GetGlobalVert(i), levels->GetGlobalVert(i))) << i;
    // World space: the transform's offset is in.
    EXPECT_NEAR(rebuilt->GetGlobalVert(0).y, 0.2f, 1e-5f);
    delete levels;
    delete rebuilt;
}

// A destination that is not a sculpt node between the two eyes: each eye still gets its own piece
// back; a piece that no follower of the list takes is reported.
TEST_F(MultiMesh, TheHandBackGoesByTheFollowerList) {
    run("createNode transform -n other");
    run("disconnectAttr head.followers eyeR.lead; connectAttr head.followers other.translateX;"
        "connectAttr head.followers eyeR.lead");
    ::testing::internal::CaptureStdout();
    head->composeFollowers();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bcomp num meshes 3\n"), std::string::npos) << out;
    ASSERT_EQ(head->GetFollowerCount(), 2);
    KSubdivMeshComp* pieces = deltaComposite(*head);
    for (int m = 0; m < 3; ++m) pieces->GetMesh(m)->SetGlobalVert(3, KPoint3(0, 0.5f * (m + 1), 0));
    head->decomposeFollowers();
    EXPECT_EQ(head->GetDeltaMesh()->GetGlobalVert(3), KPoint3(0, 0.5f, 0));
    EXPECT_GT(changed(ownDelta(*eyeL)), 0);
    EXPECT_GT(changed(ownDelta(*eyeR)), 0);
    EXPECT_EQ(deltaComposite(*head), nullptr);

    // A follower dropped from the list leaves its piece without a taker.
    head->composeFollowers();
    head->FollowersRef().pop_back();
    s.clearJournal();
    head->decomposeFollowers();
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, "MorvekNode2: multi mesh part 2 could not be handed back"));
    EXPECT_EQ(head->GetMeshObject()->GetCompMesh(), nullptr);
}

// Distribution gives each follower a copy and keeps the composition; the refreshes write the
// nodes' current meshes into the pieces.
TEST_F(MultiMesh, DistributionAndRefreshKeepTheComposition) {
    send(*head, MorvekCode::eStartSculpt);
    KSubdivMeshComp* pieces = deltaComposite(*head);
    ASSERT_TRUE(pieces);
    pieces->GetMesh(2)->SetGlobalVert(0, KPoint3(0, 1, 0));
    head->distributeFollowerDeltas();
    EXPECT_EQ(deltaComposite(*head), pieces);
    EXPECT_NE(ownDelta(*eyeR)[0], KPoint3());
    EXPECT_EQ(pieces->GetMesh(2)->GetGlobalVert(0), KPoint3(0, 1, 0));
    // The follower's own delta, now set, comes back into its piece in object space.
    pieces->GetMesh(2)->SetGlobalVert(0, KPoint3());
    head->refreshDeltaComposite(-1);
    EXPECT_TRUE(near(pieces->GetMesh(2)->GetGlobalVert(0), KPoint3(0, 1, 0)));
    // The base refresh follows a moved follower.
    run("setAttr eyeROut.translate 2 0.7 0");
    head->refreshBaseComposite();
    EXPECT_NEAR(head->GetMeshObject()->GetCompMesh()->GetMesh(2)->GetGlobalVert(0).y, 0.7f, 1e-5f);
    send(*head, MorvekCode::eFinishSculpt);
}

// During a session the stored matrices answer unless the caller asks for the live ones.
TEST_F(MultiMesh, TheLiveFlagReadsTheSceneDuringASession) {
    MMatrix m;
    head->getObjToWorldMatrix(m, false);
    EXPECT_EQ(m, MMatrix());
    send(*head, MorvekCode::eStartSculpt);
    run("setAttr headOut.translate 0 0 5");
    head->getObjToWorldMatrix(m, false);
    EXPECT_EQ(m[3][2], 0.0);
    head->getObjToWorldMatrix(m, true);
    EXPECT_EQ(m[3][2], 5.0);
    head->getWorldToObjMatrix(m, true);
    EXPECT_EQ(m[3][2], -5.0);
    head->getWorldToObjMatrix(m, false);
    EXPECT_EQ(m[3][2], 0.0);
    send(*head, MorvekCode::eFinishSculpt);
    // Out of a session the scene answers; a node feeding no shape keeps the identity.
    head->getObjToWorldMatrix(m, false);
    EXPECT_EQ(m[3][2], 5.0);
    run("disconnectAttr head.outputGeom headOutShape.inMesh");
    head->getObjToWorldMatrix(m, false);
    EXPECT_EQ(m, MMatrix());
}

// Growing the lead's selection in a multi-mesh session grows each follower's by one ring too, and
// the composite's selection is the lead's bytes followed by the followers'.
TEST_F(MultiMesh, GrowAndShrinkReachTheFollowers) {
    auto selectOne = [](MorvekNode2& n, int face) {
        DorvantaSDK::KMeshObject* o = n.GetMeshObject();
        ASSERT_TRUE(o->SetFaceSelected(face, 1, false));
        o->UpdateLevelSelection();
        o->UpdateHasSelection();
    };
    selectOne(*head, 100);
    selectOne(*eyeL, 14);
    selectOne(*eyeR, 14);
    send(*head, MorvekCode::eStartSculpt);
    ASSERT_EQ(head->GetFollowerCount(), 2);
    auto count = [](const std::vector<uint8_t>& bytes) {
        int k = 0;
        for (uint8_t b : bytes) k += b != 0;
        return k;
    };
    const int before = count(eyeL->GetMeshObject()->GetBaseFaceSelection());
    send(*head, MorvekCode::eExpandSelection);
    const std::vector<uint8_t>& grown = eyeL->GetMeshObject()->GetBaseFaceSelection();
    EXPECT_GT(count(grown), before);
    EXPECT_EQ(count(eyeR->GetMeshObject()->GetBaseFaceSelection()), count(grown));
    std::vector<uint8_t> joined = head->GetMeshObject()->GetBaseFaceSelection();
    for (MorvekNode2* f : {eyeL, eyeR})
        for (uint8_t b : f->GetMeshObject()->GetBaseFaceSelection()) joined.push_back(b);
    EXPECT_EQ(head->GetMeshObject()->CompFaceSelRef(), joined);
    // The vertex mask: a vertex of an unselected face of the right eye may not move.
    const std::vector<uint8_t>& mask = head->GetMeshObject()->CompVertSelRef();
    ASSERT_EQ(mask.size(), 171u);
    EXPECT_EQ(mask[121 + 25 + 0], 0);

    send(*head, MorvekCode::eReduceSelection);
    send(*head, MorvekCode::eReduceSelection);
    EXPECT_EQ(count(eyeL->GetMeshObject()->GetBaseFaceSelection()), 0);
    EXPECT_EQ(count(head->GetMeshObject()->CompFaceSelRef()), 0);
    send(*head, MorvekCode::eFinishSculpt);
}

// Undo in a multi-mesh session takes the stroke back on every piece; the end then hands back the
// untouched deltas.
TEST_F(MultiMesh, UndoTakesAStrokeBackOnEveryPiece) {
    send(*head, MorvekCode::eStartSculpt);
    stroke(-3, 3, 1.2f);
    KSubdivMeshComp* pieces = deltaComposite(*head);
    ASSERT_TRUE(pieces);
    for (int m = 0; m < 3; ++m) {
        KSubdivMesh* piece = pieces->GetMesh(m);
        int moved = 0;
        for (int i = 0; i < piece->GetVertCount(); ++i) moved += *piece->GetVert(i) != KPoint3();
        ASSERT_GT(moved, 0) << "piece " << m;
    }
    send(*head, MorvekCode::eUndo);
    for (int i = 0; i < pieces->GetVertCount(); ++i) ASSERT_EQ(*pieces->GetVert(i), KPoint3()) << i;
    send(*head, MorvekCode::eFinishSculpt);
    for (MorvekNode2* n : {head, eyeL, eyeR}) EXPECT_EQ(changed(ownDelta(*n)), 0);
}

// Subdividing in a multi-mesh session: the composite is split (the followers keep the stroke),
// every node gets the level, and the composite is built again with it.
TEST_F(MultiMesh, SubdividingSplitsAndRebuildsTheComposite) {
    send(*head, MorvekCode::eStartSculpt);
    stroke(-3, 3, 1.2f);
    s.clearJournal();
    send(*head, MorvekCode::eSubdivide, MorvekAttr::aExecute0);
    EXPECT_EQ(run("getAttr head.param0"), "1");
    for (MorvekNode2* n : {head, eyeL, eyeR}) EXPECT_EQ(n->GetDeltaMesh()->GetLevelCount(), 2);
    EXPECT_GT(changed(ownDelta(*eyeL)), 0);
    KSubdivMeshComp* pieces = deltaComposite(*head);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->GetMeshCount(), 3);
    EXPECT_EQ(pieces->GetLevelCount(), 2);
    EXPECT_EQ(pieces->GetCurrentLevel(), 1);
    EXPECT_EQ(head->GetMeshObject()->GetCompMesh()->GetLevelCount(), 2);
    ASSERT_EQ(head->GetFollowerCount(), 2);
    // The eye's stroke is in its piece again, on the new level too.
    int moved = 0;
    KSubdivMesh* eye = pieces->GetMesh(1);
    for (int i = 0; i < eye->GetLevelVertCount(1); ++i) moved += eye->GetGlobalVert(i) != KPoint3();
    EXPECT_GT(moved, 0);
    // Dropping the level again works the same way round.
    send(*head, MorvekCode::eDeleteTopLevel, MorvekAttr::aExecute0);
    for (MorvekNode2* n : {head, eyeL, eyeR}) EXPECT_EQ(n->GetDeltaMesh()->GetLevelCount(), 1);
    ASSERT_TRUE(deltaComposite(*head));
    EXPECT_EQ(deltaComposite(*head)->GetLevelCount(), 1);
    send(*head, MorvekCode::eFinishSculpt);
}

// A group member made from the work area of a multi-mesh session first gives every follower its
// share and then has the followers make theirs; loading a member refreshes the followers' pieces.
TEST_F(MultiMesh, GroupMembersOfACompositeWorkArea) {
    for (MorvekNode2* n : {head, eyeL, eyeR}) {
        KSubdivMesh offsets(*n->GetDeltaMesh(), false);
        offsets.ZeroAllLevels();
        offsets.AddToGlobalVert(0, KPoint3(0.0f, 0.1f, 0.0f));
        n->GetNeutralTarget()->SetFromSubdivMesh(&offsets);
    }
    send(*head, MorvekCode::eStartSculpt);
    KSubdivMeshComp* pieces = deltaComposite(*head);
    ASSERT_TRUE(pieces);
    pieces->GetMesh(1)->SetGlobalVert(7, KPoint3(0, 0.25f, 0));
    run("setAttr head.param0 0; setAttr head.param1 1");
    s.clearJournal();
    send(*head, MorvekCode::eCreateGroupTarget);
    EXPECT_NE(ownDelta(*eyeL)[7], KPoint3());
    EXPECT_EQ(deltaComposite(*head), pieces);

    // Loading the member: the eye's piece is refilled from the eye's own delta.
    pieces->GetMesh(1)->SetGlobalVert(7, KPoint3(5, 5, 5));
    send(*head, MorvekCode::eLoadGroupTarget);
    EXPECT_NE(pieces->GetMesh(1)->GetGlobalVert(7), KPoint3(5, 5, 5));
    send(*head, MorvekCode::eFinishSculpt);
}

// In a multi-mesh session the pose skin joins the followers' skins after the lead's own; without
// a follower linked the session is a single-mesh one and the skin the lead's alone.
TEST_F(MultiMesh, ThePoseSkinJoinsTheFollowers) {
    send(*head, MorvekCode::eStartSculpt);
    ASSERT_TRUE(head->updatePoseSkin(0));
    auto* joined = dynamic_cast<DorvantaSDK::KMeshComp*>(head->GetPoseSkin());
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->GetPartCount(), 3);
    EXPECT_EQ(joined->GetVertCount(), 121 + 25 + 25);
    send(*head, MorvekCode::eFinishSculpt);

    run("setAttr head.multiSculpt 1");
    ASSERT_TRUE(destinations("head.followers").empty());
    EXPECT_FALSE(head->doMultiSculpt());
    send(*head, MorvekCode::eStartSculpt);
    EXPECT_EQ(head->GetFollowerCount(), 0);
    ASSERT_TRUE(head->updatePoseSkin(0));
    EXPECT_EQ(dynamic_cast<DorvantaSDK::KMeshComp*>(head->GetPoseSkin()), nullptr);
    EXPECT_EQ(head->GetPoseSkin()->GetVertCount(), 121);

    // A blend space that makes no skin (neither 1 nor 2) fails and keeps the skin stored before.
    run("setAttr head.blendSpace 0");
    EXPECT_FALSE(head->updatePoseSkin(0));
    ASSERT_NE(head->GetPoseSkin(), nullptr);
    EXPECT_EQ(head->GetPoseSkin()->GetVertCount(), 121);
    send(*head, MorvekCode::eFinishSculpt);
}
