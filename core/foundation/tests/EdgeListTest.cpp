/*
 * Checks the edge numbering, edge flags and open or visible states computed for small hand-made
 * meshes whose results can be worked out on paper. MakeMesh builds a mesh, a list is constructed
 * from it, and EdgesOf and FaceEdges flatten the list into plain vectors for comparison with
 * literals. Expected values depend on record order, so a change of numbering fails these tests
 * even when the set of edges is the same. KVertOpenList takes an already built KEdgeOpenList, so
 * the edge list comes first. The flagged list is also written to a KChunkStream and read back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KEdgeListFlaggedOLD.h"
#include "core/foundation/KEdgeOpenList.h"
#include "core/foundation/KEdgeVisList.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KVertOpenList.h"

using namespace DorvantaSDK;

namespace {

typedef std::vector<unsigned char> Bytes;

// Each inner vector must hold at least three vertex numbers, and flags must be empty or have one
// entry per face. The default 7 sets the low three bits, one per side, so all sides count as
// marked; bits 0x08 to 0x20 are the diagonal bits of sides 0 to 2.
KMesh MakeMesh(int vertCount, const std::vector<std::vector<int> >& faces,
               const std::vector<int>& flags = {}) {
    KMesh m(vertCount, (int)faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        m.SetFace((int)f, KMeshFace(faces[f][0], faces[f][1], faces[f][2], (int)f,
                                    flags.empty() ? 7 : (uint8_t)flags[f]));
    return m;
}

// The pairs are ordered, so a comparison also fixes the direction in which a record stores its
// edge: {2, 0} does not equal {0, 2}.
typedef std::vector<std::pair<int, int> > Pairs;

Pairs EdgesOf(const KEdgeList& l) {
    Pairs out;
    for (int e = 0; e < l.GetEdgeCount(); ++e) out.push_back({l.GetEdge(e)->a, l.GetEdge(e)->b});
    return out;
}

Pairs EdgesOf(const KEdgeListFlagged& l) {
    Pairs out;
    for (int e = 0; e < l.GetEdgeCount(); ++e) out.push_back({l.GetEdge(e)->a, l.GetEdge(e)->b});
    return out;
}

// Copies the three edge numbers of face f, one per side in corner order. There is no range check
// here, so f must be a face of the list.
template <class L>
std::vector<int> FaceEdges(const L& l, int f) {
    const int32_t* e = l.GetFaceEdges(f);
    return {e[0], e[1], e[2]};
}

// EXPECT is used because the ASSERT macros can't be used in a function that returns a value. The
// bytes are copied out before the local stream is destroyed.
Bytes WriteBytes(const KEdgeListFlagged& l) {
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(l.Write(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// The stream is sized before the copy so that GetData has room for the bytes. Read's result is
// returned unchecked, which lets a caller test for a refusal as well as for success.
int ReadBytes(KEdgeListFlagged& l, const Bytes& b) {
    KChunkStream s;
    EXPECT_EQ(s.Resize((uint32_t)b.size()), 0);
    std::memcpy(s.GetData(), b.data(), b.size());
    EXPECT_EQ(s.BeginRead(), 0);
    return l.Read(s);
}

// The faces share vertices 1 and 2 in opposite directions: side 1 of face 0 runs 1 to 2, side 0 of
// face 1 runs 2 to 1. Vertices 0 and 3 each belong to one face.
const std::vector<std::vector<int> > kTwoTriangles = {{0, 1, 2}, {2, 1, 3}};

}  // namespace

TEST(EdgeList, SingleTriangle) {
    KMesh m = MakeMesh(3, {{0, 1, 2}});
    KEdgeOpenList open(&m, nullptr, nullptr);
    EXPECT_EQ(EdgesOf(open), (Pairs{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(FaceEdges(open, 0), (std::vector<int>{0, 1, 2}));
    for (int e = 0; e < 3; ++e) EXPECT_TRUE(open.IsOpen(e));
    KVertOpenList verts(&m, &open);
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(verts.IsOpen(v));
    // Vertex 3 is one past the last, and the query answers false for it.
    EXPECT_FALSE(verts.IsOpen(3));
}

TEST(EdgeList, TwoTrianglesShareTheirMiddleEdge) {
    KMesh m = MakeMesh(4, kTwoTriangles, {0x07, 0x05});
    KEdgeList plain(&m, nullptr, nullptr);
    EXPECT_EQ(EdgesOf(plain), (Pairs{{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}));
    EXPECT_EQ(FaceEdges(plain, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FaceEdges(plain, 1), (std::vector<int>{1, 3, 4}));

    KEdgeList raw(m.GetFaces(), 2, 4, nullptr, nullptr);
    EXPECT_EQ(EdgesOf(raw), EdgesOf(plain));

    KEdgeOpenList open(&m, nullptr, nullptr);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(open.IsOpen(e), e != 1) << e;
    KVertOpenList verts(&m, &open);
    // Vertices 1 and 2 lie on the closed edge 1 but also on open ones, and a single open edge is
    // enough to make a vertex open.
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(verts.IsOpen(v));

    // Face 1 leaves its edge 1 (1, 3) unmarked; the shared edge takes the
    // mark of face 0, the first face that has it.
    KEdgeVisList vis(&m, nullptr, nullptr);
    std::vector<bool> visible;
    for (int e = 0; e < 5; ++e) visible.push_back(vis.IsVisible(e));
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true, false, true}));

    // A face the masks leave out has no neighbour links, so it makes its own
    // records; a later face can still reuse the edges of an excluded one.
    unsigned char exclude[2] = {0, 1};
    KEdgeList masked(&m, nullptr, exclude);
    // Three records from each face, so the pair 1 and 2 is listed twice.
    EXPECT_EQ(masked.GetEdgeCount(), 6);
    EXPECT_EQ(FaceEdges(masked, 1), (std::vector<int>{3, 4, 5}));
    unsigned char excludeFirst[2] = {1, 0};
    KEdgeList maskedFirst(&m, nullptr, excludeFirst);
    EXPECT_EQ(maskedFirst.GetEdgeCount(), 5);
    EXPECT_EQ(FaceEdges(maskedFirst, 1), (std::vector<int>{1, 3, 4}));
}

TEST(EdgeList, EmptyMeshAndClosedMesh) {
    KMesh empty;
    KEdgeOpenList none(&empty, nullptr, nullptr);
    EXPECT_EQ(none.GetEdgeCount(), 0);
    KVertOpenList noVerts(&empty, &none);
    EXPECT_EQ(noVerts.GetFlags(), nullptr);

    // Four faces have 12 sides, and each edge is met by two of them, giving 6 edges and no open
    // vertex.
    KMesh tetra = MakeMesh(4, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}});
    KEdgeOpenList open(&tetra, nullptr, nullptr);
    EXPECT_EQ(open.GetEdgeCount(), 6);
    KVertOpenList verts(&tetra, &open);
    for (int v = 0; v < 4; ++v) EXPECT_FALSE(verts.IsOpen(v));
}

TEST(EdgeListFlagged, RecordsGroupedByLowerVertex) {
    KMesh m = MakeMesh(4, kTwoTriangles);
    KEdgeListFlagged l(&m);
    // Vertex 0 owns (0, 1) and (2, 0), vertex 1 owns (1, 2) and (1, 3), vertex 2 owns (3, 2). The
    // stored direction is that of the first face, so the lower vertex need not be a. Face 0
    // therefore reads 0, 2, 1 instead of counting up.
    EXPECT_EQ(EdgesOf(l), (Pairs{{0, 1}, {2, 0}, {1, 2}, {1, 3}, {3, 2}}));
    EXPECT_EQ(FaceEdges(l, 0), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(FaceEdges(l, 1), (std::vector<int>{2, 3, 4}));
    const KEdgeListFlagged::KEdgeRecord* shared = l.GetEdge(2);
    EXPECT_EQ(shared->face0, 0);
    EXPECT_EQ(shared->face1, 1);
    // 0x01 says a face marks the edge, 0x08 that a second face has joined it; 0x02, used in the
    // next test, stands for a diagonal.
    EXPECT_EQ(shared->flags, 0x01 | 0x08);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(l.GetEdge(e)->index, e);
    EXPECT_EQ(l.GetEdge(0)->flags & 0x08, 0);
    EXPECT_EQ(l.GetEdge(3)->face0, 1);
}

TEST(EdgeListFlagged, FlagsAndNonManifoldPairs) {
    struct Case {
        const char* name;
        int flags0, flags1;
        int expected;
    };
    // Edge (1, 2) is edge 1 of face 0 and edge 0 of face 1.
    const Case cases[] = {
        {"marked in one, diagonal in the other", 0x02, 0x08, 0x01 | 0x02 | 0x08},
        {"neither", 0x00, 0x00, 0x08},
        {"diagonal only", 0x10, 0x00, 0x02 | 0x08},
    };
    for (const Case& c : cases) {
        KMesh m = MakeMesh(4, kTwoTriangles, {c.flags0, c.flags1});
        KEdgeListFlagged l(&m);
        EXPECT_EQ(l.GetEdge(2)->flags, c.expected) << c.name;
    }

    // Three faces on (1, 2): one record, kept by the first two faces; the
    // third points at it too and adds its marks.
    KMesh fan = MakeMesh(5, {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}, {0x00, 0x00, 0x01});
    KEdgeListFlagged l(&fan);
    // Face 0 adds three records, and the other two faces add two each because their first side
    // reuses (1, 2).
    EXPECT_EQ(l.GetEdgeCount(), 7);
    EXPECT_EQ(FaceEdges(l, 2)[0], FaceEdges(l, 0)[1]);
    EXPECT_EQ(FaceEdges(l, 1)[0], FaceEdges(l, 0)[1]);
    int pairRecords = 0;
    for (int e = 0; e < l.GetEdgeCount(); ++e) {
        const auto* r = l.GetEdge(e);
        // Both directions are matched, so a second record made for the reversed pair would be
        // counted too.
        if ((r->a == 1 && r->b == 2) || (r->a == 2 && r->b == 1)) {
            ++pairRecords;
            EXPECT_EQ(r->face0, 0);
            EXPECT_EQ(r->face1, 1);
            EXPECT_EQ(r->flags, 0x01 | 0x08);
        }
    }
    EXPECT_EQ(pairRecords, 1);
}

TEST(EdgeListFlagged, ChunkRoundTrip) {
    KMesh m = MakeMesh(4, kTwoTriangles);
    KEdgeListFlagged l(&m);
    Bytes bytes = WriteBytes(l);
    // Header, 1830, a 1831 block of 5 x 24 bytes, a 1832 block of 2 x 12 bytes.
    EXPECT_EQ(bytes.size(), 4u + 3 + (3 + 5 + 120 + 1) + (3 + 5 + 24 + 1) + 1 + 1);
    KEdgeListFlagged back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(EdgesOf(back), EdgesOf(l));
    EXPECT_EQ(FaceEdges(back, 1), FaceEdges(l, 1));
    // Writing the list again must give identical bytes, which also covers record fields the two
    // checks above don't compare.
    EXPECT_EQ(WriteBytes(back), bytes);

    KEdgeListFlagged empty;
    Bytes emptyBytes = WriteBytes(empty);
    // An empty list writes neither the 1831 nor the 1832 block; the id 1830 is stored low byte
    // first.
    EXPECT_EQ(emptyBytes, (Bytes{'0', '0', '7', '<', '!', 1830 & 0xFF, 1830 >> 8, '*', '>'}));
    KEdgeListFlagged emptyBack;
    ASSERT_EQ(ReadBytes(emptyBack, emptyBytes), 0);
    EXPECT_EQ(emptyBack.GetEdgeCount(), 0);
    EXPECT_EQ(emptyBack.GetFaceCount(), 0);

    // A face table that names a record past the records read is refused.
    Bytes bad = bytes;
    size_t faceBlock = bad.size() - 2 - 24;  // the face table's bytes
    bad[faceBlock] = 9;
    KEdgeListFlagged badBack;
    EXPECT_EQ(ReadBytes(badBack, bad), 8);
}

TEST(EdgeListFlaggedOLD, FlagsFromTheFaceThatMakesTheEdge) {
    // Face 0 marks edges 0 and 2 and has edge 1 as a quad diagonal.
    KMesh m = MakeMesh(4, kTwoTriangles, {0x05 | 0x10, 0x07});
    KEdgeListFlaggedOLD l(&m, nullptr, nullptr);
    ASSERT_EQ(l.GetEdgeCount(), 5);
    std::vector<int> flags;
    for (int e = 0; e < 5; ++e) flags.push_back(l.GetEdge(e)->flags);
    // Edge 1 keeps face 0's diagonal bit 0x02 and doesn't gain 0x01, although face 1 marks that
    // side; KEdgeListFlagged would merge both. 0x04 appears only on this shared edge.
    EXPECT_EQ(flags, (std::vector<int>{0x01, 0x02 | 0x04, 0x01, 0x01, 0x01}));
    EXPECT_EQ(l.GetEdge(3)->a, 1);
    EXPECT_EQ(l.GetEdge(3)->b, 3);
    EXPECT_EQ(FaceEdges(l, 1), (std::vector<int>{1, 3, 4}));
}
