#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KEdgeList.h"
#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KPoint3.h"

using namespace DorvantaSDK;

namespace {

typedef KEdgeListFlagged::KEdgeRecord Record;

// The plain one-thread form of the flagged numbering: one growable bucket of
// records per vertex, filled in a single walk over the faces, then laid out
// in vertex order; one record per vertex pair.
struct SequentialFlagged {
    std::vector<Record> records;
    std::vector<KEdgeListFlagged::KFaceEdges> faceEdges;

    explicit SequentialFlagged(const KMesh& mesh) {
        const int nv = mesh.GetVertCount(), nf = mesh.GetFaceCount();
        if (nv <= 0 || nf <= 0) return;
        std::vector<std::vector<Record> > buckets((size_t)nv);
        auto valid = [nv](int a, int b) { return a >= 0 && a < nv && b >= 0 && b < nv; };
        auto same = [](const Record& r, int a, int b) { return (r.a == a && r.b == b) || (r.a == b && r.b == a); };
        for (int f = 0; f < nf; ++f) {
            const KMeshFace* face = mesh.GetFace(f);
            for (int j = 0; j < 3; ++j) {
                int a = face->v[j], b = face->v[(j + 1) % 3];
                if (!valid(a, b)) continue;
                uint8_t bits = 0;
                if (face->flags & (KMeshFace::kEdge0 << j)) bits |= KEdgeListFlagged::kMarked;
                if (face->flags & (KMeshFace::kDiag0 << j)) bits |= KEdgeListFlagged::kDiagonal;
                std::vector<Record>& bucket = buckets[a < b ? a : b];
                Record* hit = nullptr;
                for (Record& r : bucket)
                    if (same(r, a, b)) {
                        hit = &r;
                        break;
                    }
                if (hit && !(hit->flags & KEdgeListFlagged::kTwoFaces)) {
                    hit->face1 = f;
                    hit->flags |= bits | KEdgeListFlagged::kTwoFaces;
                } else if (hit) {
                    hit->flags |= bits;
                } else {
                    Record r;
                    std::memset(&r, 0, sizeof r);
                    r.a = a;
                    r.b = b;
                    r.face0 = f;
                    r.flags = bits;
                    bucket.push_back(r);
                }
            }
        }
        std::vector<int> start((size_t)nv, 0);
        for (int v = 0; v < nv; ++v) {
            start[v] = (int)records.size();
            for (Record r : buckets[v]) {
                r.index = (int32_t)records.size();
                records.push_back(r);
            }
        }
        faceEdges.assign((size_t)nf, KEdgeListFlagged::KFaceEdges{{-1, -1, -1}});
        for (int f = 0; f < nf; ++f) {
            const KMeshFace* face = mesh.GetFace(f);
            for (int j = 0; j < 3; ++j) {
                int a = face->v[j], b = face->v[(j + 1) % 3];
                if (!valid(a, b)) continue;
                const int v = a < b ? a : b;
                for (size_t k = 0; k < buckets[v].size(); ++k)
                    if (same(buckets[v][k], a, b)) {
                        faceEdges[f].e[j] = start[v] + (int)k;
                        break;
                    }
            }
        }
    }
};

// Byte for byte: the records are stored as raw blocks, so the padding must
// match as well.
void ExpectSameFlagged(const KMesh& mesh) {
    SequentialFlagged ref(mesh);
    KEdgeListFlagged list(&mesh);
    ASSERT_EQ(list.GetEdgeCount(), (int)ref.records.size());
    ASSERT_EQ(list.GetFaceCount(), (int)ref.faceEdges.size());
    for (int e = 0; e < list.GetEdgeCount(); ++e)
        ASSERT_EQ(std::memcmp(list.GetEdge(e), &ref.records[e], sizeof(Record)), 0)
            << "record " << e << ": (" << list.GetEdge(e)->a << ", " << list.GetEdge(e)->b << ") against ("
            << ref.records[e].a << ", " << ref.records[e].b << ")";
    for (int f = 0; f < list.GetFaceCount(); ++f)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(list.GetFaceEdges(f)[j], ref.faceEdges[f].e[j]) << f << " " << j;
}

// A small deterministic generator, so every run builds the same meshes.
struct Lcg {
    uint32_t s;
    int Next(int n) {
        s = s * 1664525u + 1013904223u;
        return (int)((s >> 8) % (uint32_t)n);
    }
};

// A grid of squares, each split into two triangles that mark the square's
// diagonal, with every flag combination scattered over the faces, then
// spoilt with the faces that make numbering hard: a vertex named twice or
// three times, corners out of range, and edges shared by three or more
// faces (copies of earlier faces, in both windings).
KMesh OddGrid(int cols, int rows, uint32_t seed) {
    const int nv = (cols + 1) * (rows + 1);
    std::vector<KMeshFace> faces;
    Lcg rng{seed};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            int v = y * (cols + 1) + x;
            uint8_t f0 = (uint8_t)(KMeshFace::kEdge0 | KMeshFace::kEdge2 | (KMeshFace::kDiag0 << 1));
            uint8_t f1 = (uint8_t)(KMeshFace::kEdge0 | KMeshFace::kEdge1 | (KMeshFace::kDiag0 << 2));
            if (rng.Next(5) == 0) f0 = (uint8_t)rng.Next(64);
            faces.push_back(KMeshFace(v, v + 1, v + cols + 2, -1, f0));
            faces.push_back(KMeshFace(v + cols + 2, v + cols + 1, v, -1, f1));
        }
    const int base = (int)faces.size();
    for (int k = 0; k < base / 20; ++k) {
        const KMeshFace& src = faces[rng.Next((int)faces.size())];
        uint8_t flags = (uint8_t)rng.Next(64);
        switch (rng.Next(6)) {
            case 0: faces.push_back(KMeshFace(src.v[0], src.v[1], src.v[2], -1, flags)); break;
            case 1: faces.push_back(KMeshFace(src.v[1], src.v[0], src.v[2], -1, flags)); break;
            case 2: faces.push_back(KMeshFace(src.v[0], src.v[0], src.v[1], -1, flags)); break;
            case 3: faces.push_back(KMeshFace(src.v[2], src.v[2], src.v[2], -1, flags)); break;
            case 4: faces.push_back(KMeshFace(src.v[0], -1, src.v[1], -1, flags)); break;
            default: faces.push_back(KMeshFace(src.v[0], nv + 3, rng.Next(nv), -1, flags)); break;
        }
        // Spread the odd faces over the whole face range.
        std::swap(faces.back(), faces[rng.Next((int)faces.size())]);
    }
    KMesh m(nv + 2, (int)faces.size());  // two vertices without faces
    for (size_t f = 0; f < faces.size(); ++f) m.SetFace((int)f, faces[f]);
    return m;
}

KMesh Make(int nv, const std::vector<KMeshFace>& faces) {
    KMesh m(nv, (int)faces.size());
    for (size_t f = 0; f < faces.size(); ++f) m.SetFace((int)f, faces[f]);
    return m;
}

}  // namespace

TEST(EdgeListFlaggedParallel, SmallOddMeshesMatchTheBucketWalk) {
    // Non-manifold, degenerate, out of range and flagged cases, one table row each.
    const std::vector<std::vector<KMeshFace> > cases = {
        {KMeshFace(0, 1, 2)},
        {KMeshFace(0, 1, 2, -1, 0x01), KMeshFace(2, 1, 3, -1, 0x08 << 1)},
        {KMeshFace(0, 1, 2), KMeshFace(1, 0, 3), KMeshFace(0, 1, 4), KMeshFace(1, 0, 5)},
        {KMeshFace(0, 0, 1), KMeshFace(1, 1, 1), KMeshFace(1, 0, 0, -1, 0x3f)},
        {KMeshFace(0, -1, 2), KMeshFace(0, 9, 1), KMeshFace(2, 1, 0)},
        {KMeshFace(5, 4, 3), KMeshFace(3, 4, 5), KMeshFace(4, 3, 5, -1, 0x12)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        ExpectSameFlagged(Make(6, cases[c]));
    }
    KMesh empty(0, 0);
    KEdgeListFlagged none(&empty);
    EXPECT_EQ(none.GetEdgeCount(), 0);
    EXPECT_EQ(none.GetFaceCount(), 0);
}

// Sets the face count from which the numbering runs on the workers, for a scope.
using ParallelItemsScope = KSettingScope<GetQuadLevelParallelItems, SetQuadLevelParallelItems>;

TEST(EdgeListFlaggedParallel, LargeOddMeshesMatchTheBucketWalk) {
    // Tens of thousands of vertices: every worker takes a part of them, or
    // (below the size the workers start at) the calling thread all.
    for (int items : {1, 1 << 30}) {
        SCOPED_TRACE(items);
        const ParallelItemsScope scope(items);
        for (uint32_t seed : {1u, 7u}) {
            SCOPED_TRACE(seed);
            ExpectSameFlagged(OddGrid(180, 120, seed));
        }
    }
    // The masks are accepted and change nothing.
    KMesh m = OddGrid(150, 100, 3);
    std::vector<unsigned char> mask((size_t)m.GetFaceCount(), 0);
    KEdgeListFlagged plain(&m), masked(&m, mask.data(), mask.data());
    ASSERT_EQ(plain.GetEdgeCount(), masked.GetEdgeCount());
    EXPECT_EQ(std::memcmp(plain.GetEdge(0), masked.GetEdge(0), sizeof(Record) * (size_t)plain.GetEdgeCount()), 0);
}

TEST(EdgeListParallel, LargeOddMeshNumberingMatchesTheNeighbourWalk) {
    KMesh m = OddGrid(160, 110, 11);
    const int nv = m.GetVertCount(), nf = m.GetFaceCount();
    std::vector<unsigned char> include((size_t)nf, 1), exclude((size_t)nf, 0);
    Lcg rng{5};
    for (int k = 0; k < nf / 30; ++k) include[rng.Next(nf)] = 0;
    for (int k = 0; k < nf / 30; ++k) exclude[rng.Next(nf)] = 1;
    auto corner = [&m](int f, int c) { return m.GetFace(f)->v[c]; };
    const KFlatVertAdjacency adj(nv, nf, corner);
    const unsigned char* masks[][2] = {{nullptr, nullptr}, {include.data(), exclude.data()}};
    for (auto& mask : masks) {
        KEdgeList sequential(&m, mask[0], mask[1]);
        KEdgeList parallel(adj, corner, mask[0], mask[1]);
        ASSERT_EQ(parallel.GetEdgeCount(), sequential.GetEdgeCount());
        for (int e = 0; e < sequential.GetEdgeCount(); ++e) {
            ASSERT_EQ(parallel.GetEdge(e)->a, sequential.GetEdge(e)->a) << e;
            ASSERT_EQ(parallel.GetEdge(e)->b, sequential.GetEdge(e)->b) << e;
        }
        for (int f = 0; f < nf; ++f)
            for (int j = 0; j < 3; ++j) ASSERT_EQ(parallel.GetFaceEdges(f)[j], sequential.GetFaceEdges(f)[j]) << f;
    }
    // Lists made in a caller's block (a resource with nowhere else to turn, so every list must fit
    // in it) number alike.
    std::vector<char> block(sizeof(int) * (3 * (size_t)nv + 16 * (size_t)nf) + 4096);
    std::pmr::monotonic_buffer_resource inBlock(block.data(), block.size(), std::pmr::null_memory_resource());
    const KFlatVertAdjacency adjInBlock(nv, nf, corner, false, &inBlock);
    const KEdgeList listed(adjInBlock, corner, nullptr, nullptr, &inBlock);
    const KEdgeList sequential(&m, nullptr, nullptr);
    ASSERT_EQ(listed.GetEdgeCount(), sequential.GetEdgeCount());
    EXPECT_EQ(std::memcmp(listed.GetEdge(0), sequential.GetEdge(0), sizeof(KEdgeList::KEdge) * (size_t)listed.GetEdgeCount()), 0);
    for (int f = 0; f < nf; ++f)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(listed.GetFaceEdges(f)[j], sequential.GetFaceEdges(f)[j]) << f;
}

// Which quads use each vertex, each quad once, in increasing order: on the
// workers (from one quad on) and on the calling thread alike, over quads
// with repeated corners and corners out of range.
TEST(AdjQuadListParallel, ListsAreEveryVertexsQuadsOnceInOrder) {
    const int nv = 40000, nq = 90000;
    Lcg rng{13};
    std::vector<std::array<int, 4> > quads((size_t)nq);
    for (auto& q : quads) {
        const int v = rng.Next(nv - 300);
        q = {v, v + 1, v + 201, v + 200};
        switch (rng.Next(12)) {
            case 0: q[2] = q[0]; break;
            case 1: q[rng.Next(4)] = -1; break;
            case 2: q[rng.Next(4)] = nv + rng.Next(5); break;
            case 3: q = {q[1], q[1], q[1], q[1]}; break;
            default: break;
        }
    }
    std::vector<std::vector<int> > want((size_t)nv);
    for (int q = 0; q < nq; ++q)
        for (int v : quads[(size_t)q])
            if (v >= 0 && v < nv && (want[(size_t)v].empty() || want[(size_t)v].back() != q)) want[(size_t)v].push_back(q);
    for (int items : {1, 1 << 30}) {
        SCOPED_TRACE(items);
        const ParallelItemsScope scope(items);
        KAdjQuadList list(nv, nq, quads[0].data(), sizeof(quads[0]));
        for (int v = 0; v < nv; ++v) {
            const KAdjQuadList::QuadVector* got = list.GetItem(v);
            ASSERT_NE(got, nullptr) << v;
            ASSERT_EQ(*got, want[(size_t)v]) << v;
        }
    }
}

// Lists of megabytes (their arrays' pages populated before the fill) are the lists of a plain
// walk: each vertex's faces in increasing order, each once, from corners and from lists known
// beforehand, and its neighbours in the order met, each once, never itself.
TEST(FlatAdjacencyParallel, ListsOfMegabytesMatchAPlainWalk) {
    KMesh m = OddGrid(420, 300, 7);
    const int nv = m.GetVertCount(), nf = m.GetFaceCount();
    std::vector<std::vector<int>> faces((size_t)nv), neighbours((size_t)nv);
    for (int f = 0; f < nf; ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = m.GetFace(f)->v[c];
            if (v >= 0 && v < nv && (faces[v].empty() || faces[v].back() != f)) faces[v].push_back(f);
        }
    for (int v = 0; v < nv; ++v)
        for (int f : faces[v])
            for (int c = 0; c < 3; ++c) {
                const int w = m.GetFace(f)->v[c];
                if (w >= 0 && w < nv && w != v &&
                    std::find(neighbours[v].begin(), neighbours[v].end(), w) == neighbours[v].end())
                    neighbours[v].push_back(w);
            }
    auto corner = [&m](int f, int c) { return m.GetFace(f)->v[c]; };
    KFlatVertAdjacency byCorners(nv, nf, corner);
    const KFlatVertAdjacency fromLists(
        KFlatVertAdjacency::FromLists{}, nv, nf, [&](int v) { return (int)faces[v].size(); },
        [&](int v, int* out) { std::copy(faces[v].begin(), faces[v].end(), out); });
    byCorners.BuildNeighbours(corner, false);
    ASSERT_GE(3 * (size_t)nf * sizeof(int), kFreshPagesLeast);
    int wrong = 0;
    for (int v = 0; v < nv; ++v) {
        int n = 0;
        const int* a = byCorners.GetFaces(v, n);
        wrong += std::vector<int>(a, a + n) != faces[v];
        const int* b = fromLists.GetFaces(v, n);
        wrong += std::vector<int>(b, b + n) != faces[v];
        const int* w = byCorners.GetNeighbours(v, n);
        wrong += std::vector<int>(w, w + n) != neighbours[v];
    }
    EXPECT_EQ(wrong, 0);
}
