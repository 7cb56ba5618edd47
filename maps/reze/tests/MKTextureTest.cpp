// Host paint textures: the image sources, bad pictures, undo, saving with
// the loaded picture kept, and the GL side on the offscreen context.
#include <cstring>

#include <reze/MFloatVectorArray.h>
#include <reze/MSelectionList.h>

#include "core/engine/tests/TestNode.h"
#include "reze/gl/GLFunctions.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "maps/reze/MKTexture.h"
#include "maps/reze/MKTextureFBO.h"
#include "maps/reze/tests/HostFixture.h"
#include "core/foundation/tests/FullDisk.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::testing::TestNode;
using namespace morvek_test;

namespace {

// The tests in this fixture build a texture, call one operation and compare bytes at a known
// texel. Texel 5 of the picture, (5, 10, 15, 200), is the usual probe because its channels all
// differ.
class TextureTest : public HostTest {
protected:
    TextureTest() : HostTest("texture") {}
    // A 4 x 2 picture whose texel k holds (k, 2k, 3k, 200).
    std::string Picture(const std::string& leaf)
    {
        MImage img;
        img.create(4, 2, 4, MImage::kByte);
        // The largest value is 3 * 7 = 21, so no channel wraps in a byte, and inverting a value
        // twice gives it back exactly.
        for (int k = 0; k < 8; ++k) {
            unsigned char* t = img.pixels() + 4 * k;
            t[0] = static_cast<unsigned char>(k);
            t[1] = static_cast<unsigned char>(2 * k);
            t[2] = static_cast<unsigned char>(3 * k);
            t[3] = 200;
        }
        const std::string path = dirs.dir + leaf;
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void and this one returns the path.
        EXPECT_TRUE(img.writeToFile(path.c_str(), "png"));
        return path;
    }
    // Copies the bytes into a vector so that EXPECT_EQ compares contents; on the bare pointers it
    // would compare addresses.
    static std::vector<unsigned char> Bytes(const unsigned char* p, size_t n) { return {p, p + n}; }
};

TEST_F(TextureTest, PicturesComeFromFilesNodesSamplesAndFills)
{
    const std::string path = Picture("tex.png");
    MKTexture file(path.c_str(), 2, nullptr);
    ASSERT_EQ(file.GetWidth(), 4);
    EXPECT_EQ(file.GetHeight(), 2);
    EXPECT_STREQ(file.GetFileName(), path.c_str());
    EXPECT_EQ(file.GetUVChannel(), 2);
    // Byte 4 * 5 + 2 is the blue of texel 5, at column 1 of row 1: 3 * 5 = 15. Probing the second
    // row also catches a wrong row length.
    EXPECT_EQ(file.GetPixels()[4 * 5 + 2], 15);
    EXPECT_EQ(file.GetPixels()[4 * 5 + 3], 200);
    // 32 bytes are the whole 4 x 2 picture at four bytes a texel. Right after loading, the kept
    // original and the working pixels must agree; painting changes only the working ones.
    EXPECT_EQ(Bytes(file.GetOriginalPixels(), 32), Bytes(file.GetPixels(), 32));
    EXPECT_EQ(file.GetStencilPixels()[7], 0);
    EXPECT_GE(file.GetScreenSize(), 1024);

    // The quotes around the path are escaped because the MEL command is itself a C++ string. The
    // texture built from this node takes its picture but no file name.
    ASSERT_TRUE(session->mel("createNode file -n pic; setAttr -type \"string\" pic.fileTextureName \"" + path + "\";"));
    MSelectionList sel;
    sel.add("pic");
    MObject node;
    sel.getDependNode(0, node);
    MKTexture fromNode(node, nullptr);
    EXPECT_EQ(fromNode.GetWidth(), 4);
    EXPECT_STREQ(fromNode.GetFileName(), "");

    // Samples in row order; values outside [0, 1] are held at the ends.
    MFloatVectorArray colours;
    for (int k = 0; k < 6; ++k) colours.append(MFloatVector(k * 0.1f, 1.5f, -0.5f));
    MKTexture sampled(colours, 3, 2, 1, nullptr);
    ASSERT_EQ(sampled.GetWidth(), 3);
    const unsigned char* t = sampled.GetPixels() + 4 * (1 * 3 + 2);  // row 1, column 2: colour 5
    // The cast truncates: 255 * 0.5 = 127.5 becomes 127. Colour 5 also has 1.5 held at 1, giving
    // 255, and -0.5 held at 0.
    EXPECT_EQ(t[0], static_cast<unsigned char>(255 * 0.5f));
    EXPECT_EQ(t[1], 255);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], 255);
    EXPECT_EQ(sampled.GetUVChannel(), 1);
    // A 4 x 2 picture needs eight samples and there are six, so the texture stays empty instead of
    // being partly filled.
    MKTexture tooFew(colours, 4, 2, nullptr);
    EXPECT_EQ(tooFew.GetWidth(), 0);

    // Kinds 1 and 2 give grey and white; 3, 4 and the out-of-sequence 7 give black. Alpha is 0 in
    // each row, unlike the 255 of the sampled picture.
    struct Row {
        int kind;
        unsigned char rgba[4];
    } fills[] = {{1, {185, 185, 185, 0}}, {2, {255, 255, 255, 0}}, {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 0}}, {7, {0, 0, 0, 0}}};
    for (const Row& row : fills) {
        SCOPED_TRACE(row.kind);
        MKTexture blank(row.kind, 5, 3, 0, nullptr);
        ASSERT_EQ(blank.GetWidth(), 5);
        // Texel 14 is the last of 5 x 3, so a fill that stops early shows here.
        EXPECT_EQ(Bytes(blank.GetPixels() + 4 * 14, 4), Bytes(row.rgba, 4));
        EXPECT_STREQ(blank.GetFileName(), "");
    }
}

TEST_F(TextureTest, BadPicturesLeaveAnEmptyTexture)
{
    const std::string good = ReadFile(Picture("good.png"));
    const std::string path = dirs.dir + "bad.png";
    // Cutting 20 bytes removes the 12-byte PNG end chunk and 8 bytes of the chunk before it; 30
    // bytes end inside the header chunk's checksum. The header sizes test the arithmetic: 65536 *
    // 65536 is 2^32, which wraps to 0 in 32 bits, and 1u << 31 is negative as a 32-bit signed int.
    const std::string rows[] = {"", "not a picture", good.substr(0, good.size() - 20), good.substr(0, 30),
                                PngHeaderOnly(65536, 65536), PngHeaderOnly(1u << 31, 1)};
    for (const std::string& bytes : rows) {
        WriteFile(path, bytes);
        MKTexture t(path.c_str(), nullptr);
        EXPECT_EQ(t.GetWidth(), 0);
        EXPECT_EQ(t.GetPixels(), nullptr);
        EXPECT_STREQ(t.GetFileName(), "");
        // With no picture these calls return false without needing a GL context, which this test
        // does not start.
        EXPECT_FALSE(t.Save());
        EXPECT_FALSE(t.PushUndo());
        EXPECT_FALSE(t.UpdateGlMap(nullptr));
    }
    MKTexture missing((dirs.dir + "none.png").c_str(), nullptr);
    EXPECT_EQ(missing.GetWidth(), 0);

    // Pictures the texture cannot take.
    MKTexture t(0, 0, 0, 0, nullptr);
    // A null image, an image without pixels and a three-byte image are each refused, and the width
    // is still 0 after the last of them.
    EXPECT_FALSE(t.fillBuffer(nullptr));
    MImage empty;
    EXPECT_FALSE(t.fillBuffer(&empty));
    EXPECT_TRUE(SawError("MKTexture: MImage::pixels() is NULL."));
    MImage rgb;
    rgb.create(2, 2, 3, MImage::kByte);
    EXPECT_FALSE(t.fillBuffer(&rgb));
    EXPECT_TRUE(SawError("MKTexture: RGBA image is expected."));
    EXPECT_EQ(t.GetWidth(), 0);
}

TEST_F(TextureTest, FiveUndoLevelsTheSixthPushDropsTheOldest)
{
    MKTexture t(2, 2, 2, 0, nullptr);
    EXPECT_FALSE(t.Undo());
    for (int k = 1; k <= 6; ++k) {
        // Each push copies the fill just made, so the stack would hold reds 0.1 to 0.6. The sixth
        // push drops 0.1 and leaves five copies.
        t.Fill(KPoint3(k / 10.0f, 0.0f, 0.0f));
        ASSERT_TRUE(t.PushUndo());
    }
    EXPECT_EQ(t.GetUndoCount(), 5);
    // Clearing makes the buffer differ from the newest copy; otherwise the first Undo would pass
    // even if it restored nothing. The undos then give red 153 for fill 6 down to 51 for fill 2.
    t.Clear();
    for (int k = 6; k >= 2; --k) {
        ASSERT_TRUE(t.Undo());
        EXPECT_EQ(t.GetPixels()[0], static_cast<unsigned char>(255 * (k / 10.0f))) << k;
    }
    EXPECT_FALSE(t.Undo());  // the copy of fill 1 was dropped
}

// A painted texture saved over its file on a disk that fills up on the way: the save fails, and
// the file saved before stays whole, with nothing left beside it.
TEST_F(TextureTest, SaveOnAFullDiskKeepsThePreviousFile)
{
    const std::string path = Picture("full.png");
    const std::string before = ReadFile(path);
    // Guards the test itself: an empty file would make the disk limit 0 and the comparison at the
    // end meaningless.
    ASSERT_GT(before.size(), 16u);
    MKTexture t(path.c_str(), nullptr);
    t.Invert();
    bool saved = true;
    {
        // The inner braces end the disk limit before the checks, so the reads and the directory
        // listing below run without it.
        FullDisk disk(before.size() / 2);
        ASSERT_TRUE(disk.ok());
        saved = t.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(ReadFile(path) == before);
    EXPECT_TRUE(NamesHolding(dirs.dir, "full.png.writing").empty());
}

TEST_F(TextureTest, SaveWritesThePaintedFileAndTheLoadedOneBeside)
{
    const std::string path = Picture("tex.png");
    MKTexture t(path.c_str(), nullptr);
    t.Invert();
    ASSERT_TRUE(t.Save());
    MImage painted, loaded;
    ASSERT_TRUE(painted.readFromFile(path.c_str()));
    ASSERT_TRUE(loaded.readFromFile((dirs.dir + "tex_orig.png").c_str()));
    // Texel 5 has red 5 in the loaded picture, so the inverted file holds 250 while the copy
    // beside it still holds 5.
    EXPECT_EQ(painted.pixels()[4 * 5], 255 - 5);
    EXPECT_EQ(loaded.pixels()[4 * 5], 5);

    // Loaded again from the painted file and saved, the copy of the user's own image stays.
    MKTexture again(path.c_str(), nullptr);
    again.Invert();
    ASSERT_TRUE(again.Save());
    ASSERT_TRUE(painted.readFromFile(path.c_str()));
    ASSERT_TRUE(loaded.readFromFile((dirs.dir + "tex_orig.png").c_str()));
    EXPECT_EQ(painted.pixels()[4 * 5], 5);
    // The second texture loaded 250 and inverted it back to 5. Had this save rewritten the copy
    // from what it loaded, the copy would now hold 250.
    EXPECT_EQ(loaded.pixels()[4 * 5], 5);

    // a.b.png gives a.b_orig.png.
    const std::string dotted = Picture("a.b.png");
    MKTexture d(dotted.c_str(), nullptr);
    ASSERT_TRUE(d.Save());
    EXPECT_TRUE(Exists(dirs.dir + "a.b_orig.png"));

    // No dot: both steps refuse the name.
    d.SetFileName("nodot");
    // The journal is emptied first so that the count of two comes from this Save alone.
    session->clearJournal();
    EXPECT_FALSE(d.Save());
    EXPECT_EQ(CountErrors("MKTexture: incorrect name nodot"), 2);
    EXPECT_FALSE(Exists("nodot_orig."));

    // An unknown format: the colour write fails but the copy is still tried.
    d.SetFileName((dirs.dir + "x.tga").c_str());
    session->clearJournal();
    EXPECT_FALSE(d.Save());
    EXPECT_TRUE(SawError("MKTexture: can not write file " + dirs.dir + "x.tga"));
    EXPECT_TRUE(SawError("MKTexture: can not write file " + dirs.dir + "x_orig.tga"));

    // A texture made from a node has no name: false without a message.
    MKTexture blank(1, 2, 2, 0, nullptr);
    session->clearJournal();
    EXPECT_FALSE(blank.Save());
    EXPECT_TRUE(session->lines(reze::testing::Line::kError).empty());

    // The split is at the last dot, and dots in the directory part stay in the base. A name that
    // ends in its dot has an empty extension and is refused like one with no dot.
    struct Row {
        const char* name;
        bool ok;
        const char* base;
        const char* extension;
    } rows[] = {{"tex.png", true, "tex", "png"},
                {"a.b.png", true, "a.b", "png"},
                {"./tex.png", true, "./tex", "png"},
                {"../up/t.jpg", true, "../up/t", "jpg"},
                {"nodot", false, "", ""},
                {"tex.", false, "", ""}};
    for (const Row& row : rows) {
        std::string base, extension;
        EXPECT_EQ(MKTexture::SplitExtension(row.name, base, extension), row.ok) << row.name;
        // For a refused name only the return value is checked; the two output strings are not part
        // of what this test promises.
        if (!row.ok) continue;
        EXPECT_EQ(base, row.base) << row.name;
        EXPECT_EQ(extension, row.extension) << row.name;
    }
}

TEST_F(TextureTest, FileChecksWarnAboutPermissions)
{
    MKTexture t(Picture("tex.png").c_str(), nullptr);
    EXPECT_TRUE(t.CanWriteFile());
    EXPECT_TRUE(t.CanReadFile());
    t.SetFileName((dirs.dir + "no/such/dir.png").c_str());
    EXPECT_FALSE(t.CanWriteFile());
    // The failed check is journalled as a warning, not an error, with the full path in its text.
    EXPECT_TRUE(session->saw(reze::testing::Line::kWarning, "Dorvanta: can not write texture " + dirs.dir +
                                                                 "no/such/dir.png. Please, check your permissions."));
}

// Answers 0 for whatever format and size it is given, as GL reports width 0 for a proxy texture it
// cannot hold. The refusal path can thus be tested on a card that would accept the size.
int RefuseEverything(GLenum, int, int) { return 0; }

class TextureGLTest : public TextureTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        // The function pointers are looked up after BeginGL because GL entry points are resolved
        // against a current context.
        InitGLFunctionPointers();
        ASSERT_TRUE(AllGLFunctionsFound());
    }
    // Takes the override out again, so a refusal set by one test does not reach the next.
    void TearDown() override { SetProxyTextureTest(nullptr); }
};

TEST_F(TextureGLTest, ARefusedSizeIsReportedAndMakesNoGLObjects)
{
    SetProxyTextureTest(RefuseEverything);
    MKTexture t(1, 4096, 4096, 0, nullptr);
    ASSERT_EQ(t.GetWidth(), 4096);
    session->clearJournal();
    EXPECT_FALSE(t.UpdateGlMap(nullptr));
    // Comparing the whole list requires exactly one error line: the refusal ends the call instead
    // of being repeated for each texture.
    EXPECT_EQ(session->lines(reze::testing::Line::kError),
              std::vector<std::string>{"MKTexture::UpdateGlMap GL_RGBA texture with size 4096x4096 is not supported by GPU."});
    EXPECT_EQ(t.GetColorTexture(), 0u);
    EXPECT_EQ(t.GetStencilTexture(), 0u);
    EXPECT_EQ(t.GetColorTarget(), nullptr);
    EXPECT_FALSE(t.UpdateDisplayMap(nullptr));

    // The render target makes the same size check on its own and reports it with the same message
    // prefix. Without a texture it cannot be made current.
    MKTextureFBO target(64, 32);
    target.Init(0);
    EXPECT_EQ(target.GetTexture(), 0u);
    EXPECT_TRUE(SawError("MKTexture::UpdateGlMap GL_RGBA texture with size 64x32 is not supported by GPU."));
    EXPECT_FALSE(target.MakeCurrent());
}

TEST_F(TextureGLTest, TheDisplayMapShowsTheColourAndTheStencilOverIt)
{
    MKTexture t(Picture("tex.png").c_str(), nullptr);
    ASSERT_TRUE(t.UpdateGlMap(nullptr));
    ASSERT_NE(t.GetColorTexture(), 0u);
    ASSERT_NE(t.GetOriginalTexture(), 0u);
    ASSERT_NE(t.GetDisplayTarget(), nullptr);
    EXPECT_TRUE(session->saw(reze::testing::Line::kInfo, "Framebuffer complete."));

    // Null node: only the colour, opaque.
    std::vector<unsigned char> shown(32);
    ASSERT_TRUE(t.GetDisplayTarget()->ReadPixels(shown.data()));
    EXPECT_EQ(shown[4 * 5 + 1], 10);
    // The picture's alpha is 200, so 255 shows that the display map does not pass the colour's own
    // alpha through.
    EXPECT_EQ(shown[4 * 5 + 3], 255);

    // A node that shows the stencil blends it over the colour.
    TestNode node;
    node.settings.affectTexStencil = true;
    t.InvertStencil();  // red, alpha 255 everywhere
    ASSERT_TRUE(t.UpdateDisplayMap(&node));
    ASSERT_TRUE(t.GetDisplayTarget()->ReadPixels(shown.data()));
    // The stencil's alpha of 255 covers the colour fully: green falls from 10 to 0 and red rises
    // from 5 to 255.
    EXPECT_EQ(shown[4 * 5], 255);
    EXPECT_EQ(shown[4 * 5 + 1], 0);

    // A UV-space pattern is added over the colour with the node's opacity.
    node.settings.affectTexStencil = false;
    node.settings.patternMode = 2;
    node.settings.uvsetpatternOpac = 0.5f;
    MKPatternCollection patterns(&node);
    *node.PatternCollectionRef() = &patterns;
    const std::string white = dirs.dir + "white.png";
    WriteSolidPng(white, 4, 4, 255, 255, 255, 255);
    // Load comes before Select because a pattern that was never built cannot be selected.
    ASSERT_TRUE(static_cast<MKPattern*>(patterns.AddPattern())->Load(white.c_str()));
    ASSERT_TRUE(patterns.Select(0));
    ASSERT_TRUE(t.UpdateDisplayMap(&node));
    ASSERT_TRUE(t.GetDisplayTarget()->ReadPixels(shown.data()));
    // White at half opacity adds 255 * 0.5 = 127.5 to the green of 10. The tolerance of 1 leaves
    // room for how the card rounds the half.
    EXPECT_NEAR(shown[4 * 5 + 1], 10 + 128, 1);
    node.settings.patternMode = 0;
    ASSERT_TRUE(t.UpdateDisplayMap(&node));
    ASSERT_TRUE(t.GetDisplayTarget()->ReadPixels(shown.data()));
    // Green is back at 10, so each update redraws the map from the colour and does not add to the
    // previous result.
    EXPECT_EQ(shown[4 * 5 + 1], 10);
    *node.PatternCollectionRef() = nullptr;

    // The host's viewport and matrix mode survive the drawing.
    GLint viewport[4];
    // Drawing into the 4 x 2 target needs a viewport of its own, so the host's width must be back,
    // with framebuffer 0 bound.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], view.portWidth());
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
    EXPECT_EQ(fb, 0);
}

TEST_F(TextureGLTest, ColourDrawnOnTheCardIsReadBackAndUndone)
{
    MKTexture t(Picture("tex.png").c_str(), nullptr);
    ASSERT_TRUE(t.UpdateGlMap(nullptr));
    ASSERT_TRUE(t.GetColorTarget()->MakeCurrent());
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(t.GetColorTarget()->ResetCurrent());
    // The clear changed only the texture on the card. This flag marks the card's colour as the
    // current one, so that PushUndo reads it from there and not from the older buffer.
    t.SetColorOnGpu(true);

    ASSERT_TRUE(t.PushUndo());  // the copy comes from the card
    ASSERT_TRUE(t.ReadBackColor());
    // Texel 0 had blue 0 in the picture, so 255 can only have come from the card.
    EXPECT_EQ(t.GetPixels()[2], 255);
    t.Clear();
    ASSERT_TRUE(t.Undo());
    // Undo restores into the memory buffer, which becomes the current colour again, so the flag
    // must drop.
    EXPECT_FALSE(t.IsColorOnGpu());
    EXPECT_EQ(t.GetPixels()[4 * 3 + 2], 255);

    // The uploaded colour matches the buffer.
    std::vector<unsigned char> back(32);
    glBindTexture(GL_TEXTURE_2D, t.GetColorTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(back[4 * 7 + 2], 255);

    t.BindOriginalTexture(0);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP);
    // Binding leaves the matrix mode changed, so it is set back to modelview before the release.
    glMatrixMode(GL_MODELVIEW);
    t.ReleaseGl();
    EXPECT_EQ(t.GetColorTexture(), 0u);
    EXPECT_EQ(t.GetColorTarget(), nullptr);
}

}  // namespace
