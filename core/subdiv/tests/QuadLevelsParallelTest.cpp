// Quad levels built on the worker pool against the same levels built on one
// thread: the quad adjacency and the edge numbering take other paths when
// their work makes a single range, and both must give the same levels to the
// bit. The third levels make more than one range of quads when the workers
// are let take them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/tests/SubdivTestMeshes.h"

using namespace DorvantaSDK;

namespace {

// Every level's faces, the children of every face and every position, as bytes.
std::vector<unsigned char> LevelBytes(const KSubdivMesh& m)
{
    std::vector<unsigned char> out;
    auto add = [&out](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (int level = 0; level < m.GetLevelCount(); ++level) {
        const int nf = m.GetLevelFaceCount(level);
        add(&nf, sizeof nf);
        for (int i = 0; i < nf; ++i) {
            const KMeshFace* f = m.GetLevelFace(i, level);
            add(f->v, sizeof f->v);
            add(&f->id, sizeof f->id);
            add(&f->flags, 1);
        }
    }
    const ISubdivLayer* finest = m.GetCollection()->GetLast();
    const int faces = finest ? finest->GetLastFace() + 1 : 0;
    for (int g = 0; g < faces; ++g) add(m.GetFaceChildren(g).child, sizeof(int) * 6);
    const int verts = finest ? finest->GetVertCount() : 0;
    for (int g = 0; g < verts; ++g) add(&m.GetGlobalVert(g), sizeof(KPoint3));
    return out;
}

std::vector<unsigned char> Build(const KMesh& base, bool cached, int levels)
{
    KSubdivMesh m(base);
    std::vector<std::unique_ptr<KQuadLevelTopoCache> > caches;
    for (int i = 0; i < levels; ++i) {
        if (cached) {
            caches.emplace_back(new KQuadLevelTopoCache(i, true, true));
            EXPECT_TRUE(m.SubdivideQuadsCached(true, false, caches.back().get()));
        } else {
            EXPECT_TRUE(m.SubdivideQuads(true, false, nullptr));
        }
    }
    return LevelBytes(m);
}

// Sets the size from which a step's numbering and adjacency run on the
// workers, for a scope.
using ParallelItemsScope = KSettingScope<GetQuadLevelParallelItems, SetQuadLevelParallelItems>;

// The same build on one thread: a pass started from inside another pass's
// body runs inline on the calling thread.
std::vector<unsigned char> BuildOnOneThread(const KMesh& base, bool cached, int levels)
{
    std::vector<unsigned char> out;
    KParallelFor(2, 1, [&](int b, int) {
        if (b == 0) out = Build(base, cached, levels);
    });
    return out;
}

}  // namespace

TEST(QuadLevelsParallel, PoolLevelsAreTheOneThreadLevels)
{
    const std::unique_ptr<KMesh> split = DorvantaSDK::testing::MakeWavedGrid(30, 20, true),
                                 plain = DorvantaSDK::testing::MakeWavedGrid(30, 20, false);
    struct Case {
        const char* name;
        const KMesh* base;
        bool cached;
        int levels;
    } cases[] = {
        {"split quads", split.get(), false, 3},
        {"split quads cached", split.get(), true, 2},
        {"triangles", plain.get(), false, 3},
    };
    // With the workers taking every edge numbering and quad adjacency they
    // can split, and with the calling thread taking all (as the default does
    // at these sizes).
    for (int items : {1, 1 << 30}) {
        SCOPED_TRACE(items);
        const ParallelItemsScope scope(items);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<unsigned char> pool = Build(*c.base, c.cached, c.levels);
            const std::vector<unsigned char> one = BuildOnOneThread(*c.base, c.cached, c.levels);
            ASSERT_FALSE(pool.empty());
            ASSERT_EQ(pool.size(), one.size());
            EXPECT_TRUE(std::memcmp(pool.data(), one.data(), pool.size()) == 0);
        }
    }
}

// A step takes its temporary arrays from the block the previous step left,
// which still holds that step's data: levels built after larger ones must be
// the levels built before them.
TEST(QuadLevelsParallel, LevelsAfterLargerOnesAreTheSame)
{
    const std::unique_ptr<KMesh> small = DorvantaSDK::testing::MakeWavedGrid(30, 20, false),
                                 large = DorvantaSDK::testing::MakeWavedGrid(60, 40, true);
    const std::vector<unsigned char> first = Build(*small, false, 2);
    ASSERT_FALSE(Build(*large, false, 3).empty());
    const std::vector<unsigned char> after = Build(*small, false, 2);
    ASSERT_EQ(first.size(), after.size());
    EXPECT_TRUE(std::memcmp(first.data(), after.data(), first.size()) == 0);
}
