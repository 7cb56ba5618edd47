#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/tests/TestTarget.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

struct Tracks : KControlCollection {
    using KControlCollection::KControlCollection;
    KMorphControl2* CreateControl() override { return new KMorphControl2(this); }
};

// A 2 x 2 grid whose targets A and B move vertex 0 by +x and vertex 1 by
// +y, and one phoneme track keyed A at tick 0 and B at tick 4000.
struct TrackNode : EngineNode {
    TrackNode()
    {
        SetMeshObject(GridObject(this, 2).release());
        CreateMorphDelta();
        KSubdivMesh offsets(*GetDeltaMesh(), false);
        offsets.ZeroAllLevels();
        offsets.SetVert(0, KPoint3(1, 0, 0));
        a.reset(new TestTarget(this, 9));
        a->SetFromSubdivMesh(&offsets);
        offsets.ZeroAllLevels();
        offsets.SetVert(1, KPoint3(0, 1, 0));
        b.reset(new TestTarget(this, 9));
        b->SetFromSubdivMesh(&offsets);
        TargetsRef() = {a.get(), b.get()};
        controls.reset(new Tracks(this));
        track = new KMorphControl2(controls.get());
        track->SetType(1);
        track->NewKey(0)->SetValue(0);
        track->NewKey(4000)->SetValue(1);
        controls->AddControl(track);
        *ControlsRef() = controls.get();
    }
    ~TrackNode() override
    {
        *ControlsRef() = nullptr;
        TargetsRef().clear();
    }
    KPoint3 At(int v) { return *GetMorphDelta()->GetVertex(v); }
    std::unique_ptr<TestTarget> a, b;
    std::unique_ptr<KControlCollection> controls;
    KMorphControl2* track = nullptr;
};

}  // namespace

TEST(KNodeTrackEval, PhonemeTrackWeightsAndValidRange)
{
    TrackNode node;
    KMorphDelta* delta = node.GetMorphDelta();
    struct Case {
        int time;
        float a, b;
        int from, to;
    };
    const Case cases[] = {
        {2000, 0.5625f, 0.5625f, 2000, 2000},  // Catmull-Rom at u = 0.5
        {4000, 0.0f, 1.0f, 4000, INT_MAX},     // at the last key
        {9000, 0.0f, 1.0f, 4000, INT_MAX},     // past it
        {-5, 0.0f, 0.0f, INT_MIN, 0},          // before the first key
    };
    for (const Case& c : cases) {
        delta->EvalTracksXfn(c.time, -1, true, 1);
        EXPECT_FLOAT_EQ(node.At(0).x, c.a) << c.time;
        EXPECT_FLOAT_EQ(node.At(1).y, c.b) << c.time;
        EXPECT_EQ(delta->GetValidFrom(), c.from) << c.time;
        EXPECT_EQ(delta->GetValidTo(), c.to) << c.time;
        EXPECT_TRUE(delta->IsEvaluated());
    }
}

TEST(KNodeTrackEval, UnforcedInsideTheRangeKeepsTheDelta)
{
    TrackNode node;
    KMorphDelta* delta = node.GetMorphDelta();
    delta->EvalTracksXfn(6000, -1, true, 1);
    ASSERT_EQ(delta->GetValidFrom(), 4000);
    // Something else written into the delta stays: the evaluation is a hit.
    delta->SetVertex(4, KPoint3(0, 0, 3));
    delta->EvalTracksXfn(7000, -1, false, 1);
    EXPECT_FLOAT_EQ(node.At(4).z, 3.0f);
    EXPECT_FLOAT_EQ(node.At(1).y, 1.0f);
    // Outside the range, an unforced pass recomputes (phonemes are left to
    // the forced pass in this space).
    delta->ResetFrameRange();
    delta->EvalTracksXfn(7000, -1, false, 1);
    EXPECT_FLOAT_EQ(node.At(4).z, 0.0f);
}

TEST(KNodeTrackEval, SingleKeyAddsAtEveryTime)
{
    TrackNode node;
    KMorphDelta* delta = node.GetMorphDelta();
    delete node.track->RemoveKey(node.track->FindKey(4000, 0));
    for (int t : {-100, 0, 8000}) {
        delta->ResetFrameRange();
        delta->EvalTracksXfn(t, -1, true, 1);
        EXPECT_FLOAT_EQ(node.At(0).x, 1.0f) << t;
        EXPECT_EQ(delta->GetValidFrom(), INT_MIN) << t;
    }
}

TEST(KNodeTrackEval, EvaluateAtLevelHonoursTheRenderSwitch)
{
    TrackNode node;
    node.EvaluateAtLevel(2000, -1);  // -1: every level of the delta
    EXPECT_FLOAT_EQ(node.At(0).x, 0.5625f);
    EXPECT_EQ(node.GetActiveGroup(), -1);

    node.BeginRenderEvaluation();
    node.EvaluateAtLevel(4000, -1);  // held while the render evaluates
    EXPECT_FLOAT_EQ(node.At(0).x, 0.5625f);
    node.settings.fullRecEval = true;
    node.EvaluateAtLevel(4000, -1);
    EXPECT_FLOAT_EQ(node.At(1).y, 1.0f);
    node.EndRenderEvaluation();
    EXPECT_FALSE(node.IsRenderEvaluation());
    EXPECT_GT(node.GetMorphDelta()->GetValidFrom(), node.GetMorphDelta()->GetValidTo());  // emptied
}

TEST(KNodeTrackEvalParallel, BlendCoversEveryVertexOfALargeGrid)
{
    EngineNode node;
    node.SetMeshObject(GridObject(&node, 60).release());
    node.CreateMorphDelta();
    const int nv = node.GetDeltaMesh()->GetVertCount();
    KSubdivMesh offsets(*node.GetDeltaMesh(), false);
    for (int i = 0; i < nv; ++i) offsets.SetVert(i, KPoint3(0, 0, float(i)));
    TestTarget a(&node, nv), b(&node, nv);
    a.SetFromSubdivMesh(&offsets);
    for (int i = 0; i < nv; ++i) offsets.SetVert(i, KPoint3(float(i), 0, 0));
    b.SetFromSubdivMesh(&offsets);
    node.TargetsRef() = {&a, &b};
    Tracks controls(&node);
    KMorphControl2* track = new KMorphControl2(&controls);
    track->SetType(1);
    track->NewKey(0)->SetValue(0);
    track->NewKey(4000)->SetValue(1);
    controls.AddControl(track);
    *node.ControlsRef() = &controls;
    node.GetMorphDelta()->EvalTracksXfn(2000, -1, true, 1);
    for (int i = 0; i < nv; ++i) {
        ASSERT_FLOAT_EQ(node.GetMorphDelta()->GetVertex(i)->z, 0.5625f * i) << i;
        ASSERT_FLOAT_EQ(node.GetMorphDelta()->GetVertex(i)->x, 0.5625f * i) << i;
    }
    *node.ControlsRef() = nullptr;
    node.TargetsRef().clear();
}

TEST(KNodeTrackEval, JointRotationsFollowTheJointTracks)
{
    TrackNode node;
    TestTarget neutral(&node, 9);
    auto joint = [](KMorphTarget& t, const KPoint3& r) {
        KJoint* j = new KJoint();
        j->rotate = r;
        t.Joints().push_back(j);
    };
    joint(neutral, KPoint3(1, 0, 0));
    joint(*node.a, KPoint3(2, 0, 0));
    joint(*node.b, KPoint3(1, 4, 0));
    joint(*node.b, KPoint3(0, 0, 7));  // past the neutral's joints
    node.Neutral() = &neutral;
    std::vector<KPoint3> out;
    node.GetMorphDelta()->EvalJoints(2000, out);
    EXPECT_TRUE(out.empty());  // no track carries joints
    node.track->SetJointFlag(true);
    node.GetMorphDelta()->SetFrameRange(5, 6);
    node.GetMorphDelta()->EvalJoints(2000, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].x, 1.0f + 0.5625f);
    EXPECT_FLOAT_EQ(out[0].y, 0.5625f * 4.0f);
    EXPECT_FLOAT_EQ(out[1].z, 0.0f);  // no neutral joint: no difference
    EXPECT_EQ(node.GetMorphDelta()->GetValidFrom(), 5);  // the range is untouched
    node.Neutral() = nullptr;
}

TEST(KNodeTrackEval, MeshFormOnTheCurrentLevel)
{
    TrackNode node;
    KMorphDelta* delta = node.GetMorphDelta();
    delta->EvalTracksMesh(2000, -1, true);
    EXPECT_FLOAT_EQ(node.At(0).x, 0.5625f);
    EXPECT_FLOAT_EQ(node.At(1).y, 0.5625f);
    EXPECT_EQ(delta->GetValidFrom(), 2000);
    delta->EvalTracksMesh(2000, 0, true);  // the only track left out
    EXPECT_FLOAT_EQ(node.At(0).x, 0.0f);
    // Unforced outside the range: the key at or before the time, stepwise.
    delta->ResetFrameRange();
    delta->EvalTracksMesh(2000, -1, false);
    EXPECT_FLOAT_EQ(node.At(0).x, 1.0f);
    EXPECT_EQ(delta->GetValidFrom(), 0);
    EXPECT_EQ(delta->GetValidTo(), 4000);
}
