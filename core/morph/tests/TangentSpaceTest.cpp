#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KNeutralFrames.h"
#include "core/morph/KPoseTarget.h"
#include "core/morph/tests/PoseDoubles.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::EngineNode;
using DorvantaSDK::testing::TestMeshObject;
using DorvantaSDK::testing::TestTarget;

namespace {

// An engine over a curved 3 x 3 grid with two triangle levels, one UV set,
// tangent bases on the sculpt object, a sculpt delta and a neutral whose
// skin is the rest shape.
class TangentSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int n = 3;
        KSubdivMesh* mesh = new KSubdivMesh(DorvantaSDK::testing::GridMesh(n));
        for (int i = 0; i < mesh->GetLevelVertCount(0); ++i) {
            KPoint3 p = mesh->GetGlobalVert(i);
            p.z = 0.4f * std::sin(1.3f * p.x) * std::cos(0.9f * p.y);
            mesh->SetGlobalVert(i, p);
        }
        mesh->InitBarycentric();
        uv = new KUVSubdivChannel();
        uv->Allocate(mesh->GetLevelFaceCount(0), mesh->GetLevelVertCount(0));
        for (int i = 0; i < mesh->GetLevelVertCount(0); ++i) {
            const KPoint3& p = mesh->GetGlobalVert(i);
            uv->SetUV(i, KPoint2(0.3f * p.x + 0.05f * p.y, 0.25f * p.y - 0.02f * p.x));
        }
        for (int f = 0; f < mesh->GetLevelFaceCount(0); ++f) {
            const KMeshFace* face = mesh->GetLevelFace(f, 0);
            const int32_t t[3] = {face->v[0], face->v[1], face->v[2]};
            uv->SetFaceUVIndices(f, t);
        }
        uv->MakeLevels();
        for (int l = 0; l < 2; ++l) {
            ASSERT_TRUE(mesh->Subdivide(true, true));
            ASSERT_TRUE(uv->Subdivide(false));
        }
        mesh->SetCurrentLevel(0);
        TestMeshObject* object = new TestMeshObject(&node);
        object->SetMesh(mesh);
        object->StoreRestVerts();
        object->AddUVChannel(uv);
        object->BasesRef() = new KMeshBasesUV2(mesh, uv, 0);
        ASSERT_EQ(node.SetMeshObject(object), KNode::eBound);
        ASSERT_TRUE(node.CreateMorphDelta());
        DeltaMesh()->ZeroGlobalVerts();

        int restCount = 0;
        rest = object->GetRestVerts(restCount);
        baseCount = restCount;
        node.Neutral() = MakeTarget(0.02f, true);
    }

    void TearDown() override
    {
        delete node.GetMeshObject()->GetBases();
        node.GetMeshObject()->BasesRef() = nullptr;
        delete node.Neutral();
        node.Neutral() = nullptr;
        for (KMorphTarget* t : node.TargetsRef()) delete t;
        node.TargetsRef().clear();
        for (int g = 0; g < node.GetMorphGroupCount(); ++g) {
            for (int slot = 0; slot < 4; ++slot) delete node.GetMorphGroup(g)->GetTarget(slot);
            delete node.GetMorphGroup(g);
        }
        node.GroupCountRef() = 0;
    }

    KSubdivMesh* DeltaMesh() const { return node.GetDeltaMesh(); }
    int FinestCount() const { return DeltaMesh()->GetLevelVertCount(DeltaMesh()->GetLevelCount() - 1); }

    // A target whose deltas vary from vertex to vertex (scaled by s), with
    // the rest shape as skin when withSkin.
    KMorphTarget* MakeTarget(float s, bool withSkin, bool withDeltas = true)
    {
        TestTarget* t = new TestTarget(&node, baseCount);
        if (withSkin) t->SetBaseVerts(rest, baseCount);
        if (!withDeltas) return t;
        KSubdivMesh values(*DeltaMesh());
        values.ZeroGlobalVerts();
        for (int i = 0; i < FinestCount(); ++i)
            values.SetGlobalVert(i, KPoint3(s * (i % 7 - 3), s * (i % 5 - 2), s * (1 + i % 3)));
        t->SetFromSubdivMesh(&values);
        return t;
    }

    static std::vector<KPoint3> Finest(const KMorphTarget* t, int n)
    {
        std::vector<KPoint3> out(n);
        for (int i = 0; i < n && i < (int)t->GetDeltaMap().size(); ++i)
            if (t->GetDeltaMap()[i] >= 0) out[i] = t->GetDelta(i);
        return out;
    }

    static void ExpectSame(const std::vector<KPoint3>& a, const std::vector<KPoint3>& b, float tol)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i].x, b[i].x, tol) << "vertex " << i;
            EXPECT_NEAR(a[i].y, b[i].y, tol) << "vertex " << i;
            EXPECT_NEAR(a[i].z, b[i].z, tol) << "vertex " << i;
        }
    }

    // Per finest vertex: the skin shape of t for a smoothing count plus the
    // neutral's deltas taken to object space on that shape's frames.
    std::vector<KPoint3> NeutralShapeOn(KMorphTarget* t, int smoothing)
    {
        const int n = FinestCount();
        std::unique_ptr<KSubdivMesh> shape(node.BuildSkinShape(t, smoothing, DeltaMesh()->GetLevelCount()));
        KMeshBasesUV2 frames(*node.GetMeshObject()->GetBases());
        frames.ResubdivideFromMesh(shape.get(), nullptr);
        frames.SetInverseMode(0);
        KSubdivMesh d(*DeltaMesh());
        KMorphTarget::CopyToSubdivMeshCallback copy(&d);
        node.GetNeutralTarget()->Traverse(copy, 0, -1);
        d.ApplyBases(&frames, nullptr, -1);
        std::vector<KPoint3> out(n);
        for (int k = 0; k < n; ++k) out[k] = shape->GetGlobalVert(k) + d.GetGlobalVert(k);
        return out;
    }

    std::vector<KPoint3> DeltaValues() const
    {
        std::vector<KPoint3> out;
        for (int i = 0; i < FinestCount(); ++i) out.push_back(DeltaMesh()->GetGlobalVert(i));
        return out;
    }

    EngineNode node;
    KUVSubdivChannel* uv = nullptr;
    const KPoint3* rest = nullptr;
    int baseCount = 0;
};

}  // namespace

TEST_F(TangentSpace, ObjectToTangentAndBackReturnsEveryDelta)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    node.TargetsRef().push_back(MakeTarget(-0.03f, true));
    KMorphGroup* group = new KMorphGroup(&node, baseCount);
    group->TargetAt(2) = MakeTarget(0.04f, true);
    ASSERT_TRUE(node.AddMorphGroup(group));
    for (int i = 0; i < FinestCount(); ++i) DeltaMesh()->SetGlobalVert(i, KPoint3(0.01f * (i % 4), 0.02f, -0.01f));

    const int n = FinestCount();
    std::vector<std::vector<KPoint3>> before;
    std::vector<KMorphTarget*> all = {node.GetNeutralTarget(), node.GetTarget(0), node.GetTarget(1),
                                      group->GetTarget(2)};
    for (KMorphTarget* t : all) before.push_back(Finest(t, n));
    const std::vector<KPoint3> delta = DeltaValues();

    ::testing::internal::CaptureStdout();
    node.ConvertObj2Tang(0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertObj2Tang delta\nConvertObj2Tang netural\nConvertObj2Tang phoneme\nConvertObj2Tang phoneme\n"
              "ConvertObj2Tang group\nConvertObj2Tang grop target\n");
    EXPECT_EQ(node.GetMeshObject()->GetBases()->GetInverseMode(), 0);
    // Tangent space differs from object space on this curved surface.
    int moved = 0;
    const std::vector<KPoint3> tangent = Finest(node.GetTarget(0), n);
    for (int i = 0; i < n; ++i)
        if (std::fabs(tangent[i].z - before[1][i].z) > 1e-3f) ++moved;
    EXPECT_GT(moved, n / 4);
    // The bases pair was built for the tangent cages.
    ASSERT_NE(node.GetBases(), nullptr);
    ASSERT_NE(node.GetCageBases(), nullptr);
    EXPECT_EQ(node.GetBases()->GetLevelCount(), DeltaMesh()->GetLevelCount());
    EXPECT_EQ(node.GetCageBases()->GetLevelCount(), 1);

    ::testing::internal::CaptureStdout();
    node.ConvertTang2Obj(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertTang2Obj delta\nConvertTang2Obj netural\nConvertTang2Obj phoneme\nConvertTang2Obj phoneme\n"
              "ConvertTang2Obj group\nConvertTang2Obj group target\n");
    for (size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        ExpectSame(Finest(all[k], n), before[k], 2e-6f);
        // In object space a cage delta is the finest delta of its vertex.
        for (int i = 0; i < baseCount; ++i)
            if (all[k]->GetProxyMap()[i] >= 0) {
                EXPECT_EQ(all[k]->GetProxyDelta(i), all[k]->GetDelta(i));
            }
    }
    ExpectSame(DeltaValues(), delta, 2e-6f);
}

TEST_F(TangentSpace, RefusedChannelsChangeNothing)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    const int n = FinestCount();
    const std::vector<KPoint3> before = Finest(node.GetTarget(0), n);
    DeltaMesh()->SetGlobalVert(3, KPoint3(1, 2, 3));
    node.GetMeshObject()->GetBases()->SetInverseMode(1);

    const struct {
        int index;
        bool toTangent;
        const char* line;
    } cases[] = {
        {1, true, "ConvertObj2Tang -- no UV channel with such index\n"},
        {-1, true, "ConvertObj2Tang -- no UV channel with such index\n"},
        {1, false, "ConvertTang2Obj -- no UV channel with such index\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        if (c.toTangent)
            node.ConvertObj2Tang(c.index, 0, 0);
        else
            node.ConvertTang2Obj(c.index, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    }
    EXPECT_EQ(Finest(node.GetTarget(0), n), before);
    EXPECT_EQ(DeltaMesh()->GetGlobalVert(3), KPoint3(1, 2, 3));
    EXPECT_EQ(node.GetMeshObject()->GetBases()->GetInverseMode(), 1);
}

TEST_F(TangentSpace, TargetsWithoutDeltasOrSkin)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, false));
    node.TargetsRef().push_back(MakeTarget(0.05f, true, false));
    const std::vector<KPoint3> before = Finest(node.GetTarget(0), FinestCount());
    ::testing::internal::CaptureStdout();
    node.ConvertObj2Tang(0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertObj2Tang delta\nConvertObj2Tang netural\nConvertObj2Tang phoneme\nNULL skin\n");
    EXPECT_EQ(Finest(node.GetTarget(0), FinestCount()), before);
    EXPECT_FALSE(node.GetTarget(1)->HasDeltas());
}

TEST_F(TangentSpace, NeutralShapedWalkLeavesTheSculptDelta)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    for (int i = 0; i < FinestCount(); ++i) DeltaMesh()->SetGlobalVert(i, KPoint3(0.5f, -0.25f, 0.125f));
    const std::vector<KPoint3> delta = DeltaValues();
    const std::vector<KPoint3> before = Finest(node.GetTarget(0), FinestCount());
    ::testing::internal::CaptureStdout();
    node.ConvertObj2TangXfn(0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertObj2Tang delta\nConvertObj2Tang netural\nConvertObj2Tang phoneme\n");
    EXPECT_EQ(DeltaValues(), delta);
    EXPECT_NE(Finest(node.GetTarget(0), FinestCount()), before);
    EXPECT_EQ(node.GetMeshObject()->GetBases()->GetInverseMode(), 0);
}

TEST_F(TangentSpace, RebaseKeepsSkinShapePlusDelta)
{
    KMorphTarget* t = MakeTarget(0.05f, true);
    node.TargetsRef().push_back(t);
    const int L = DeltaMesh()->GetLevelCount();
    const int n = FinestCount();
    std::unique_ptr<KSubdivMesh> a(node.BuildSkinShape(t, 0, L)), b(node.BuildSkinShape(t, 2, L));
    ASSERT_EQ(a->GetLevelCount(), L);
    ASSERT_EQ(b->GetLevelVertCount(L - 1), n);
    // The smoothed skin differs from the skin.
    EXPECT_GT((a->GetGlobalVert(0) - b->GetGlobalVert(0)).Length(), 1e-3f);
    const std::vector<KPoint3> old = Finest(t, n);
    node.RebaseTargetSmoothing(t, 0, 2);
    const std::vector<KPoint3> now = Finest(t, n);
    for (int k = 0; k < n; ++k) {
        const KPoint3 before = a->GetGlobalVert(k) + old[k];
        const KPoint3 after = b->GetGlobalVert(k) + now[k];
        EXPECT_NEAR(before.x, after.x, 1e-5f);
        EXPECT_NEAR(before.y, after.y, 1e-5f);
        EXPECT_NEAR(before.z, after.z, 1e-5f);
    }
}

TEST_F(TangentSpace, ChangingTheSmoothingKeepsTheNeutralShape)
{
    const int n = FinestCount();
    KMorphTarget* neutral = node.GetNeutralTarget();
    const std::vector<KPoint3> before = Finest(neutral, n);
    DeltaMesh()->SetGlobalVert(0, KPoint3(1, 1, 1));

    // Equal counts: the neutral stays, the sculpt delta is emptied.
    node.ChangeObjectSmoothing(1, 1);
    ExpectSame(Finest(neutral, n), before, 2e-6f);
    EXPECT_EQ(DeltaMesh()->GetGlobalVert(0), KPoint3());

    // Different counts: skin shape + neutral (in object space on that
    // shape's frames) stays where it was.
    const std::vector<KPoint3> shapeBefore = NeutralShapeOn(neutral, 0);
    node.ChangeObjectSmoothing(0, 2);
    EXPECT_NE(Finest(neutral, n), before);
    const std::vector<KPoint3> shapeAfter = NeutralShapeOn(neutral, 2);
    ExpectSame(shapeAfter, shapeBefore, 1e-5f);
    EXPECT_EQ(DeltaMesh()->GetGlobalVert(0), KPoint3());

    // The base level shows the offsets its vertices share with the finest level, from the skin
    // shape there, plus the shift: the view it had at the count 0 (no shift) it keeps.
    const int L = DeltaMesh()->GetLevelCount();
    std::unique_ptr<KSubdivMesh> skin0(node.BuildSkinShape(neutral, 0, L)), skin2(node.BuildSkinShape(neutral, 2, L));
    const std::vector<KPoint3> shift = node.BaseLevelShift(2);
    ASSERT_EQ(static_cast<int>(shift.size()), baseCount);
    EXPECT_GT((skin0->GetGlobalVert(5) - skin2->GetGlobalVert(5)).Length(), 1e-3f);
    std::vector<KPoint3> viewBefore(baseCount), viewAfter(baseCount);
    for (int k = 0; k < baseCount; ++k) {
        viewBefore[k] = shapeBefore[k] - skin0->GetGlobalVert(k);
        viewAfter[k] = shapeAfter[k] - skin2->GetGlobalVert(k) + shift[k];
    }
    ExpectSame(viewAfter, viewBefore, 1e-5f);
    EXPECT_TRUE(node.BaseLevelShift(0).empty());

    // A cage derived anew from the finest deltas, as every other change of the neutral derives
    // it, gives no shift at any count.
    node.ConvertTarget(neutral, true);
    ExpectSame(node.BaseLevelShift(2), std::vector<KPoint3>(baseCount), 1e-6f);
}

TEST_F(TangentSpace, CagesInBothSpaces)
{
    KMorphTarget* t = MakeTarget(0.05f, true);
    node.TargetsRef().push_back(t);
    node.ConvertTarget(t, false);
    for (int i = 0; i < baseCount; ++i)
        if (t->GetProxyMap()[i] >= 0) {
            EXPECT_EQ(t->GetProxyDelta(i), t->GetDelta(i));
        }

    EXPECT_EQ(node.GetBases(), nullptr);
    node.ConvertTarget(t, true);
    ASSERT_NE(node.GetBases(), nullptr);
    EXPECT_EQ(node.GetBases()->GetInverseMode(), 0);
    EXPECT_EQ(node.GetCageBases()->GetInverseMode(), 1);
    // The tangent cage is the object-space delta of a base vertex in the
    // cage frame of that vertex: its length is kept.
    int checked = 0;
    for (int i = 0; i < baseCount; ++i)
        if (t->GetProxyMap()[i] >= 0 && t->GetDeltaMap()[i] >= 0) {
            EXPECT_NEAR(t->GetProxyDelta(i).Length(), t->GetDelta(i).Length(), 1e-5f);
            ++checked;
        }
    EXPECT_GT(checked, 0);

    // A rebuild replaces the pair; the second neutral's pair stays apart.
    // (The new pair may reuse the old pair's addresses, so only its presence
    // is checked.)
    node.BuildBases(nullptr);
    ASSERT_NE(node.GetBases(), nullptr);
    EXPECT_EQ(node.GetNeutralCBases(), nullptr);
    node.RebuildTargets();
    for (int i = 0; i < baseCount; ++i)
        if (t->GetProxyMap()[i] >= 0) {
            EXPECT_NEAR(t->GetProxyDelta(i).Length(), t->GetDelta(i).Length(), 1e-5f);
        }
}

// The pair's turns in a conversion and a rebuild make no records, and leave the pair without any
// and recording again; the cages are those a recording copy of the pair turns, to the bit.
TEST_F(TangentSpace, PairTurnsWithoutRecordsGiveTheRecordingPairsCages)
{
    KMorphTarget* t = MakeTarget(0.05f, true);
    KMorphTarget* same = MakeTarget(0.05f, true);
    node.TargetsRef().push_back(t);
    node.TargetsRef().push_back(same);
    node.BuildBases(nullptr);
    ASSERT_NE(node.GetBases(), nullptr);
    KMeshBasesUV2 first(*node.GetBases()), cage(*node.GetCageBases());
    // A target's cage goes through the frames of the NEUTRAL's shape, made over the pair.
    std::unique_ptr<KMeshBasesUV2> shapedFirst(
        NeutralCorrectedFrames(node.Neutral(), first, &first, first, first.GetLevelCount() - 1, nullptr));
    std::unique_ptr<KMeshBasesUV2> shapedCage(NeutralCorrectedFrames(node.Neutral(), cage, &cage, cage, 0, nullptr));
    same->RebuildCageXfn(shapedFirst.get(), shapedCage.get());
    ASSERT_FALSE(first.GetCornerNormals().empty());
    ASSERT_FALSE(cage.GetCornerNormals().empty());

    auto cageOf = [this](const KMorphTarget* target) {
        std::vector<KPoint3> out(baseCount);
        for (int i = 0; i < baseCount; ++i)
            if (target->GetProxyMap()[i] >= 0) out[i] = target->GetProxyDelta(i);
        return out;
    };
    const std::vector<KPoint3> expected = cageOf(same);
    // Records left from an earlier turn go as well.
    KXform frame;
    node.GetBases()->GetFrame(frame, 0, 0, 0);
    ASSERT_FALSE(node.GetBases()->GetCornerNormals().empty());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "conversion" : "rebuild");
        if (pass == 0)
            node.ConvertTarget(t, true);
        else
            node.RebuildTargets();
        EXPECT_EQ(cageOf(t), expected);
        for (KMeshBasesUV2* b : {node.GetBases(), node.GetCageBases()}) {
            EXPECT_TRUE(b->GetCornerNormals().empty());
            EXPECT_TRUE(b->GetFaceTangents(0).empty());
        }
    }
    node.GetCageBases()->GetFrame(frame, 0, 0, 0);
    EXPECT_FALSE(node.GetCageBases()->GetCornerNormals().empty());
}


// At one level the cage rebuild through a pair whose two bases give the same frames turns each
// vertex by its frame and back in one turn. The cage is the one the two turns give, to the bit
// (zero signs and the vertices of a face without a frame included), with the pair's modes left
// as they were; a cage bases of another shape, or over another UV set, takes the two turns.
TEST(CageAtOneLevel, OneTurnThereAndBackIsTheTwoTurns)
{
    EngineNode owner;
    const int n = 12;
    KSubdivMesh mesh(DorvantaSDK::testing::GridMesh(n));
    const int nv = mesh.GetLevelVertCount(0), nf = mesh.GetLevelFaceCount(0);
    for (int i = 0; i < nv; ++i) {
        KPoint3 p = mesh.GetGlobalVert(i);
        p.z = 0.3f * std::sin(1.1f * p.x) * std::cos(0.7f * p.y);
        mesh.SetGlobalVert(i, p);
    }
    mesh.SetGlobalVert(1, mesh.GetGlobalVert(0));  // the faces at vertices 0 and 1 make no frame
    KUVSubdivChannel uv;
    uv.Allocate(nf, nv);
    for (int i = 0; i < nv; ++i) {
        const KPoint3& p = mesh.GetGlobalVert(i);
        uv.SetUV(i, KPoint2(0.3f * p.x + 0.05f * p.y, 0.25f * p.y - 0.02f * p.x));
    }
    for (int f = 0; f < nf; ++f) {
        const KMeshFace* face = mesh.GetLevelFace(f, 0);
        const int32_t t[3] = {face->v[0], face->v[1], face->v[2]};
        uv.SetFaceUVIndices(f, t);
    }
    uv.MakeLevels();
    KUVSubdivChannel otherUV(uv);
    KSubdivMesh moved(mesh);
    moved.SetGlobalVert(nv / 2, moved.GetGlobalVert(nv / 2) + KPoint3(0.0f, 0.0f, 0.01f));

    KSubdivMesh values(mesh);
    for (int i = 0; i < nv; ++i)
        values.SetGlobalVert(i, i % 4 == 0 ? KPoint3(-0.0f, 0.0f, -0.0f)
                                           : KPoint3(0.01f * (i % 7 - 3), 0.02f * (i % 5 - 2), -0.03f * (i % 3)));

    auto bits = [](const std::vector<KPoint3>& a, const std::vector<KPoint3>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KPoint3)) == 0;
    };
    struct Case {
        const char* name;
        KSubdivMesh* cageShape;
        KUVSubdivChannel* cageUV;
    } cases[] = {{"the same frames", &mesh, &uv}, {"another shape", &moved, &uv}, {"another UV set", &mesh, &otherUV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMeshBasesUV2 first(&mesh, &uv, 1), cage(c.cageShape, c.cageUV, 0);
        first.SetRecording(false);
        cage.SetRecording(false);
        TestTarget target(&owner, nv);
        target.SetFromSubdivMesh(&values);
        target.RebuildCageXfn(&first, &cage);
        EXPECT_EQ(first.GetInverseMode(), 0);
        EXPECT_EQ(cage.GetInverseMode(), 1);
        std::vector<KPoint3> cageDeltas(size_t(nv), KPoint3(7.0f, 7.0f, 7.0f));
        for (int i = 0; i < nv; ++i)
            if (target.GetProxyMap()[i] >= 0) cageDeltas[size_t(i)] = target.GetProxyDelta(i);

        // The two whole turns, one after the other.
        KSubdivMesh work(static_cast<const KSubdivMesh&>(first));
        KMorphTarget::CopyToSubdivMeshCallback copy(&work);
        target.Traverse(copy, 0, -1);
        first.SetInverseMode(0);
        work.ApplyBases(&first, nullptr, -1);
        cage.SetInverseMode(1);
        work.ApplyBases(&cage, nullptr, 0);
        TestTarget turned(&owner, nv);
        turned.SetFromSubdivMesh(&values);
        turned.SetProxyFromSubdivMesh(&work);
        std::vector<KPoint3> expected(size_t(nv), KPoint3(7.0f, 7.0f, 7.0f));
        for (int i = 0; i < nv; ++i)
            if (turned.GetProxyMap()[i] >= 0) expected[size_t(i)] = turned.GetProxyDelta(i);
        EXPECT_TRUE(bits(cageDeltas, expected));
    }
}

class TangentSpaceKinds : public TangentSpace {
protected:
    void TearDown() override
    {
        for (KPoseTarget* p : node.GetPoses()) delete p;
        for (KPoseTarget* p : node.GetPosesC()) delete p;
        node.GetPoses().clear();
        node.GetPosesC().clear();
        for (KFlexorTarget* f : node.GetFlexors()) delete f;
        node.GetFlexors().clear();
        delete node.GetMixTargets();  // with its targets
        *node.MixTargetsRef() = nullptr;
        TangentSpace::TearDown();
    }

    template <class T, class... Args>
    T* Filled(float s, Args... args)
    {
        T* t = new T(&node, args...);
        std::unique_ptr<KMorphTarget> source(MakeTarget(s, true));
        t->SetBaseVerts(rest, baseCount);
        KSubdivMesh values(*DeltaMesh());
        KMorphTarget::CopyToSubdivMeshCallback copy(&values);
        source->Traverse(copy, 0, -1);
        t->SetFromSubdivMesh(&values);
        return t;
    }
};

TEST_F(TangentSpaceKinds, SpacesDecideWhichKindsConvert)
{
    using Pose = DorvantaSDK::testing::TestPose;
    using Flexor = DorvantaSDK::testing::TestFlexor;
    using Mix = DorvantaSDK::testing::TestMix;
    node.GetPoses().push_back(Filled<Pose>(0.03f, "p", baseCount));
    node.GetPosesC().push_back(Filled<Pose>(0.02f, "pc", baseCount));
    node.GetFlexors().push_back(Filled<Flexor>(0.04f, baseCount, 7));
    KMixTargetSet* set = new DorvantaSDK::testing::TestMixSet(&node);
    *node.MixTargetsRef() = set;
    Mix* objectMix = Filled<Mix>(0.05f, "m1", baseCount);
    Mix* tangentMix = Filled<Mix>(0.05f, "m2", baseCount);
    tangentMix->SetSpace(2);
    set->Add(objectMix);
    set->Add(tangentMix);
    const int n = FinestCount();
    const std::vector<KPoint3> pose = Finest(node.GetPoses()[0], n), mix = Finest(objectMix, n);

    // Object-space poses and flexors are left alone, whatever the walk.
    ::testing::internal::CaptureStdout();
    node.ConvertObj2Tang(0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertObj2Tang delta\nConvertObj2Tang netural\nConvertObj2Tang mixtarg\n");
    EXPECT_EQ(Finest(node.GetPoses()[0], n), pose);
    EXPECT_EQ(Finest(objectMix, n), mix);
    // Their object-space cages are their finest deltas.
    node.RebuildTargets();
    KPoseTarget* p = node.GetPoses()[0];
    for (int i = 0; i < baseCount; ++i)
        if (p->GetProxyMap()[i] >= 0) {
            EXPECT_EQ(p->GetProxyDelta(i), p->GetDelta(i));
        }

    // Tangent poses: the paired list only in the paired walks.
    node.settings.psdSpace = eSpaceTangent;
    node.settings.csSpace = eSpaceTangent;
    ::testing::internal::CaptureStdout();
    node.ConvertTang2Obj(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertTang2Obj delta\nConvertTang2Obj netural\nConvertTang2Obj pose\nConvertTang2Obj flexor\n"
              "ConvertTang2Obj mixtarg\n");
    ::testing::internal::CaptureStdout();
    node.ConvertTang2ObjXfn(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertTang2Obj delta\nConvertTang2Obj netural\nConvertTang2Obj pose\nConvertTang2Obj pose\n"
              "ConvertTang2Obj flexor\nConvertTang2Obj mixtarg\n");
    EXPECT_NE(Finest(node.GetPoses()[0], n), pose);
    EXPECT_EQ(Finest(objectMix, n), mix);
}

// The mix targets' evaluation through the neutral-corrected frames, with targets that turn and
// without, over a neutral with and without deltas: the delta it leaves and what the object's own
// frames record (the display's tangent and normal draws read it) are the bytes they were when the
// frames were always made first (fingerprints taken then).
TEST_F(TangentSpaceKinds, MixTargetsThroughTheNeutralFramesAsBefore)
{
    using Mix = DorvantaSDK::testing::TestMix;
    auto fnv = [](uint64_t h, const void* data, size_t bytes) {
        const unsigned char* c = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
        return h;
    };
    const struct {
        bool first, second;  // the two tangent targets enabled
        bool neutralDeltas;
        uint64_t delta, records;
    } cases[] = {
        {true, true, true, 0x29dad4486c9e744ull, 0x24246792cdff627eull},
        {false, true, false, 0x6f8517869fadb3c8ull, 0x4d25767f9dce13f5ull},
        {false, false, true, 0xc19e214cedbaba15ull, 0x24246792cdff627eull},
        {false, false, false, 0xc19e214cedbaba15ull, 0x4d25767f9dce13f5ull},
    };
    node.settings.mixTargSpace = eSpaceTangent;
    KMeshBasesUV2* bases = node.GetMeshObject()->GetBases();
    const int levels = DeltaMesh()->GetLevelCount();
    for (const auto& c : cases) {
        delete node.Neutral();
        node.Neutral() = MakeTarget(0.02f, true, c.neutralDeltas);
        delete node.GetMixTargets();
        KMixTargetSet* set = new DorvantaSDK::testing::TestMixSet(&node);
        *node.MixTargetsRef() = set;
        Mix* a = Filled<Mix>(0.05f, "m1", baseCount);
        Mix* b = Filled<Mix>(-0.03f, "m2", baseCount);
        a->SetSpace(eSpaceTangent);
        b->SetSpace(eSpaceTangent);
        a->SetEnabled(c.first);
        b->SetEnabled(c.second);
        set->Add(a);
        set->Add(b);
        DeltaMesh()->ZeroAllLevels();
        bases->ReleaseRecords();

        set->EvalDeltaXfn(DeltaMesh(), levels, -1);

        const std::vector<KPoint3> delta = DeltaValues();
        const uint64_t deltaPrint = fnv(14695981039346656037ull, delta.data(), delta.size() * sizeof(KPoint3));
        uint64_t records = 14695981039346656037ull;
        const int last = bases->GetLastLevel();
        records = fnv(records, &last, sizeof last);
        const std::vector<KPoint3>& normals = bases->GetCornerNormals();
        records = fnv(records, normals.data(), normals.size() * sizeof(KPoint3));
        for (int l = 0; l < levels; ++l) {
            const std::vector<KPoint3>& t = bases->GetFaceTangents(l);
            const std::vector<KPoint3>& u = bases->GetFaceBitangents(l);
            records = fnv(records, t.data(), t.size() * sizeof(KPoint3));
            records = fnv(records, u.data(), u.size() * sizeof(KPoint3));
        }
        EXPECT_EQ(deltaPrint, c.delta) << c.first << c.second << c.neutralDeltas;
        EXPECT_EQ(records, c.records) << c.first << c.second << c.neutralDeltas;
    }
}

// With no mix target to turn, the mix targets' evaluation leaves in the object's frames what the
// neutral's own turn through them records. When the neutral data's turn of the same level is the
// last thing recorded, that turn stands for it; after anything else recorded or changed in the
// frames, the records are those the turn makes (the same steps with the turn made by hand).
TEST_F(TangentSpaceKinds, NeutralDataTurnStandsForTheMixTargetsTurnOnlyWhileLast)
{
    node.settings.mixTargSpace = eSpaceTangent;
    KMixTargetSet* set = new DorvantaSDK::testing::TestMixSet(&node);
    *node.MixTargetsRef() = set;
    KMeshObject* object = node.GetMeshObject();
    KMeshBasesUV2* bases = object->GetBases();
    const int levels = DeltaMesh()->GetLevelCount();
    const auto records = [&] {
        std::vector<KPoint3> all = bases->GetCornerNormals();
        for (int l = 0; l < levels; ++l) {
            all.insert(all.end(), bases->GetFaceTangents(l).begin(), bases->GetFaceTangents(l).end());
            all.insert(all.end(), bases->GetFaceBitangents(l).begin(), bases->GetFaceBitangents(l).end());
        }
        all.push_back(KPoint3(float(bases->GetLastLevel()), 0.0f, 0.0f));
        return all;
    };
    const auto turnAtLevel = [&](int level) {
        KSubdivMesh work(*DeltaMesh());
        NeutralObjectOffsets(node.GetNeutralTarget(), work, bases, level);
    };
    const std::function<void()> between[] = {
        [] {},
        [&] { bases->ReleaseRecords(); },
        [&] { turnAtLevel(1); },
        [&] { bases->Rebuild(object->GetMesh(), uv); },
        [&] { bases->SetUVSource(uv); },
    };
    for (size_t k = 0; k < sizeof between / sizeof between[0]; ++k) {
        std::vector<KPoint3> got[2];
        for (int byHand = 0; byHand < 2; ++byHand) {
            bases->ReleaseRecords();
            turnAtLevel(0);  // another level turned beforehand
            ASSERT_TRUE(object->RebuildNeutralData());
            between[k]();
            DeltaMesh()->ZeroAllLevels();
            if (byHand)
                turnAtLevel(levels - 1);
            else
                set->EvalDeltaXfn(DeltaMesh(), levels, -1);
            got[byHand] = records();
        }
        ASSERT_FALSE(got[1].empty());
        ASSERT_EQ(got[0].size(), got[1].size()) << "step " << k;
        EXPECT_EQ(0, std::memcmp(got[0].data(), got[1].data(), got[0].size() * sizeof(KPoint3)))
            << "step " << k;
    }
}

TEST_F(TangentSpaceKinds, PoseDeltasAndFlexorIds)
{
    using Pose = DorvantaSDK::testing::TestPose;
    using Flexor = DorvantaSDK::testing::TestFlexor;
    EXPECT_FALSE(node.HasPoseDeltas());
    node.GetPoses().push_back(nullptr);
    node.GetPoses().push_back(new Pose(&node, baseCount));
    EXPECT_FALSE(node.HasPoseDeltas());
    node.GetPosesC().push_back(Filled<Pose>(0.02f, "paired", baseCount));
    EXPECT_FALSE(node.HasPoseDeltas());  // the paired list is not asked
    node.GetPoses().push_back(Filled<Pose>(0.02f, "p", baseCount));
    EXPECT_TRUE(node.HasPoseDeltas());

    node.GetFlexors().push_back(nullptr);
    Flexor* f = new Flexor(&node, baseCount, 12);
    node.GetFlexors().push_back(f);
    EXPECT_EQ(node.FindFlexor(12), f);
    EXPECT_EQ(node.FindFlexor(13), nullptr);
    EXPECT_FALSE(node.HasFlexorDeltas());
    node.GetFlexors().push_back(Filled<Flexor>(0.02f, baseCount, 14));
    EXPECT_TRUE(node.HasFlexorDeltas());
}

TEST_F(TangentSpaceKinds, SmoothingChangeKeepsObjectPosesAgainstTheNeutral)
{
    using Pose = DorvantaSDK::testing::TestPose;
    Pose* p = Filled<Pose>(0.03f, "p", baseCount);
    node.GetPoses().push_back(p);
    const int n = FinestCount();
    // Object-space pose shape: its skin shape plus the neutral's object
    // deltas on that shape plus its own delta.
    auto poseShape = [&](int smoothing) {
        std::vector<KPoint3> out = NeutralShapeOn(p, smoothing);
        const std::vector<KPoint3> own = Finest(p, n);
        for (int k = 0; k < n; ++k) out[k] += own[k];
        return out;
    };
    const std::vector<KPoint3> before = poseShape(0);
    node.ChangeObjectSmoothing(0, 2);
    ExpectSame(poseShape(2), before, 1e-5f);
}

TEST_F(TangentSpace, NeutralAloneRoundTripAndSkinSmoothingDelta)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    const int n = FinestCount();
    KMorphTarget* neutral = node.GetNeutralTarget();
    const std::vector<KPoint3> before = Finest(neutral, n), target = Finest(node.GetTarget(0), n);
    DeltaMesh()->SetGlobalVert(2, KPoint3(1, 0, 0));

    ::testing::internal::CaptureStdout();
    node.ConvertNeutralObj2Tang(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ConvertObj2Tang netural\n");
    EXPECT_NE(Finest(neutral, n), before);
    EXPECT_EQ(Finest(node.GetTarget(0), n), target);
    EXPECT_EQ(DeltaMesh()->GetGlobalVert(2), KPoint3(1, 0, 0));
    ::testing::internal::CaptureStdout();
    node.ConvertNeutralTang2Obj(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ConvertTang2Obj netural\n");
    ExpectSame(Finest(neutral, n), before, 2e-6f);

    const int L = DeltaMesh()->GetLevelCount();
    std::unique_ptr<KSubdivMesh> d(node.CalcSkinSmoothingDelta(neutral, 0, 2));
    std::unique_ptr<KSubdivMesh> a(node.BuildSkinShape(neutral, 0, L)), b(node.BuildSkinShape(neutral, 2, L));
    ASSERT_NE(d, nullptr);
    for (int k = 0; k < n; ++k) EXPECT_EQ(d->GetGlobalVert(k), b->GetGlobalVert(k) - a->GetGlobalVert(k));
}

TEST_F(TangentSpace, FaceTransformsFromRestFrames)
{
    std::unique_ptr<KMesh> rest(node.GetMeshObject()->GetMesh()->GetLevelMesh(0));
    KMesh moved(*rest);
    for (int i = 0; i < moved.GetVertCount(); ++i) moved.SetVert(i, *moved.GetVert(i) * 2.0f + KPoint3(1, 0, 0));
    const int nf = rest->GetFaceCount();
    std::vector<KXform> restFrames(nf), movedFrames(nf);
    rest->GetFaceFrames(restFrames.data());
    moved.GetFaceFrames(movedFrames.data());

    // Without target 0: the inverse rest frames of the sculpt object's base.
    KXform* plain = node.CalcFaceTransforms(&moved, nullptr);
    ASSERT_NE(plain, nullptr);
    for (int i = 0; i < nf; ++i) EXPECT_TRUE(plain[i].IsNear(restFrames[i].Inverse(), 1e-5f));
    std::free(plain);

    KXform* both = node.CalcFaceTransforms(&moved, rest.get(), false);
    ASSERT_NE(both, nullptr);
    for (int i = 0; i < nf; ++i) EXPECT_TRUE(both[i].IsNear(restFrames[i].Inverse() * movedFrames[i], 1e-5f));
    std::free(both);

    // With target 0: from the frame of the mesh posed by it, through the
    // mesh's frame, to the rest frame.
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    KMesh posed(moved);
    node.GetTarget(0)->ApplyToMesh(&posed);
    std::vector<KXform> posedFrames(nf);
    posed.GetFaceFrames(posedFrames.data());
    KXform* through = node.CalcFaceTransforms(&moved, rest.get());
    ASSERT_NE(through, nullptr);
    for (int i = 0; i < nf; ++i)
        EXPECT_TRUE(through[i].IsNear(posedFrames[i].Inverse() * movedFrames[i] * restFrames[i].Inverse(), 1e-4f));
    std::free(through);
    // Followed by the posed frame, and the inverse of that.
    KXform* toPosed = node.CalcPosedFaceTransforms(&moved, rest.get());
    KXform* fromPosed = node.CalcInversePosedFaceTransforms(&moved, rest.get());
    ASSERT_TRUE(toPosed && fromPosed);
    for (int i = 0; i < nf; ++i) {
        EXPECT_TRUE(toPosed[i].IsNear(posedFrames[i].Inverse() * movedFrames[i] * restFrames[i].Inverse() *
                                          posedFrames[i], 1e-4f));
        EXPECT_TRUE((fromPosed[i] * toPosed[i]).IsNear(KXform(), 1e-4f));
    }
    std::free(toPosed);
    std::free(fromPosed);

    KMesh wrong(3, 1);
    EXPECT_EQ(node.CalcFaceTransforms(&wrong, nullptr), nullptr);
    EXPECT_EQ(node.CalcPosedFaceTransforms(&wrong, nullptr), nullptr);
    EXPECT_EQ(node.CalcInversePosedFaceTransforms(&wrong, nullptr), nullptr);
    // Without target deltas, the mesh's own frame follows: the rest mesh
    // against itself gives the identity.
    for (KMorphTarget* t : node.TargetsRef()) delete t;
    node.TargetsRef().clear();
    KXform* same = node.CalcPosedFaceTransforms(rest.get(), rest.get());
    ASSERT_NE(same, nullptr);
    for (int i = 0; i < nf; ++i) EXPECT_TRUE(same[i].IsNear(KXform(), 1e-5f));
    std::free(same);
    EXPECT_EQ(node.CalcFaceTransforms(&moved, &wrong, true), nullptr);
}

namespace {

// A sculpt object read from a state stored without the position cache (the
// same base split the same way) still carries tangent-space conversions.
TEST_F(TangentSpace, ConversionRunsOnAReadObject)
{
    node.TargetsRef().push_back(MakeTarget(0.05f, true));
    const int n = FinestCount();
    const std::vector<KPoint3> before = Finest(node.GetTarget(0), n);
    auto* object = static_cast<TestMeshObject*>(node.GetMeshObject());
    std::unique_ptr<KMesh> base(object->GetMesh()->GetLevelMesh(0));
    TestMeshObject stored(&node);
    KSubdivMesh* plain = new KSubdivMesh(*base);
    for (int l = 0; l < 2; ++l) ASSERT_TRUE(plain->Subdivide(true, true));
    stored.SetMesh(plain);
    ASSERT_FALSE(plain->HasPositionCache());
    KChunkStream s;
    ASSERT_EQ(s.BeginWrite(), 0);
    ASSERT_EQ(stored.Write(s), 0);
    ASSERT_EQ(s.EndWrite(), 0);
    ASSERT_EQ(s.BeginRead(), 0);
    ASSERT_EQ(object->Read(s), 0);
    ASSERT_TRUE(object->GetMesh()->HasPositionCache());

    // The host builds the bases again over the mesh read.
    KUVSubdivChannel* channel = object->GetUVChannel(0);
    delete object->GetBases();
    object->BasesRef() = new KMeshBasesUV2(object->GetMesh(), channel, 0);
    ::testing::internal::CaptureStdout();
    node.ConvertObj2Tang(0, 0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ConvertObj2Tang delta\nConvertObj2Tang netural\nConvertObj2Tang phoneme\n");
    EXPECT_NE(Finest(node.GetTarget(0), n), before);
    ::testing::internal::CaptureStdout();
    node.ConvertTang2Obj(0, 0);
    ::testing::internal::GetCapturedStdout();
    ExpectSame(Finest(node.GetTarget(0), n), before, 2e-6f);
}

}  // namespace
