// The reference-image locator in the stand-in: its hidden attributes and fixed bounds, command 2
// reading the hand-off value first when it has none yet, nothing drawn once every image is
// hidden, a value of another type refused, and the visible image drawn through the view,
// compared with its reference picture.
#include "display/reze/MKRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "display/reze/MorvekRefImageLocator.h"
#include "display/reze/tests/LocatorFixture.h"

using namespace morvek_test;

namespace {

class RefImageLocator : public LocatorTest<MorvekRefImageLocator> {
protected:
    RefImageLocator() : LocatorTest("refimagelocator", "morvekRefImage") {}

    void SetUp() override
    {
        LocatorTest::SetUp();
        node.reset(new DisplayNode);
        node->settings.refimageOpac = 0.9f;
        node->settings.refimageSize[0] = 0.03f;
        node->settings.refimageSize[1] = 0.02f;
        images = new MKRefImageCollection(node.get());
        node->RefImagesRef() = images;
        // Four coloured quarters, so that the picture shows the image's orientation.
        MImage picture;
        const unsigned side = 33;
        ASSERT_TRUE(picture.create(side, side, 4, MImage::kByte));
        unsigned char* px = picture.pixels();
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x) {
                unsigned char* p = px + 4 * (y * side + x);
                p[0] = x < side / 2 ? 230 : 30;
                p[1] = y < side / 2 ? 200 : 40;
                p[2] = (x + y) % 2 ? 160 : 120;
                p[3] = 255;
            }
        auto* image = static_cast<MKRefImage*>(images->AddImage());
        ASSERT_TRUE(image->SetPixels(&picture));
        ASSERT_TRUE(images->ShowImage(0));
    }
    void TearDown() override
    {
        LocatorTest::TearDown();
        node->RefImagesRef() = nullptr;
        delete images;
        node.reset();
    }
    void Hand(DorvantaSDK::KNode* engine, const MTypeId& type = MorvekRefImageCallback::id)
    {
        LocatorTest::Hand(engine, type);
    }

    std::unique_ptr<DisplayNode> node;
    MKRefImageCollection* images = nullptr;
};

}  // namespace

TEST_F(RefImageLocator, HiddenAttributesAndFixedBounds) { ExpectAttributesAndBounds(); }

// Command 2 reads a value the locator has not seen yet; a value of another type is refused.
TEST_F(RefImageLocator, CommandTwoFetchesTheValueFirst)
{
    Hand(node.get());
    locator->SetNode(nullptr);
    Command(2);
    EXPECT_EQ(locator->GetNode(), node.get());
    EXPECT_TRUE(locator->IsUploaded());

    Hand(nullptr, MorvekStencilCallback::id);
    EXPECT_TRUE(SawError("MorvekRefImageLocator: data typeIds do not match"));
    EXPECT_EQ(locator->GetNode(), node.get());
}

TEST_F(RefImageLocator, HiddenImagesDrawNothing)
{
    MImage empty = Picture();
    Hand(node.get());
    Place(1.05);
    ASSERT_TRUE(images->ShowImage(-1));
    Command(2);
    EXPECT_FALSE(locator->IsUploaded());
    MImage picture = Picture();
    EXPECT_EQ(Middle(picture), Middle(empty));
}

// Within 6 levels per channel, with at most 0.5 % of the pixels beyond that.
TEST_F(RefImageLocator, DrawsTheVisibleImageThroughTheView)
{
    MImage empty = Picture();
    Hand(node.get());
    Command(2);
    Place(1.05);
    MImage picture = Picture();
    EXPECT_NE(Middle(picture), Middle(empty));
    ExpectLikeReference(picture, "refimage_locator.png", dirs.dir, 6, 0.005);
}
