// The stencil locator in the stand-in: its hidden attributes and fixed bounds, the engine read
// from the hand-off value on "callback" (and kept when a value of another type arrives), the
// tool's commands, and the frame drawn through the view, compared with its reference picture.
#include "display/reze/MorvekStencilLocator.h"
#include "display/reze/tests/LocatorFixture.h"

using namespace morvek_test;

namespace {

class StencilLocator : public LocatorTest<MorvekStencilLocator> {
protected:
    StencilLocator() : LocatorTest("stencillocator", "morvekStencil") {}

    void SetUp() override
    {
        LocatorTest::SetUp();
        node.reset(new DisplayNode);
        node->Use(SphereMesh(8, 12), 0);
        // A left-to-right ramp, so that the picture shows the frame's orientation.
        DorvantaSDK::KPattern* pattern = node->AddPatterns(0.0f)->GetItem(0);
        const int n = DorvantaSDK::KPattern::kMapStride;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) pattern->GetMap()[r * n + c] = float(c) / n;
        node->settings.projectiveOpac = 0.8f;
        // A frame smaller than the view and turned, so that the picture shows its edges.
        node->settings.projectiveSize[0] = 0.35f;
        node->settings.projectiveSize[1] = 0.25f;
        node->settings.projectiveRot = 15;
    }
    void TearDown() override
    {
        // As the sculpt node does when it goes: its stencil forgets the engine (the deleted
        // locator lives on in the undo queue).
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(node.get())) stencil->SetNode(nullptr);
        LocatorTest::TearDown();
        node.reset();
    }
    void Hand(DorvantaSDK::KNode* engine, const MTypeId& type = MorvekStencilCallback::id)
    {
        LocatorTest::Hand(engine, type);
    }

    std::unique_ptr<DisplayNode> node;
};

}  // namespace

TEST_F(StencilLocator, HiddenAttributesAndFixedBounds) { ExpectAttributesAndBounds(); }

TEST_F(StencilLocator, TheValueGivesTheEngineItsProjection)
{
    EXPECT_EQ(locator->GetNode(), nullptr);
    Hand(node.get());
    EXPECT_EQ(locator->GetNode(), node.get());
    EXPECT_EQ(MKDisplayStencilObj::Of(node.get()), locator);

    // A value of another type is refused and the engine kept.
    Hand(nullptr, MorvekRefImageCallback::id);
    EXPECT_TRUE(SawError("MorvekStencilLocator: data typeIds do not match"));
    EXPECT_EQ(locator->GetNode(), node.get());

    // Hiding keeps the engine; a cut connection takes it away, projection and all.
    ASSERT_TRUE(session->mel("setAttr loc1.visibility 0"));
    EXPECT_EQ(locator->GetNode(), node.get());
    ASSERT_TRUE(session->mel("disconnectAttr source.out loc1.callback"));
    EXPECT_EQ(locator->GetNode(), nullptr);
    EXPECT_EQ(node->GetStencilProjection(), nullptr);
}

TEST_F(StencilLocator, CommandsUploadProjectAndFollowTheCamera)
{
    Hand(node.get());
    EXPECT_FALSE(locator->HasPattern());
    Command(2);
    EXPECT_TRUE(locator->HasPattern());
    EXPECT_NE(locator->GetGreyTexture(), 0u);

    Place(1.1);
    Command(3);
    EXPECT_TRUE(locator->AreValuesValid());
    EXPECT_EQ(locator->GetValueCount(), node->GetDeltaMesh()->GetLevelVertCount(0));
    Command(4);   // the same camera: the projection stays current
    EXPECT_TRUE(locator->AreValuesValid());
    Command(5);   // nothing
    EXPECT_TRUE(locator->AreValuesValid());

    MFnMatrixData fn;
    MMatrix moved;
    moved[3][0] = 0.5;
    MPlug(locatorNode, MorvekStencilLocator::attrs.camToWorld).setValue(fn.create(moved));
    Command(4);
    EXPECT_FALSE(locator->AreValuesValid());
    Command(3);
    EXPECT_TRUE(locator->AreValuesValid());
    MPlug(locatorNode, MorvekStencilLocator::attrs.camposition).child(0).setValue(0.1);
    EXPECT_FALSE(locator->AreValuesValid());
}

// Within 6 levels per channel, with at most 0.5 % of the pixels beyond that.
TEST_F(StencilLocator, DrawsTheFrameThroughTheView)
{
    MImage empty = Picture();
    Hand(node.get());
    Command(2);
    Place(1.1);
    MImage picture = Picture();
    EXPECT_NE(Middle(picture), Middle(empty));   // the frame covers the middle of the view
    ExpectLikeReference(picture, "stencil_locator.png", dirs.dir, 6, 0.005);
}
