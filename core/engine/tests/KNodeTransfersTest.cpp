#include <gtest/gtest.h>

#include <memory>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/tests/TestTarget.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

struct TransferNode : EngineNode {
    TransferNode()
    {
        SetMeshObject(GridObject(this, 2).release());
        CreateMorphDelta();
    }
    std::unique_ptr<TestTarget> Target(int v, const KPoint3& d)
    {
        KSubdivMesh offsets(*GetDeltaMesh(), false);
        offsets.ZeroAllLevels();
        offsets.SetVert(v, d);
        std::unique_ptr<TestTarget> t(new TestTarget(this, 9));
        t->SetFromSubdivMesh(&offsets);
        return t;
    }
    KPoint3 At(int v) { return *GetMorphDelta()->GetVertex(v); }
};

}  // namespace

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
    std::unique_ptr<TestTarget> neutral = node.Target(4, KPoint3(0, 1, 0));
    node.Neutral() = neutral.get();
    EXPECT_TRUE(node.LoadTargetToDelta(target.get()));
    EXPECT_FLOAT_EQ(node.At(4).y, 1.0f);
    EXPECT_FLOAT_EQ(node.At(2).z, 1.0f);

    // Copying back stores the target without the neutral under it.
    std::unique_ptr<TestTarget> copy(new TestTarget(&node, 9));
    node.GetMorphDelta()->SetVertex(6, KPoint3(2, 0, 0));
    EXPECT_TRUE(node.CopyDeltaToTarget(copy.get(), nullptr));
    KSubdivMesh back(*node.GetDeltaMesh(), false);
    back.ZeroAllLevels();
    KMorphTarget::ApplyToSudivMeshProxyCallback add(&back, back.GetLevelCount());
    copy->Traverse(add, 1, -1);
    EXPECT_FLOAT_EQ(back.GetVert(4)->y, 0.0f);
    EXPECT_FLOAT_EQ(back.GetVert(2)->z, 1.0f);
    EXPECT_FLOAT_EQ(back.GetVert(6)->x, 2.0f);
    node.Neutral() = nullptr;
}
