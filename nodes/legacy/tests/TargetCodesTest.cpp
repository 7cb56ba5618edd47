// The legacy node's target codes: names and their errors, extra targets, keys on the phoneme
// track (one per tick), the empty test, the codes that do nothing for -100, and the NEUTRAL rule
// of storing the work area.
#include <reze/MFnAnimCurve.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/morph/KTrackType.h"
#include "nodes/legacy/tests/SessionNodeFixture.h"
#include "reze/binding/MKMorphTarget.h"

using namespace legacytest;
using namespace MorvekLegacyAttr;
using reze::testing::Line;

namespace {

struct Targets : SessionNode {
    void setIndex(int i) { n->plug(aParam0).setValue(i); }
    // Gives target i one zero delta, so that it counts as holding data.
    void shape(int i) {
        DorvantaSDK::KMorphTarget* t = n->GetTarget(i);
        ASSERT_NE(t, nullptr);
        t->SetZeroGeometry(9, 9);
    }
};

}  // namespace

// Code 7 answers a name or "error" (index equal to the count, or negative); code 8 renames.
TEST_F(Targets, NamesAndTheirErrors) {
    const int count = n->GetTargetCount();
    ASSERT_GT(count, 0);
    setIndex(count);
    send(MorvekLegacyCode::eGetPhonemeTargetName);
    EXPECT_EQ(param2(*n), "error");
    EXPECT_TRUE(sawError("MorvekNode: there is no target with this index\n"));

    setIndex(1);
    n->plug(aParam2).setValue(MString("jawOpen"));
    send(MorvekLegacyCode::eSetPhonemeTargetName);
    n->plug(aParam2).setValue(MString(""));
    send(MorvekLegacyCode::eGetPhonemeTargetName);
    EXPECT_EQ(param2(*n), "jawOpen");
}

// Code 22 appends an extra target named "ext %i" after the extra targets there were; 19 to 21
// count; 23 deletes it again.
TEST_F(Targets, ExtraTargetsAreCountedAndNamed) {
    send(MorvekLegacyCode::eGetNumTargetsB);
    const int extra = param0(*n);
    send(MorvekLegacyCode::eGetNumTargets);
    const int all = param0(*n);
    send(MorvekLegacyCode::eAddExtraTarget);
    send(MorvekLegacyCode::eGetNumTargetsB);
    EXPECT_EQ(param0(*n), extra + 1);
    send(MorvekLegacyCode::eGetNumTargetsA);
    EXPECT_EQ(param0(*n), all - extra);
    setIndex(all);
    send(MorvekLegacyCode::eGetPhonemeTargetName);
    EXPECT_EQ(param2(*n), MString("ext ") + extra);

    setIndex(all);
    send(MorvekLegacyCode::eDeletePhonemeTarget);
    EXPECT_EQ(n->GetTargetCount(), all);
}

// Keying: an empty target only warns; the first key makes the phoneme track "Phonemes 01" and a
// curve on subTracks[0]; a second key within one tick replaces the value of the first.
TEST_F(Targets, KeysAreReplacedWithinOneTick) {
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    ASSERT_NE(tracks, nullptr);
    const int before = tracks->GetCount();
    setIndex(2);
    n->plug(aParam1).setValue(10.0f);
    s.clearJournal();
    send(MorvekLegacyCode::eAddTargetKey);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Can not create keyframe for an empty target."));
    EXPECT_EQ(tracks->GetCount(), before);

    shape(2);
    shape(3);
    send(MorvekLegacyCode::eAddTargetKey);
    ASSERT_EQ(tracks->GetCount(), before + 1);
    DorvantaSDK::KMorphControl2* track = tracks->GetActiveControl();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetType(), DorvantaSDK::eTrackPhonemes);
    if (before == 0) {
        EXPECT_STREQ(track->GetName(), "Phonemes 01");
    }
    ASSERT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetKey(0)->GetValue(), 2);

    // 10.001 frames lies within one tick (1/4000 s) of 10 frames.
    setIndex(3);
    n->plug(aParam1).setValue(10.001f);
    send(MorvekLegacyCode::eAddTargetKey);
    ASSERT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetKey(0)->GetValue(), 3);
    MStatus st;
    MFnAnimCurve curve(n->plug(aSubTracks).elementByLogicalIndex(static_cast<unsigned int>(tracks->GetActive())), &st);
    ASSERT_TRUE(st);
    ASSERT_GE(curve.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(curve.value(curve.numKeys() - 1), 3.0);

    // A key a frame later is a second key.
    n->plug(aParam1).setValue(11.0f);
    send(MorvekLegacyCode::eAddTargetKey);
    EXPECT_EQ(track->GetCount(), 2);
}

// Code 24: 1 for an empty target, an index out of range or negative; 0 for a target with only
// colour deltas.
TEST_F(Targets, EmptyTest) {
    struct Row {
        int index;
        int answer;
    };
    n->GetTarget(4)->SetZeroColors(9);
    for (const Row& r : {Row{0, 1}, Row{4, 0}, Row{-1, 1}, Row{n->GetTargetCount(), 1}}) {
        setIndex(r.index);
        send(MorvekLegacyCode::eIsTargetEmpty);
        EXPECT_EQ(param0(*n), r.answer) << r.index;
    }
}

// Codes 14 and 16 with -100 do nothing and print nothing; code 15 answers the rendered flag, and
// 12 clears it.
TEST_F(Targets, SwatchCodes) {
    setIndex(-100);
    s.clearJournal();
    send(MorvekLegacyCode::eWriteTargetSwatch);
    send(MorvekLegacyCode::eImportTarget);
    EXPECT_TRUE(nodeErrors(s).empty());
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekUpdateSwatches"));

    auto* t = dynamic_cast<MKMorphTarget*>(n->GetTarget(0));
    ASSERT_NE(t, nullptr);
    t->SetSwatchRendered(true);
    setIndex(0);
    send(MorvekLegacyCode::eGetTargetFlag);
    EXPECT_EQ(param0(*n), 1);
    setIndex(0);
    send(MorvekLegacyCode::eClearTargetFlag);
    send(MorvekLegacyCode::eGetTargetFlag);
    EXPECT_EQ(param0(*n), 0);
}

// Storing the work area needs a NEUTRAL with deltas when there is one; without a NEUTRAL object
// it proceeds, refreshes the swatches and stores the state. A node that was never evaluated
// refuses the index and loses nothing.
TEST_F(Targets, StoringTheWorkAreaNeedsTheNeutral) {
    DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
    ASSERT_NE(neutral, nullptr);
    neutral->Clear();
    setIndex(2);
    s.clearJournal();
    send(MorvekLegacyCode::eCreateTargetFromDelta);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode: you need to create NEUTRAL first."));
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekUpdateSwatches"));

    neutral->SetZeroGeometry(9, 9);
    deltaMesh(*n)->SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0.25f, 0));
    s.clearJournal();
    send(MorvekLegacyCode::eCreateTargetFromDelta);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekUpdateSwatches"));
    EXPECT_TRUE(n->GetTarget(2)->HasDeltas());
    EXPECT_FALSE(n->plug(aBlindData).asMObject().isNull());

    run("createNode Morvek -n bare");
    run("setAttr bare.param0 0");
    s.clearJournal();
    send(MorvekLegacyCode::eCreateTargetFromDelta, "bare");
    send(MorvekLegacyCode::eLoadTargetToWorkArea, "bare");
    EXPECT_TRUE(sawError("MorvekNode: there is no target with such index."));
}

// The work area stored into a target (code 9) and loaded back (code 10) gives the same work area,
// and the same stored target, in a session and outside one.
TEST_F(Targets, StoringAndLoadingAgreeInAndOutOfASession) {
    n->GetNeutralTarget()->SetZeroGeometry(9, 9);
    std::vector<DorvantaSDK::KPoint3> stored;
    for (bool session : {false, true}) {
        SCOPED_TRACE(session);
        n->SculptingRef() = session;
        deltaMesh(*n)->ZeroAllLevels();
        deltaMesh(*n)->SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0.25f, 0.5f));
        setIndex(2);
        send(MorvekLegacyCode::eCreateTargetFromDelta);
        DorvantaSDK::KSubdivMesh held(*deltaMesh(*n), false);
        held.ZeroAllLevels();
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&held);
        n->GetTarget(2)->Traverse(copy, 1, -1);
        stored.push_back(held.GetGlobalVert(4));
        deltaMesh(*n)->ZeroAllLevels();
        n->SculptingRef() = session;  // code 10 starts a session where it can
        send(MorvekLegacyCode::eLoadTargetToWorkArea);
        const DorvantaSDK::KPoint3 back = deltaMesh(*n)->GetGlobalVert(4);
        EXPECT_NEAR(back.x, 0.0f, 1e-5f);
        EXPECT_NEAR(back.y, 0.25f, 1e-5f);
        EXPECT_NEAR(back.z, 0.5f, 1e-5f);
    }
    n->SculptingRef() = false;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NEAR((stored[0] - stored[1]).Length(), 0.0f, 1e-5f);
}
