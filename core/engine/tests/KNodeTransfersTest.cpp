#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/engine/tests/LogCapture.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// An engine whose sculpt-phase flag and second neutral a test can set.
struct TransferEngine : EngineNode {
    // The sculpt cache is the host side's to delete.
    ~TransferEngine() override
    {
        delete sculptCache;
        sculptCache = nullptr;
    }
    bool& Sculpting() { return sculpting; }
    KMorphTarget*& NeutralC() { return neutralC; }
    KPoint3 At(int v) { return GetDeltaMesh()->GetGlobalVert(v); }
    int AllVerts() { return GetDeltaMesh()->GetLevelVertCount(GetDeltaMesh()->GetLevelCount() - 1); }
    // A zeroed copy of the delta mesh with t's finest-level deltas.
    std::unique_ptr<KSubdivMesh> Unpack(KMorphTarget* t)
    {
        std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(*GetDeltaMesh(), false));
        KMorphTarget::CopyToSubdivMeshCallback copy(m.get());
        t->Traverse(copy, 1, -1);
        return m;
    }
};

// A flat 2 x 2 grid with `levels` triangle levels and a sculpt delta.
struct TransferNode : TransferEngine {
    explicit TransferNode(int levels = 0)
    {
        SetMeshObject(GridObject(this, 2, levels).release());
        CreateMorphDelta();
    }
    ~TransferNode() override
    {
        delete neutral;
        neutral = nullptr;
    }
    std::unique_ptr<TestTarget> Target(int v, const KPoint3& d)
    {
        KSubdivMesh offsets(*GetDeltaMesh(), false);
        offsets.ZeroAllLevels();
        offsets.SetGlobalVert(v, d);
        std::unique_ptr<TestTarget> t(new TestTarget(this, 9));
        t->SetFromSubdivMesh(&offsets);
        return t;
    }
    // The rest shape of the base plus c at every vertex.
    KMesh Moved(const KPoint3& c, int count = -1)
    {
        int n = 0;
        const KPoint3* rest = GetMeshObject()->GetRestVerts(n);
        KMesh m(count < 0 ? n : count, 0);
        for (int i = 0; i < m.GetVertCount(); ++i) m.SetVert(i, (i < n ? rest[i] : KPoint3()) + c);
        return m;
    }
};

// A target with one delta per finest vertex: it can only be emptied.
std::unique_ptr<TestTarget> Filled(TransferEngine& node)
{
    KSubdivMesh values(*node.GetDeltaMesh(), false);
    for (int i = 0; i < node.AllVerts(); ++i) values.SetGlobalVert(i, KPoint3(1, 2, 3));
    std::unique_ptr<TestTarget> t(new TestTarget(&node, 9));
    t->SetFromSubdivMesh(&values);
    return t;
}

void ExpectNear(const KPoint3& a, const KPoint3& b, float tol, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

// ------------------------------------------------------------ plain grid

TEST(KNodeTransfers, LoadAndCopyAgainstTheNeutral)
{
    TransferNode node;
    std::unique_ptr<TestTarget> target = node.Target(2, KPoint3(0, 0, 1));
    EXPECT_FALSE(node.LoadTargetToDelta(nullptr));
    EXPECT_FALSE(node.CopyDeltaToTarget(nullptr, nullptr));

    // Without a neutral the delta is only zeroed.
    node.GetMorphDelta()->SetVertex(3, KPoint3(5, 0, 0));
    EXPECT_TRUE(node.LoadTargetToDelta(target.get()));
    EXPECT_FLOAT_EQ(node.At(3).x, 0.0f);
    EXPECT_FLOAT_EQ(node.At(2).z, 0.0f);

    // With one: neutral plus target.
    node.Neutral() = node.Target(4, KPoint3(0, 1, 0)).release();
    EXPECT_TRUE(node.LoadTargetToDelta(target.get()));
    EXPECT_FLOAT_EQ(node.At(4).y, 1.0f);
    EXPECT_FLOAT_EQ(node.At(2).z, 1.0f);

    // Copying back stores the target without the neutral under it.
    std::unique_ptr<TestTarget> copy(new TestTarget(&node, 9));
    node.GetMorphDelta()->SetVertex(6, KPoint3(2, 0, 0));
    EXPECT_TRUE(node.CopyDeltaToTarget(copy.get(), nullptr));
    std::unique_ptr<KSubdivMesh> back = node.Unpack(copy.get());
    EXPECT_FLOAT_EQ(back->GetVert(4)->y, 0.0f);
    EXPECT_FLOAT_EQ(back->GetVert(2)->z, 1.0f);
    EXPECT_FLOAT_EQ(back->GetVert(6)->x, 2.0f);
}

TEST(KNodeTransfers, MeshImportRefusesAndKeeps)
{
    TransferNode node(1);
    KMesh moved = node.Moved(KPoint3(0.5f, 0, 0));
    KMesh shorter = node.Moved(KPoint3(0.5f, 0, 0), 8);
    std::unique_ptr<TestTarget> target = Filled(node);
    const size_t held = target->GetDeltas().size();

    // Missing arguments leave the target as it was.
    EXPECT_FALSE(node.SetTargetFromMesh(nullptr, target.get()));
    EXPECT_FALSE(node.SetTargetFromMesh(&moved, nullptr));
    EXPECT_FALSE(node.SetPoseFromMesh(&moved, nullptr));
    EXPECT_FALSE(node.SetFlexorFromMesh(&moved, nullptr));
    EXPECT_EQ(target->GetDeltas().size(), held);

    // Another vertex count is refused by every import, and the target keeps what it held.
    TestPose pose(&node, 9);
    EXPECT_FALSE(node.SetTargetFromMesh(&shorter, target.get()));
    EXPECT_FALSE(node.SetPoseFromMesh(&shorter, &pose));
    EXPECT_EQ(target->GetDeltas().size(), held);
}

TEST(KNodeTransfers, MeshImportIsTheShapeMinusRestOnEveryLevel)
{
    TransferNode node(2);
    const KPoint3 c(0.25f, -0.5f, 1.0f);
    KMesh moved = node.Moved(c);
    node.Neutral() = node.Target(0, KPoint3(0, 0, 0.125f)).release();

    struct Case {
        const char* name;
        std::function<bool(KMesh*, KMorphTarget*)> import;
        bool neutralTakenOut;
    };
    TestPose pose(&node, 9);
    TestFlexor flexor(&node, 9, 1);
    TestTarget standard(&node, 9);
    const Case cases[] = {
        {"standard", [&](KMesh* m, KMorphTarget* t) { return node.SetTargetFromMesh(m, t); }, true},
        {"pose", [&](KMesh* m, KMorphTarget* t) { return node.SetPoseFromMesh(m, static_cast<KPoseTarget*>(t)); },
         false},
        {"flexor",
         [&](KMesh* m, KMorphTarget* t) { return node.SetFlexorFromMesh(m, static_cast<KFlexorTarget*>(t)); },
         false},
        // The same shape as coordinates of the active base level (an OBJ file's) is the same target.
        {"positions",
         [&](KMesh* m, KMorphTarget* t) {
             node.GetMeshObject()->GetMesh()->SetCurrentLevel(0);
             std::vector<float> x, y, z;
             for (int i = 0; i < m->GetVertCount(); ++i)
                 x.push_back(m->GetVert(i)->x), y.push_back(m->GetVert(i)->y), z.push_back(m->GetVert(i)->z);
             return node.SetTargetFromPositions(x, y, z, t);
         },
         true},
    };
    TestTarget fromPositions(&node, 9);
    KMorphTarget* targets[] = {&standard, &pose, &flexor, &fromPositions};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_TRUE(cases[k].import(&moved, targets[k]));
        // A uniform move is the same move on every level of the subdivision.
        std::unique_ptr<KSubdivMesh> got = node.Unpack(targets[k]);
        const KPoint3 first = cases[k].neutralTakenOut ? c - KPoint3(0, 0, 0.125f) : c;
        ExpectNear(got->GetGlobalVert(0), first, 1e-5f, "vertex 0");
        for (int i = 1; i < node.AllVerts(); ++i) ExpectNear(got->GetGlobalVert(i), c, 1e-5f, std::to_string(i));
        int n = 0;
        const KPoint3* rest = node.GetMeshObject()->GetRestVerts(n);
        ASSERT_NE(targets[k]->GetBaseVerts(), nullptr);
        EXPECT_EQ(targets[k]->GetBaseVerts()[4], rest[4]);
    }

    // The neutral imported onto itself is not measured against itself.
    ASSERT_TRUE(node.SetTargetFromMesh(&moved, node.Neutral()));
    ExpectNear(node.Unpack(node.Neutral())->GetGlobalVert(0), c, 1e-5f, "neutral vertex 0");
}

// Positions of a finer active level move that level's vertex alone; arrays that do not cover the level
// are refused, leave the target as it was, and are never read past their end.
TEST(KNodeTransfers, PositionsOfAFinerLevelAndRefusals)
{
    TransferNode node(1);
    KSubdivMesh* mesh = node.GetMeshObject()->GetMesh();
    mesh->SetCurrentLevel(1);
    const int n = mesh->GetVertCount();
    std::vector<float> x(n), y(n), z(n);
    for (int i = 0; i < n; ++i) x[i] = mesh->GetVert(i)->x, y[i] = mesh->GetVert(i)->y, z[i] = mesh->GetVert(i)->z;
    z[7] -= 0.5f;

    std::unique_ptr<TestTarget> target = Filled(node);
    ASSERT_TRUE(node.SetTargetFromPositions(x, y, z, target.get()));
    std::unique_ptr<KSubdivMesh> got = node.Unpack(target.get());
    for (int i = 0; i < node.AllVerts(); ++i)
        ExpectNear(got->GetGlobalVert(i), i == 7 ? KPoint3(0, 0, -0.5f) : KPoint3(), 1e-5f, std::to_string(i));

    const size_t held = target->GetDeltas().size();
    for (int which = 0; which < 3; ++which) {
        std::vector<float> a = x, b = y, c = z;
        (which == 0 ? a : which == 1 ? b : c).resize(n - 1);
        EXPECT_FALSE(node.SetTargetFromPositions(a, b, c, target.get())) << which;
        EXPECT_EQ(target->GetDeltas().size(), held) << which;
    }
    EXPECT_FALSE(node.SetTargetFromPositions(x, y, z, nullptr));
}

TEST(KNodeTransfers, NeutralsFromTheDelta)
{
    TransferNode node;
    EXPECT_FALSE(node.SetNeutralFromDelta(nullptr));
    EXPECT_FALSE(node.SetNeutralCFromDelta(nullptr, nullptr));

    node.Neutral() = new TestTarget(&node, 9);
    std::unique_ptr<TestTarget> second(new TestTarget(&node, 9));
    node.NeutralC() = second.get();
    node.GetMorphDelta()->SetVertex(3, KPoint3(0, 0, 2));
    ASSERT_TRUE(node.SetNeutralFromDelta(nullptr));
    EXPECT_FLOAT_EQ(node.Unpack(node.Neutral())->GetGlobalVert(3).z, 2.0f);
    int n = 0;
    const KPoint3* rest = node.GetMeshObject()->GetRestVerts(n);
    ASSERT_NE(node.Neutral()->GetBaseVerts(), nullptr);
    EXPECT_EQ(node.Neutral()->GetBaseVerts()[8], rest[8]);

    std::vector<KPoint3> positions(n, KPoint3(7, 7, 7));
    ASSERT_TRUE(node.SetNeutralCFromDelta(nullptr, positions.data()));
    EXPECT_FLOAT_EQ(node.Unpack(second.get())->GetGlobalVert(3).z, 2.0f);
    ASSERT_NE(second->GetBaseVerts(), nullptr);
    EXPECT_EQ(second->GetBaseVerts()[8], KPoint3(7, 7, 7));
    node.NeutralC() = nullptr;
}

TEST(KNodeTransfers, CopyFromDeltaXfnLogsItsSteps)
{
    TransferNode node;
    TestTarget target(&node, 9);
    LogCapture log("transfers_null_");
    EXPECT_FALSE(node.CopyFromDeltaXfn(&target, nullptr));
    const std::string text = log.Text();
    EXPECT_TRUE(InOrder(text, {"KNode::CopyFromDeltaXfn\n", "KNode::CopyFromDeltaXfn - NULL\n"})) << text;
    EXPECT_EQ(text.find("- OK"), std::string::npos) << text;
}

TEST(KNodeTransfers, MixAccumulationCountsChangesOnce)
{
    TransferNode node;
    TestMix mix(&node, "mix", 9);
    node.EntryCacheRef() = new KSubdivMesh(*node.GetDeltaMesh(), false);
    node.GetMorphDelta()->SetVertex(4, KPoint3(0.25f, 0, 0));
    EXPECT_FALSE(node.AddDeltaToMix(nullptr, nullptr, 0.5f));

    ASSERT_TRUE(node.AddDeltaToMix(&mix, nullptr, 0.5f));
    EXPECT_FLOAT_EQ(node.Unpack(&mix)->GetGlobalVert(4).x, 0.5f);
    EXPECT_NE(mix.GetBaseVerts(), nullptr);
    // The entry cache now holds the delta: nothing new to add.
    ASSERT_TRUE(node.AddDeltaToMix(&mix, nullptr, 0.5f));
    EXPECT_FLOAT_EQ(node.Unpack(&mix)->GetGlobalVert(4).x, 0.5f);
    EXPECT_EQ(mix.GetDeltas().size(), 1u);

    // A later change, at weight 0 (taken as 0.001), on top of what is held.
    node.GetMorphDelta()->SetVertex(4, KPoint3(0.251f, 0, 0));
    ASSERT_TRUE(node.AddDeltaToMixEx(&mix, nullptr, 0.0f));
    EXPECT_NEAR(node.Unpack(&mix)->GetGlobalVert(4).x, 0.5f + 1.0f, 2e-3f);

    // Without an entry cache the whole delta counts.
    delete node.EntryCacheRef();
    node.EntryCacheRef() = nullptr;
    TestMix fresh(&node, "fresh", 9);
    ASSERT_TRUE(node.AddDeltaToMix(&fresh, nullptr, 2.0f));
    EXPECT_FLOAT_EQ(node.Unpack(&fresh)->GetGlobalVert(4).x, 0.1255f);
}

TEST(KNodeTransfers, MixAccumulationKeepsFinerLevelsWhileACoarserOneIsActive)
{
    TransferNode node(1);
    TestMix mix(&node, "mix", 9);
    KSubdivMesh* d = node.GetDeltaMesh();
    const int fine = node.AllVerts() - 1;
    d->SetGlobalVert(fine, KPoint3(0, 1, 0));
    node.EntryCacheRef() = new KSubdivMesh(*d, false);
    ASSERT_TRUE(node.AddDeltaToMix(&mix, nullptr, 1.0f));  // nothing changed yet
    d->SetGlobalVert(fine, KPoint3(0, 2, 0));
    ASSERT_TRUE(node.AddDeltaToMix(&mix, nullptr, 1.0f));
    EXPECT_FLOAT_EQ(node.Unpack(&mix)->GetGlobalVert(fine).y, 1.0f);

    d->SetCurrentLevel(0);
    d->SetGlobalVert(0, KPoint3(0, 0, 3));
    ASSERT_TRUE(node.AddDeltaToMix(&mix, nullptr, 1.0f));
    std::unique_ptr<KSubdivMesh> got = node.Unpack(&mix);
    EXPECT_FLOAT_EQ(got->GetGlobalVert(0).z, 3.0f);
    EXPECT_FLOAT_EQ(got->GetGlobalVert(fine).y, 1.0f);
}

TEST(KNodeTransfers, TargetCallersReachTheirTransfers)
{
    TransferNode node;
    node.settings.psdSpace = eSpaceTangent;
    node.GetMorphDelta()->SetVertex(1, KPoint3(0, 0.5f, 0));
    TestPose pose(&node, 9);
    pose.SetSpace(1);
    ASSERT_TRUE(pose.SetFromNodeDelta(nullptr));
    EXPECT_EQ(pose.GetSpace(), 2);  // the pose form stores in the node's pose space
    EXPECT_FLOAT_EQ(node.Unpack(&pose)->GetGlobalVert(1).y, 0.5f);
    EXPECT_NE(pose.GetBaseVerts(), nullptr);

    TestMix mix(&node, "mix", 9);
    ASSERT_TRUE(mix.SetFromNodeDelta(nullptr));
    EXPECT_FLOAT_EQ(node.Unpack(&mix)->GetGlobalVert(1).y, 0.5f);
    EXPECT_NE(mix.GetBaseVerts(), nullptr);

    // The Ex form: the object's own frames, space 1 stored in the target,
    // offsets scaled by the weight; a UV channel the object lacks refuses.
    TestMix weighted(&node, "weighted", 9);
    weighted.SetSpace(2);
    ASSERT_TRUE(weighted.SetFromNodeDeltaEx(-1, 1, 2.0f));
    EXPECT_EQ(weighted.GetSpace(), 1);
    EXPECT_FLOAT_EQ(node.Unpack(&weighted)->GetGlobalVert(1).y, 1.0f);
    EXPECT_NE(weighted.GetBaseVerts(), nullptr);
    ASSERT_TRUE(weighted.SetFromNodeDeltaEx(-1, 0, 0.5f));  // space 0 keeps the target's
    EXPECT_EQ(weighted.GetSpace(), 1);
    EXPECT_FLOAT_EQ(node.Unpack(&weighted)->GetGlobalVert(1).y, 0.25f);
    EXPECT_FALSE(node.CopyDeltaToMixEx(&weighted, 7, 1, 1.0f));
    EXPECT_FALSE(node.CopyDeltaToMixEx(nullptr, -1, 1, 1.0f));

    TestPose orphan(nullptr, 9);
    EXPECT_FALSE(orphan.SetFromNodeDelta(nullptr));
    TestMix orphanMix(nullptr, "orphan", 9);
    EXPECT_FALSE(orphanMix.SetFromNodeDeltaEx(-1, 1, 1.0f));
}

// --------------------------------------------------------- tangent space

namespace {

// A curved 3 x 3 grid with one smoothed triangle level, one UV set, tangent
// bases on the sculpt object, a sculpt delta holding a varied shape and a
// neutral (with the rest shape as skin) holding another.
class TransferFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int n = 3;
        KSubdivMesh* mesh = new KSubdivMesh(GridMesh(n));
        for (int i = 0; i < mesh->GetLevelVertCount(0); ++i) {
            KPoint3 p = mesh->GetGlobalVert(i);
            p.z = 0.4f * std::sin(1.3f * p.x) * std::cos(0.9f * p.y);
            mesh->SetGlobalVert(i, p);
        }
        mesh->InitBarycentric();
        KUVSubdivChannel* uv = new KUVSubdivChannel();
        uv->Allocate(mesh->GetLevelFaceCount(0), mesh->GetLevelVertCount(0));
        for (int i = 0; i < mesh->GetLevelVertCount(0); ++i) {
            const KPoint3& p = mesh->GetGlobalVert(i);
            uv->SetUV(i, KPoint2(0.3f * p.x + 0.05f * p.y, 0.25f * p.y - 0.02f * p.x));
        }
        for (int f = 0; f < mesh->GetLevelFaceCount(0); ++f) uv->SetFaceUVIndices(f, mesh->GetLevelFace(f, 0)->v);
        uv->MakeLevels();
        TestMeshObject* object = new TestMeshObject(&node);
        object->SetMesh(mesh);
        // The rest shape is the cage before smoothing: the sculpt object's
        // levels are always its subdivision, as a target's base shape is.
        object->StoreRestVerts();
        ASSERT_TRUE(mesh->Subdivide(true, true));
        ASSERT_TRUE(uv->Subdivide(false));
        mesh->SetCurrentLevel(0);
        object->AddUVChannel(uv);
        object->BasesRef() = new KMeshBasesUV2(mesh, uv, 0);
        ASSERT_EQ(node.SetMeshObject(object), KNode::eBound);
        ASSERT_TRUE(node.CreateMorphDelta());
        rest = object->GetRestVerts(baseCount);

        node.Neutral() = Varied(0.02f, 3).release();
        for (int i = 0; i < node.AllVerts(); ++i) node.GetDeltaMesh()->SetGlobalVert(i, Wave(i, 0.05f, 0));
        original.reset(new KSubdivMesh(*node.GetDeltaMesh(), false));
    }

    void TearDown() override
    {
        delete node.GetMeshObject()->GetBases();
        node.GetMeshObject()->BasesRef() = nullptr;
        delete node.Neutral();
        node.Neutral() = nullptr;
    }

    static KPoint3 Wave(int i, float s, int phase)
    {
        return KPoint3(s * std::sin(0.7f * i + phase), s * std::cos(1.1f * i), s * (0.5f + std::sin(0.3f * i)));
    }

    template <class T = TestTarget>
    std::unique_ptr<T> Varied(float s, int phase)
    {
        std::unique_ptr<T> t = Make<T>();
        KSubdivMesh values(*node.GetDeltaMesh(), false);
        for (int i = 0; i < node.AllVerts(); ++i) values.SetGlobalVert(i, Wave(i, s, phase));
        t->SetFromSubdivMesh(&values);
        return t;
    }

    template <class T>
    std::unique_ptr<T> Make();

    KMeshBasesUV2* Bases() { return node.GetMeshObject()->GetBases(); }

    void ExpectDeltaIsOriginal(float tol)
    {
        for (int i = 0; i < node.AllVerts(); ++i)
            ExpectNear(node.At(i), original->GetGlobalVert(i), tol, "vertex " + std::to_string(i));
    }

    TransferEngine node;
    const KPoint3* rest = nullptr;
    int baseCount = 0;
    std::unique_ptr<KSubdivMesh> original;
};

template <>
std::unique_ptr<TestTarget> TransferFrames::Make<TestTarget>()
{
    std::unique_ptr<TestTarget> t(new TestTarget(&node, baseCount));
    t->SetBaseVerts(rest, baseCount);
    return t;
}
template <>
std::unique_ptr<TestPose> TransferFrames::Make<TestPose>()
{
    return std::unique_ptr<TestPose>(new TestPose(&node, baseCount));
}
template <>
std::unique_ptr<TestFlexor> TransferFrames::Make<TestFlexor>()
{
    return std::unique_ptr<TestFlexor>(new TestFlexor(&node, baseCount, 1));
}
template <>
std::unique_ptr<TestMix> TransferFrames::Make<TestMix>()
{
    return std::unique_ptr<TestMix>(new TestMix(&node, "mix", baseCount));
}

}  // namespace

TEST_F(TransferFrames, CopyWithoutNeutralAndLoadBackGiveTheSameDelta)
{
    struct Case {
        const char* name;
        int space;  // the node's space for the kind and the target's own
        std::function<KMorphTarget*()> make;
        std::function<bool(KMorphTarget*)> copy;
    };
    std::vector<std::unique_ptr<KMorphTarget>> keep;
    auto hold = [&keep](KMorphTarget* t) {
        keep.emplace_back(t);
        return t;
    };
    const Case cases[] = {
        {"standard", 2, [&] { return hold(Make<TestTarget>().release()); },
         [&](KMorphTarget* t) { return node.CopyFromDeltaXfn(t, Bases()); }},
        {"pose in tangent space", 2, [&] { return hold(Make<TestPose>().release()); },
         [&](KMorphTarget* t) { return node.CopyPoseFromDelta(static_cast<KPoseTarget*>(t), Bases()); }},
        {"pose in object space", 1, [&] { return hold(Make<TestPose>().release()); },
         [&](KMorphTarget* t) { return node.CopyPoseFromDelta(static_cast<KPoseTarget*>(t), Bases(), rest); }},
        {"flexor in object space", 1, [&] { return hold(Make<TestFlexor>().release()); },
         [&](KMorphTarget* t) { return node.CopyFlexorFromDelta(static_cast<KFlexorTarget*>(t), Bases()); }},
        {"mix in object space", 1, [&] { return hold(Make<TestMix>().release()); },
         [&](KMorphTarget* t) { return node.CopyMixFromDelta(static_cast<KMixTarget*>(t), Bases()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.settings.psdSpace = node.settings.csSpace = node.settings.mixTargSpace = c.space;
        KMorphTarget* t = c.make();
        if (t->GetType() == eTargetFlexor) static_cast<KPoseTarget*>(t)->SetSpace(c.space);
        if (t->GetType() == eTargetMix) static_cast<KMixTarget*>(t)->SetSpace(c.space);
        Bases()->SetInverseMode(1);
        ASSERT_TRUE(c.copy(t));
        EXPECT_EQ(Bases()->GetInverseMode(), 1);
        ASSERT_NE(t->GetBaseVerts(), nullptr);
        EXPECT_EQ(t->GetBaseVerts()[5], rest[5]);

        // In object space the target is the delta minus the neutral's shape.
        if (c.space == 1) {
            std::unique_ptr<KSubdivMesh> neutral = node.Unpack(node.Neutral());
            KMeshBasesUV2 frames(*Bases());
            frames.SetInverseMode(0);
            neutral->ApplyBases(&frames, nullptr, -1);
            std::unique_ptr<KSubdivMesh> got = node.Unpack(t);
            for (int i = 0; i < node.AllVerts(); i += 5)
                ExpectNear(got->GetGlobalVert(i), original->GetGlobalVert(i) - neutral->GetGlobalVert(i), 1e-5f,
                           std::to_string(i));
        }

        node.GetDeltaMesh()->ZeroAllLevels();
        Bases()->SetInverseMode(0);
        ASSERT_TRUE(node.LoadTargetToDeltaXfn(t, Bases()));
        EXPECT_EQ(Bases()->GetInverseMode(), 0);
        ExpectDeltaIsOriginal(2e-4f);
        node.GetDeltaMesh()->Assign(*original);
    }
}

TEST_F(TransferFrames, CopyFromDeltaXfnStoresTangentDeltasAndLogsEveryStep)
{
    std::unique_ptr<TestTarget> t = Make<TestTarget>();
    LogCapture log("transfers_steps_");
    ASSERT_TRUE(node.CopyFromDeltaXfn(t.get(), Bases()));
    const std::string text = log.Text();
    EXPECT_TRUE(InOrder(text, {"KNode::CopyFromDeltaXfn\n", "~~~~1\n", "~~~~~2\n", "~~~~~3\n",
                               "KNode::CopyFromDeltaXfn - OK\n"}))
        << text;
    EXPECT_EQ(text.find("NULL"), std::string::npos) << text;

    // Stored in tangent space: the object-space difference is not what is kept.
    std::unique_ptr<KSubdivMesh> got = node.Unpack(t.get());
    float largest = 0.0f;
    for (int i = 0; i < node.AllVerts(); ++i) {
        const KPoint3 gap = got->GetGlobalVert(i) - original->GetGlobalVert(i);
        largest = std::max(largest, gap.Length());
    }
    EXPECT_GT(largest, 1e-2f);
}

TEST_F(TransferFrames, MeshImportGoesThroughTheRestShapesFrames)
{
    const KPoint3 c(0.1f, 0.2f, -0.3f);
    KMesh moved(baseCount, 0);
    for (int i = 0; i < baseCount; ++i) moved.SetVert(i, rest[i] + c);
    std::unique_ptr<TestFlexor> flexor = Make<TestFlexor>();
    std::unique_ptr<TestFlexor> objectFlexor = Make<TestFlexor>();
    flexor->SetSpace(2);
    ASSERT_TRUE(node.SetFlexorFromMesh(&moved, flexor.get()));
    ASSERT_TRUE(node.SetFlexorFromMesh(&moved, objectFlexor.get()));

    // Turned back by the object's frames the tangent form is the move.
    std::unique_ptr<KSubdivMesh> tangent = node.Unpack(flexor.get());
    KMeshBasesUV2 frames(*Bases());
    frames.SetInverseMode(0);
    tangent->ApplyBases(&frames, nullptr, -1);
    std::unique_ptr<KSubdivMesh> object = node.Unpack(objectFlexor.get());
    for (int i = 0; i < node.AllVerts(); ++i) {
        ExpectNear(tangent->GetGlobalVert(i), c, 1e-4f, "tangent " + std::to_string(i));
        ExpectNear(object->GetGlobalVert(i), c, 1e-5f, "object " + std::to_string(i));
    }
    EXPECT_GT((node.Unpack(flexor.get())->GetGlobalVert(5) - c).Length(), 1e-3f);
}

TEST_F(TransferFrames, PoseAndMixCopiesFollowTheirSpaces)
{
    std::unique_ptr<KSubdivMesh> neutral = node.Unpack(node.Neutral());
    KMeshBasesUV2 toTangent(*Bases());
    toTangent.SetInverseMode(1);
    KSubdivMesh turned(*original, false);
    turned.ApplyBases(&toTangent, nullptr, -1);
    const int v = 7;

    // The delta is object space outside a sculpt phase as inside one: a pose
    // in tangent space takes it turned, less the neutral, either way.
    node.settings.psdSpace = eSpaceTangent;
    std::unique_ptr<TestPose> pose = Make<TestPose>();
    Bases()->SetInverseMode(0);
    ASSERT_TRUE(node.CopyDeltaToPose(pose.get(), Bases()));
    EXPECT_EQ(pose->GetSpace(), 2);
    ExpectNear(node.Unpack(pose.get())->GetGlobalVert(v), turned.GetGlobalVert(v) - neutral->GetGlobalVert(v), 1e-5f,
               "pose outside");

    node.Sculpting() = true;
    ASSERT_TRUE(node.CopyDeltaToPose(pose.get(), Bases()));
    ExpectNear(node.Unpack(pose.get())->GetGlobalVert(v), turned.GetGlobalVert(v) - neutral->GetGlobalVert(v), 1e-5f,
               "pose inside");
    node.Sculpting() = false;
    EXPECT_EQ(Bases()->GetInverseMode(), 0);

    // The neutral itself is stored whole, in tangent space.
    ASSERT_TRUE(node.CopyDeltaToPose(node.Neutral(), Bases()));
    ExpectNear(node.Unpack(node.Neutral())->GetGlobalVert(v), turned.GetGlobalVert(v), 1e-5f, "neutral");

    // A mix target in object space takes the tangent result (the turned
    // delta less the neutral) back out.
    std::unique_ptr<TestMix> mix = Make<TestMix>();
    mix->SetSpace(1);
    Bases()->SetInverseMode(1);
    ASSERT_TRUE(node.CopyDeltaToMix(mix.get(), Bases()));
    EXPECT_EQ(Bases()->GetInverseMode(), 1);
    KSubdivMesh expected(turned, false);
    std::unique_ptr<KSubdivMesh> held = node.Unpack(node.Neutral());
    for (int i = 0; i < node.AllVerts(); ++i) expected.AddToGlobalVert(i, -held->GetGlobalVert(i));
    KMeshBasesUV2 toObject(*Bases());
    toObject.SetInverseMode(0);
    expected.ApplyBases(&toObject, nullptr, -1);
    ExpectNear(node.Unpack(mix.get())->GetGlobalVert(v), expected.GetGlobalVert(v), 1e-5f, "mix");
}


// Outside a sculpt phase the output shows every level as inside one, so a load lays every level
// in both (a load of the cage alone left the finer levels bare), and the finer levels hold detail
// of their own, not only what the cage would spread over them.
TEST_F(TransferFrames, LoadExLaysEveryLevelInASculptPhaseAndOutside)
{
    node.settings.mixTargSpace = eSpaceObject;
    std::unique_ptr<TestMix> mix = Make<TestMix>();
    mix->SetSpace(1);
    ASSERT_TRUE(node.CopyMixFromDelta(mix.get(), Bases()));
    float finer = 0.0f;
    for (int i = baseCount; i < node.AllVerts(); ++i) finer += original->GetGlobalVert(i).Length();
    ASSERT_GT(finer, 1e-2f);

    for (bool sculpting : {true, false}) {
        SCOPED_TRACE(sculpting ? "in a sculpt phase" : "outside one");
        node.Sculpting() = sculpting;
        node.GetDeltaMesh()->ZeroAllLevels();
        Bases()->SetInverseMode(1);
        ASSERT_TRUE(node.LoadTargetToDeltaXfnEx(mix.get(), Bases()));
        EXPECT_EQ(Bases()->GetInverseMode(), 1);
        ExpectDeltaIsOriginal(2e-4f);
    }
    node.Sculpting() = false;
}

TEST(KNodeTransfers, LoadXfnTakesTheSecondNeutralWithPoseCaching)
{
    TransferNode node;
    node.Neutral() = node.Target(1, KPoint3(1, 0, 0)).release();
    std::unique_ptr<TestTarget> second = node.Target(2, KPoint3(0, 2, 0));
    node.NeutralC() = second.get();
    std::unique_ptr<TestTarget> target = node.Target(3, KPoint3(0, 0, 3));

    for (bool caching : {false, true}) {
        node.settings.poseUseCache = caching;
        ASSERT_TRUE(node.LoadTargetToDeltaXfn(target.get(), nullptr));
        EXPECT_FLOAT_EQ(node.At(1).x, caching ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(node.At(2).y, caching ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(node.At(3).z, 3.0f);
    }
    // The Ex form always takes the first.
    ASSERT_TRUE(node.LoadTargetToDeltaXfnEx(target.get(), nullptr));
    EXPECT_FLOAT_EQ(node.At(1).x, 1.0f);
    EXPECT_FALSE(node.LoadTargetToDeltaXfn(nullptr, nullptr));
    node.NeutralC() = nullptr;
}

TEST_F(TransferFrames, MixAccumulationInTangentSpaceLoadsBack)
{
    // A neutral without deltas: the frames of the accumulation are then those
    // of the mix target's own base shape, which loading goes through.
    delete node.Neutral();
    node.Neutral() = Make<TestTarget>().release();
    node.settings.mixTargSpace = eSpaceTangent;
    std::unique_ptr<TestMix> mix = Make<TestMix>();
    mix->SetSpace(2);
    Bases()->SetInverseMode(1);
    ASSERT_TRUE(node.AddDeltaToMix(mix.get(), Bases(), 1.0f));
    EXPECT_EQ(Bases()->GetInverseMode(), 1);
    EXPECT_GT((node.Unpack(mix.get())->GetGlobalVert(9) - original->GetGlobalVert(9)).Length(), 1e-3f);

    node.GetDeltaMesh()->ZeroAllLevels();
    ASSERT_TRUE(node.LoadTargetToDeltaXfn(mix.get(), Bases()));
    ExpectDeltaIsOriginal(2e-4f);
}
