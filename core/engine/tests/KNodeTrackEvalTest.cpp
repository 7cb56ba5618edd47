#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <memory>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KGroupKey.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTargetSpace.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"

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

TEST(KNodeTrackEval, GroupBlendKeepsTheBlendAgainstTimeChanges)
{
    TrackNode node;
    KMorphDelta* delta = node.GetMorphDelta();
    node.EvaluateAtLevel(4000, -1);
    ASSERT_FLOAT_EQ(node.At(1).y, 1.0f);

    node.BeginGroupBlend();
    EXPECT_TRUE(node.IsGroupBlending());
    EXPECT_GT(delta->GetValidFrom(), delta->GetValidTo());  // no frame of the tracks stays valid
    // A drag writes the blend and marks it as the group shown.
    delta->SetVertex(4, KPoint3(0, 0, 2));
    delta->SetEvaluated(false);
    node.SetActiveGroup(0, KPoint2(0.5f, -0.5f));
    EXPECT_TRUE(delta->IsEvaluated());
    EXPECT_EQ(node.GetActiveGroup(), 0);
    // Time moving under the drag leaves the blend and the group alone.
    node.EvaluateAtLevel(0, -1);
    EXPECT_FLOAT_EQ(node.At(4).z, 2.0f);
    EXPECT_EQ(node.GetActiveGroup(), 0);

    node.EndGroupBlend();
    EXPECT_FALSE(node.IsGroupBlending());
    node.EvaluateAtLevel(0, -1);
    EXPECT_FLOAT_EQ(node.At(4).z, 0.0f);
    EXPECT_FLOAT_EQ(node.At(0).x, 1.0f);
    EXPECT_EQ(node.GetActiveGroup(), -1);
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

// A group keyed at 0, 2000 and 4000 whose pad points select member 1 (the
// target moving vertex 1 by +y) with weights 0.2828424, 0.8485272 and
// 0.2828424 (pad (-a, a) turns to (0, 1.414212 a)).
TEST(KNodeTrackEval, GroupsBlendAtTheirPadPointForTheTime)
{
    TrackNode node;
    node.track->SetEnabled(false);
    node.settings.groupAnimOn = 1;
    KMorphGroup group(&node, 9);
    group.SetSmoothing(0);  // groups start with a window of one frame
    group.TargetAt(1) = node.b.get();
    KGroupControl control(&node);
    control.InsertKey(new KGroupKey(0, -0.2f, 0.2f, 0));
    control.InsertKey(new KGroupKey(2000, -0.6f, 0.6f, 0));
    control.InsertKey(new KGroupKey(4000, -0.2f, 0.2f, 0));
    ASSERT_TRUE(node.AddMorphGroup(&group));
    node.ControlRow(0) = &control;
    KMorphDelta* delta = node.GetMorphDelta();
    auto weightAt = [](float x, float y) {
        KMorphGroup::RotateAndClamp(x, y);
        return y;
    };

    // Window 0, a key at the time: its pad point; the range is the key.
    delta->EvalTracksXfn(2000, -1, true, 1);
    EXPECT_FLOAT_EQ(node.At(1).y, weightAt(-0.6f, 0.6f));
    EXPECT_EQ(delta->GetValidFrom(), 2000);
    EXPECT_EQ(delta->GetValidTo(), 2000);
    // Between keys: the track's point at the time, the range [t, t].
    float x = 0, y = 0;
    control.Evaluate(1000, x, y);
    delta->EvalTracksXfn(1000, -1, true, 1);
    EXPECT_FLOAT_EQ(node.At(1).y, weightAt(x, y));
    EXPECT_EQ(delta->GetValidFrom(), 1000);
    // A window of 2 frames averages over 320 ticks each side of the time.
    group.SetSmoothing(2);
    control.EvaluateAverage(2000, 320, x, y);
    ASSERT_LT(weightAt(x, y), weightAt(-0.6f, 0.6f) - 1e-3f);
    delta->EvalTracksXfn(2000, -1, true, 1);
    EXPECT_FLOAT_EQ(node.At(1).y, weightAt(x, y));
    EXPECT_EQ(delta->GetValidFrom(), 2000);
    EXPECT_EQ(delta->GetValidTo(), 2000);
    // The plain-mesh form blends the same way.
    delta->EvalTracksMesh(2000, -1, true);
    EXPECT_FLOAT_EQ(node.At(1).y, weightAt(x, y));
    group.SetSmoothing(0);

    // The group to skip, and groups switched off.
    delta->EvalTracksXfn(2000, 0, true, 1);
    EXPECT_FLOAT_EQ(node.At(1).y, 0.0f);
    EXPECT_EQ(delta->GetValidFrom(), INT_MIN);
    node.settings.groupAnimOn = 0;
    delta->EvalTracks(2000, -1, true, 1);
    EXPECT_FLOAT_EQ(node.At(1).y, 0.0f);

    control.Clear();
    node.ControlRow(0) = nullptr;
}

// The plain-mesh form lays a group's members into the current level only: a member stored on a
// finer level's vertex leaves that vertex alone (it used to be added there at every evaluation,
// and clearing the current level never took it away again).
TEST(KNodeTrackEval, MeshFormKeepsGroupMembersToTheCurrentLevel)
{
    EngineNode node;
    node.SetMeshObject(GridObject(&node, 2, 1).release());
    node.CreateMorphDelta();
    KSubdivMesh* mesh = node.GetDeltaMesh();
    ASSERT_EQ(mesh->GetCurrentLevel(), 0);
    const int base = mesh->GetLevelVertCount(0), fine = base + 1;
    KSubdivMesh offsets(*mesh);
    offsets.ZeroAllLevels();
    offsets.SetGlobalVert(1, KPoint3(0, 1, 0));
    offsets.SetGlobalVert(fine, KPoint3(0, 0, 1));
    TestTarget member(&node, base);
    member.SetFromSubdivMesh(&offsets);
    node.settings.groupAnimOn = 1;
    KMorphGroup group(&node, 9);
    group.SetSmoothing(0);
    group.TargetAt(1) = &member;
    KGroupControl control(&node);
    control.InsertKey(new KGroupKey(0, -0.5f, 0.5f, 0));
    ASSERT_TRUE(node.AddMorphGroup(&group));
    node.ControlRow(0) = &control;
    float x = -0.5f, y = 0.5f;
    KMorphGroup::RotateAndClamp(x, y);
    for (int pass = 0; pass < 2; ++pass) {
        node.GetMorphDelta()->EvalTracksMesh(0, -1, true);
        EXPECT_FLOAT_EQ(mesh->GetGlobalVert(1).y, y) << pass;
        EXPECT_EQ(mesh->GetGlobalVert(fine), KPoint3()) << pass;
    }
    control.Clear();
    node.ControlRow(0) = nullptr;
}

// A neutral stored for more vertices than the current level holds adds only
// what the level has (it used to be written past the level's vertices).
TEST(KNodeTrackEval, MeshFormKeepsTheNeutralToTheCurrentLevel)
{
    TrackNode node;
    KSubdivMesh big(GridMesh(4));
    for (int i = 0; i < big.GetVertCount(); ++i) big.SetVert(i, KPoint3(0, 0, float(i + 1)));
    TestTarget neutral(&node, big.GetVertCount());
    neutral.SetFromSubdivMesh(&big);
    node.Neutral() = &neutral;
    node.GetMorphDelta()->EvalTracksMesh(9000, -1, true);
    EXPECT_FLOAT_EQ(node.At(8).z, 9.0f);
    EXPECT_FLOAT_EQ(node.At(1).y, 1.0f);
    node.Neutral() = nullptr;
}

// ------------------------------------------------------------ through frames

namespace {

// UVs over an n x n grid object turned a quarter: u = y / n, v = 1 - x / n.
// On the flat grid every frame then takes tangent x to object +y, tangent y
// to object -x and keeps z; an object-space x is tangent -y, an object-space
// y is tangent +x.
void AddTurnedGridUVs(TestMeshObject& object, int n)
{
    KUVSubdivChannel* uvs = new KUVSubdivChannel();
    const int nv = (n + 1) * (n + 1), nf = 2 * n * n;
    uvs->Allocate(nf, nv);
    for (int v = 0; v < nv; ++v) {
        const KPoint3& p = *object.GetMesh()->GetLevelVert(v, 0);
        uvs->SetUV(v, KPoint2(p.y / n, 1.0f - p.x / n));
    }
    for (int f = 0; f < nf; ++f) uvs->SetFaceUVIndices(f, object.GetMesh()->GetLevelFace(f, 0)->v);
    uvs->MakeLevels();
    object.AddUVChannel(uvs);
}

void ExpectNear(const KPoint3& got, const KPoint3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

// A grid object with turned UVs, its frames, a track collection, and
// targets, flexors and a neutral made from per-vertex offsets.
struct FramedNode : EngineNode {
    explicit FramedNode(int n = 2, int quadLevels = 0)
    {
        auto owned = GridObject(this, n);
        AddTurnedGridUVs(*owned, n);
        for (int k = 0; k < quadLevels; ++k) EXPECT_TRUE(owned->AddQuadLevel(true, true, true));
        object = owned.get();
        SetMeshObject(owned.release());
        CreateMorphDelta();
        nv = GetDeltaMesh()->GetVertCount();
        controls.reset(new Tracks(this));
        *ControlsRef() = controls.get();
    }
    ~FramedNode() override
    {
        *ControlsRef() = nullptr;
        TargetsRef().clear();
        for (KFlexorTarget* f : GetFlexors()) delete f;
        GetFlexors().clear();
        Neutral() = nullptr;
    }
    // The object's frames and neutral-shape frames, after the neutral is set.
    void BuildFrames() { ASSERT_TRUE(object->RebuildBases() && object->GetBases() && object->GetNeutralShapeBases()); }
    template <class T>
    T* Fill(T* target, const std::function<KPoint3(int)>& at)
    {
        KSubdivMesh offsets(*GetDeltaMesh());
        offsets.ZeroAllLevels();
        for (int i = 0; i < nv; ++i) offsets.SetVert(i, at(i));
        target->SetFromSubdivMesh(&offsets);
        owned.emplace_back(target);
        return target;
    }
    static std::function<KPoint3(int)> One(int v, const KPoint3& d)
    {
        return [v, d](int i) { return i == v ? d : KPoint3(); };
    }
    KMorphTarget* AddTarget(int v, const KPoint3& d)
    {
        TargetsRef().push_back(Fill(new TestTarget(this, nv), One(v, d)));
        return TargetsRef().back();
    }
    void AddFlexor(int id, int v, const KPoint3& d)
    {
        TestFlexor* f = new TestFlexor(this, nv, id);
        KSubdivMesh offsets(*GetDeltaMesh());
        offsets.ZeroAllLevels();
        offsets.SetVert(v, d);
        f->SetFromSubdivMesh(&offsets);
        GetFlexors().push_back(f);
    }
    // The neutral lifts every vertex by z in tangent space.
    void LiftNeutral(float z)
    {
        Neutral() = Fill(new TestTarget(this, nv), [z](int) { return KPoint3(0, 0, z); });
    }
    KMorphControl2* AddTrack(int type, std::initializer_list<std::pair<int, int>> keys)
    {
        KMorphControl2* track = new KMorphControl2(controls.get());
        track->SetType(type);
        for (const auto& k : keys) track->NewKey(k.first)->SetValue(k.second);
        controls->AddControl(track);
        return track;
    }
    KPoint3 At(int v) { return *GetMorphDelta()->GetVertex(v); }

    TestMeshObject* object = nullptr;
    int nv = 0;
    std::unique_ptr<KControlCollection> controls;
    std::vector<std::unique_ptr<KMorphTarget>> owned;
};

const int kPhonemes = 1, kCorrective = 2;

}  // namespace

// Corrective sculpts kept in tangent space pass through the neutral-shape
// frames with the rest of the delta, and the neutral's displacement lies
// under them. Whatever direction the frames were left in, it is restored.
TEST(KNodeTrackEvalFrames, TangentCorrectiveComesOutThroughTheNeutralShapeFrames)
{
    FramedNode node;
    node.settings.csSpace = eSpaceTangent;
    node.LiftNeutral(1.0f);
    node.AddFlexor(0, 4, KPoint3(1, 0, 0));
    node.AddFlexor(1, 4, KPoint3(0, 0, 2));
    KMorphControl2* track = node.AddTrack(kCorrective, {{0, 0}, {4000, 1}});
    node.BuildFrames();
    KMeshBasesUV2* frames = node.object->GetNeutralShapeBases();
    frames->SetInverseMode(1);
    KMorphDelta* delta = node.GetMorphDelta();
    delta->EvalTracksXfn(2000, -1, true, 1);
    // 0.5625 x (tangent x -> object +y) + 0.5625 x (0, 0, 2) over the lift.
    ExpectNear(node.At(4), KPoint3(0, 0.5625f, 1.0f + 1.125f), "blend at 2000");
    ExpectNear(node.At(0), KPoint3(0, 0, 1), "neutral elsewhere");
    EXPECT_EQ(delta->GetValidFrom(), 2000);
    EXPECT_EQ(delta->GetValidTo(), 2000);
    EXPECT_EQ(frames->GetInverseMode(), 1);
    EXPECT_EQ(node.object->GetBases()->GetInverseMode(), 0);
    // The neutral-shape frames are only turned through: they keep no normals or tangents, which
    // are read (by the display) from the object's own frames alone, and those were recorded.
    EXPECT_TRUE(frames->GetCornerNormals().empty());
    EXPECT_TRUE(frames->GetFaceTangents(1).empty());
    EXPECT_FALSE(node.object->GetBases()->GetCornerNormals().empty());

    // No track: the neutral displacement alone.
    track->SetEnabled(false);
    delta->EvalTracksXfn(2000, -1, true, 1);
    for (int i = 0; i < node.nv; ++i) ExpectNear(node.At(i), KPoint3(0, 0, 1), "neutral alone");
}

// With csSpace 1 the flexors hold object-space offsets: each entry point
// carries them into tangent space on its own frames, so that they come out
// of the entry as they were stored wherever the entry gives object space,
// and turned where it gives tangent space. The object's frames keep the
// direction they had.
TEST(KNodeTrackEvalFrames, ObjectSpaceCorrectivesEnterTheDeltasSpace)
{
    struct Case {
        const char* entry;
        KPoint3 flexor;  // stored object (1, 0, 0) at vertex 4
        KPoint3 phoneme; // stored tangent (1, 0, 0) at vertex 0
    };
    const Case cases[] = {
        {"EvalTracks", KPoint3(0, -1, 0), KPoint3(1, 0, 0)},      // stays tangent
        {"EvalTracksMesh", KPoint3(0, -1, 0), KPoint3(1, 0, 0)},  // stays tangent
        {"EvalTracksXfn", KPoint3(1, 0, 0), KPoint3(0, 1, 0)},    // object space
        {"EvalTracksRebased", KPoint3(1, 0, 0), KPoint3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        FramedNode node;
        node.settings.csSpace = eSpaceObject;
        node.AddFlexor(0, 4, KPoint3(1, 0, 0));
        node.AddTarget(0, KPoint3(1, 0, 0));
        node.AddTrack(kCorrective, {{0, 0}, {4000, -1}});
        node.AddTrack(kPhonemes, {{0, 0}, {4000, -1}});
        node.BuildFrames();
        node.object->GetBases()->SetInverseMode(1);
        KMorphDelta* delta = node.GetMorphDelta();
        const std::string entry = c.entry;
        if (entry == "EvalTracks") delta->EvalTracks(0, -1, true, 1);
        if (entry == "EvalTracksMesh") delta->EvalTracksMesh(0, -1, true);
        if (entry == "EvalTracksXfn") delta->EvalTracksXfn(0, -1, true, 1);
        if (entry == "EvalTracksRebased") delta->EvalTracksRebased(0, -1, true);
        ExpectNear(node.At(4), c.flexor, c.entry);
        ExpectNear(node.At(0), c.phoneme, c.entry);
        EXPECT_EQ(node.object->GetBases()->GetInverseMode(), 1) << c.entry;
        EXPECT_EQ(node.object->GetNeutralShapeBases()->GetInverseMode(), 0) << c.entry;
    }
}

// Unforced outside the valid range the corrective sculpts step from key to
// key; at a key that is the forced result, object-space flexors included
// (the stepwise form turns them through the same frames). Phoneme tracks
// are left to the forced pass in the neutral-shaped form.
TEST(KNodeTrackEvalFrames, SteppedCorrectivesMatchTheForcedPassAtAKey)
{
    FramedNode node;
    node.settings.csSpace = eSpaceObject;
    node.LiftNeutral(0.5f);
    node.AddFlexor(3, 4, KPoint3(0, 2, 0));
    node.AddTarget(0, KPoint3(1, 0, 0));
    node.AddTrack(kCorrective, {{0, 3}, {4000, -1}});
    node.AddTrack(kPhonemes, {{0, 0}, {4000, -1}});
    node.BuildFrames();
    KMorphDelta* delta = node.GetMorphDelta();

    delta->EvalTracksXfn(0, -1, true, 1);
    const KPoint3 forced = node.At(4);
    ExpectNear(forced, KPoint3(0, 2, 0.5f), "forced");
    ExpectNear(node.At(0), KPoint3(0, 1, 0.5f), "forced phoneme");
    delta->ResetFrameRange();
    delta->EvalTracksXfn(0, -1, false, 1);
    ExpectNear(node.At(4), forced, "stepped");
    ExpectNear(node.At(0), KPoint3(0, 0, 0.5f), "phonemes left out");
    EXPECT_EQ(delta->GetValidFrom(), 0);
    EXPECT_EQ(delta->GetValidTo(), 4000);

    // The plain-mesh form steps the same way (tangent result, no neutral
    // shape: object y is tangent x).
    delta->EvalTracksMesh(0, -1, true);
    const KPoint3 meshForced = node.At(4);
    ExpectNear(meshForced, KPoint3(2, 0, 0.5f), "mesh forced");
    delta->ResetFrameRange();
    delta->EvalTracksMesh(0, -1, false);
    ExpectNear(node.At(4), meshForced, "mesh stepped");
}

// The rebased evaluation builds its frames on the object's current positions
// carrying the neutral: after the base has been turned a quarter about x
// (the grid now lies in the xz plane, facing -y) the tangent x of the frames
// is +z, where the neutral-shape frames built before the turn still say +y.
TEST(KNodeTrackEvalFrames, RebasedFollowsAMovedBaseShape)
{
    FramedNode node;
    node.settings.csSpace = eSpaceTangent;
    node.LiftNeutral(1.0f);
    node.AddTarget(0, KPoint3(1, 0, 0));
    node.AddTarget(1, KPoint3(0, 0, 1));
    node.AddFlexor(0, 4, KPoint3(0, 1, 0));
    node.AddTrack(kPhonemes, {{0, 0}, {4000, 1}});
    node.AddTrack(kCorrective, {{0, 0}});
    node.BuildFrames();
    KSubdivMesh* base = node.object->GetMesh();
    for (int i = 0; i < base->GetVertCount(); ++i) {
        const KPoint3 p = base->GetGlobalVert(i);
        base->SetGlobalVert(i, KPoint3(p.x, 0, p.y));
    }
    KMorphDelta* delta = node.GetMorphDelta();
    delta->EvalTracksRebased(2000, -1, true);
    // The neutral goes out through the object's own frames (still flat):
    // (0, 0, 1). Tracks through the moved frames: tangent x -> +z, tangent
    // y -> -x, tangent z -> -y.
    ExpectNear(node.At(0), KPoint3(0, 0, 1 + 0.5625f), "phoneme A");
    ExpectNear(node.At(1), KPoint3(0, -0.5625f, 1), "phoneme B");
    ExpectNear(node.At(4), KPoint3(-1, 0, 1), "single-key corrective");
    EXPECT_EQ(delta->GetValidFrom(), 2000);
    EXPECT_EQ(node.object->GetBases()->GetInverseMode(), 0);

    // Leaving the phoneme track out.
    delta->EvalTracksRebased(2000, 0, true);
    ExpectNear(node.At(0), KPoint3(0, 0, 1), "skipped track");
    ExpectNear(node.At(4), KPoint3(-1, 0, 1), "other track kept");

    // The neutral-shaped form keeps the frames of the shape they were built on.
    delta->EvalTracksXfn(2000, -1, true, 1);
    ExpectNear(node.At(0), KPoint3(0, 0.5625f, 1), "stale frames");
}

// On a finer level the whole level turns, on the frames of that level: a
// flexor on a vertex that only the finer level has comes out turned too.
// (Position and UV smoothing keep the UVs a linear map of the flat grid, so
// every frame of every level is the same quarter turn.)
TEST(KNodeTrackEvalFrames, AFinerLevelTurnsOnItsOwnFrames)
{
    FramedNode node(2, 1);
    ASSERT_EQ(node.GetDeltaMesh()->GetLevelCount(), 2);
    const int fine = node.GetDeltaMesh()->GetLevelVertCount(0) + 2;  // added by the level
    node.settings.csSpace = eSpaceTangent;
    node.AddFlexor(0, fine, KPoint3(1, 0, 0));
    node.AddFlexor(1, 4, KPoint3(0, 1, 0));
    node.AddTrack(kCorrective, {{0, 0}, {4000, 0}});
    node.AddTrack(kCorrective, {{0, 1}, {4000, 1}});
    node.BuildFrames();
    KMorphDelta* delta = node.GetMorphDelta();
    delta->EvalTracksXfn(0, -1, true, 2);
    ExpectNear(node.GetDeltaMesh()->GetGlobalVert(fine), KPoint3(0, 1, 0), "level vertex");
    ExpectNear(node.GetDeltaMesh()->GetGlobalVert(4), KPoint3(-1, 0, 0), "base vertex");
    // At the base level the finer vertex is out of reach.
    delta->EvalTracksXfn(0, -1, true, 1);
    ExpectNear(node.GetDeltaMesh()->GetGlobalVert(fine), KPoint3(), "past the level");
    ExpectNear(node.GetDeltaMesh()->GetGlobalVert(4), KPoint3(-1, 0, 0), "base at the base");
}

// Without tracks the delta is the neutral's displacement, on every level asked for, whichever
// level the delta mesh shows: showing the base must not drop the finer level's neutral.
TEST(KNodeTrackEvalFrames, TheNeutralReachesEveryLevelWhateverLevelIsShown)
{
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        FramedNode node(2, 1);
        KSubdivMesh* delta = node.GetDeltaMesh();
        ASSERT_EQ(delta->GetLevelCount(), 2);
        node.LiftNeutral(1.0f);
        delta->SetCurrentLevel(shown);
        node.BuildFrames();
        const KSubdivMesh* disp = node.object->GetNeutralDisp();
        ASSERT_TRUE(disp);
        node.GetMorphDelta()->EvalTracksXfn(0, -1, true, 2);
        const int fine = delta->GetLevelVertCount(1);
        ASSERT_GT(fine, delta->GetLevelVertCount(0));
        for (int i = 0; i < fine; ++i) {
            ASSERT_GT(disp->GetGlobalVert(i).Length(), 0.5f) << i;
            ExpectNear(delta->GetGlobalVert(i), disp->GetGlobalVert(i), "the neutral's displacement");
        }
    }
}

// The neutral shape is the sculpt object lifted by the neutral's displacement at every vertex of
// every level, and stands at the level the object showed: as a mesh of its own, in its frames, and
// in a copy of those frames (which must copy the shape, not the object under it).
TEST(KNodeTrackEvalFrames, TheNeutralShapeIsTheObjectPlusTheNeutralsDisplacement)
{
    FramedNode node(2, 1);
    node.LiftNeutral(1.0f);
    KSubdivMesh* object = node.object->GetMesh();
    ASSERT_EQ(object->GetLevelCount(), 2);
    object->SetCurrentLevel(0);
    node.BuildFrames();
    const KSubdivMesh* disp = node.object->GetNeutralDisp();
    KMeshBasesUV2* frames = node.object->GetNeutralShapeBases();
    KSubdivMesh* shape = node.object->GetNeutralShapeMesh();
    ASSERT_TRUE(disp && frames && shape);
    EXPECT_EQ(shape, node.object->GetNeutralShapeMesh()) << "made once";
    EXPECT_EQ(shape->GetCurrentLevel(), 0);
    const KMeshBasesUV2 copied(*frames);
    const int fine = object->GetLevelVertCount(1);
    ASSERT_GT(fine, object->GetLevelVertCount(0));
    for (int i = 0; i < fine; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(disp->GetGlobalVert(i).Length(), 0.5f);
        const KPoint3 lifted = object->GetGlobalVert(i) + disp->GetGlobalVert(i);
        ExpectNear(shape->GetGlobalVert(i), lifted, "the shape's mesh");
        ExpectNear(frames->GetGlobalVert(i), lifted, "the shape's frames");
        ExpectNear(copied.GetGlobalVert(i), lifted, "a copy of the frames");
    }
}

// Without a neutral, or with one holding no offsets, the displacement is zero over the delta's
// levels and the shape is the object itself: made when first asked for, yet standing at the level
// the object showed when the neutral data was built, with the frames of the object's own bases.
// A neutral given offsets later replaces them at the next rebuild.
TEST(KNodeTrackEvalFrames, AZeroNeutralLeavesTheObjectAsTheNeutralShape)
{
    for (bool emptyNeutral : {false, true}) {
        SCOPED_TRACE(emptyNeutral);
        FramedNode node(2, 1);
        if (emptyNeutral) {
            node.owned.emplace_back(new TestTarget(&node, node.nv));
            node.Neutral() = node.owned.back().get();
        }
        ASSERT_FALSE(node.Neutral() && node.Neutral()->HasDeltas());
        KSubdivMesh* object = node.object->GetMesh();
        object->SetCurrentLevel(0);
        ASSERT_TRUE(node.object->RebuildBases());
        EXPECT_TRUE(node.object->HasNeutralData());
        object->SetCurrentLevel(1);

        const KSubdivMesh* disp = node.object->GetNeutralDisp();
        KMeshBasesUV2* frames = node.object->GetNeutralShapeBases();
        KSubdivMesh* shape = node.object->GetNeutralShapeMesh();
        ASSERT_TRUE(disp && frames && shape);
        EXPECT_EQ(frames, node.object->GetNeutralShapeBases()) << "made once";
        EXPECT_EQ(shape->GetCurrentLevel(), 0);
        EXPECT_EQ(frames->GetCurrentLevel(), 0);
        EXPECT_FALSE(frames->IsRecording());
        const KSubdivMesh* delta = node.GetDeltaMesh();
        ASSERT_EQ(disp->GetLevelCount(), delta->GetLevelCount());
        const int fine = object->GetLevelVertCount(1);
        ASSERT_EQ(disp->GetLevelVertCount(1), fine);
        for (int i = 0; i < fine; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(disp->GetGlobalVert(i), KPoint3());
            ASSERT_EQ(shape->GetGlobalVert(i), object->GetGlobalVert(i));
            ASSERT_EQ(frames->GetGlobalVert(i), object->GetGlobalVert(i));
        }
        KMeshBasesUV2* own = node.object->GetBases();
        for (int k = 0; k < frames->GetLevelFaceCount(1); k += 3) {
            KXform a, b;
            frames->GetFrame(a, 1, k, k % 3);
            own->GetFrame(b, 1, k, k % 3);
            ASSERT_EQ(a, b) << k;
        }

        node.LiftNeutral(1.0f);
        ASSERT_TRUE(node.object->RebuildNeutralData());
        const KSubdivMesh* lifted = node.object->GetNeutralDisp();
        ASSERT_TRUE(lifted);
        for (int i = 0; i < fine; ++i) ASSERT_GT(lifted->GetGlobalVert(i).Length(), 0.5f) << i;
        ExpectNear(node.object->GetNeutralShapeBases()->GetGlobalVert(4),
                   object->GetGlobalVert(4) + lifted->GetGlobalVert(4), "the lifted shape");
    }
}

// A corrective sculpt kept in object space goes through a scratch copy of the delta: its
// finer-level offsets come out the same whichever level the delta mesh shows.
TEST(KNodeTrackEvalFrames, AnObjectSpaceCorrectiveReachesTheFinerLevelWhateverLevelIsShown)
{
    std::vector<KPoint3> shownTop;
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        FramedNode node(2, 1);
        KSubdivMesh* delta = node.GetDeltaMesh();
        const int fine = delta->GetLevelVertCount(0) + 2;  // added by the level
        node.settings.csSpace = eSpaceObject;
        node.AddFlexor(0, fine, KPoint3(1, 0, 0));
        node.AddTrack(kCorrective, {{0, 0}, {4000, 0}});
        delta->SetCurrentLevel(shown);
        node.BuildFrames();
        node.GetMorphDelta()->EvalTracksXfn(2000, -1, true, 2);
        EXPECT_GT(delta->GetGlobalVert(fine).Length(), 1.0f);  // both keys: 0.5625 + 0.5625
        std::vector<KPoint3> all;
        for (int i = 0; i < delta->GetLevelVertCount(1); ++i) all.push_back(delta->GetGlobalVert(i));
        if (shownTop.empty()) shownTop = all;
        ASSERT_EQ(all.size(), shownTop.size());
        for (size_t i = 0; i < all.size(); ++i) ExpectNear(all[i], shownTop[i], "as with the top shown");
    }
}

TEST(KNodeTrackEvalParallel, CorrectivesThroughFramesCoverALargeGrid)
{
    FramedNode node(60);
    node.settings.csSpace = eSpaceObject;
    TestFlexor* f = new TestFlexor(&node, node.nv, 0);
    KSubdivMesh offsets(*node.GetDeltaMesh());
    for (int i = 0; i < node.nv; ++i) offsets.SetVert(i, KPoint3(float(i), 0, 1));
    f->SetFromSubdivMesh(&offsets);
    node.GetFlexors().push_back(f);
    node.AddTrack(kCorrective, {{0, 0}, {4000, 0}});
    node.BuildFrames();
    node.GetMorphDelta()->EvalTracks(2000, -1, true, 1);
    // Both keys name the flexor: 0.5625 + 0.5625, object x -> tangent -y.
    for (int i = 0; i < node.nv; ++i) {
        const KPoint3 p = node.At(i);
        ASSERT_NEAR(p.x, 0.0f, 1e-6f) << i;
        ASSERT_FLOAT_EQ(p.y, -1.125f * i) << i;
        ASSERT_FLOAT_EQ(p.z, 1.125f) << i;
    }
}
