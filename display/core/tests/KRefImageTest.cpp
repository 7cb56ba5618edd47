// The reference pictures' core: the exact bytes of the list's chunks and their round trip, which
// picture is shown, names, and the thumbnail and pixels taken from a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "display/core/KRefImage.h"
#include "display/core/KRefImageCollection.h"

using namespace DorvantaSDK;

namespace {

// A picture of w x h RGBA pixels whose red is 10 x + 50 y, green 7, blue x + y, alpha 255.
std::vector<unsigned char> Ramp(int w, int h)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(10 * x + 50 * y);
            p[1] = 7;
            p[2] = static_cast<unsigned char>(x + y);
            p[3] = 255;
        }
    return bytes;
}

// An image whose file is any path not starting with "missing": it loads a 3 x 2 ramp.
class RampImage : public KRefImage {
public:
    bool SetPixels(const KPixelView* picture) override
    {
        if (!picture) {
            FreePixels();
            return true;
        }
        return FillFrom(*picture);
    }
    bool LoadFromPath() override
    {
        if (!GetPath() || std::strncmp(GetPath(), "missing", 7) == 0) return false;
        static const std::vector<unsigned char> bytes = Ramp(3, 2);
        KPixelView view{bytes.data(), 3, 2, 4};
        return SetPixels(&view);
    }
};

class RampCollection : public KRefImageCollection {
public:
    RampCollection() : KRefImageCollection(nullptr) {}
    KRefImage* AddImage() override
    {
        images.push_back(new RampImage());
        return images.back();
    }
    bool RemoveImage(int i) override
    {
        KRefImage* image = GetImage(i);
        if (!image) return false;
        images.erase(images.begin() + i);
        delete image;
        return true;
    }
    KRefImage* CreateImage() override { return new RampImage(); }
};

using Bytes = std::vector<unsigned char>;

Bytes Written(const KRefImageCollection& c)
{
    KChunkStream s;
    s.BeginWrite();
    EXPECT_EQ(c.Write(s), 0);
    s.EndWrite();
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// Puts bytes into a stream and starts reading them.
void Load(KChunkStream& s, const Bytes& bytes)
{
    ASSERT_EQ(s.Resize(static_cast<uint32_t>(bytes.size())), 0);
    std::memcpy(s.GetData(), bytes.data(), bytes.size());
    ASSERT_EQ(s.BeginRead(), 0);
}

// The stream items as the format gives them.
struct Expect {
    Bytes b{'0', '0', '7', '<'};
    Expect& begin(uint16_t tag)
    {
        b.push_back('!');
        b.push_back(tag & 0xff);
        b.push_back(tag >> 8);
        return *this;
    }
    Expect& end()
    {
        b.push_back('*');
        return *this;
    }
    Expect& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
        return *this;
    }
    Expect& integer(uint16_t tag, int v)
    {
        begin(tag);
        b.push_back('@');
        return u32(static_cast<uint32_t>(v)).end();
    }
    Expect& text(uint16_t tag, const std::string& t)
    {
        begin(tag);
        b.push_back('%');
        u32(static_cast<uint32_t>(t.size() + 1));
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
        return end();
    }
};

}  // namespace

// Chunk 1653: the flag (1654), then per image 1655 holding 1664 with name (1665), path (1667) and
// the shown flag (1666); an image without a path writes no 1667. Read back, the list writes the
// same bytes again, and the shown picture came back from its file.
TEST(RefImageChunks, ExactBytesAndRoundTrip)
{
    RampCollection c;
    c.SetFlag(true);
    KRefImage* front = c.AddImage();
    front->SetName("front");
    front->SetPath("pics/front.png");
    ASSERT_TRUE(front->Reload());
    ASSERT_TRUE(c.ShowImage(0));
    c.AddImage()->SetName("side");

    Expect e;
    e.begin(1653).integer(1654, 1);
    e.begin(1655).begin(1664).text(1665, "front").text(1667, "pics/front.png").integer(1666, 1).end().end();
    e.begin(1655).begin(1664).text(1665, "side").integer(1666, 0).end().end();
    e.end();
    e.b.push_back('>');
    const Bytes bytes = Written(c);
    EXPECT_EQ(bytes, e.b);

    KChunkStream s;
    Load(s, bytes);
    RampCollection back;
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_TRUE(back.GetFlag());
    EXPECT_STREQ(back.GetImage(0)->GetPath(), "pics/front.png");
    EXPECT_EQ(back.GetVisibleIndex(), 0);
    EXPECT_NE(back.GetImage(0)->GetPixels(), nullptr);
    EXPECT_EQ(back.GetImage(1)->GetPath(), nullptr);
    EXPECT_EQ(Written(back), bytes);
}

// A stored picture whose file no longer loads comes back as an empty, hidden entry; a cut-off
// list fails with the stream's code and keeps no half-read image.
TEST(RefImageChunks, MissingFileAndCutOffStream)
{
    RampCollection c;
    KRefImage* gone = c.AddImage();
    gone->SetPath("pics/a.png");
    ASSERT_TRUE(gone->Reload());
    ASSERT_TRUE(c.ShowImage(0));
    gone->SetPath("missing.png");
    const Bytes bytes = Written(c);

    KChunkStream s;
    Load(s, bytes);
    RampCollection back;
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_STREQ(back.GetImage(0)->GetPath(), "missing.png");
    EXPECT_FALSE(back.GetImage(0)->IsVisible());
    EXPECT_EQ(back.GetImage(0)->GetPixels(), nullptr);

    for (size_t cut : {bytes.size() / 2, bytes.size() - 4}) {
        KChunkStream shortStream;
        Load(shortStream, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        RampCollection partial;
        EXPECT_NE(partial.Read(shortStream), 0) << "cut at " << cut;
        EXPECT_EQ(partial.GetCount(), 0) << "cut at " << cut;
    }
}

// ShowImage: -1 hides all; an index past the list or of an image without a picture changes
// nothing; otherwise the image becomes the only visible one.
TEST(RefImageList, ShowImage)
{
    RampCollection c;
    for (const char* path : {"a.png", "missing.png", "b.png"}) {
        KRefImage* image = c.AddImage();
        image->SetPath(path);
        image->Reload();
    }
    struct Row {
        int index;
        bool answer;
        int visibleAfter;
    } rows[] = {{2, true, 2}, {1, false, 2}, {3, false, 2}, {-2, false, 2}, {0, true, 0}, {-1, true, -1}};
    for (const Row& r : rows) {
        EXPECT_EQ(c.ShowImage(r.index), r.answer) << r.index;
        EXPECT_EQ(c.GetVisibleIndex(), r.visibleAfter) << r.index;
    }
    EXPECT_EQ(c.GetVisibleImage(), nullptr);
    EXPECT_FALSE(c.ReloadAll());   // one file is missing
    EXPECT_TRUE(c.RemoveImage(1));
    EXPECT_TRUE(c.ReloadAll());
    EXPECT_FALSE(c.RemoveImage(2));
}

// An empty name or path is stored as "none"; a picture without a path is never made visible.
TEST(RefImageList, NamesAndVisibility)
{
    RampImage image;
    EXPECT_EQ(image.GetName(), nullptr);
    image.SetName("");
    EXPECT_STREQ(image.GetName(), "none");
    image.SetPath("");
    EXPECT_STREQ(image.GetPath(), "none");
    EXPECT_FALSE(image.SetVisible(true));
    EXPECT_FALSE(image.IsVisible());
    EXPECT_TRUE(image.SetVisible(false));
}

// Pixels: (width - 1) x (height - 1) RGBA values, row y at y (width - 1), the picture's last row
// and column left out. Thumbnail: 60 x 60 RGB, pixel (x, y) the box around picture pixel
// (int(2 x / 59), int(y / 59)) of a 3 x 2 picture (box half-sizes 0 there).
TEST(RefImagePixels, PixelsAndThumbnail)
{
    RampImage image;
    image.SetPath("ramp.png");
    ASSERT_TRUE(image.Reload());
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    const float* p = image.GetPixels();
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[4], 10.0f / 255.0f);   // (1, 0)
    EXPECT_FLOAT_EQ(p[6], 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(p[7], 1.0f);
    const unsigned char* s = image.GetSwatch();
    EXPECT_EQ(s[59 * 180 + 59 * 3 + 0], 20 + 50);   // picture pixel (2, 1)
    EXPECT_EQ(s[59 * 180 + 30 * 3 + 2], 1 + 1);     // x = 30 gives column int(60 / 59) = 1
    EXPECT_EQ(s[0 * 180 + 0 * 3 + 1], 7);

    // A 1 x 1 picture fills the thumbnail but no pixel value.
    const unsigned char one[4] = {200, 100, 50, 255};
    KPixelView single{one, 1, 1, 4};
    ASSERT_TRUE(image.SetPixels(&single));
    EXPECT_EQ(image.GetSwatch()[59 * 180 + 59 * 3], 200);
    EXPECT_FLOAT_EQ(image.GetPixels()[0], 0.0f);
    // Fewer than 4 bytes a pixel is refused; dropping the picture hides the image.
    KPixelView rgb{one, 1, 1, 3};
    EXPECT_FALSE(image.SetPixels(&rgb));
    ASSERT_TRUE(image.SetVisible(true));
    image.SetPixels(static_cast<const KPixelView*>(nullptr));
    EXPECT_EQ(image.GetSwatch(), nullptr);
    EXPECT_FALSE(image.IsVisible());
}

// Box averaging: a 120 x 2 picture seen as 60 x 60 averages columns 2 x - 1 .. 2 x + 1 around
// centre int(119 x / 59), rounded to the nearest integer.
TEST(RefImagePixels, BoxAverage)
{
    const int w = 120, h = 2;
    std::vector<unsigned char> bytes(w * h * 4, 0);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) bytes[(y * w + x) * 4] = static_cast<unsigned char>(x);
    KPixelView view{bytes.data(), w, h, 4};
    int out[4];
    KRefImage::Sample(view, 10, 0, 60, 60, 3, out);
    const int c = 119 * 10 / 59;   // 20: columns 19, 20, 21
    EXPECT_EQ(out[0], c);
    KRefImage::Sample(view, 0, 0, 60, 60, 3, out);   // columns 0 and 1 only: 0.5 rounds to 1
    EXPECT_EQ(out[0], 1);
}
