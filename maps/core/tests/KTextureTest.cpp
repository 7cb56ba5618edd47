/*
 * Checks a paintable texture: its buffers, the blur, clone, paint and restore passes, the stencil
 * and the file checks. A test makes an image, lays weights on texels with Weigh, which also grows
 * the dirty rectangle, and then runs a pass over that rectangle. Painting needs SaveStrokeStart
 * first, because it blends from that snapshot. The With forms take the settings as an argument,
 * while the plain forms read them from a node. Counters in TestTexture show which uploads a pass
 * asked for, and pixels are compared with values worked out by hand or by a plain loop.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/tests/TestNode.h"
#include "maps/core/KTexture.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;

namespace {

// useStencil lets stencil alpha protect texels. affectTexStencil lifts that protection and makes
// blur work on the stencil instead of the colour.
KNodePaintSettings Settings(bool useStencil = false, bool affectTexStencil = false)
{
    KNodePaintSettings s;
    s.useStencil = useStencil;
    s.affectTexStencil = affectTexStencil;
    return s;
}

}  // namespace

TEST(Texture, LoadMakesEveryBufferAndAnEmptyStroke)
{
    TestTexture t;
    EXPECT_EQ(t.GetWidth(), 0);
    EXPECT_EQ(t.GetScreenSize(), 1024);
    ASSERT_TRUE(t.MakeSolid(8, 4, 10, 20, 30, 40));
    EXPECT_EQ(t.GetWidth(), 8);
    EXPECT_EQ(t.GetHeight(), 4);
    // Texel 31 is the last of 8 * 4, at four bytes each, so this is its blue byte. The stencil
    // starts with alpha 0 and protects nothing.
    EXPECT_EQ(t.GetOriginalPixels()[4 * 31 + 2], 30);
    EXPECT_EQ(t.GetStencilPixels()[4 * 31 + 3], 0);
    ASSERT_NE(t.GetScreenValues(), nullptr);
    ASSERT_NE(t.GetScreenTexels(), nullptr);
    EXPECT_FALSE(t.IsDirtyRectValid());
    int r0, c0, r1, c1;
    // The empty rectangle has its minimum far above its maximum, so growing it by min and max lets
    // the first texel set all four sides.
    t.GetDirtyRect(r0, c0, r1, c1);
    EXPECT_EQ(r0, 100000);
    EXPECT_EQ(c0, 100000);
    EXPECT_EQ(r1, -1);
    EXPECT_EQ(c1, -1);
}

TEST(Texture, ScreenBuffersFollowTheLargestView)
{
    TestTexture t;
    std::vector<unsigned char> img(4 * 4 * 4, 0);
    // The last argument is the size of the largest view. 1500 exceeds the default of 1024, so the
    // screen buffers grow to 1500 * 1500 entries.
    ASSERT_TRUE(t.FillFromPixels(img.data(), 4, 4, 1500));
    EXPECT_EQ(t.GetScreenSize(), 1500);
    // Using the very last entry shows that both the buffers and ResetStroke cover the whole new
    // size.
    t.GetScreenTexels()[1500 * 1500 - 1].covered = true;
    t.GetScreenValues()[1500 * 1500 - 1] = 7;
    t.ResetStroke();
    EXPECT_FALSE(t.GetScreenTexels()[1500 * 1500 - 1].covered);
    EXPECT_EQ(t.GetScreenValues()[1500 * 1500 - 1], 0);
    // A smaller view never shrinks the buffers.
    ASSERT_TRUE(t.FillFromPixels(img.data(), 4, 4, 640));
    EXPECT_EQ(t.GetScreenSize(), 1500);
}

// Weigh takes row, column and weight; row 3, column 7 of a 10-wide image is index 37. The
// rectangle includes both ends: rows 3 to 6, columns 2 to 7.
TEST(Texture, WeightsGrowTheDirtyRectangleAndIgnoreIndicesOutsideTheImage)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(10, 10, 0, 0, 0));
    t.Weigh(3, 7, 0.5f);
    t.Weigh(6, 2, 0.25f);
    // If a refused index still grew the rectangle, row and column 20 would appear in it.
    t.SetWeight(1.0f, 100, 20, 20);  // index == width * height
    t.SetWeight(1.0f, -1, 20, 20);
    int r0, c0, r1, c1;
    t.GetDirtyRect(r0, c0, r1, c1);
    EXPECT_EQ(r0, 3);
    EXPECT_EQ(c0, 2);
    EXPECT_EQ(r1, 6);
    EXPECT_EQ(c1, 7);
    EXPECT_FLOAT_EQ(t.GetWeight(37), 0.5f);
    EXPECT_EQ(t.GetWeight(100), 0.0f);
    t.ResetStroke();
    EXPECT_EQ(t.GetWeight(37), 0.0f);
    EXPECT_FALSE(t.IsDirtyRectValid());
}

TEST(Texture, PassesOnAnEmptyRectangleChangeNothing)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(4, 4, 50, 50, 50));
    // Laying a weight and resetting it tests an emptied rectangle, not just one that was never
    // used.
    t.Weigh(1, 1, 1.0f);
    t.ResetStroke();
    const KNodePaintSettings s = Settings();
    EXPECT_FALSE(t.BlurWith(s, nullptr));
    EXPECT_FALSE(t.CloneWith(s, nullptr));
    EXPECT_FALSE(t.PaintColorWith(1.0f, KPoint3(1, 1, 1), s, nullptr));
    EXPECT_FALSE(t.RestoreOriginalWith(1.0f, s, nullptr));
    EXPECT_FALSE(t.IsPainted());
    EXPECT_EQ(t.colorUploads, 0);
    EXPECT_EQ(t.displayMapUpdates, 0);

    TestTexture empty;  // no image at all
    EXPECT_FALSE(empty.BlurWith(s, nullptr));
    EXPECT_FALSE(empty.IsPainted());
}

TEST(Texture, PaintThresholdAndClamp)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(4, 1, 255, 255, 255));
    t.SaveStrokeStart();
    t.Weigh(0, 0, 0.001f);   // f = 0.001: not above the threshold
    t.Weigh(0, 1, 0.0011f);  // f = 0.0011 pulls white toward black by a fraction
    ASSERT_TRUE(t.PaintColorWith(0.5f, KPoint3(0, 0, 0), Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 0)[0], 255);
    EXPECT_EQ(t.Texel(0, 1)[0], 254);
    EXPECT_EQ(t.Texel(0, 1)[3], 255);  // alpha kept
    EXPECT_TRUE(t.IsPainted());
    EXPECT_EQ(t.colorUploads, 1);
    EXPECT_EQ(t.displayMapUpdates, 1);

    // Strength 1 and weight 0.6 give f = 1.2, clamped: exactly the colour.
    t.Weigh(0, 2, 0.6f);
    ASSERT_TRUE(t.PaintColorWith(1.0f, KPoint3(0.2f, 0.4f, 1.0f), Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 2)[0], 51);
    EXPECT_EQ(t.Texel(0, 2)[1], 102);
    EXPECT_EQ(t.Texel(0, 2)[2], 255);
}

TEST(Texture, PaintRecomputesFromTheStrokeStartSnapshot)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(2, 1, 100, 100, 100));
    t.SaveStrokeStart();
    t.Weigh(0, 0, 0.25f);  // f = 0.5
    ASSERT_TRUE(t.PaintColorWith(1.0f, KPoint3(1, 1, 1), Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 0)[0], 177);  // trunc(100 * 0.5 + 255 * 0.5)
    // A second step with the same weight gives the same texel, not a darker
    // or lighter one: every step starts again from the snapshot.
    ASSERT_TRUE(t.PaintColorWith(1.0f, KPoint3(1, 1, 1), Settings(), nullptr));
    // Blending from the current texel instead would give (177 + 255) / 2 = 216.
    EXPECT_EQ(t.Texel(0, 0)[0], 177);
}

// Halfway from the black fill to the loaded 200 and 100 gives 100 and 50. Alpha is not restored,
// so it stays 255 instead of going toward 77, and the texel without weight stays black.
TEST(Texture, RestoreBlendsTowardTheOriginal)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(2, 1, 200, 100, 0, 77));
    t.Fill(KPoint3(0, 0, 0));
    t.Weigh(0, 0, 0.25f);  // strength 1: f = 0.5
    ASSERT_TRUE(t.RestoreOriginalWith(1.0f, Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 0)[0], 100);
    EXPECT_EQ(t.Texel(0, 0)[1], 50);
    EXPECT_EQ(t.Texel(0, 0)[3], 255);  // alpha of the fill kept
    EXPECT_EQ(t.Texel(0, 1)[0], 0);
}

// Runs each pass over two fully weighted neighbours, one of them under a full stencil. The open
// one must change; without that check a pass that did nothing would succeed.
TEST(Texture, FullStencilProtectsTexelsFromEveryPass)
{
    enum { kBlur, kClone, kPaint, kRestore };
    for (int pass : {kBlur, kClone, kPaint, kRestore}) {
        SCOPED_TRACE(pass);
        TestTexture t;
        std::vector<unsigned char> img(32 * 32 * 4, 255);
        // The uneven pattern makes neighbours differ, 32 at (10, 10) and 137 at (10, 11), so blur
        // and clone have something to change.
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) img[4 * (r * 32 + c)] = static_cast<unsigned char>((r * r * 3 + c * c * 5) % 256);
        ASSERT_TRUE(t.FillFromPixels(img.data(), 32, 32, 0));
        t.SaveStrokeStart();
        // Restoring an untouched image would change nothing, so the colour is blanked first. The
        // values to compare with must be read after that.
        if (pass == kRestore) t.Fill(KPoint3(0, 0, 0));
        const int before = t.Texel(10, 10)[0], neighbour = t.Texel(10, 11)[0];
        t.StencilTexel(10, 10)[3] = 255;
        t.Weigh(10, 10, 1.0f);
        t.Weigh(10, 11, 1.0f);
        // These matter to the clone pass. An offset of (0.1, 0.15) over 31 steps is 3 columns and
        // 4 rows, so row 10, column 11 copies from row 6, column 8, which holds 172.
        t.SetStrokeUV(0, KPoint2(0.0f, 0.0f));
        t.SetStrokeUV(1, KPoint2(0.1f, 0.15f));
        t.SetCloneOffset();
        const KNodePaintSettings masked = Settings(true, false);
        switch (pass) {
        case kBlur: ASSERT_TRUE(t.BlurWith(masked, nullptr)); break;
        case kClone: ASSERT_TRUE(t.CloneWith(masked, nullptr)); break;
        case kPaint: ASSERT_TRUE(t.PaintColorWith(1.0f, KPoint3(1, 1, 1), masked, nullptr)); break;
        case kRestore: ASSERT_TRUE(t.RestoreOriginalWith(1.0f, masked, nullptr)); break;
        }
        EXPECT_EQ(t.Texel(10, 10)[0], before);
        EXPECT_NE(t.Texel(10, 11)[0], neighbour);
    }
}

// The window is 21 x 21 = 441 texels and the divisor stays 441 at the border, so edges darken.
// Here 120 texels of 200 give 24000 / 441 = 54, where dividing by the 121 texels inside would give
// 198.
TEST(Texture, BlurAtTheCornerDividesTheTexelsInsideBy441)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(16, 16, 0, 0, 0));
    // 11 x 11 texels of the window lie inside the image.
    for (int r = 0; r <= 10; ++r)
        for (int c = 0; c <= 10; ++c) t.Texel(r, c)[0] = 200;
    t.Texel(0, 0)[0] = 0;
    t.Weigh(0, 0, 1.0f);
    ASSERT_TRUE(t.BlurWith(Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 0)[0], static_cast<int>(200.0f * 120 * (1.0f / 441.0f)));  // 54
}

// The window around (15, 15) spans 5 to 25 and lies wholly inside the image. Alpha averages 255 *
// 440 / 441, cut to 254, and a weight of 0.5 moves the texel from 0 to 127.
TEST(Texture, BlurOfTheStencilMakesRedAndAveragesAlpha)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(30, 30, 0, 0, 0));
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) {
            t.StencilTexel(r, c)[1] = 33;
            t.StencilTexel(r, c)[3] = 255;
        }
    t.StencilTexel(15, 15)[3] = 0;
    t.Weigh(15, 15, 0.5f);
    KNodePaintSettings s = Settings(true, true);
    s.affectTexStencilAttr = true;
    ASSERT_TRUE(t.BlurWith(s, nullptr));
    const unsigned char* st = t.StencilTexel(15, 15);
    EXPECT_EQ(st[0], 255);
    EXPECT_EQ(st[1], 0);
    EXPECT_EQ(st[2], 0);
    const int avg = static_cast<int>(255.0f * 440 * (1.0f / 441.0f));
    EXPECT_EQ(st[3], static_cast<int>(avg * 0.5f));
    EXPECT_EQ(t.Texel(15, 15)[0], 0);  // the colour is not the target
    EXPECT_EQ(t.setStencilOnGpuCalls, 1);
    EXPECT_EQ(t.stencilUploads, 1);
    EXPECT_EQ(t.colorUploads, 0);
    EXPECT_EQ(t.displayMapUpdates, 1);
}

// The offset is the second stroke point minus the first, scaled by width - 1 and cut: 0.5 * 1023
// gives 511. Column 600 therefore reads column 89. Column 700 mixes 189 from its source equally
// with its own 198, and 193.5 is cut to 193.
TEST(Texture, CloneReadsTheShiftedSourceAndSkipsSourcesOutsideTheImage)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(1024, 2, 0, 0, 0));
    for (int c = 0; c < 1024; ++c) t.Texel(0, c)[1] = static_cast<unsigned char>(c % 251);
    t.SetStrokeUV(0, KPoint2(0.25f, 0.0f));
    t.SetStrokeUV(1, KPoint2(0.75f, 0.0f));
    t.SetCloneOffset();  // (0.5, 0): 511 columns to the left
    t.Weigh(0, 600, 1.0f);
    t.Weigh(0, 700, 0.5f);
    t.Weigh(0, 100, 1.0f);  // source column -411: skipped
    t.Texel(0, 100)[1] = 7;
    ASSERT_TRUE(t.CloneWith(Settings(), nullptr));
    EXPECT_EQ(t.Texel(0, 600)[1], 89);
    EXPECT_EQ(t.Texel(0, 700)[1], static_cast<int>(0.5f * 189 + 0.5f * (700 % 251)));
    EXPECT_EQ(t.Texel(0, 100)[1], 7);
    EXPECT_EQ(t.Texel(0, 600)[3], 255);
}

// Fill scales by 255 and cuts, so 0.5 gives 127, which Invert turns into 255 - 127 = 128. Invert
// leaves alpha alone, while Clear zeroes it.
TEST(Texture, WholeImageFills)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(3, 3, 10, 20, 30, 40));
    t.Fill(KPoint3(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(t.Texel(2, 2)[0], 127);
    EXPECT_EQ(t.Texel(2, 2)[1], 255);
    EXPECT_EQ(t.Texel(2, 2)[3], 255);
    t.Invert();
    EXPECT_EQ(t.Texel(1, 1)[0], 128);
    EXPECT_EQ(t.Texel(1, 1)[2], 255);
    EXPECT_EQ(t.Texel(1, 1)[3], 255);
    t.Clear();
    EXPECT_EQ(t.Texel(0, 0)[3], 0);

    t.StencilTexel(0, 0)[1] = 9;
    t.StencilTexel(0, 0)[3] = 60;
    // Two inversions bring alpha back, 60 to 195 to 60, but not red, which ends at 255. Green is
    // left alone.
    t.InvertStencil();
    t.InvertStencil();
    EXPECT_EQ(t.StencilTexel(0, 0)[0], 255);
    EXPECT_EQ(t.StencilTexel(0, 0)[1], 9);
    EXPECT_EQ(t.StencilTexel(0, 0)[3], 60);
    t.ClearStencil();
    EXPECT_EQ(t.StencilTexel(0, 0)[0], 0);

    TestTexture empty;  // no buffers: nothing happens
    empty.Fill(KPoint3(1, 1, 1));
    empty.Invert();
    empty.InvertStencil();
    EXPECT_EQ(empty.GetPixels(), nullptr);
}

TEST(Texture, FileChecks)
{
    TestTexture t;
    EXPECT_FALSE(t.CanWriteFile());
    EXPECT_FALSE(t.CanReadFile());

    // mkstemp replaces the X letters in place, so the path must be a writable array, not a string
    // literal.
    char path[] = "/tmp/dorvanta_texXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    t.SetFileNameForTest(path);
    EXPECT_TRUE(t.CanReadFile());
    EXPECT_TRUE(t.CanWriteFile());
    FILE* f = std::fopen(path, "rb");
    char buf[8] = {0};
    // Getting exactly 3 bytes back shows that the write check neither emptied nor extended the
    // file.
    ASSERT_EQ(std::fread(buf, 1, 8, f), 3u);  // contents untouched
    std::fclose(f);
    std::remove(path);
    EXPECT_FALSE(t.CanReadFile());
    EXPECT_TRUE(t.CanWriteFile());  // a new file in a writable directory
    t.SetFileNameForTest("/nonexistent_dir_dorvanta/x.png");
    EXPECT_FALSE(t.CanWriteFile());
    // A pipe (whose opening would wait for a writer), a device and a folder are never read.
    char folder[] = "/tmp/dorvanta_texdirXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/paint.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& special : {fifo, std::string("/dev/zero"), std::string(folder)}) {
        t.SetFileNameForTest(special.c_str());
        EXPECT_FALSE(t.CanReadFile()) << special;
    }
    // rmdir removes only an empty folder, so the pipe has to go first.
    std::remove(fifo.c_str());
    rmdir(folder);
}

TEST(Texture, WarpVectorsAndStampHistory)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(5, 3, 0, 0, 0));
    t.ClearVectors();
    ASSERT_NE(t.GetTexelVectors(), nullptr);
    ASSERT_NE(t.GetCornerVectors(), nullptr);
    // A 5 x 3 image has 6 * 4 = 24 texel corners, and this is the last. Setting it shows that a
    // second ClearVectors zeroes an existing block right to its end.
    t.GetCornerVectors()[6 * 4 - 1] = KPoint2(3, 4);
    t.ClearVectors();
    EXPECT_EQ(t.GetCornerVectors()[6 * 4 - 1], KPoint2(0, 0));
    EXPECT_TRUE(t.errors.empty());

    // Stamps keep the order they were pushed in, so index 0 is the oldest.
    t.PushStamp(KPoint2(1, 2), 5.0f, 0.5f);
    t.PushStamp(KPoint2(3, 4), 6.0f, 0.25f);
    EXPECT_EQ(t.GetStampCount(), 2);
    EXPECT_EQ(t.GetStampPoint(0), KPoint2(1, 2));
    EXPECT_EQ(t.GetStampPoint(1), KPoint2(3, 4));
    EXPECT_EQ(t.GetStampRadius(0), 5.0f);
    EXPECT_EQ(t.GetStampAngle(1), 0.25f);
}

// With no image there is nothing to copy and the result is null. Otherwise the returned pointer is
// the same buffer GetBackupPixels gives, not a separate copy.
TEST(Texture, BackupCopiesTheColour)
{
    TestTexture t;
    EXPECT_EQ(t.BackupPixels(), nullptr);
    ASSERT_TRUE(t.MakeSolid(2, 2, 1, 2, 3));
    unsigned char* b = t.BackupPixels();
    ASSERT_EQ(b, t.GetBackupPixels());
    EXPECT_EQ(b[4 * 3 + 2], 3);
}

// --- passes on the worker pool

namespace {

// The blur of one colour texel computed plainly from the image as it was
// when the pass began.
int ExpectedBlur(const std::vector<unsigned char>& img, int w, int h, int row, int col, int ch, float f)
{
    // Texels outside the image add nothing to the sum. Its largest value, 441 * 255 = 112455, is
    // still exact as a float.
    int sum = 0;
    for (int r = row - 10; r <= row + 10; ++r)
        for (int c = col - 10; c <= col + 10; ++c)
            if (r >= 0 && r < h && c >= 0 && c < w) sum += img[4 * (r * w + c) + ch];
    // The reciprocal and both cuts to whole numbers matter, because a difference of one counts as
    // a mismatch. With an average of 54, a texel of 100 and f = 0.5 the step is -23, which gives
    // 77.
    const int avg = static_cast<int>(static_cast<float>(sum) * (1.0f / 441.0f));
    const int v = img[4 * (row * w + col) + ch];
    return v + static_cast<int>(static_cast<float>(avg - v) * f);
}

}  // namespace

// Results are compared with img, which still holds the loaded image. If a worker read neighbours
// that were already blurred, its averages would shift and show as mismatches.
TEST(TextureParallel, BlurOfAWholeRegionReadsThePassStartImage)
{
    const int w = 97, h = 61;
    TestTexture t;
    std::vector<unsigned char> img(static_cast<size_t>(w) * h * 4);
    // A fixed seed gives the same image on each run. Unsigned arithmetic wraps by definition, and
    // the byte comes from bits 16 to 23 because the low bits of such a generator repeat quickly.
    unsigned seed = 12345;
    for (auto& b : img) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    ASSERT_TRUE(t.FillFromPixels(img.data(), w, h, 0));
    // Weights run from 0 to 1 in steps of 1/9, so the region holds both skipped and fully replaced
    // texels. For blur the weight itself is f, without the doubling used in painting.
    for (int r = 3; r < 58; ++r)
        for (int c = 0; c < w; ++c) t.Weigh(r, c, ((r * 7 + c) % 10) / 9.0f);
    ASSERT_TRUE(t.BlurWith(Settings(), nullptr));
    int mismatches = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                const float f = (r >= 3 && r < 58) ? ((r * 7 + c) % 10) / 9.0f : 0.0f;
                const int want = f > 0.001f ? ExpectedBlur(img, w, h, r, c, ch, f) : img[4 * (r * w + c) + ch];
                if (t.Texel(r, c)[ch] != want) ++mismatches;
            }
    EXPECT_EQ(mismatches, 0);
}

// Each texel takes the one a row up and two columns left, which is itself a target. Cloning in
// place from the top down would copy values already cloned. Texels whose source falls outside keep
// their own value.
TEST(TextureParallel, CloneWithAnOverlappingSourceReadsThePassStartImage)
{
    const int w = 64, h = 64;
    TestTexture t;
    std::vector<unsigned char> img(static_cast<size_t>(w) * h * 4, 255);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) img[4 * (r * w + c)] = static_cast<unsigned char>(r * 3 + c);
    ASSERT_TRUE(t.FillFromPixels(img.data(), w, h, 0));
    t.SetStrokeUV(0, KPoint2(0.0f, 0.0f));
    t.SetStrokeUV(1, KPoint2(2.0f / 63.0f, 1.0f / 63.0f));
    t.SetCloneOffset();  // one row down, two columns right: source and target overlap
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) t.Weigh(r, c, 1.0f);
    ASSERT_TRUE(t.CloneWith(Settings(), nullptr));
    int mismatches = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int sr = r - 1, sc = c - 2;
            const int want = (sr >= 0 && sc >= 0) ? img[4 * (sr * w + sc)] : img[4 * (r * w + c)];
            if (t.Texel(r, c)[0] != want) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
}

// Strength 1 and weight 0.5 make f exactly 1, so a painted texel is pure white and a missed one
// stays black. The count alone would not notice texels painted in the wrong place, so wrong checks
// each position too.
TEST(TextureParallel, PaintCoversEveryTexelOfTheRectangleOnce)
{
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(257, 33, 0, 0, 0));
    t.SaveStrokeStart();
    for (int r = 1; r < 32; ++r)
        for (int c = 5; c < 250; ++c) t.Weigh(r, c, 0.5f);
    ASSERT_TRUE(t.PaintColorWith(1.0f, KPoint3(1, 1, 1), Settings(), nullptr));
    int painted = 0, wrong = 0;
    for (int r = 0; r < 33; ++r)
        for (int c = 0; c < 257; ++c) {
            const bool inside = r >= 1 && r < 32 && c >= 5 && c < 250;
            if (t.Texel(r, c)[0] == 255) ++painted;
            if ((t.Texel(r, c)[0] == 255) != inside) ++wrong;
        }
    EXPECT_EQ(painted, 31 * 245);
    EXPECT_EQ(wrong, 0);
}

// --- the virtual forms read their settings from the node


TEST(TextureNode, PassesReadTheNodeSettings)
{
    // The passes use the node's settings as they are at the time of the call, so changing
    // node.settings between calls changes the outcome. The weight is laid once and serves all
    // three passes.
    DorvantaSDK::testing::TestNode node;
    TestTexture t;
    ASSERT_TRUE(t.MakeSolid(4, 1, 0, 0, 0));
    t.SaveStrokeStart();
    t.StencilTexel(0, 0)[3] = 255;
    t.Weigh(0, 0, 1.0f);
    node.settings.useStencil = true;
    // Returns true although the stencil keeps the only weighted texel unchanged: the result tells
    // that there was a rectangle to work on, not that a colour changed.
    ASSERT_TRUE(t.PaintColor(1.0f, KPoint3(1, 1, 1), &node));
    EXPECT_EQ(t.Texel(0, 0)[0], 0);  // masked by the stencil
    node.settings.affectTexStencil = true;  // painting the stencil: no mask
    ASSERT_TRUE(t.PaintColor(1.0f, KPoint3(1, 1, 1), &node));
    EXPECT_EQ(t.Texel(0, 0)[0], 255);

    // Blur works on the stencil now and refreshes what the node paints.
    node.settings.affectTexture = true;
    ASSERT_TRUE(t.Blur(&node));
    EXPECT_EQ(t.StencilTexel(0, 0)[0], 255);
    EXPECT_EQ(t.setColorOnGpuCalls, 1);
    EXPECT_FALSE(t.colorOnGpu);
    EXPECT_EQ(t.setStencilOnGpuCalls, 1);
    EXPECT_EQ(t.stencilUploads, 1);
    // One update for each pass: two paints, the masked one included, and the blur.
    EXPECT_EQ(t.displayMapUpdates, 3);
}
