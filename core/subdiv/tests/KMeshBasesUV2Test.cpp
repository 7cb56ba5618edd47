#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/subdiv/tests/FrameChecks.h"
#include "core/subdiv/tests/StreamRoundTrip.h"
#include "core/subdiv/tests/UVGrid.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::Deltas;
using DorvantaSDK::testing::ExpectSameRecords;

namespace {

// The UV grid, each of its levels made.
struct Grid : DorvantaSDK::testing::UVGrid {
    template <class Height, class UV>
    Grid(int n, Height height, UV uv, int levels) : UVGrid(n, height, uv, levels)
    {
        EXPECT_TRUE(subdivided);
    }
};

Grid FlatGrid(int levels = 1)
{
    return Grid(2, [](float, float) { return 0.0f; }, [](float x, float y) { return KPoint2(x, y); }, levels);
}

Grid CurvedGrid(int levels)
{
    return Grid(
        3, [](float x, float y) { return 0.3f * std::sin(3.0f * x) * std::cos(2.0f * y); },
        [](float x, float y) { return KPoint2(0.8f * x + 0.3f * y, -0.2f * x + 0.9f * y); }, levels);
}

void ExpectNear(const KPoint3& a, const KPoint3& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(KMeshBasesUV2, FlatGridFramesAreAxesAtTheCorner)
{
    Grid g = FlatGrid(2);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 0);
    ASSERT_EQ(bases.GetListCount(), 2);
    for (int L = 0; L < 2; ++L)
        for (int k = 0; k < bases.GetLevelFaceCount(L); ++k)
            for (int j = 0; j < 3; ++j) {
                KXform f;
                bases.GetFrame(f, L, k, j);
                ASSERT_FALSE(f.IsNull());
                ExpectNear(f.GetRow(0), KPoint3(1, 0, 0), 1e-6f);
                ExpectNear(f.GetRow(1), KPoint3(0, 1, 0), 1e-6f);
                ExpectNear(f.GetRow(2), KPoint3(0, 0, 1), 1e-6f);
                EXPECT_EQ(f.GetRow(3), bases.GetGlobalVert(bases.GetLevelFace(k, L)->v[j]));
            }
    EXPECT_EQ(bases.GetLastLevel(), 1);
    EXPECT_EQ(bases.GetFaceTangents(1).size(), (size_t)bases.GetLevelFaceCount(1));
    ExpectNear(bases.GetFaceBitangents(0)[0], KPoint3(0, 1, 0), 1e-6f);

    bases.SetInverseMode(1);
    KXform f, direct;
    bases.GetFrame(f, 0, 3, 1);
    bases.SetInverseMode(0);
    bases.GetFrame(direct, 0, 3, 1);
    EXPECT_TRUE((direct * f).IsNear(KXform::Identity(), 1e-6f));
}

TEST(KMeshBasesUV2, DegenerateCornersGiveTheNullTransform)
{
    struct Case {
        const char* what;
        KPoint3 p0, p1, p2;
        bool unmapped;
    };
    const Case cases[] = {
        {"two equal corners", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, false},
        {"P2 within 1e-4 of P1", {0, 0, 0}, {1, 0, 0}, {1, 0.00005f, 0}, false},
        {"edge P0-P1 under 1e-5", {0, 0, 0}, {0.000005f, 0, 0}, {0, 1, 0}, false},
        {"edge P0-P2 under 1e-5", {0, 0, 0}, {1, 0, 0}, {0, 0.000005f, 0}, false},
        {"unmapped face", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KSubdivMesh mesh(3, 1);
        mesh.SetVert(0, c.p0);
        mesh.SetVert(1, c.p1);
        mesh.SetVert(2, c.p2);
        mesh.SetFace(0, KMeshFace(0, 1, 2, 0));
        KUVSubdivChannel uvs;
        uvs.Allocate(1, 3);
        uvs.SetUV(1, KPoint2(1, 0));
        uvs.SetUV(2, KPoint2(0, 1));
        const int32_t mapped[3] = {0, 1, 2}, unmapped[3] = {0, -1, 2};
        uvs.SetFaceUVIndices(0, c.unmapped ? unmapped : mapped);
        uvs.MakeLevels();
        for (int mode = 0; mode < 2; ++mode) {
            KMeshBasesUV2 bases(&mesh, &uvs, mode);
            for (int j = 0; j < 3; ++j) {
                KXform f;
                bases.GetFrame(f, 0, 0, j);
                EXPECT_TRUE(f.IsNull());
            }
            EXPECT_TRUE(bases.GetCornerNormals().empty());  // nothing recorded
            KSubdivMesh delta(mesh);
            const KPoint3 d(0.25f, -0.5f, 2.0f);
            for (int i = 0; i < 3; ++i) delta.SetGlobalVert(i, d);
            delta.ApplyBases(&bases, nullptr, -1);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(delta.GetGlobalVert(i), d);
        }
    }
}

TEST(KMeshBasesUV2, OutOfRangeCornersAndMissingLevelsAreNull)
{
    Grid g = FlatGrid(2);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 0);
    KXform f;
    const int bad[][3] = {{2, 0, 0}, {-1, 0, 0}, {0, 8, 0}, {0, -1, 0}, {0, 0, 3}};
    for (const auto& b : bad) {
        bases.GetFrame(f, b[0], b[1], b[2]);
        EXPECT_TRUE(f.IsNull());
    }
    // A UV set without the mesh's finer level maps none of its faces.
    Grid coarse = FlatGrid(1);
    bases.SetUVSource(coarse.uvs.get());
    bases.GetFrame(f, 1, 0, 0);
    EXPECT_TRUE(f.IsNull());
    bases.GetFrame(f, 0, 0, 0);
    EXPECT_FALSE(f.IsNull());
}

TEST(KMeshBasesUV2, ObjectToTangentAndBackReturnsTheDelta)
{
    Grid g = CurvedGrid(3);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 1);
    auto original = Deltas(*g.mesh);
    KSubdivMesh d(*original);
    d.ApplyBases(&bases, nullptr, -1);
    const int L = d.GetLevelCount() - 1;
    const int n = d.GetLevelVertCount(L);
    int changed = 0;
    for (int i = 0; i < n; ++i)
        if (!(d.GetGlobalVert(i) == original->GetGlobalVert(i))) ++changed;
    EXPECT_GT(changed, n / 2);

    // In tangent space each delta holds its components along the frame of
    // the vertex's first corner: find one vertex and check it.
    const KMeshFace* f0 = bases.GetLevelFace(0, L);
    bases.SetInverseMode(0);
    KXform frame;
    bases.GetFrame(frame, L, 0, 0);
    const KPoint3& o = original->GetGlobalVert(f0->v[0]);
    const KPoint3& t = d.GetGlobalVert(f0->v[0]);
    EXPECT_NEAR(t.x, o.Dot(frame.GetRow(0)), 1e-5f);
    EXPECT_NEAR(t.y, o.Dot(frame.GetRow(1)), 1e-5f);
    EXPECT_NEAR(t.z, o.Dot(frame.GetRow(2)), 1e-5f);
    // The frame is orthonormal with the bitangent = normal x tangent.
    ExpectNear(frame.GetRow(2).Cross(frame.GetRow(0)), frame.GetRow(1), 1e-5f);
    EXPECT_NEAR(frame.GetRow(0).Dot(frame.GetRow(2)), 0.0f, 1e-6f);

    d.ApplyBases(&bases, nullptr, -1);
    for (int i = 0; i < n; ++i) ExpectNear(d.GetGlobalVert(i), original->GetGlobalVert(i), 2e-6f);
}

TEST(KMeshBasesUV2, StreamLayoutAndRoundTrip)
{
    Grid g = CurvedGrid(2);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 1);
    auto bytes = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return bases.Write(s); });

    // Chunk 2128: member 2129 holding the mesh chunk, then one member 2130
    // per level holding that level's list.
    DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) {
        uint16_t tag = 0;
        EXPECT_EQ(s.ReadChunkBegin(tag), 0);
        EXPECT_EQ(tag, 2128);
        EXPECT_EQ(s.ReadChunkBegin(tag), 0);
        EXPECT_EQ(tag, 2129);
        KSubdivMesh mesh;
        EXPECT_EQ(mesh.Read(s), 0);
        EXPECT_EQ(s.ReadChunkEnd(), 0);
        EXPECT_EQ(mesh.GetLevelCount(), 2);
        for (int L = 0; L < 2; ++L) {
            EXPECT_EQ(s.ReadChunkBegin(tag), 0);
            EXPECT_EQ(tag, 2130);
            KAdjFaceList list;
            EXPECT_EQ(list.Read(s), 0);
            EXPECT_EQ(list.GetVertCount(), mesh.GetLevelVertCount(L));
            EXPECT_EQ(s.ReadChunkEnd(), 0);
        }
        EXPECT_EQ(s.ReadChunkEnd(), 0);
        return 0;
    });

    KMeshBasesUV2 back(nullptr);
    ASSERT_EQ(DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return back.Read(s); }), 0);
    EXPECT_EQ(back.GetInverseMode(), 0);
    EXPECT_EQ(back.GetSource(), nullptr);
    EXPECT_EQ(back.GetUVSource(), nullptr);
    EXPECT_EQ(back.GetListCount(), 2);
    ASSERT_EQ(back.GetLevelVertCount(1), bases.GetLevelVertCount(1));
    for (int i = 0; i < back.GetLevelVertCount(1); ++i) EXPECT_EQ(back.GetGlobalVert(i), bases.GetGlobalVert(i));

    // With its UV set given again it hands out the same frames.
    back.SetUVSource(g.uvs.get());
    back.SetInverseMode(1);
    KXform a, b;
    bases.GetFrame(a, 1, 5, 2);
    back.GetFrame(b, 1, 5, 2);
    EXPECT_EQ(a, b);

    // A damaged stream is an error, never a crash.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    KMeshBasesUV2 broken(nullptr);
    EXPECT_NE(DorvantaSDK::testing::ReadStream(cut, [&](KChunkStream& s) { return broken.Read(s); }), 0);
    broken.SetUVSource(g.uvs.get());
    for (int k = 0; k < broken.GetLevelFaceCount(0); ++k) broken.GetFrame(a, 0, k, 0);
}

TEST(KMeshBasesUV2, CopiesAndRebuild)
{
    Grid g = CurvedGrid(2);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 1);
    // Moving the bases' own vertices does not reach a copy: it is taken
    // from the source again.
    bases.SetGlobalVert(0, KPoint3(9, 9, 9));
    KMeshBasesUV2 copy(bases);
    EXPECT_EQ(copy.GetSource(), g.mesh.get());
    EXPECT_EQ(copy.GetUVSource(), g.uvs.get());
    EXPECT_EQ(copy.GetInverseMode(), 1);
    EXPECT_EQ(copy.GetListCount(), 2);
    EXPECT_EQ(copy.GetGlobalVert(0), g.mesh->GetGlobalVert(0));

    // A bases object read back has no source; its copy keeps its mesh.
    auto bytes = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return bases.Write(s); });
    KMeshBasesUV2 read(nullptr);
    ASSERT_EQ(DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return read.Read(s); }), 0);
    KMeshBasesUV2 readCopy(read);
    EXPECT_EQ(readCopy.GetLevelCount(), 2);
    EXPECT_EQ(readCopy.GetListCount(), 2);
    EXPECT_EQ(readCopy.GetGlobalVert(0), KPoint3(9, 9, 9));

    // Rebuild adds lists for the source's new levels and keeps the others.
    ASSERT_TRUE(g.mesh->Subdivide(false, false));
    ASSERT_TRUE(g.uvs->Subdivide(false));
    KAdjFaceList* first = bases.GetList(0);
    bases.Rebuild(g.mesh.get(), g.uvs.get());
    EXPECT_EQ(bases.GetLevelCount(), 3);
    EXPECT_EQ(bases.GetListCount(), 3);
    EXPECT_EQ(bases.GetList(0), first);
    EXPECT_EQ(bases.GetGlobalVert(0), g.mesh->GetGlobalVert(0));
}

TEST(KMeshBasesUV2, FrameObjDump)
{
    Grid g = FlatGrid(1);
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 0);
    const std::string path = ::testing::TempDir() + "bases_frames.obj";
    ASSERT_TRUE(bases.WriteFrameObj(path.c_str(), 0));
    FILE* fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    int v = 0, f = 0;
    char line[128];
    while (std::fgets(line, sizeof line, fp)) {
        if (line[0] == 'v') ++v;
        if (line[0] == 'f') ++f;
    }
    std::fclose(fp);
    const int corners = 3 * bases.GetLevelFaceCount(0);
    EXPECT_EQ(v, 6 * corners);
    EXPECT_EQ(f, 3 * corners);
    std::remove(path.c_str());
    EXPECT_FALSE(bases.WriteFrameObj("/nonexistent-dir/x.obj", 0));
}

TEST(KMeshBasesUV2, ResubdivideBuildsTheSameLevelsAgain)
{
    // A quad level and a triangle level above it.
    Grid g = CurvedGrid(1);
    // Smoothing a level also moves the vertices it shares with the coarser
    // levels, so the levels come back from the positions they started from.
    std::vector<KPoint3> base(g.mesh->GetLevelVert(0, 0), g.mesh->GetLevelVert(0, 0) + g.mesh->GetLevelVertCount(0));
    {
        std::unique_ptr<KMesh> top(g.mesh->GetTopLevelMesh());
        KEdgeListFlagged edges(top.get());
        ASSERT_TRUE(g.mesh->SubdivideQuads(true, false, &edges));
    }
    ASSERT_TRUE(g.mesh->Subdivide(true, true));
    KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), 0);
    const int L = bases.GetLevelCount();
    ASSERT_EQ(L, 3);
    bases.SetCurrentLevel(0);

    bases.Resubdivide(base.data(), nullptr);
    EXPECT_EQ(bases.GetLevelCount(), L);
    EXPECT_EQ(bases.GetCurrentLevel(), L - 1);
    EXPECT_EQ(bases.GetListCount(), L);
    const int n = g.mesh->GetLevelVertCount(L - 1);
    ASSERT_EQ(bases.GetLevelVertCount(L - 1), n);
    for (int i = 0; i < n; ++i) ExpectNear(bases.GetGlobalVert(i), g.mesh->GetGlobalVert(i), 1e-6f);
    for (int k = 0; k < bases.GetLevelFaceCount(L - 1); ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(bases.GetLevelFace(k, L - 1)->v[c], g.mesh->GetLevelFace(k, L - 1)->v[c]);

    // New positions move every level; a delta can ride on the finest one.
    for (KPoint3& p : base) p.z += 1.0f;
    auto delta = Deltas(*g.mesh);
    bases.ResubdivideWithUVAndDelta(base.data(), delta.get(), g.uvs.get(), nullptr);
    for (int i = 0; i < n; ++i)
        ExpectNear(bases.GetGlobalVert(i), g.mesh->GetGlobalVert(i) + KPoint3(0, 0, 1) + delta->GetGlobalVert(i), 1e-5f);

    bases.ResubdivideAndCopy(base.data(), delta.get(), nullptr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(bases.GetGlobalVert(i), delta->GetGlobalVert(i));

    // Nothing happens without positions, or from a mesh too small for the base.
    bases.Resubdivide(static_cast<const KPoint3*>(nullptr), nullptr);
    KMesh small(2, 0);
    bases.Resubdivide(&small, nullptr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(bases.GetGlobalVert(i), delta->GetGlobalVert(i));
}

// Many corners at once (on the worker pool) give what one corner at a time
// gives: the turned deltas and the recorded normals and tangents, also after
// the positions, the UVs, a face or the direction changed in between.
TEST(KMeshBasesUV2Parallel, BatchedFramesEqualOneAtATime)
{
    // About 10k vertices on the finest level: enough for several workers.
    Grid g(14, [](float x, float y) { return 0.3f * std::sin(3.0f * x) * std::cos(2.0f * y); },
           [](float x, float y) { return KPoint2(0.8f * x + 0.3f * y, -0.2f * x + 0.9f * y); }, 4);
    Grid other(14, [](float, float) { return 0.0f; }, [](float x, float y) { return KPoint2(y, 1.0f - x); }, 4);
    KMeshBasesUV2 batched(g.mesh.get(), g.uvs.get(), 1);
    KMeshBasesUV2 single(g.mesh.get(), g.uvs.get(), 1);
    const int top = batched.GetLevelCount() - 1;
    ASSERT_GT(batched.GetLevelVertCount(top), 9000);
    auto deltas = Deltas(*g.mesh);

    const auto compare = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int level : {-1, 1, 0}) {
            KSubdivMesh a(*deltas), b(*deltas);
            a.ApplyBases(&batched, nullptr, level);
            b.ApplyFrames(level, [&](KXform& out, int l, int face, int corner) { single.GetFrame(out, l, face, corner); });
            for (int i = 0; i < a.GetLevelVertCount(top); ++i) ASSERT_EQ(a.GetGlobalVert(i), b.GetGlobalVert(i)) << i;
            ExpectSameRecords(batched, single);
        }
    };
    compare("as built");
    for (KMeshBasesUV2* m : {&batched, &single})
        for (int i = 0; i < m->GetLevelVertCount(top); i += 3)
            m->AddToGlobalVert(i, KPoint3(0.01f * (i % 5), -0.02f, 0.015f * (i % 3)));
    compare("positions moved");
    for (KMeshBasesUV2* m : {&batched, &single}) m->SetUVSource(other.uvs.get());
    compare("another UV set");
    for (KMeshBasesUV2* m : {&batched, &single}) {
        // Through SetFace: the bases share their faces with the mesh they copied until then.
        const int current = m->GetCurrentLevel();
        m->SetCurrentLevel(top);
        KMeshFace f = *m->GetFace(7);
        std::swap(f.v[1], f.v[2]);
        m->SetFace(7, f);
        f = *m->GetFace(9);
        f.v[0] = f.v[1];
        m->SetFace(9, f);
        m->SetCurrentLevel(current);
    }
    compare("faces changed");
    for (KMeshBasesUV2* m : {&batched, &single}) m->SetInverseMode(0);
    compare("direction changed");

    // Corners out of range, repeated and in any order.
    const int faces[] = {3, 3, -1, 40, 5000000, 12, 3, 0, 7, 9};
    const unsigned char corners[] = {2, 0, 1, 1, 0, 3, 2, 0, 1, 0};
    const int n = int(sizeof(faces) / sizeof(faces[0]));
    for (int level : {0, top, top + 1}) {
        std::vector<KXform> many(n), one(n);
        batched.GetFrames(level, faces, corners, n, many.data());
        for (int i = 0; i < n; ++i) single.GetFrame(one[i], level, faces[i], corners[i]);
        EXPECT_EQ(many, one);
        ExpectSameRecords(batched, single);
    }
}

namespace {

// Bases that turn another mesh through bases of their own each time they are asked for a block of
// frames: a turn inside a turn on the same thread.
class NestingBases : public KMeshBasesUV2 {
public:
    NestingBases(KSubdivMesh* shape, KUVSubdivChannel* uvs, KSubdivMesh* inner, KMeshBasesUV2* innerBases)
        : KMeshBasesUV2(shape, uvs, 1), inner(inner), innerBases(innerBases)
    {
    }
    void GetFrames(int level, const int* faces, const unsigned char* corners, int count, KXform* out) override
    {
        inner->ApplyBases(innerBases, nullptr, -1);
        KMeshBasesUV2::GetFrames(level, faces, corners, count, out);
    }

private:
    KSubdivMesh* inner;
    KMeshBasesUV2* innerBases;
};

}  // namespace

// Turns one after another on one thread, of meshes larger and smaller than the one before, and a
// turn inside another, turn every vertex as one frame at a time does.
TEST(KMeshBasesUV2Parallel, TurnsInARowAndInsideATurnEqualOneAtATime)
{
    Grid big(14, [](float x, float y) { return 0.3f * std::sin(3.0f * x) * std::cos(2.0f * y); },
             [](float x, float y) { return KPoint2(0.8f * x + 0.3f * y, -0.2f * x + 0.9f * y); }, 4);
    Grid small(5, [](float x, float y) { return 0.2f * std::cos(4.0f * x - y); },
               [](float x, float y) { return KPoint2(0.9f * x - 0.1f * y, 0.2f * x + 0.8f * y); }, 2);
    const auto oneAtATime = [](const KSubdivMesh& deltas, Grid& g) {
        KMeshBasesUV2 single(g.mesh.get(), g.uvs.get(), 1);
        auto out = std::make_unique<KSubdivMesh>(deltas);
        out->ApplyFrames(-1, [&](KXform& f, int l, int face, int corner) { single.GetFrame(f, l, face, corner); });
        return out;
    };
    const auto expectSame = [](const KSubdivMesh& a, const KSubdivMesh& b) {
        const int n = a.GetLevelVertCount(a.GetLevelCount() - 1);
        ASSERT_EQ(n, b.GetLevelVertCount(b.GetLevelCount() - 1));
        for (int i = 0; i < n; ++i) ASSERT_EQ(a.GetGlobalVert(i), b.GetGlobalVert(i)) << i;
    };
    auto bigDeltas = Deltas(*big.mesh), smallDeltas = Deltas(*small.mesh);
    const auto bigExpected = oneAtATime(*bigDeltas, big);
    const auto smallExpected = oneAtATime(*smallDeltas, small);

    KMeshBasesUV2 bigBases(big.mesh.get(), big.uvs.get(), 1), smallBases(small.mesh.get(), small.uvs.get(), 1);
    for (Grid* g : {&small, &big, &small, &big}) {
        SCOPED_TRACE(g == &big ? "larger" : "smaller");
        KSubdivMesh turned(g == &big ? *bigDeltas : *smallDeltas);
        turned.ApplyBases(g == &big ? &bigBases : &smallBases, nullptr, -1);
        expectSame(turned, g == &big ? *bigExpected : *smallExpected);
    }

    // The same faces turned again (the thread's lists taken as they are), then faces of the same
    // counts naming other corners (a face's corners in another order, a face repeating a vertex),
    // then the first faces again: each turn as one frame at a time.
    KSubdivMesh changed(*bigDeltas);
    const int top = changed.GetLevelCount() - 1;
    changed.SetCurrentLevel(top);
    KMeshFace f = *changed.GetFace(0);
    std::swap(f.v[1], f.v[2]);
    changed.SetFace(0, f);
    f = *changed.GetFace(9);
    f.v[0] = f.v[1];
    changed.SetFace(9, f);
    changed.SetCurrentLevel(0);
    const auto changedExpected = oneAtATime(changed, big);
    for (const KSubdivMesh* deltas : {bigDeltas.get(), bigDeltas.get(), bigDeltas.get(), &changed, bigDeltas.get()}) {
        SCOPED_TRACE(deltas == &changed ? "other corners" : "the same faces");
        KSubdivMesh turned(*deltas);
        turned.ApplyBases(&bigBases, nullptr, -1);
        expectSame(turned, deltas == &changed ? *changedExpected : *bigExpected);
    }

    // Inside: the smaller mesh turned while the larger one's turn holds its lists, and the reverse.
    for (bool bigOutside : {true, false}) {
        SCOPED_TRACE(bigOutside ? "larger outside" : "smaller outside");
        Grid& outer = bigOutside ? big : small;
        KSubdivMesh inner(bigOutside ? *smallDeltas : *bigDeltas);
        NestingBases nesting(outer.mesh.get(), outer.uvs.get(), &inner, bigOutside ? &smallBases : &bigBases);
        KSubdivMesh turned(bigOutside ? *bigDeltas : *smallDeltas);
        turned.ApplyBases(&nesting, nullptr, -1);
        expectSame(turned, bigOutside ? *bigExpected : *smallExpected);
        expectSame(inner, bigOutside ? *smallExpected : *bigExpected);
    }
}

// A turn limited to the vertices below a number turns each of them exactly as the whole turn does
// and leaves the others as they were, on any level, for limits inside a level, at its end and past it.
TEST(KMeshBasesUV2Parallel, TurnBelowALimitEqualsTheWholeTurnThere)
{
    Grid g(14, [](float x, float y) { return 0.2f * std::cos(5.0f * x - y); },
           [](float x, float y) { return KPoint2(0.9f * x - 0.1f * y, 0.2f * x + 0.8f * y); }, 4);
    const int top = g.mesh->GetLevelCount() - 1;
    auto deltas = Deltas(*g.mesh);
    for (int mode : {0, 1}) {
        KMeshBasesUV2 bases(g.mesh.get(), g.uvs.get(), mode);
        for (int level : {-1, 2, 0}) {
            const int nv = g.mesh->GetLevelVertCount(level == -1 ? top : level);
            for (int below : {0, 1, g.mesh->GetLevelVertCount(0), nv / 2 + 7, nv, nv + 100}) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", level " << level << ", below " << below);
                KSubdivMesh whole(*deltas), part(*deltas);
                whole.ApplyBases(&bases, nullptr, level);
                part.ApplyBases(&bases, nullptr, level, below);
                for (int i = 0; i < g.mesh->GetLevelVertCount(top); ++i)
                    ASSERT_EQ(part.GetGlobalVert(i), i < below && i < nv ? whole.GetGlobalVert(i) : deltas->GetGlobalVert(i)) << i;
            }
        }
    }
}

// Bases that let their records go turn deltas exactly as new bases do, on any level and in both
// directions, and record the same values again on their next use.
TEST(KMeshBasesUV2, ReleasedRecordsChangeNoFrame)
{
    Grid g(6, [](float x, float y) { return 0.25f * std::sin(4.0f * x + y); },
           [](float x, float y) { return KPoint2(0.7f * x + 0.2f * y, -0.3f * x + y); }, 3);
    KMeshBasesUV2 released(g.mesh.get(), g.uvs.get(), 0);
    const int top = released.GetLevelCount() - 1;
    ASSERT_EQ(top, 2);
    auto deltas = Deltas(*g.mesh);
    for (int mode : {0, 1})
        for (int level : {-1, 0, top}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", level " << level);
            KMeshBasesUV2 fresh(g.mesh.get(), g.uvs.get(), mode);
            released.SetInverseMode(mode);
            KSubdivMesh a(*deltas), b(*deltas);
            a.ApplyBases(&released, nullptr, level);
            b.ApplyBases(&fresh, nullptr, level);
            for (int i = 0; i < a.GetLevelVertCount(top); ++i) ASSERT_EQ(a.GetGlobalVert(i), b.GetGlobalVert(i)) << i;
            EXPECT_FALSE(released.GetCornerNormals().empty());
            ExpectSameRecords(released, fresh);
            released.ReleaseRecords();
            EXPECT_TRUE(released.GetCornerNormals().empty());
            for (int L = 0; L <= top; ++L) EXPECT_TRUE(released.GetFaceTangents(L).empty());
        }
}

// Bases that record nothing turn deltas exactly as bases that record, on any level and in both
// directions, one frame at a time too; their copy records again.
TEST(KMeshBasesUV2, BasesThatRecordNothingTurnTheSame)
{
    Grid g(6, [](float x, float y) { return 0.25f * std::sin(4.0f * x + y); },
           [](float x, float y) { return KPoint2(0.7f * x + 0.2f * y, -0.3f * x + y); }, 3);
    auto deltas = Deltas(*g.mesh);
    for (int mode : {0, 1})
        for (int level : {-1, 0, 2}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", level " << level);
            KMeshBasesUV2 silent(g.mesh.get(), g.uvs.get(), mode), recording(g.mesh.get(), g.uvs.get(), mode);
            silent.SetRecording(false);
            KSubdivMesh a(*deltas), b(*deltas);
            a.ApplyBases(&silent, nullptr, level);
            b.ApplyBases(&recording, nullptr, level);
            for (int i = 0; i < a.GetLevelVertCount(2); ++i) ASSERT_EQ(a.GetGlobalVert(i), b.GetGlobalVert(i)) << i;
            KXform one, other;
            silent.GetFrame(one, 0, 3, 1);
            recording.GetFrame(other, 0, 3, 1);
            ASSERT_FALSE(one.IsNull());
            for (const KPoint3& v : {KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0.3f, -2, 0.5f)})
                EXPECT_EQ(one.RotateVector(v), other.RotateVector(v));
            EXPECT_TRUE(silent.GetCornerNormals().empty());
            for (int L = 0; L <= 2; ++L) EXPECT_TRUE(silent.GetFaceTangents(L).empty());
            EXPECT_FALSE(recording.GetCornerNormals().empty());
            KMeshBasesUV2 copy(silent);
            KSubdivMesh c(*deltas);
            c.ApplyBases(&copy, nullptr, level);
            EXPECT_FALSE(copy.GetCornerNormals().empty());
        }
}

// A level's face list read straight from the level's face run is the list
// of the level copied out as a mesh of its own.
TEST(KMeshBasesUV2, LevelListsEqualTheListsOfTheLevelMeshes)
{
    Grid g = CurvedGrid(3);
    for (int L = 0; L < g.mesh->GetLevelCount(); ++L) {
        SCOPED_TRACE(L);
        ASSERT_NE(g.mesh->GetLevelFaceRun(L), nullptr);
        EXPECT_EQ(g.mesh->GetLevelFaceRun(L), g.mesh->GetLevelFace(0, L));
        KAdjFaceList direct(g.mesh.get(), L);
        std::unique_ptr<KMesh> level(g.mesh->GetLevelMesh(L));
        KAdjFaceList copied(level.get(), nullptr, nullptr);
        auto a = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return direct.Write(s); });
        auto b = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return copied.Write(s); });
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(g.mesh->GetLevelFaceRun(g.mesh->GetLevelCount()), nullptr);
    EXPECT_EQ(g.mesh->GetLevelFaceRun(-1), nullptr);
}

// Bases made over another mesh straight from a bases object equal a copy of
// that object rebuilt over the mesh: the same mesh, lists, mode, sources and
// frames, for bases with and without a source mesh, over a mesh with more
// levels, fewer levels or none given.
TEST(KMeshBasesUV2, CopyOverAnotherMeshEqualsCopyThenRebuild)
{
    Grid g = CurvedGrid(2);
    Grid finer = CurvedGrid(3);
    Grid coarse = CurvedGrid(1);
    KMeshBasesUV2 withSource(g.mesh.get(), g.uvs.get(), 1);
    KMeshBasesUV2 ownMesh(g.mesh.get(), g.uvs.get(), 0);
    ownMesh.SetSource(nullptr);
    for (KMeshBasesUV2* from : {&withSource, &ownMesh})
        for (KSubdivMesh* over : {finer.mesh.get(), coarse.mesh.get(), static_cast<KSubdivMesh*>(nullptr)}) {
            SCOPED_TRACE(::testing::Message() << (from == &withSource) << " " << (over ? over->GetLevelCount() : 0));
            KMeshBasesUV2 rebuilt(*from);
            rebuilt.Rebuild(over, finer.uvs.get());
            KMeshBasesUV2 straight(*from, over, finer.uvs.get());
            auto a = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return rebuilt.Write(s); });
            auto b = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return straight.Write(s); });
            EXPECT_EQ(a, b);
            EXPECT_EQ(straight.GetInverseMode(), rebuilt.GetInverseMode());
            EXPECT_EQ(straight.GetSource(), rebuilt.GetSource());
            EXPECT_EQ(straight.GetUVSource(), rebuilt.GetUVSource());
            EXPECT_EQ(straight.GetListCount(), rebuilt.GetListCount());
            const int L = straight.GetLevelCount() - 1;
            for (int k = 0; k < straight.GetLevelFaceCount(L); k += 7) {
                KXform x, y;
                straight.GetFrame(x, L, k, k % 3);
                rebuilt.GetFrame(y, L, k, k % 3);
                ASSERT_EQ(x, y) << k;
            }
        }
}

namespace {

std::vector<uint8_t> ListBytes(const KAdjFaceList* list)
{
    return DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return list->Write(s); });
}

std::vector<uint8_t> FreshListBytes(const KSubdivMesh* mesh, int level)
{
    KAdjFaceList fresh(mesh, level);
    return ListBytes(&fresh);
}

}  // namespace

// Bases over meshes with the same faces (other positions, another mode, a
// copy) hold one list per level, which is the list the level's faces make;
// reading, rebuilding or deleting one holder leaves the others' lists as
// they were.
TEST(KMeshBasesUV2, BasesOverTheSameFacesShareTheirLists)
{
    Grid g = CurvedGrid(3);
    KSubdivMesh moved(*g.mesh);
    for (int i = 0; i < moved.GetLevelVertCount(moved.GetLevelCount() - 1); ++i)
        moved.AddToGlobalVert(i, KPoint3(0.01f * (i % 5), 0.2f, -0.03f * (i % 3)));
    std::vector<std::vector<uint8_t>> fresh;
    for (int L = 0; L < g.mesh->GetLevelCount(); ++L) fresh.push_back(FreshListBytes(g.mesh.get(), L));

    auto first = std::make_unique<KMeshBasesUV2>(g.mesh.get(), g.uvs.get(), 0);
    KMeshBasesUV2 second(&moved, g.uvs.get(), 1);
    KMeshBasesUV2 copy(*first);
    ASSERT_EQ(second.GetListCount(), 3);
    for (int L = 0; L < 3; ++L) {
        SCOPED_TRACE(L);
        EXPECT_EQ(second.GetList(L), first->GetList(L));
        EXPECT_EQ(copy.GetList(L), first->GetList(L));
        EXPECT_EQ(ListBytes(second.GetList(L)), fresh[L]);
    }

    // One holder reads other bases: its lists are the stream's, the others keep theirs.
    Grid flat = FlatGrid(1);
    KMeshBasesUV2 other(flat.mesh.get(), flat.uvs.get(), 0);
    auto bytes = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return other.Write(s); });
    ASSERT_EQ(DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return copy.Read(s); }), 0);
    EXPECT_EQ(copy.GetListCount(), 1);
    EXPECT_EQ(ListBytes(copy.GetList(0)), ListBytes(other.GetList(0)));
    // A list read from a stream is copied, not shared, by a copy of its holder.
    KMeshBasesUV2 copyOfRead(copy);
    EXPECT_NE(copyOfRead.GetList(0), copy.GetList(0));
    EXPECT_EQ(ListBytes(copyOfRead.GetList(0)), ListBytes(copy.GetList(0)));

    // Rebuilt over a finer mesh, one holder adds a list; the others keep three.
    Grid finer = CurvedGrid(4);
    first->Rebuild(finer.mesh.get(), finer.uvs.get());
    EXPECT_EQ(first->GetListCount(), 4);
    EXPECT_EQ(ListBytes(first->GetList(3)), FreshListBytes(finer.mesh.get(), 3));
    first.reset();
    ASSERT_EQ(second.GetListCount(), 3);
    for (int L = 0; L < 3; ++L) EXPECT_EQ(ListBytes(second.GetList(L)), fresh[L]) << L;
    // A new holder over the same faces finds the list still held.
    KMeshBasesUV2 third(g.mesh.get(), g.uvs.get(), 0);
    EXPECT_EQ(third.GetList(2), second.GetList(2));
}

// A list is shared only with the list of the same faces: the same corners
// in another order share, any other corner, a repeated corner or another
// vertex count does not, and each holder's list is the one its faces make.
TEST(KMeshBasesUV2, BasesOverOtherFacesKeepTheirOwnLists)
{
    struct Case {
        const char* name;
        bool shared;
        void (*change)(KSubdivMesh& m);
    };
    const Case cases[] = {
        {"corners turned", true,
         [](KSubdivMesh& m) {
             const KMeshFace f = *m.GetFace(3);
             m.SetFace(3, KMeshFace(f.v[1], f.v[2], f.v[0], f.id, f.flags));
         }},
        {"another corner", false,
         [](KSubdivMesh& m) {
             const KMeshFace f = *m.GetFace(3);
             m.SetFace(3, KMeshFace(f.v[0], f.v[1], (f.v[2] + 5) % m.GetVertCount(), f.id, f.flags));
         }},
        {"repeated corner", false,
         [](KSubdivMesh& m) {
             const KMeshFace f = *m.GetFace(3);
             m.SetFace(3, KMeshFace(f.v[0], f.v[1], f.v[1], f.id, f.flags));
         }},
        {"faces swapped", false,
         [](KSubdivMesh& m) {
             const KMeshFace a = *m.GetFace(0), b = *m.GetFace(7);
             m.SetFace(0, b);
             m.SetFace(7, a);
         }},
        {"one vertex more", false,
         [](KSubdivMesh& m) {
             KSubdivMesh wider(m.GetVertCount() + 1, m.GetFaceCount());
             for (int i = 0; i < m.GetVertCount(); ++i) wider.SetVert(i, *m.GetVert(i));
             for (int i = 0; i < m.GetFaceCount(); ++i) wider.SetFace(i, *m.GetFace(i));
             m.Assign(wider);
         }},
    };
    Grid g = CurvedGrid(1);
    KMeshBasesUV2 held(g.mesh.get(), g.uvs.get(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSubdivMesh changed(*g.mesh);
        c.change(changed);
        KMeshBasesUV2 bases(&changed, g.uvs.get(), 0);
        ASSERT_EQ(bases.GetListCount(), 1);
        EXPECT_EQ(bases.GetList(0) == held.GetList(0), c.shared);
        EXPECT_EQ(ListBytes(bases.GetList(0)), FreshListBytes(&changed, 0));
        EXPECT_EQ(ListBytes(held.GetList(0)), FreshListBytes(g.mesh.get(), 0));
    }
}

// A level's list is made on its first request, once, whichever of several threads asks first:
// every thread gets the one list, equal to the list the level's faces make, and the normals read
// on many threads while it is made are those read afterwards on one.
TEST(KMeshBasesUV2Parallel, ListsAskedForFirstByManyThreadsAreMadeOnce)
{
    Grid g = CurvedGrid(3);
    const int L = g.mesh->GetLevelCount() - 1;
    KMeshBasesUV2 fresh(g.mesh.get(), g.uvs.get(), 0);
    ASSERT_EQ(fresh.GetListCount(), L + 1);
    const int faces = fresh.GetLevelFaceCount(L);
    std::vector<const KAdjFaceList*> got(8, nullptr);
    std::vector<KPoint3> normals((size_t)faces * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            got[t] = fresh.GetList(L);
            for (int k = t; k < faces; k += 8)
                for (int j = 0; j < 3; ++j) normals[(size_t)k * 3 + j] = fresh.GetCornerNormal(L, k, j);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) ASSERT_EQ(got[t], got[0]) << t;
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(ListBytes(got[0]), FreshListBytes(g.mesh.get(), L));
    KMeshBasesUV2 later(g.mesh.get(), g.uvs.get(), 0);
    EXPECT_EQ(later.GetList(L), got[0]) << "still held, so shared";
    for (int k = 0; k < faces; ++k)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(normals[(size_t)k * 3 + j], later.GetCornerNormal(L, k, j)) << k;
}

// Bases rebuilt for frames alone leave out the source's child records and coordinates, yet hand
// out the frames, corner normals and lists of bases holding a whole copy; a copy of them, taken
// from the source, holds the whole source again.
TEST(KMeshBasesUV2, FramesRebuiltWithoutTablesEqualThoseOfAWholeCopy)
{
    Grid g = CurvedGrid(3);
    g.mesh->InitBarycentric();
    ASSERT_TRUE(g.mesh->HasBarycentric());
    KMeshBasesUV2 whole(g.mesh.get(), g.uvs.get(), 0);
    KMeshBasesUV2 lean(g.uvs.get());
    lean.RebuildFrames(g.mesh.get(), g.uvs.get());
    EXPECT_TRUE(whole.HasBarycentric());
    EXPECT_FALSE(lean.HasBarycentric());
    ASSERT_EQ(lean.GetLevelCount(), whole.GetLevelCount());
    ASSERT_EQ(lean.GetListCount(), whole.GetListCount());
    for (int L = 0; L < lean.GetLevelCount(); ++L) {
        SCOPED_TRACE(L);
        EXPECT_EQ(ListBytes(lean.GetList(L)), ListBytes(whole.GetList(L)));
        for (int k = 0; k < lean.GetLevelFaceCount(L); ++k)
            for (int j = 0; j < 3; ++j) {
                KXform a, b;
                lean.GetFrame(a, L, k, j);
                whole.GetFrame(b, L, k, j);
                ASSERT_EQ(a, b) << k << " " << j;
                ASSERT_EQ(lean.GetCornerNormal(L, k, j), whole.GetCornerNormal(L, k, j)) << k << " " << j;
            }
    }
    KMeshBasesUV2 copy(lean);
    auto a = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return copy.Write(s); });
    auto b = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return whole.Write(s); });
    EXPECT_EQ(a, b);
}
