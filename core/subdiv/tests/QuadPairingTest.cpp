/*
 * Checks how a KQuadTriSubdivLevel joins the triangles of small hand-made meshes into pairs,
 * leaves the rest lone, and derives quads, vertices and child faces from that grouping. The
 * grouping comes from the edge marks and diagonal bits of the faces, from a quad layer's stored
 * lists, or from a stream, and the later queries all read it. New vertices are numbered after the
 * source vertices, first one per edge in edge-list order and then one centroid per lone face; a
 * pair adds none, as its centre is the midpoint of the shared edge. Looking up one face's children
 * builds index maps on demand, so several tests depend on whether a lookup has already run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/tests/StreamRoundTrip.h"

using namespace DorvantaSDK;

namespace {

struct Tri {
    int a, b, c;
    uint8_t flags;
};

// Puts vertex v at (v, v * v, 1). No three such points lie on a line, so triangles don't collapse,
// and expected midpoints and centroids are easy to work out by hand.
KMesh MakeMesh(int verts, std::initializer_list<Tri> tris)
{
    KMesh m(verts, (int)tris.size());
    for (int v = 0; v < verts; ++v) m.SetVert(v, (float)v, (float)(v * v), 1.0f);
    int f = 0;
    for (const Tri& t : tris) m.SetFace(f++, KMeshFace(t.a, t.b, t.c, -1, t.flags));
    return m;
}

std::vector<int> Items(const int_array& a) { return std::vector<int>(a.data, a.data + a.count); }

// The new-level index of the midpoint of the edge joining x and y.
int Mid(const KQuadTriSubdivLevel& level, int x, int y)
{
    // The edge's row in the level's own edge list gives the index, so the result holds only for
    // that level. Either direction matches, since the neighbouring face may have met the edge the
    // other way round.
    const KEdgeListFlagged* e = level.GetEdges();
    for (int i = 0; i < e->GetEdgeCount(); ++i) {
        const auto* r = e->GetEdge(i);
        if ((r->a == x && r->b == y) || (r->a == y && r->b == x)) return level.GetMesh()->GetVertCount() + i;
    }
    // Marks the test as failed without stopping it; the -1 then also spoils the comparison it goes
    // into.
    ADD_FAILURE() << "no edge " << x << "-" << y;
    return -1;
}

// Keeps the stored order, so a comparison checks the starting corner and the winding as well as
// the set of corners.
std::vector<int> Corners(const KQuad& q) { return {q.corner[0], q.corner[1], q.corner[2], q.corner[3]}; }

std::vector<uint8_t> WriteLevel(const KQuadTriSubdivLevel& level)
{
    return DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return level.Write(s); });
}

// Takes the bytes by value, so a changed version stays out of the caller's copy. The version text
// overwrites the first three characters of the stream and leaves the rest as the current writer
// made it.
int ReadLevel(KQuadTriSubdivLevel& level, std::vector<uint8_t> bytes, const char* version = nullptr)
{
    if (version) std::memcpy(bytes.data(), version, 3);
    return DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return level.Read(s); });
}

// A split quad 0-1-2-3: A = (0, 1, 2) and B = (0, 2, 3) share the edge 0-2,
// which is A's edge 2 and B's edge 0.
const uint8_t kMarkedA = KMeshFace::kEdge0 | KMeshFace::kEdge1;
// Together the two masks mark the outline, 0-1 and 1-2 in A, 2-3 and 3-0 in B, and leave the
// shared edge 0-2 unmarked on both sides.
const uint8_t kMarkedB = KMeshFace::kEdge1 | KMeshFace::kEdge2;

}  // namespace

// Two faces pair either because both flag the shared edge as a diagonal or because neither marks
// it. A diagonal bit on one side alone is not enough once the edge is marked.
TEST(QuadPairing, PassesAcrossDiagonalsUnmarkedEdgesAndLone)
{
    struct Case {
        const char* name;
        uint8_t flagsA, flagsB;
        std::vector<int> pairs, lone;
    };
    const Case cases[] = {
        {"flagged diagonal", kMarkedA | KMeshFace::kDiag2, kMarkedB | KMeshFace::kDiag0, {0, 1}, {}},
        {"unmarked shared edge", kMarkedA, kMarkedB, {0, 1}, {}},
        {"diagonal bit on one side only, edge marked", KMeshFace::kAllEdges | KMeshFace::kDiag2, KMeshFace::kAllEdges,
         {}, {0, 1}},
        {"all edges marked", KMeshFace::kAllEdges, KMeshFace::kAllEdges, {}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMesh m = MakeMesh(4, {{0, 1, 2, c.flagsA}, {0, 2, 3, c.flagsB}});
        KQuadTriSubdivLevel level(&m, nullptr);
        EXPECT_EQ(Items(level.GetPairs()), c.pairs);
        EXPECT_EQ(Items(level.GetLone()), c.lone);
        // With no edge list passed in, the level owns the one it uses. The mesh stays the caller's
        // and has to outlive the level.
        EXPECT_EQ(level.GetOwnsEdges(), true);
        EXPECT_EQ(level.GetOwnsMesh(), false);
    }
}

TEST(QuadPairing, ScanOrderDecidesTies)
{
    // A strip: 0-1 and 1-2 share unmarked edges; 0 takes 1, 2 stays lone.
    KMesh strip = MakeMesh(5, {{0, 1, 2, KMeshFace::kEdge0 | KMeshFace::kEdge2},
                               {2, 1, 3, KMeshFace::kEdge1},
                               {2, 3, 4, KMeshFace::kEdge1 | KMeshFace::kEdge2}});
    KQuadTriSubdivLevel s(&strip, nullptr);
    // Face 1 could go to either neighbour, over edge 1-2 to face 0 or over edge 2-3 to face 2.
    // Face 0 is scanned first and takes it, which leaves face 2 without a free partner.
    EXPECT_EQ(Items(s.GetPairs()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(s.GetLone()), (std::vector<int>{2}));

    // Face 0 flags diagonals on edges 0 and 1; its first one leads to face 1,
    // which carries no diagonal bit there, so face 0 makes no pair in pass 1
    // although its second edge would. Face 2 then pairs with it.
    KMesh fan = MakeMesh(5, {{0, 1, 2, KMeshFace::kEdge2 | KMeshFace::kDiag0 | KMeshFace::kDiag1},
                             {1, 0, 3, KMeshFace::kEdge1 | KMeshFace::kEdge2},
                             {2, 1, 4, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0}});
    KQuadTriSubdivLevel f(&fan, nullptr);
    // The face that finds the partner is listed first, hence 2, 0 and not 0, 2. Face 1's only
    // neighbour is then taken, so it stays lone.
    EXPECT_EQ(Items(f.GetPairs()), (std::vector<int>{2, 0}));
    EXPECT_EQ(Items(f.GetLone()), (std::vector<int>{1}));

    // Without face 2, the failed diagonal still lets pass 2 pair 0 and 1.
    KMesh two = MakeMesh(4, {{0, 1, 2, KMeshFace::kEdge1 | KMeshFace::kEdge2 | KMeshFace::kDiag0},
                             {1, 0, 3, KMeshFace::kEdge1 | KMeshFace::kEdge2}});
    KQuadTriSubdivLevel t(&two, nullptr);
    // The second pass looks at edge marks only: edge 0-1 is unmarked in both faces, so face 0's
    // unanswered diagonal bit does no harm.
    EXPECT_EQ(Items(t.GetPairs()), (std::vector<int>{0, 1}));
}

TEST(QuadPairing, LoneTriangleLevel)
{
    KMesh m = MakeMesh(3, {{0, 1, 2, KMeshFace::kEdge0 | KMeshFace::kEdge2}});
    KQuadTriSubdivLevel level(&m, nullptr);
    ASSERT_EQ(level.GetLoneCount(), 1);
    // Three source vertices, three edge midpoints and one centroid make 7, of which 4 are added.
    EXPECT_EQ(level.GetVertCount(), 7);
    EXPECT_EQ(level.GetAddedVertCount(), 4);
    EXPECT_EQ(level.GetQuadCount(), 3);
    const int centroid = 6;
    for (int q = 0; q < 3; ++q) {
        KQuad quad;
        ASSERT_TRUE(level.GetQuad(q, quad));
        // Edge k runs from corner k to the next one, so edge d leaves corner d and edge before
        // arrives at it. For q = 0 these are edges 0 and 2.
        const int d = q, before = (q + 2) % 3;
        EXPECT_EQ(Corners(quad), (std::vector<int>{d, Mid(level, d, (d + 1) % 3), centroid, Mid(level, before, d)}));
        // Only the two sides lying on the source triangle's edges can be marked; the two that meet
        // at the centroid are not. With edges 0 and 2 marked, quad 0 gets both bits, quad 1 only
        // kEdge3 and quad 2 only kEdge0.
        uint8_t want = KQuad::kSplit02;
        if (m.GetFace(0)->flags & (1 << d)) want |= KQuad::kEdge0;
        if (m.GetFace(0)->flags & (1 << before)) want |= KQuad::kEdge3;
        EXPECT_EQ(quad.flags, want) << q;
        // A quad of a lone face names that face twice, where a pair's quad names its two different
        // faces.
        EXPECT_EQ(quad.faceA, 0);
        EXPECT_EQ(quad.faceB, 0);
    }
    KQuad quad;
    EXPECT_FALSE(level.GetQuad(3, quad));

    KPoint3 p;
    // Starts at a value no expected result has, so the check shows that the call wrote the flags.
    uint8_t flags = 0xff;
    ASSERT_TRUE(level.GetVertex(centroid, p, flags));
    EXPECT_EQ(flags, KQuadTriSubdivLevel::kQuadCentre);
    EXPECT_EQ(p, KPoint3((0 + 1 + 2) / 3.0f, (0 + 1 + 4) / 3.0f, 1.0f));
    ASSERT_TRUE(level.GetVertex(1, p, flags));
    EXPECT_EQ(flags, KQuadTriSubdivLevel::kSourceVertex);
    EXPECT_FALSE(level.GetVertex(7, p, flags));
    // A refused index clears the flags instead of leaving those of the previous call.
    EXPECT_EQ(flags, 0);
}

TEST(QuadPairing, PairChildrenFollowTheOutlineAndLoneCornersFollowTheQuadIndex)
{
    // A = (0, 1, 2) and B = (1, 0, 3) pair across A's edge 0; face 2 is lone.
    KMesh m = MakeMesh(6, {{0, 1, 2, KMeshFace::kEdge1 | KMeshFace::kEdge2},
                           {1, 0, 3, KMeshFace::kEdge1},
                           {3, 4, 5, KMeshFace::kAllEdges}});
    KQuadTriSubdivLevel level(&m, nullptr);
    ASSERT_EQ(Items(level.GetPairs()), (std::vector<int>{0, 1}));
    // Four quads for the pair come first, then three for the lone face.
    ASSERT_EQ(level.GetQuadCount(), 7);
    const int centre = Mid(level, 0, 1);
    struct Want {
        std::vector<int> corners;
        uint8_t flags;
    };
    // The outline runs 2, 0, 3, 1, from A's corner opposite the shared edge. Only outline edge 3-1
    // is unmarked: it is the leaving side of the quad at 3, which lacks 0x02, and the arriving
    // side of the quad at 1, which lacks 0x10.
    const Want want[4] = {
        {{2, Mid(level, 2, 0), centre, Mid(level, 1, 2)}, 0x32},
        {{0, Mid(level, 0, 3), centre, Mid(level, 2, 0)}, 0x32},
        {{3, Mid(level, 3, 1), centre, Mid(level, 0, 3)}, 0x30},
        {{1, Mid(level, 1, 2), centre, Mid(level, 3, 1)}, 0x22},
    };
    for (int q = 0; q < 4; ++q) {
        KQuad quad;
        ASSERT_TRUE(level.GetQuad(q, quad));
        EXPECT_EQ(Corners(quad), want[q].corners) << q;
        EXPECT_EQ(quad.flags, want[q].flags) << q;
        EXPECT_EQ(quad.faceA, 0);
        EXPECT_EQ(quad.faceB, 1);
    }
    // The lone face's children are quads 4, 5, 6 and start at corner 4 mod 3 = 1.
    const int cornersOfLone[3] = {4, 5, 3};
    for (int q = 4; q < 7; ++q) {
        KQuad quad;
        ASSERT_TRUE(level.GetQuad(q, quad));
        EXPECT_EQ(quad.corner[0], cornersOfLone[q - 4]);
        // The mesh has a single lone face, so its centroid is the last vertex.
        EXPECT_EQ(quad.corner[2], level.GetVertCount() - 1);
        EXPECT_EQ(quad.flags, 0x32);
    }
    KQuad pq;
    ASSERT_TRUE(level.GetPairQuad(0, pq));
    // The undivided pair starts at an end of the shared edge, which puts that edge, 1-0, between
    // corners 0 and 2.
    EXPECT_EQ(Corners(pq), (std::vector<int>{1, 2, 0, 3}));

    // Vertex flags: the shared edge is neither marked nor a diagonal.
    KPoint3 p;
    uint8_t flags = 0;
    ASSERT_TRUE(level.GetVertex(centre, p, flags));
    EXPECT_EQ(flags, KQuadTriSubdivLevel::kEdgeMidpoint);
    EXPECT_EQ(p, KPoint3(0.5f, 0.5f, 1.0f));

    // Child faces, F = 3.
    int c[6] = {-9, -9, -9, -9, -9, -9};
    // Quad q becomes faces F + 2q and F + 2q + 1. A holds the whole of quad 0 (3, 4) and half of
    // quads 1 and 3 (6, 9); B gets the other halves (5, 10) and the whole of quad 2 (7, 8).
    EXPECT_EQ(level.GetChildFaces(0, c[0], c[1], c[2], c[3], c[4], c[5]), 4);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{3, 4, 6, 9, -1, -1}));
    EXPECT_EQ(level.GetChildFaces(1, c[0], c[1], c[2], c[3], c[4], c[5]), 4);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{5, 7, 8, 10, -1, -1}));
    KChildRecord rec;
    EXPECT_EQ(level.GetChildFaces(2, rec), 6);
    // The lone face's quads 4 to 6 give 3 + 8 = 11 up to 16.
    EXPECT_EQ(std::vector<int>(rec.child, rec.child + 6), (std::vector<int>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(level.GetChildFaces(3, rec), 0);
    EXPECT_EQ(level.GetChildFaces(-1, rec), 0);
}

// The layer's lists are taken over in their own order, here with face numbers beyond the one-face
// mesh. A triangle layer has no pairing to give and is refused.
TEST(QuadPairing, QuadLayerIsPairedAgainAsBuilt)
{
    KSubdivCollection c(4, 2);
    c.PushQuadLayer(5, 8, {{3, 2}, {0, 1}}, {7});
    KMesh m = MakeMesh(4, {{0, 1, 2, 0}});
    KQuadTriSubdivLevel level(&m, nullptr);
    ASSERT_TRUE(level.CopyPairingFromLayer(c.GetLast()));
    EXPECT_EQ(Items(level.GetPairs()), (std::vector<int>{3, 2, 0, 1}));
    EXPECT_EQ(Items(level.GetLone()), (std::vector<int>{7}));
    KSubdivCollection tri(4, 2);
    tri.PushLayer(5);
    EXPECT_FALSE(level.CopyPairingFromLayer(tri.GetLast()));
}

// All records at once give what the lookup of one face gives, without the
// lookup's index maps, whatever the lists hold.
TEST(QuadPairing, ChildRecordsReadAsTheLookupGivesThem)
{
    struct Case {
        const char* name;
        KQuadPairList pairs;
        std::vector<int> lone;
    };
    const std::vector<Case> cases = {
        {"paired and lone", {{3, 2}, {0, 1}}, {4}},
        {"a face both paired and lone", {{0, 1}}, {1, 2}},
        {"a face paired twice", {{0, 1}, {2, 0}}, {3}},
        {"faces past the lists' length", {{0, 1}}, {}},
        {"entries out of range", {{0, 9}}, {-1, 2}},
        {"lone only", {}, {4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSubdivCollection layers(4, 2);
        layers.PushQuadLayer(5, 10, c.pairs, c.lone);
        KMesh m = MakeMesh(6, {{0, 1, 2, 0}, {0, 2, 3, 0}, {1, 2, 4, 0}, {2, 3, 5, 0}, {3, 4, 5, 0}});
        KQuadTriSubdivLevel all(&m, nullptr), one(&m, nullptr);
        ASSERT_TRUE(all.CopyPairingFromLayer(layers.GetLast()));
        ASSERT_TRUE(one.CopyPairingFromLayer(layers.GetLast()));
        // Filled with a value that is no right answer for these cases, so a record left unwritten
        // shows up.
        std::vector<KChildRecord> got(5, KChildRecord{{7, 7, 7, 7, 7, 7}});
        all.GetChildRecords(got.data());
        // Reading all records at once must not build the index maps; both are still empty here.
        EXPECT_EQ(all.GetPairIndex().count + all.GetLoneIndex().count, 0u);
        for (int f = 0; f < 5; ++f) {
            // Starts from None so that there is a definite record to compare even for a face in
            // neither list.
            KChildRecord want = KChildRecord::None();
            one.GetChildFaces(f, want);
            EXPECT_EQ(std::vector<int>(got[f].child, got[f].child + 6), std::vector<int>(want.child, want.child + 6))
                << f;
        }
        // With the maps built, the records are read through them.
        std::vector<KChildRecord> mapped(5);
        // Has to come after the lookups above, since they are what builds the maps of this level.
        one.GetChildRecords(mapped.data());
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(std::vector<int>(mapped[f].child, mapped[f].child + 6),
                      std::vector<int>(got[f].child, got[f].child + 6))
                << f;
    }
}

TEST(QuadPairing, FromASubdividedMeshChildFacesFollowTheFinestLevel)
{
    KMesh base = MakeMesh(4, {{0, 1, 2, kMarkedA | KMeshFace::kDiag2}, {0, 2, 3, kMarkedB | KMeshFace::kDiag0}});
    KSubdivMesh sm(base);
    KQuadTriSubdivLevel onBase(&sm, nullptr);
    // Child faces are numbered after all faces the subdivided mesh already has: 2 for the base
    // alone, and 2 + 8 once a level of eight faces is added.
    EXPECT_EQ(onBase.GetFirstChildFace(), 2);
    EXPECT_EQ(Items(onBase.GetPairs()), (std::vector<int>{0, 1}));
    EXPECT_EQ(onBase.GetOwnsMesh(), true);

    ASSERT_TRUE(sm.Subdivide(false, false));
    KQuadTriSubdivLevel onLevel(&sm, nullptr);
    EXPECT_EQ(onLevel.GetFirstChildFace(), 2 + 8);
    EXPECT_EQ(onLevel.GetMesh()->GetFaceCount(), 8);
    // The pair list counts faces, two to a pair, so both counts add up to the face count.
    EXPECT_EQ(onLevel.GetPairs().count + onLevel.GetLone().count, 8u);
}

TEST(QuadPairing, ChunkRoundTripAndOlderStreams)
{
    KMesh m = MakeMesh(6, {{0, 1, 2, KMeshFace::kEdge1 | KMeshFace::kEdge2},
                           {1, 0, 3, KMeshFace::kEdge1},
                           {3, 4, 5, KMeshFace::kAllEdges}});
    KQuadTriSubdivLevel level(&m, nullptr);
    KChildRecord rec;
    level.GetChildFaces(0, rec);  // builds both index maps
    std::vector<uint8_t> bytes = WriteLevel(level);
    // 1808 { 1809 { 1814 { 1815 mesh ... } } ... }
    const uint8_t head[] = {'!', 1808 & 0xff, 1808 >> 8, '!', 1809 & 0xff, 1809 >> 8,
                            '!', 1814 & 0xff, 1814 >> 8, '!', 1815 & 0xff, 1815 >> 8};
    // The comparison skips the first four bytes, where the version stands. Each opening is a '!'
    // and a two-byte tag, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 16), std::vector<uint8_t>(head, head + 12));

    KQuadTriSubdivLevel back;
    ASSERT_EQ(ReadLevel(back, bytes), 0);
    // Writing the level read back must give identical bytes, index maps included.
    EXPECT_EQ(WriteLevel(back), bytes);
    EXPECT_EQ(back.GetFirstChildFace(), 3);
    EXPECT_EQ(back.GetQuadCount(), 7);
    // One entry per face of the mesh, read from the stream: no lookup has run on this level yet.
    EXPECT_EQ(back.GetPairIndex().count, 3u);
    for (int q = 0; q < 7; ++q) {
        KQuad a, b;
        ASSERT_TRUE(level.GetQuad(q, a));
        ASSERT_TRUE(back.GetQuad(q, b));
        EXPECT_EQ(Corners(a), Corners(b));
    }

    // Version 4: the index maps are dropped and rebuilt on demand.
    KQuadTriSubdivLevel old;
    ASSERT_EQ(ReadLevel(old, bytes, "004"), 0);
    EXPECT_EQ(old.GetPairIndex().count, 0u);
    EXPECT_EQ(old.GetLoneIndex().count, 0u);
    EXPECT_EQ(old.GetChildFaces(2, rec), 6);
    // The pair's four quads take the first eight child faces, so the lone face's children start at
    // 3 + 8 = 11.
    EXPECT_EQ(rec.child[0], 3 + 8);
    EXPECT_EQ(old.GetPairIndex().count, 3u);

    // An empty level writes only the owner flags and the first child face.
    KQuadTriSubdivLevel empty;
    KQuadTriSubdivLevel emptyBack;
    ASSERT_EQ(ReadLevel(emptyBack, WriteLevel(empty)), 0);
    EXPECT_EQ(emptyBack.GetQuadCount(), 0);
    EXPECT_EQ(emptyBack.GetVertCount(), 0);
    KQuad quad;
    EXPECT_FALSE(emptyBack.GetQuad(0, quad));
}

TEST(QuadPairing, ReaderRefusesPairingsOutsideTheMesh)
{
    KMesh m = MakeMesh(4, {{0, 1, 2, kMarkedA}, {0, 2, 3, kMarkedB}});
    KQuadTriSubdivLevel level(&m, nullptr);
    std::vector<uint8_t> bytes = WriteLevel(level);
    // Find the pairs block (tag 1817, data marker, 4-byte size) and point its
    // second face past the mesh.
    const uint8_t tag[] = {'!', 1817 & 0xff, 1817 >> 8, '$'};
    auto it = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(it, bytes.end());
    // Skips the four tag and marker bytes, the four-byte size and the first face of the pair.
    size_t second = (size_t)(it - bytes.begin()) + 4 + 4 + 4;
    // The mesh has faces 0 and 1, so 2 is the smallest index out of range.
    int32_t bad = 2;
    std::memcpy(&bytes[second], &bad, 4);
    KQuadTriSubdivLevel back;
    EXPECT_EQ(ReadLevel(back, bytes), KChunkStream::kErrValue);
    // A refused stream leaves the level empty: even the mesh, which is written ahead of the pairs,
    // is not kept.
    EXPECT_EQ(back.GetQuadCount(), 0);
    EXPECT_EQ(back.GetMesh(), nullptr);
}
