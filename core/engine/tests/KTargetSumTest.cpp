// The one-pass sum of weighted target stores against adding the terms one after another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KTargetSum.h"
#include "core/morph/tests/TestTarget.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A 40 x 40 grid with two triangle levels (the global vertices span the base array and the level
// array) and five targets of scattered values: in the first four about a third of the vertices
// hold none, the last holds every vertex; the values are such that the order of the adds shows
// in the last bits.
struct SumNode : EngineNode {
    SumNode()
    {
        SetMeshObject(GridObject(this, 40, 2).release());
        CreateMorphDelta();
        KSubdivMesh* mesh = GetDeltaMesh();
        total = mesh->GetLevelVertCount(mesh->GetLevelCount() - 1);
        base = mesh->GetLevelVertCount(0);
        uint32_t s = 99;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return float(int(s >> 9) - (1 << 22)) * 1.37e-5f;
        };
        KSubdivMesh offsets(*mesh);
        for (int t = 0; t < 5; ++t) {
            for (int i = 0; i < total; ++i)
                offsets.SetGlobalVert(i, t < 4 && (i * 7 + t) % 3 == 0 ? KPoint3() : KPoint3(next(), next(), next()));
            targets.emplace_back(new TestTarget(this, base));
            targets.back()->SetFromSubdivMesh(&offsets);
        }
    }
    ~SumNode() override { ReleaseOwned(); }
    std::vector<std::unique_ptr<TestTarget>> targets;
    int total = 0;
    int base = 0;
};

struct Term {
    int target;
    float weight;
    bool proxy;
    int limit;
};

// The terms added one after another, as the evaluation used to lay them in.
void AddOneByOne(const SumNode& node, const std::vector<Term>& terms, KSubdivMesh& into)
{
    for (const Term& t : terms) {
        const KMorphTarget& target = *node.targets[size_t(t.target)];
        const std::vector<int>& map = t.proxy ? target.GetProxyMap() : target.GetDeltaMap();
        const int n = std::min(int(map.size()), t.limit);
        for (int i = 0; i < n; ++i)
            if (map[size_t(i)] != -1) into.AddToGlobalVert(i, target.GetGeometryValue(i, t.proxy) * t.weight);
    }
}

bool SameVerts(const KSubdivMesh& a, const KSubdivMesh& b, int total)
{
    for (int i = 0; i < total; ++i)
        if (std::memcmp(&a.GetGlobalVert(i), &b.GetGlobalVert(i), sizeof(KPoint3)) != 0) return false;
    return true;
}

}  // namespace

// Over the workers, the sum equals the terms added one after another to the bit, onto what the
// mesh holds or onto zero: finest and base-cage stores, limits inside either array and past the
// last vertex, a target listed twice.
TEST(KTargetSumParallel, EqualsTheTermsAddedOneAfterAnother)
{
    SumNode node;
    KSubdivMesh* mesh = node.GetDeltaMesh();
    ASSERT_GT(node.total, node.base);
    const std::vector<Term> terms = {
        {0, 0.5625f, false, node.total}, {1, -0.0625f, false, node.total + 50}, {2, 1.0f, true, node.base},
        {3, 0.3333f, false, node.base + 100}, {1, 0.7f, false, node.base / 2}, {4, 2.5f, true, node.base / 3},
        {0, -1.25f, false, node.total},
    };
    for (bool zeroFirst : {false, true}) {
        SCOPED_TRACE(zeroFirst ? "onto zero" : "onto the mesh");
        for (int i = 0; i < node.total; ++i) mesh->SetGlobalVert(i, KPoint3(0.25f * float(i % 5), 1.0f, -3.0f));
        KSubdivMesh expect(*mesh);
        if (zeroFirst) expect.ZeroAllLevels();
        AddOneByOne(node, terms, expect);

        KTargetSum sum;
        for (const Term& t : terms) sum.Add(node.targets[size_t(t.target)].get(), t.weight, t.proxy, t.limit);
        sum.Add(nullptr, 1.0f, false, node.total);  // ignored
        EXPECT_EQ(sum.AddTo(mesh, zeroFirst), node.total);
        EXPECT_TRUE(sum.IsEmpty());
        EXPECT_TRUE(SameVerts(*mesh, expect, node.total));
        if (zeroFirst) {
            EXPECT_FALSE(mesh->IsDirty());
        }
    }
    // Nothing listed: the mesh stays, unless it is to be cleared.
    KTargetSum none;
    KSubdivMesh before(*mesh);
    EXPECT_EQ(none.AddTo(mesh), 0);
    EXPECT_TRUE(SameVerts(*mesh, before, node.total));
    none.AddTo(mesh, true);
    before.ZeroAllLevels();
    EXPECT_TRUE(SameVerts(*mesh, before, node.total));
}
