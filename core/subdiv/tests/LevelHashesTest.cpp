// Hashes of the levels the builders make, recorded from the straightforward
// builders before their faster forms replaced them: every face (corners, id,
// flags), every child record and every position, bit for bit. Meshes large
// enough for the passes to split over the workers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/foundation/KMesh.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadScratch.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivLevelTopo.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/tests/SubdivTestMeshes.h"

using namespace DorvantaSDK;

namespace {

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void Add(int v) { Add(&v, sizeof v); }
};

// Every level's faces, the children of every face and every position.
uint64_t HashLevels(const KSubdivMesh& m) {
    Hash h;
    for (int level = 0; level < m.GetLevelCount(); ++level) {
        const int nf = m.GetLevelFaceCount(level), nv = m.GetLevelVertCount(level);
        h.Add(nf);
        h.Add(nv);
        for (int i = 0; i < nf; ++i) {
            const KMeshFace* f = m.GetLevelFace(i, level);
            h.Add(f->v, sizeof f->v);
            h.Add(f->id);
            h.Add(f->flags);
        }
    }
    const ISubdivLayer* finest = m.GetCollection()->GetLast();
    const int faces = finest ? finest->GetLastFace() + 1 : 0;
    for (int g = 0; g < faces; ++g) h.Add(m.GetFaceChildren(g).child, sizeof(int) * 6);
    const int verts = finest ? finest->GetVertCount() : 0;
    for (int g = 0; g < verts; ++g) {
        const KPoint3& p = m.GetGlobalVert(g);
        h.Add(&p.x, sizeof(float));
        h.Add(&p.y, sizeof(float));
        h.Add(&p.z, sizeof(float));
    }
    return h.h;
}

std::unique_ptr<KMesh> Grid(int n, bool quads) { return DorvantaSDK::testing::MakeWavedGrid(n, n, quads); }

// An icosahedron split twice (320 faces), its vertices on the unit sphere.
std::unique_ptr<KMesh> Sphere() { return DorvantaSDK::testing::MakeIcosphere(2); }

// Triangle levels directly or from a split topology computed on a copy of
// the finest level (which must give the same levels); quad levels with and
// without a topology cache.
enum Kind { kTriangles, kTrianglesFromTopo, kQuads, kQuadsCached };

uint64_t Build(const KMesh& base, Kind kind, bool smooth, bool keepOpen, int levels) {
    KSubdivMesh m(base);
    std::unique_ptr<KQuadLevelTopoCache> caches[4];
    for (int i = 0; i < levels; ++i) {
        bool ok = false;
        if (kind == kTriangles) {
            ok = m.Subdivide(smooth, keepOpen);
        } else if (kind == kTrianglesFromTopo) {
            std::unique_ptr<KMesh> top(m.GetTopLevelMesh());
            KSubdivLevelTopo topo(top.get(), 0, top->GetFaceCount() - 1, nullptr, nullptr);
            ok = m.SubdivideFromTopo(topo, smooth, keepOpen);
        } else if (kind == kQuads) {
            ok = m.SubdivideQuads(smooth, keepOpen, nullptr);
        } else {
            caches[i].reset(new KQuadLevelTopoCache(i, true, true));
            ok = m.SubdivideQuadsCached(smooth, keepOpen, caches[i].get());
        }
        EXPECT_TRUE(ok);
    }
    return HashLevels(m);
}

// Every case's levels against its recorded hash.
void ExpectRecordedLevels() {
    const std::unique_ptr<KMesh> grid = Grid(30, false), quadGrid = Grid(30, true), sphere = Sphere();
    struct Case {
        const char* name;
        const KMesh* base;
        Kind kind;
        bool smooth, keepOpen;
        int levels;
        uint64_t want;
    } cases[] = {
        {"grid plain", grid.get(), kTriangles, false, false, 3, 0xc27eb57d7b3491faull},
        {"grid smooth", grid.get(), kTriangles, true, false, 3, 0x9dfd2530077251d9ull},
        {"grid smooth kept", grid.get(), kTriangles, true, true, 3, 0x2aec9dcf07406e17ull},
        {"sphere smooth", sphere.get(), kTriangles, true, false, 3, 0x6114a253aba858a5ull},
        {"grid smooth kept from topology", grid.get(), kTrianglesFromTopo, true, true, 3, 0x2aec9dcf07406e17ull},
        {"sphere smooth from topology", sphere.get(), kTrianglesFromTopo, true, false, 3, 0x6114a253aba858a5ull},
        {"split quads smooth", quadGrid.get(), kQuads, true, false, 3, 0xf50decf654584e7cull},
        {"split quads cached", quadGrid.get(), kQuadsCached, true, false, 3, 0xf50decf654584e7cull},
        {"triangle quads smooth", grid.get(), kQuads, true, false, 2, 0x4182873efe3d8f8cull},
        {"triangle quads plain", grid.get(), kQuads, false, false, 2, 0x9f51f4841a37c93ull},
        {"sphere quads smooth", sphere.get(), kQuads, true, false, 2, 0x2e76f144f36edb11ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t got = Build(*c.base, c.kind, c.smooth, c.keepOpen, c.levels);
        EXPECT_EQ(got, c.want) << std::hex << "0x" << got;
    }
}

}  // namespace

TEST(SubdivLevelHashesParallel, LevelsAreTheRecordedOnes) { ExpectRecordedLevels(); }

// While a hold keeps the last scratch block whatever its size, every step
// takes the one block a larger step left, full of that step's bytes (here
// all ones: NaN as floats, -1 as ints): the levels must not see them.
TEST(SubdivLevelHashesParallel, StepsOnAHeldBlockMakeTheRecordedLevels) {
    KQuadScratch::Hold hold;
    const size_t large = KQuadScratch::kKeepBytes + (size_t(4) << 20);
    void* first = nullptr;
    {
        KQuadScratch block(large);
        first = block.TakeBytes(large);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xff, large);
    }
    {
        // The next step, of any size, is given the same block.
        KQuadScratch block(large / 2);
        EXPECT_TRUE(block.Holds(first));
    }
    ExpectRecordedLevels();
}

// The coordinates every vertex keeps in its base face (and a cached level's
// copy of them) after three quad levels, recorded from the walk over the
// base faces one at a time in face order: a vertex several base faces reach
// keeps the first one's.
TEST(SubdivLevelHashesParallel, BarycentricCoordinatesAreTheRecordedOnes) {
    const std::unique_ptr<KMesh> quadGrid = Grid(30, true), grid = Grid(30, false), sphere = Sphere();
    struct Case {
        const char* name;
        const KMesh* base;
        bool cached;
        uint64_t want;
    } cases[] = {
        {"split quads", quadGrid.get(), false, 0x14adf472346fb361ull},
        {"split quads cached", quadGrid.get(), true, 0xeef02873edc7e3dcull},
        {"triangles", grid.get(), false, 0xc7fe18d8a24401f3ull},
        {"sphere cached", sphere.get(), true, 0xaaba7b55a4a2178aull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KSubdivMesh m(*c.base);
        m.InitBarycentric();
        std::unique_ptr<KQuadLevelTopoCache> caches[3];
        for (int i = 0; i < 3; ++i) {
            caches[i].reset(new KQuadLevelTopoCache(i, true, true));
            ASSERT_TRUE(c.cached ? m.SubdivideQuadsCached(true, false, caches[i].get())
                                 : m.SubdivideQuads(true, false, nullptr));
        }
        Hash h;
        const int nv = m.GetLevelVertCount(3);
        h.Add(nv);
        for (int v = 0; v < nv; ++v) h.Add(&m.GetGlobalBary(v), sizeof(KPoint3));
        if (c.cached) {
            ASSERT_GE(caches[2]->GetCoordCount(), nv);
            for (int v = 0; v < nv; ++v) h.Add(caches[2]->GetCoord(v), sizeof(KPoint3));
        }
        EXPECT_EQ(h.h, c.want) << std::hex << "0x" << h.h;
    }
}
