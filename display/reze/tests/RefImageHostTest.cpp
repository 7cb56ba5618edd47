// Reference pictures on the host side: loading picture files (and refusing files that are missing,
// cut short or not pictures without losing anything), the icon files and their names, the list's
// host operations, and the texture of the shown picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <reze/MImage.h>

#include "display/core/KRefImage.h"
#include "display/reze/MKDisplayRefImageObj.h"
#include "display/reze/MKRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "display/reze/tests/DisplayFixture.h"
#include "maps/reze/tests/HostFixture.h"
#include "reze/binding/MKTargetSwatch.h"

using namespace morvek_test;

namespace {

struct RefImages : HostTest {
    RefImages() : HostTest("refimages") {}
    std::string red, blue;
    void SetUp() override
    {
        red = dirs.dir + "red.png";
        blue = dirs.dir + "blue.png";
        WriteSolidPng(red, 4, 3, 255, 0, 0, 255);
        WriteSolidPng(blue, 5, 5, 0, 0, 255, 255);
    }
    std::string loadError(const std::string& path) const
    {
        return "MKRefImage::Load can not load image file (" + path + ")\n";
    }
};

// A stand-in locator: the frame is fixed.
struct FixedFrame : MKDisplayRefImageObj {
    using MKDisplayRefImageObj::MKDisplayRefImageObj;
    void Show() override {}
    void Hide() override {}
    KPoint3 GetAxis() override { return KPoint3(0, 0, -1); }
    KPoint3 GetRight() override { return KPoint3(1, 0, 0); }
    KPoint3 GetUp() override { return KPoint3(0, 1, 0); }
    KPoint3 GetCenter() override { return KPoint3(0, 0, -5); }
};

}  // namespace

TEST_F(RefImages, LoadsAPictureFile)
{
    MKRefImage image;
    const std::string name = image.GetName();
    ASSERT_EQ(name[0], 'r');   // "r" and a random number
    ASSERT_TRUE(image.Load(red.c_str()));
    EXPECT_STREQ(image.GetPath(), red.c_str());
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_FLOAT_EQ(image.GetPixels()[0], 1.0f);
    EXPECT_EQ(image.GetSwatch()[0], 255);

    MKRefImage named(blue.c_str(), "front");
    EXPECT_STREQ(named.GetName(), "front");
    EXPECT_STREQ(named.GetPath(), blue.c_str());
    MKRefImage unloadable((dirs.dir + "nothing.png").c_str(), "side");
    EXPECT_STRNE(unloadable.GetName(), "side");
    EXPECT_EQ(unloadable.GetPath(), nullptr);
}

// A file that is missing, empty, cut short or not a picture is refused with the error naming it;
// the image keeps its path and picture, and the list keeps its shown picture.
TEST_F(RefImages, BadFilesChangeNothing)
{
    const std::string truncated = dirs.dir + "truncated.png", text = dirs.dir + "notes.png",
                      empty = dirs.dir + "empty.png", cut = dirs.dir + "cut.png";
    WriteFile(truncated, PngHeaderOnly(64, 64));
    WriteFile(text, "these are notes, not a picture\n");
    WriteFile(empty, "");
    const std::string whole = ReadFile(red);
    WriteFile(cut, whole.substr(0, whole.size() / 2));

    MKRefImageCollection images(nullptr);
    auto* image = static_cast<MKRefImage*>(images.AddImage());
    ASSERT_TRUE(image->Load(red.c_str()));
    ASSERT_TRUE(images.ShowImage(0));
    for (const std::string& bad : {dirs.dir + "missing.png", truncated, text, empty, cut}) {
        EXPECT_FALSE(image->Load(bad.c_str())) << bad;
        EXPECT_TRUE(SawError(loadError(bad))) << bad;
        EXPECT_STREQ(image->GetPath(), red.c_str()) << bad;
        ASSERT_NE(image->GetPixels(), nullptr) << bad;
        EXPECT_EQ(image->GetWidth(), 4) << bad;
        EXPECT_EQ(images.GetVisibleIndex(), 0) << bad;
    }
    EXPECT_FALSE(image->Load(""));
}

// The icon: 60 x 60, alpha 255, framed two pixels deep in pure green while the image is shown; its
// file "refimage_<name>.png" in the user's bitmap directory, the name made safe as one file name.
TEST_F(RefImages, SwatchIcons)
{
    MKRefImage image(red.c_str(), "front");
    EXPECT_EQ(image.SwatchFileName(), MString("refimage_front.png"));
    MKRefImage empty;
    EXPECT_EQ(empty.SwatchFileName(), MString("EMPTY.png"));
    EXPECT_FALSE(empty.WriteSwatch());

    MImage icon;
    ASSERT_TRUE(image.SetVisible(true));
    ASSERT_TRUE(image.SwatchPicture(icon));
    unsigned int w = 0, h = 0;
    icon.getSize(w, h);
    ASSERT_EQ(w, 60u);
    ASSERT_EQ(h, 60u);
    auto at = [&](int x, int y) { return icon.pixels() + (y * 60 + x) * 4; };
    for (auto xy : {std::pair<int, int>{0, 30}, {1, 30}, {58, 30}, {59, 30}, {30, 0}, {30, 1}, {30, 59}}) {
        const unsigned char* p = at(xy.first, xy.second);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_EQ(at(2, 30)[0], 255);   // inside the frame: the picture's red
    image.SetVisible(false);
    ASSERT_TRUE(image.SwatchPicture(icon));
    EXPECT_EQ(at(0, 0)[0], 255);

    ASSERT_TRUE(image.WriteSwatch());
    EXPECT_TRUE(Exists(dirs.Bitmaps() + "refimage_front.png"));
    image.SetName("../up/and out");
    EXPECT_EQ(image.SwatchFileName().asChar(), std::string("refimage_") +
                                                   MKTargetSwatch::SafeFileComponent("../up/and out") + ".png");
    EXPECT_EQ(std::string(image.SwatchFileName().asChar()).find('/'), std::string::npos);
}

TEST_F(RefImages, ListOperations)
{
    MKRefImageCollection images(nullptr);
    EXPECT_TRUE(images.WriteSwatches());   // nothing to write
    images.AddImage();
    images.GetHostImage(0)->Load(red.c_str());
    EXPECT_TRUE(images.WriteSwatches());
    images.AddImage();                      // no picture: no icon
    EXPECT_FALSE(images.WriteSwatches());
    EXPECT_FALSE(images.RemoveImage(2));
    EXPECT_FALSE(images.RemoveImage(-1));
    EXPECT_TRUE(images.RemoveImage(0));
    EXPECT_EQ(images.GetCount(), 1);
    std::unique_ptr<DorvantaSDK::KRefImage> made(images.CreateImage());
    EXPECT_EQ(images.GetCount(), 1);
}

// The texture holds the shown picture; with none shown nothing is uploaded. The frame's corners
// follow the node's rotation and size.
TEST_F(RefImages, TextureAndFrame)
{
    DisplayNode node;
    auto* images = new MKRefImageCollection(&node);
    node.RefImagesRef() = images;
    images->AddImage();
    images->GetHostImage(0)->Load(red.c_str());
    ASSERT_TRUE(BeginGL());
    FixedFrame frame(&node);
    frame.UpdateTexture();
    EXPECT_FALSE(frame.IsUploaded());
    ASSERT_TRUE(images->ShowImage(0));
    frame.UpdateTexture();
    EXPECT_TRUE(frame.IsUploaded());
    EXPECT_NE(frame.GetTexture(), 0u);
    frame.DrawQuad();
    images->ShowImage(-1);
    frame.UpdateTexture();
    EXPECT_FALSE(frame.IsUploaded());
    EndGL();
    // With a node, half-sizes are the node's "refimageSize" (1, 1 here) in world units.
    const KPoint3 sized = frame.GetCorner(1);
    EXPECT_FLOAT_EQ(sized.x, 1.0f);
    EXPECT_FLOAT_EQ(sized.y, -1.0f);

    FixedFrame detached(nullptr);
    const KPoint3 c0 = detached.GetCorner(0), c2 = detached.GetCorner(2), other = detached.GetCorner(7);
    EXPECT_FLOAT_EQ(c0.x, 10.0f);
    EXPECT_FLOAT_EQ(c0.y, 10.0f);
    EXPECT_FLOAT_EQ(c2.x, -10.0f);
    EXPECT_FLOAT_EQ(other.z, -5.0f);
    node.RefImagesRef() = nullptr;
    delete images;
}
