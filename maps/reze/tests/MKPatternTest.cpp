// Host patterns: the block build from a picture, the box filter, failed
// pictures, the preview file and the GL texture hand-over on selection.
#include <algorithm>
#include <cstring>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KFalloffCache.h"
#include "reze/gl/GLFunctions.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "maps/reze/tests/HostFixture.h"

using DorvantaSDK::KPattern;
using DorvantaSDK::testing::TestNode;
using namespace morvek_test;

namespace {

class PatternTest : public HostTest {
protected:
    PatternTest() : HostTest("pattern") {}
    std::string Png(const std::string& leaf, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        const std::string path = dirs.dir + leaf;
        WriteSolidPng(path, 8, 8, r, g, b, a);
        return path;
    }
    TestNode node;
};

TEST_F(PatternTest, BlocksFollowThePictureAndTheColourAsAlphaSetting)
{
    // Expected preview texels at (0, 0) (checker 50) and (10, 0) (checker 110).
    struct Row {
        const char* label;
        unsigned char r, g, b, a;
        bool colorAsAlpha;
        unsigned char preview0, preview10;
        float colour[4];
        float grey;
    } rows[] = {
        {"white, colour as alpha", 255, 255, 255, 255, true, 255, 255, {1, 1, 1, 1}, 1.0f},
        {"black opaque, colour as alpha", 0, 0, 0, 255, true, 50, 110, {1, 1, 1, 0}, 0.0f},
        {"transparent red, plain", 255, 0, 0, 0, false, 50, 110, {1, 0, 0, 0}, 0.0f},
        {"opaque grey, plain", 100, 100, 100, 255, false, 100, 100, {100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1},
         300.0f * 255 / 195075.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        node.settings.colorAsAlpha = row.colorAsAlpha;
        MKPattern p(&node, Png("solid.png", row.r, row.g, row.b, row.a).c_str(), "solid");
        ASSERT_NE(p.GetMap(), nullptr);
        EXPECT_STREQ(p.GetName(), "solid");
        unsigned char r, g, b;
        p.GetPreviewRGB(0, 0, r, g, b);
        EXPECT_EQ(r, row.preview0);
        p.GetPreviewRGB(10, 0, r, g, b);
        EXPECT_EQ(r, row.preview10);
        for (int i : {0, 1000, KPattern::kMapStride * KPattern::kMapStride}) {
            const auto& t = p.GetColorMap()[i];
            EXPECT_FLOAT_EQ(t.x, row.colour[0]);
            EXPECT_FLOAT_EQ(t.w, row.colour[3]);
            EXPECT_FLOAT_EQ(p.GetMapValue(i), row.grey);
        }
        EXPECT_FLOAT_EQ(p.GetSwatchValue(59 * 59), row.grey);
    }
}

// Every cell of the map is the box filter's mean around its own pixel: a picture whose pixels all
// differ, wide enough that a cell's box spans three columns, checked at cells across the map,
// its last row and column among them, against the box worked out here from the pixels read back.
TEST_F(PatternTest, EveryMapCellIsItsOwnBoxMean)
{
    const int w = 3000, h = 5;
    MImage img;
    img.create(w, h, 4, MImage::kByte);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = img.pixels() + 4 * (y * w + x);
            p[0] = static_cast<unsigned char>(x * 7 + y * 3);
            p[1] = static_cast<unsigned char>(x / 11 + y * 50);
            p[2] = static_cast<unsigned char>(x * 13);
            p[3] = static_cast<unsigned char>(255 - (x + y * 17) % 200);
        }
    const std::string path = dirs.dir + "varied.png";
    ASSERT_TRUE(img.writeToFile(path.c_str(), "png"));
    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str(), MImage::kByte));
    MKPattern p(&node, path.c_str(), "varied");
    ASSERT_NE(p.GetMap(), nullptr);
    const int side = KPattern::kMapSide;
    // Half a cell each way around the pixel under the cell: trunc(3000 * 0.5 / 1480) = 1 column,
    // trunc(5 * 0.5 / 1480) = 0 rows.
    const auto expected = [&](int c, int r, unsigned char* out) {
        const int cx = static_cast<int>((w - 1) * (static_cast<float>(c) / (side - 1)));
        const int cy = static_cast<int>((h - 1) * (static_cast<float>(r) / (side - 1)));
        unsigned long sum[4] = {0, 0, 0, 0}, n = 0;
        for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, w - 1); ++x, ++n)
            for (int k = 0; k < 4; ++k) sum[k] += back.pixels()[4 * (cy * w + x) + k];
        for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>(sum[k] / n);
    };
    for (int r : {0, 1, 369, 370, 740, 1110, 1478, 1479})
        for (int c : {0, 1, 2, 3, 500, 739, 1000, 1477, 1478}) {
            SCOPED_TRACE(std::to_string(c) + ", " + std::to_string(r));
            unsigned char e[4];
            expected(c, r, e);
            const int i = c + KPattern::kMapStride * r;
            const auto& t = p.GetColorMap()[i];
            EXPECT_FLOAT_EQ(t.x, e[0] / 255.0f);
            EXPECT_FLOAT_EQ(t.y, e[1] / 255.0f);
            EXPECT_FLOAT_EQ(t.z, e[2] / 255.0f);
            EXPECT_FLOAT_EQ(t.w, e[3] / 255.0f);
            EXPECT_FLOAT_EQ(p.GetMapValue(i), static_cast<float>((e[0] + e[1] + e[2]) * e[3]) / 195075.0f);
        }
    // The last cell of a row shares its place with the first of the next; the last row's is its own.
    unsigned char e[4];
    expected(side - 1, side - 1, e);
    EXPECT_FLOAT_EQ(p.GetColorMap()[(side - 1) * (KPattern::kMapStride + 1)].x, e[0] / 255.0f);
}

TEST_F(PatternTest, BoxFilterAveragesTheCellsNeighbourhood)
{
    // 4 x 4 picture, pixel value 10 * (x + 4 y). On a 2 x 2 grid the half
    // widths are trunc(4 * 0.5 / 2) = 1; cell (0, 0) centres on pixel (0, 0)
    // and takes x, y in {0, 1}: (0 + 10 + 40 + 50) / 4 = 25; cell (1, 1)
    // centres on (3, 3) and takes x, y in {2, 3}: (100 + 110 + 140 + 150) / 4 = 125.
    MImage img;
    img.create(4, 4, 4, MImage::kByte);
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c) img.pixels()[4 * k + c] = static_cast<unsigned char>(10 * k);
    unsigned char r = 1, g = 1, b = 1, a = 1;
    ASSERT_TRUE(MKPattern::SampleImage(img, 0, 0, 2, 2, r, g, b, a));
    EXPECT_EQ(r, 25);
    ASSERT_TRUE(MKPattern::SampleImage(img, 1, 1, 2, 2, r, g, b, a));
    EXPECT_EQ(a, 125);
    float grey = -1.0f;
    ASSERT_TRUE(MKPattern::SampleImageGrey(img, 1, 1, 2, 2, grey));
    EXPECT_FLOAT_EQ(grey, 3.0f * 125 * 125 / 195075.0f);
    ASSERT_TRUE(MKPattern::SampleImageRGB(img, 0, 0, 2, 2, r, g, b));
    EXPECT_EQ(b, 25);

    // Three bytes a pixel: the colour sample refuses and leaves its outputs.
    MImage rgb;
    rgb.create(4, 4, 3, MImage::kByte);
    r = 7;
    grey = 0.5f;
    EXPECT_FALSE(MKPattern::SampleImage(rgb, 0, 0, 2, 2, r, g, b, a));
    EXPECT_FALSE(MKPattern::SampleImageGrey(rgb, 0, 0, 2, 2, grey));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(grey, 0.5f);
    EXPECT_TRUE(MKPattern::SampleImageRGB(rgb, 0, 0, 2, 2, r, g, b));
}

TEST_F(PatternTest, BadPicturesLeaveAnEmptyPatternWithBothErrors)
{
    const std::string good = ReadFile(Png("good.png", 1, 2, 3, 255));
    struct Row {
        const char* label;
        std::string bytes;  // empty with write false: no file at all
        bool write;
    } rows[] = {
        {"missing", "", false},
        {"zero size", "", true},
        {"not an image", "[pattern] this is text\n", true},
        {"cut short", good.substr(0, good.size() / 2), true},
        {"65536 x 65536 in the header", PngHeaderOnly(65536, 65536), true},
        {"zero width in the header", PngHeaderOnly(0, 16), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string path = dirs.dir + "bad.png";
        std::remove(path.c_str());
        if (row.write) WriteFile(path, row.bytes);
        session->clearJournal();
        MKPattern p(&node, path.c_str(), "bad");
        EXPECT_TRUE(SawError("Morvek: can read pattern (" + path + ")"));
        EXPECT_TRUE(SawError("MKPattern::Load can not load image file (" + path + ")"));
        EXPECT_STREQ(p.GetName(), "none");
        EXPECT_EQ(p.GetFile(), nullptr);
        EXPECT_EQ(p.GetSwatchFileName(), "EMPTY.png");
        EXPECT_EQ(p.GetMap(), nullptr);
        EXPECT_FALSE(p.Select(true));
        EXPECT_FALSE(p.RebuildFromImage());
    }
}

TEST_F(PatternTest, ReloadAndRebuildFollowTheFileAndThePicture)
{
    const std::string path = Png("p.png", 255, 255, 255, 255);
    MKPattern p(&node, path.c_str(), "p");
    EXPECT_FLOAT_EQ(p.GetMapValue(0), 1.0f);
    // The owner's setting changes; the rebuild reads the kept picture.
    WriteSolidPng(path, 8, 8, 0, 0, 0, 255);
    node.settings.colorAsAlpha = true;
    ASSERT_TRUE(p.Rebuild());
    EXPECT_FLOAT_EQ(p.GetColorMap()[0].w, 1.0f);
    ASSERT_TRUE(p.Reload());
    EXPECT_FLOAT_EQ(p.GetColorMap()[0].w, 0.0f);

    MKPattern empty(&node);
    EXPECT_FALSE(empty.LoadFromFile());
    EXPECT_FALSE(empty.RebuildFromImage());
}

TEST_F(PatternTest, PreviewFileHasAGreenFrameWhenSelectedAndOneSafeName)
{
    MKPattern p(&node, Png("p.png", 200, 100, 50, 255).c_str(), "../up/dots");
    EXPECT_EQ(p.GetSwatchFileName(), "kpattern_.._up_dots.png");
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        p.Select(selected);
        ASSERT_TRUE(p.WriteSwatch());
        MImage img;
        ASSERT_TRUE(img.readFromFile((dirs.Bitmaps() + p.GetSwatchFileName()).c_str()));
        unsigned w = 0, h = 0;
        img.getSize(w, h);
        ASSERT_EQ(w, 60u);
        ASSERT_EQ(h, 60u);
        const unsigned char* px = img.pixels();
        const unsigned char green[4] = {0, 255, 0, 255}, colour[4] = {200, 100, 50, 255};
        for (int rc : {0, 1, 58, 59}) {
            EXPECT_EQ(std::memcmp(px + 4 * (60 * rc + 30), selected ? green : colour, 4), 0) << rc;
            EXPECT_EQ(std::memcmp(px + 4 * (60 * 30 + rc), selected ? green : colour, 4), 0) << rc;
        }
        EXPECT_EQ(std::memcmp(px + 4 * (60 * 2 + 2), colour, 4), 0);
    }
    EXPECT_FALSE(Exists(dirs.dir + "app/prefs/up"));

    // An over-long name still makes one component of at most 255 bytes.
    p.SetName(std::string(400, 'n').c_str());
    EXPECT_EQ(p.GetSwatchFileName().size(), 255u);
    EXPECT_TRUE(p.WriteSwatch());

    // An unwritable directory: the error names the path.
    std::system(("rm -rf '" + dirs.Bitmaps() + "' && touch '" + dirs.dir + "app/prefs/icons'").c_str());
    session->clearJournal();
    MKPattern q(&node, Png("q.png", 1, 1, 1, 255).c_str(), "q");
    EXPECT_FALSE(q.WriteSwatch());
    EXPECT_TRUE(SawError("MKPattern: can not write pattern preview "));
    MKPattern none(&node);
    EXPECT_FALSE(none.WriteSwatch());
}

TEST_F(PatternTest, SelectionHandsTheTextureOver)
{
    ASSERT_TRUE(BeginGL());
    InitGLFunctionPointers();
    MKPatternCollection c(&node);
    auto* p0 = static_cast<MKPattern*>(c.AddPattern());
    auto* p1 = static_cast<MKPattern*>(c.AddPattern());
    auto* never = static_cast<MKPattern*>(c.AddPattern());
    ASSERT_TRUE(p0->Load(Png("a.png", 10, 20, 30, 255).c_str()));
    ASSERT_TRUE(p1->Load(Png("b.png", 40, 50, 60, 255).c_str()));

    ASSERT_TRUE(c.Select(0));
    EXPECT_NE(p0->GetGlTexture(), 0u);
    ASSERT_TRUE(c.Select(1));
    EXPECT_EQ(p0->GetGlTexture(), 0u);
    const unsigned t1 = p1->GetGlTexture();
    ASSERT_NE(t1, 0u);
    EXPECT_TRUE(glIsTexture(t1));
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t1);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, +KPattern::kMapStride);

    ASSERT_TRUE(c.Select(1));
    EXPECT_EQ(p1->GetGlTexture(), t1);

    // A pattern that was never built cannot be selected, but the previous
    // one has already given its texture up and stays selected.
    EXPECT_FALSE(c.Select(2));
    EXPECT_EQ(p1->GetGlTexture(), 0u);
    EXPECT_EQ(c.GetSelected(), p1);
    EXPECT_EQ(never->GetGlTexture(), 0u);

    // Selecting the selected pattern again touches no texture.
    ASSERT_TRUE(c.Select(1));
    EXPECT_EQ(p1->GetGlTexture(), 0u);
    ASSERT_TRUE(c.Select(0));
    EXPECT_NE(p0->GetGlTexture(), 0u);
    ASSERT_TRUE(c.Select(-1));
    EXPECT_EQ(p0->GetGlTexture(), 0u);
    EXPECT_EQ(c.GetSelected(), nullptr);

    p1->UpdateTexture(0.5f, nullptr, nullptr);
    p1->BindTexture(1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), p1->GetGlTexture());
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    glMatrixMode(GL_MODELVIEW);
    GLFn().glActiveTexture(GL_TEXTURE0);

    EXPECT_TRUE(c.RemovePattern(2));
    EXPECT_EQ(c.GetCount(), 2);
}

// A falloff that is 1 at the centre and falls linearly to 0 at the rim.
struct LinearFalloff : DorvantaSDK::KFalloffCache {
    LinearFalloff() : KFalloffCache(2)
    {
        values = {1.0f, 0.0f};
        positions = {0.0f, 1.0f};
        step = 1.0f;
    }
    void Update() override {}
};

TEST_F(PatternTest, TheUploadAppliesOpacityTintAndFalloff)
{
    ASSERT_TRUE(BeginGL());
    InitGLFunctionPointers();
    MKPattern p(&node, Png("p.png", 255, 255, 255, 255).c_str(), "p");
    const int side = KPattern::kMapStride;
    std::vector<float> texels(static_cast<size_t>(side) * side * 4);
    auto read = [&]() {
        glBindTexture(GL_TEXTURE_2D, p.GetGlTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    auto at = [&](int col, int row) { return &texels[(static_cast<size_t>(row) * side + col) * 4]; };

    p.UploadTexture(1.0f, nullptr, nullptr);  // no texture name yet: nothing happens
    EXPECT_EQ(p.GetGlTexture(), 0u);
    const DorvantaSDK::KPoint3 tint(0.5f, 1.0f, 1.0f);
    p.UpdateTexture(0.5f, &tint, nullptr);
    read();
    // The texture keeps 8 bits a channel: values within one step of 1/255.
    const float step = 1.0f / 255.0f;
    EXPECT_NEAR(at(3, 3)[0], 0.5f, step);
    EXPECT_FLOAT_EQ(at(3, 3)[1], 1.0f);
    EXPECT_NEAR(at(3, 3)[3], 0.5f, step);

    // The falloff takes the distance from texel (740, 740), held at 740.
    LinearFalloff falloff;
    p.UpdateTexture(1.0f, nullptr, &falloff);
    read();
    EXPECT_FLOAT_EQ(at(740, 740)[3], 1.0f);
    EXPECT_NEAR(at(740 + 370, 740)[3], 0.5f, step);
    EXPECT_FLOAT_EQ(at(0, 0)[3], 0.0f);
    EXPECT_FLOAT_EQ(at(0, 0)[0], 1.0f);
}

}  // namespace
