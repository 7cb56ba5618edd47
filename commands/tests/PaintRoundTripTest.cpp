// Paint as the user's work, in one interactive session with the module loaded: for each case the
// view, the files on the disk and the scene opened again hold the user's paint and nodes. A small
// ball (16 x 12), paint textures of 64 x 64 texels.
#include <reze/M3dView.h>
#include <reze/MColorArray.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "core/subdiv/KColorDelta.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "testing/ViewEvents.h"

namespace paintroundtrip {

using reze::testing::Line;

std::string folder() { return shelltest::tempDir() + "/paintRoundTrip" + std::to_string(getpid()); }

// A ball with a material, seen from the front, painting in red.
const char* const kBall =
    "global proc string ballNode() { string $n[] = `ls -type MorvekND`; return $n[0]; }"
    "global proc ball() {"
    "  optionVar -iv \"MorvekTextureSize\" 64;"
    "  polySphere -n ball -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node ball`;"
    "  createAndAssignShader lambert ball;"
    "  setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
    "  setAttr ($n + \".vertexPaintColor\") 1 0 0; }"
    "global proc tool(int $mode) {"
    "  select -r ball; MorvekSculpt -mode $mode; setAttr (`ballNode` + \".toolSize[8]\") 0.1; }";

struct PaintRoundTrip : ::testing::Test {
    shelltest::Environment env;
    // The user's folder (workspace, preferences) stays with the test.
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", folder() + "/user"};
    reze::testing::HostSession s{shelltest::interactiveOptions()};

    void SetUp() override {
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        run(kBall);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    static std::string path(const std::string& name) { return folder() + "/" + name; }

    // A pen stroke across the front of the ball at height y, through the current tool.
    void stroke(double y, double x0 = -0.5, double x1 = 0.5, int moves = 4) {
        M3dView view = M3dView::active3dView();
        const double z = std::sqrt(std::max(0.0, 1.0 - y * y - 0.25)) * 0.97;
        int px0, py0, px1, py1;
        ASSERT_TRUE(view.worldToView(MPoint(x0, y, z), px0, py0));
        ASSERT_TRUE(view.worldToView(MPoint(x1, y, z), px1, py1));
        using reze::testing::Mouse;
        using reze::testing::Tablet;
        reze::testing::sendMouse(Mouse::Move, px0 - 3, py0, Qt::NoButton);
        reze::testing::sendMouse(Mouse::Move, px0, py0, Qt::NoButton);
        reze::testing::sendTablet(Tablet::Press, px0, py0, 1.0);
        for (int i = 1; i <= moves; ++i)
            reze::testing::sendTablet(Tablet::Move, px0 + (px1 - px0) * i / moves, py0 + (py1 - py0) * i / moves, 1.0);
        reze::testing::sendTablet(Tablet::Release, px1, py1, 1.0);

    }
    // The view as a picture file.
    std::string view(const std::string& name) {
        const std::string file = path(name + ".png");
        run("writeViewImage \"" + file + "\"");
        return file;
    }
    std::string saveAs(const std::string& name) {
        const std::string file = path(name);
        run("file -rename \"" + file + "\"; file -save");
        return file;
    }
    std::string fileOf(const std::string& texture) { return run("getAttr " + texture + ".fileTextureName"); }
    // A picture of the user's, 64 x 64 texels of one colour, at `file`.
    static void picture(const std::string& file, unsigned char r, unsigned char g, unsigned char b) {
        MImage image;
        ASSERT_TRUE(image.create(64, 64, 4, MImage::kByte));
        for (size_t i = 0; i < 64 * 64; ++i) {
            unsigned char* p = image.pixels() + 4 * i;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
        ASSERT_TRUE(image.writeToFile(MString(file.c_str()), "png"));
    }
    // The ball's material coloured by the user's grey picture `file`.
    void ownTexture(const std::string& file) {
        picture(file, 128, 128, 128);
        run("string $sg[] = `listConnections -type shadingEngine ballShape`;"
            "string $shader[] = `listConnections ($sg[0] + \".surfaceShader\")`;"
            "createNode file -n ballColour; setAttr -type \"string\" ballColour.fileTextureName \"" + file + "\";"
            "connectAttr ballColour.outColor ($shader[0] + \".color\")");
    }
    // The errors shown since the last call that hold `words`.
    int said(const std::string& words) {
        int n = 0;
        for (const std::string& e : s.lines(Line::kError)) n += e.find(words) != std::string::npos;
        s.clearJournal();
        return n;
    }
    // Undoes back through the next stroke's entry (the selection and settings the tool's start
    // made are undone on the way, as a user's undos would take them).
    void undoStroke() {
        auto strokes = [this] {
            int n = 0;
            for (const std::string& l : s.lines(Line::kInfo)) n += l.find("Undo: MorvekStroke") != std::string::npos;
            return n;
        };
        for (int i = 0; i < 8; ++i) {
            const int before = strokes();
            run("undo");
            if (strokes() > before) return;
        }
        ADD_FAILURE() << "no stroke entry to undo";
    }
    static constexpr const char* kLost = "the texture stroke can not be undone";
    static int red(const std::string& file) { return shelltest::pixelsStandingOut(file, 0); }
    // The output mesh's colours in the set the node writes.
    std::vector<MColor> colours(const std::string& mesh) {
        run("getAttr " + mesh + ".outMesh");
        MFnMesh fn(commandtest::obj(mesh));
        MColorArray c;
        const MString set("Morvek");
        fn.getVertexColors(c, &set);
        std::vector<MColor> out;
        for (unsigned i = 0; i < c.length(); ++i) out.push_back(c[i]);
        return out;
    }
    static int blueVertices(const std::vector<MColor>& c) {
        int n = 0;
        for (const MColor& k : c) n += k.b > 0.8f && k.r < 0.3f && k.g < 0.3f;
        return n;
    }
    static int blue(const std::string& file) { return shelltest::pixelsStandingOut(file, 2); }
    // The texels the node paints in its first texture, as the view shows them (none with the
    // tool put down).
    std::vector<unsigned char> texels() {
        MKNode* engine = NodeState::engineOf(commandtest::obj(run("ballNode")));
        DorvantaSDK::KMaterialSet* set = engine ? engine->GetMtlSet() : nullptr;
        DorvantaSDK::KTexture* t = set && set->GetMaterialCount() > 0 ? set->GetMaterial(0)->GetTexture(0) : nullptr;
        return t && t->GetPixels() ? std::vector<unsigned char>(t->GetPixels(), t->GetPixels() + t->GetByteCount())
                                   : std::vector<unsigned char>();
    }
};

// Two scenes, each a ball with a new material painted and saved: each keeps its own texture file
// (a lossless one), the second never takes the first one's, and the first opened again shows and
// holds its own red band, not the second one's blue.
TEST_F(PaintRoundTrip, TwoScenesPaintTheirOwnNewTextures) {
    run("ball(); tool(2)");
    stroke(0.3);
    run("setToolTo selectSuperContext");
    const std::string a = saveAs("sceneA.rza"), aTexture = fileOf("file1");
    ASSERT_GT(red(aTexture), 100) << aTexture;
    EXPECT_EQ(aTexture.substr(aTexture.size() - 4), ".png");

    run("file -f -new; ball(); setAttr (`ballNode` + \".vertexPaintColor\") 0 0 1; tool(2)");
    stroke(-0.3);
    run("setToolTo selectSuperContext");
    saveAs("sceneB.rza");
    const std::string bTexture = fileOf("file1");
    EXPECT_NE(bTexture, aTexture);
    EXPECT_GT(blue(bTexture), 100) << bTexture;

    run("file -f -open \"" + a + "\"");
    EXPECT_EQ(fileOf("file1"), aTexture);
    EXPECT_GT(red(aTexture), 100) << aTexture;
    EXPECT_EQ(blue(aTexture), 0) << aTexture;
    run("tool(2)");
    const std::string shown = view("twoScenesA");
    EXPECT_GT(red(shown), 100);
    EXPECT_EQ(blue(shown), 0);
    run("setToolTo selectSuperContext");
}

// A picture the user puts in the texture's file after a stroke is never written over by the
// stroke's undo: the undo says it is refused, and the file keeps the user's picture; the same when
// the file cannot be read back (a folder in its place), with one message and no other.
TEST_F(PaintRoundTrip, AnUndoNeverWritesOverAPictureReplacedSince) {
    const std::string texture = path("ballColour.png");
    run("ball()");
    ownTexture(texture);
    run("tool(2)");
    stroke(0.3);
    run("setToolTo selectSuperContext");
    ASSERT_GT(red(texture), 100);
    picture(texture, 0, 0, 255);
    said("");
    run("undo");
    EXPECT_EQ(said("has changed since the stroke"), 1);
    EXPECT_EQ(red(texture), 0);
    EXPECT_EQ(blue(texture), 64 * 64);

    // A second stroke, then a folder where the picture was.
    run("redo; tool(2)");
    stroke(-0.3);
    run("setToolTo selectSuperContext");
    ASSERT_GT(red(texture), 100);
    std::filesystem::rename(texture, texture + ".kept");
    std::filesystem::create_directory(texture);
    said("");
    s.mel("undo");
    const std::vector<std::string> errors = s.lines(Line::kError);
    EXPECT_EQ(errors.size(), 1u) << s.lastError();
    EXPECT_TRUE(std::filesystem::is_directory(texture));
    EXPECT_EQ(said(kLost), 0);
}

// The tool's undo entries of texture strokes each take back their own stroke: of six strokes the
// node keeps five copies, and the sixth undo says it can not be undone and changes nothing; a
// stroke on another channel in between is taken back on its own picture; strokes of two sessions
// are each taken back.
TEST_F(PaintRoundTrip, EachTextureUndoTakesBackItsOwnStroke) {
    run("ball(); tool(2)");
    const double rows[] = {0.45, 0.3, 0.15, 0.0, -0.15, -0.3};
    for (double y : rows) stroke(y, -0.3, 0.3, 2);
    int shown = red(view("six"));
    said("");
    for (int k = 0; k < 5; ++k) {
        run("undo");
        const int now = red(view("six" + std::to_string(k)));
        EXPECT_LT(now, shown) << k;
        shown = now;
    }
    EXPECT_EQ(said(kLost), 0);
    EXPECT_GT(shown, 100);
    run("undo");
    EXPECT_EQ(said(kLost), 1);
    EXPECT_EQ(red(view("sixth")), shown);
    run("setToolTo selectSuperContext");

    // Channel 1, 2 and 1 again, a stroke on each (blinn: a specular colour to paint). The undos
    // take the channel changes back too.
    run("file -f -new; ball(); createAndAssignShader blinn ball; tool(2)");
    stroke(0.3, -0.3, 0.3, 2);
    run("setAttr (`ballNode` + \".texChannel\") 2");
    stroke(0.0, -0.3, 0.3, 2);
    run("setAttr (`ballNode` + \".texChannel\") 1");
    stroke(-0.3, -0.3, 0.3, 2);
    const int both = red(view("channelBoth"));
    const std::string colour = fileOf("file1"), specular = fileOf("file2");
    ASSERT_GT(red(specular), 10);
    said("");
    undoStroke();
    const int first = red(view("channelFirst"));
    EXPECT_LT(first, both);
    EXPECT_GT(first, 100);
    undoStroke();
    undoStroke();
    run("setToolTo selectSuperContext");
    EXPECT_EQ(said(kLost), 0);
    EXPECT_EQ(red(colour), 0);
    EXPECT_EQ(red(specular), 0);

    // Two sessions with a stroke each, undone with the tool down.
    run("file -f -new; ball(); tool(2)");
    stroke(0.3, -0.3, 0.3, 2);
    run("setToolTo selectSuperContext; tool(2)");
    stroke(-0.3, -0.3, 0.3, 2);
    run("setToolTo selectSuperContext");
    const std::string file = fileOf("file1");
    const int two = red(file);
    said("");
    undoStroke();
    const int one = red(file);
    EXPECT_LT(one, two);
    EXPECT_GT(one, 10);
    undoStroke();
    EXPECT_EQ(red(file), 0);
    EXPECT_EQ(said(kLost), 0);
}

// A joint highlight and a pose part's highlight are a display over the user's vertex colours: they
// show, and when they end the painted colours are back, in the output and in the scene saved
// while one showed.
TEST_F(PaintRoundTrip, AHighlightShowsOverThePaintAndLeavesIt) {
    run("polySphere -n ball -r 1 -sx 16 -sy 12; deformer -type skinCluster ball; createNode joint -n jaw;"
        "connectAttr jaw.worldMatrix[0] skinCluster1.matrix[0];"
        "for ($v = 0; $v < 178; $v++) setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") 1;"
        "global proc MorvekUpdatePartsList() {}"
        "string $n = `Morvek -create -node ball`; setAttr ($n + \".vertexPaintColor\") 0 0 1;"
        "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0; tool(4); setAttr ($n + \".toolSize[8]\") 0.3");
    stroke(0.0, -0.6, 0.6);
    run("setToolTo selectSuperContext; select -r ball");
    const std::vector<MColor> painted = colours("ballShape");
    ASSERT_GT(blueVertices(painted), 10);

    run("MorvekPoseParts -hi 1 \"jaw\"");
    EXPECT_EQ(blueVertices(colours("ballShape")), 0);
    run("MorvekPoseParts -hi 0 \"\"");
    EXPECT_EQ(colours("ballShape"), painted);

    // A pose part added and deleted with the node's highlight on.
    run("MorvekPoseParts -a \"lower,jaw\"");
    EXPECT_EQ(blueVertices(colours("ballShape")), 0);
    run("MorvekPoseParts -d 0");
    EXPECT_EQ(colours("ballShape"), painted);

    // Saved while the joint highlight shows: the scene holds the paint.
    run("MorvekPoseParts -hi 1 \"jaw\"");
    const std::string scene = saveAs("highlight.rza");
    run("file -f -new; file -open \"" + scene + "\"");
    EXPECT_EQ(colours("ballShape"), painted);
}

// Importing or referencing a scene keeps the user's own nodes of the tool's type; the brush cursor
// the brought file holds (saved with the tool up by an earlier build) goes.
TEST_F(PaintRoundTrip, ImportAndReferenceKeepTheUsersToolNodes) {
    run("polyCube -n box; createNode transform -n morvekTool9; createNode morvekTool -n morvekToolShape9 -p morvekTool9");
    const std::string brought = saveAs("brought.rza");
    for (const char* bring : {"-import", "-reference"}) {
        SCOPED_TRACE(bring);
        run("file -f -new; createNode transform -n mark; createNode morvekTool -n markShape -p mark");
        run(std::string("file ") + bring + " \"" + brought + "\"");
        EXPECT_EQ(run("objExists mark"), "1");
        EXPECT_EQ(run("objExists markShape"), "1");
        EXPECT_EQ(run("size(`ls -type morvekTool`)"), "1");
    }
}

// Vertex colours: the tool's fill and clear each have one undo entry that gives back the colours
// before them, and the undo of the only stroke gives back the mesh's look from before it, in the
// view, at another frame and in the scene saved and opened again.
TEST_F(PaintRoundTrip, ColourFillClearAndStrokeUndosGiveBackWhatWasThere) {
    run("polySphere -n ball -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node ball`;"
        "setAttr ($n + \".vertexPaintColor\") 0 0 1; setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0");
    const std::string plain = view("plain");
    run("tool(4); setAttr (`ballNode` + \".toolSize[8]\") 0.3");
    stroke(0.0, -0.6, 0.6);
    run("setToolTo selectSuperContext");
    const std::vector<MColor> painted = colours("ballShape");
    ASSERT_GT(blueVertices(painted), 10);
    said("");
    for (const char* edit : {"-filldelta", "-cleardelta"}) {
        SCOPED_TRACE(edit);
        run(std::string("tool(4); MorvekToolContext -e ") + edit + " MorvekToolContext1; setToolTo selectSuperContext");
        EXPECT_NE(colours("ballShape"), painted);
        undoStroke();
        EXPECT_EQ(colours("ballShape"), painted);
    }
    undoStroke();
    EXPECT_EQ(said(""), 0) << s.lastError();
    auto same = [&](const std::string& picture) {
        MImage a, b;
        EXPECT_TRUE(a.readFromFile(MString(plain.c_str())) && b.readFromFile(MString(picture.c_str())));
        unsigned w = 0, h = 0;
        a.getSize(w, h);
        const size_t n = size_t(w) * h * 4;
        return shelltest::differingPixels(std::vector<unsigned char>(a.pixels(), a.pixels() + n),
                                          std::vector<unsigned char>(b.pixels(), b.pixels() + n), 8);
    };
    EXPECT_LT(same(view("undone")), 50u);
    run("currentTime 5");
    EXPECT_LT(same(view("undoneAt5")), 50u);
    const std::string scene = saveAs("undone.rzb");
    run("file -f -new; file -open \"" + scene + "\"");
    EXPECT_LT(same(view("undoneReopened")), 50u);
}

// The tool's clear of a texture shows in the view at once, the file holds what the view showed,
// and its undo gives back the stroke under it.
TEST_F(PaintRoundTrip, ATextureClearShowsAndIsWrittenAsShown) {
    run("ball(); tool(2)");
    stroke(0.0, -0.3, 0.3, 2);
    ASSERT_GT(red(view("beforeClear")), 1000);
    run("setAttr (`ballNode` + \".vertexPaintColor\") 0.2 0.2 0.9; MorvekToolContext -e -cleardelta MorvekToolContext1");
    const std::string cleared = view("cleared");
    EXPECT_EQ(red(cleared), 0);
    EXPECT_GT(blue(cleared), 1000);
    run("setToolTo selectSuperContext");
    const std::string file = fileOf("file1");
    EXPECT_EQ(red(file), 0);
    EXPECT_EQ(blue(file), 64 * 64);
    said("");
    undoStroke();
    EXPECT_EQ(said(kLost), 0);
    EXPECT_GT(red(file), 10);
    EXPECT_EQ(blue(file), 0);
}

}  // namespace paintroundtrip


namespace paintroundtrip {

// Each warning shown since the last look that speaks of a stroke.
int strokeWarnings(reze::testing::HostSession& s) {
    int n = 0;
    for (const std::string& w : s.lines(Line::kWarning)) n += w.find("stroke") != std::string::npos;
    return n;
}

// The redo of the tool's fill, invert and clear of vertex colours gives back the colours each
// left, with the tool put down and in its session alike, and speaks of no stroke.
TEST_F(PaintRoundTrip, RedoGivesBackWhatAColourFillInvertOrClearLeft) {
    run("polySphere -n ball -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node ball`;"
        "setAttr ($n + \".vertexPaintColor\") 0 0 1");
    for (const char* edit : {"-filldelta", "-invertdelta", "-cleardelta"}) {
        SCOPED_TRACE(edit);
        const std::vector<MColor> before = colours("ballShape");
        run(std::string("tool(4); MorvekToolContext -e ") + edit + " MorvekToolContext1; setToolTo selectSuperContext");
        const std::vector<MColor> after = colours("ballShape");
        ASSERT_NE(after, before);
        s.clearJournal();
        undoStroke();
        EXPECT_EQ(colours("ballShape"), before);
        run("redo");
        EXPECT_EQ(colours("ballShape"), after);
        EXPECT_EQ(strokeWarnings(s), 0);
        EXPECT_EQ(said(""), 0) << s.lastError();
    }
    // In the session: the fill taken back and given back before the tool is put down.
    run("tool(4); MorvekToolContext -e -invertdelta MorvekToolContext1; setToolTo selectSuperContext");
    const std::vector<MColor> inverted = colours("ballShape");
    run("tool(4); MorvekToolContext -e -filldelta MorvekToolContext1; undo; redo; setToolTo selectSuperContext");
    const std::vector<MColor> filled = colours("ballShape");
    EXPECT_NE(filled, inverted);
    EXPECT_EQ(blueVertices(filled), static_cast<int>(filled.size()));
}

// The redo of the tool's clear of a texture gives the cleared picture back in the view and, with
// the tool put down, in the file; a picture the user put in the file since the undo is kept, and
// the redo says so, naming the clear.
TEST_F(PaintRoundTrip, RedoGivesBackWhatATextureClearLeft) {
    run("ball(); tool(2)");
    stroke(0.0, -0.3, 0.3, 2);
    run("setAttr (`ballNode` + \".vertexPaintColor\") 0.2 0.2 0.9; MorvekToolContext -e -cleardelta MorvekToolContext1;"
        "undo; redo");
    const std::string shown = view("clearRedone");
    EXPECT_EQ(red(shown), 0);
    EXPECT_GT(blue(shown), 1000);
    run("setToolTo selectSuperContext");
    const std::string file = fileOf("file1");
    EXPECT_EQ(blue(file), 64 * 64);
    said("");
    s.clearJournal();
    undoStroke();
    EXPECT_GT(red(file), 10);
    run("redo");
    EXPECT_EQ(red(file), 0);
    EXPECT_EQ(blue(file), 64 * 64);
    EXPECT_EQ(strokeWarnings(s), 0);
    EXPECT_EQ(said(""), 0) << s.lastError();

    run("undo");
    ASSERT_GT(red(file), 10);
    picture(file, 0, 255, 0);
    s.mel("redo");
    EXPECT_EQ(said("MorvekStroke: the clear is not applied again by redo"), 1);
    EXPECT_EQ(blue(file), 0);
    EXPECT_EQ(shelltest::pixelsStandingOut(file, 1), 64 * 64);
}

// The tool's clear of the texture stencil: its undo gives back the stencil painted before it, its
// redo the cleared one (the stencil's texels, read from the node's texture). So do the undo and
// redo of the stroke that painted it.
TEST_F(PaintRoundTrip, ATextureStencilClearIsUndoneAndRedone) {
    auto stencil = [this] {
        DorvantaSDK::KMaterialSet* set = NodeState::engineOf(commandtest::obj(run("ballNode")))->GetMtlSet();
        DorvantaSDK::KMaterial* material = set && set->GetMaterialCount() > 0 ? set->GetMaterial(0) : nullptr;
        DorvantaSDK::KTexture* texture = material ? material->GetTexture(0) : nullptr;
        if (!texture || !texture->GetStencilPixels()) return std::vector<unsigned char>();
        return std::vector<unsigned char>(texture->GetStencilPixels(),
                                          texture->GetStencilPixels() + texture->GetByteCount());
    };
    run("ball(); tool(3)");
    const std::vector<unsigned char> plain = stencil();
    stroke(0.0, -0.3, 0.3, 2);
    const std::vector<unsigned char> painted = stencil();
    ASSERT_FALSE(painted.empty());
    ASSERT_NE(painted, plain);
    run("MorvekToolContext -e -cleardelta MorvekToolContext1");
    const std::vector<unsigned char> cleared = stencil();
    ASSERT_NE(cleared, painted);
    said("");
    run("undo");
    EXPECT_EQ(stencil(), painted);
    run("redo");
    EXPECT_EQ(stencil(), cleared);
    EXPECT_EQ(said(""), 0) << s.lastError();
    run("undo; undo");
    EXPECT_EQ(stencil(), plain);
    run("redo");
    EXPECT_EQ(stencil(), painted);
    EXPECT_EQ(said(""), 0) << s.lastError();
    run("setToolTo selectSuperContext");
}

}  // namespace paintroundtrip

namespace paintroundtrip {

// A scene saved with the texture tool still up holds the paint the view shows: the picture file
// written at the save holds the texels the node paints (a lossless file, texel for texel), and
// the scene opened again paints and shows those texels.
TEST_F(PaintRoundTrip, ASceneSavedWithTheTextureToolUpHoldsThePaintShown) {
    run("ball(); tool(2)");
    stroke(0.0, -0.3, 0.3, 2);
    const std::vector<unsigned char> painted = texels();
    ASSERT_EQ(painted.size(), 64u * 64 * 4);
    ASSERT_GT(red(view("savedUpLive")), 1000);
    const std::string scene = saveAs("savedUp.rza");
    ASSERT_EQ(run("objExists file1"), "1");
    MImage written;
    ASSERT_TRUE(written.readFromFile(MString(fileOf("file1").c_str()), MImage::kByte));
    EXPECT_EQ(std::vector<unsigned char>(written.pixels(), written.pixels() + painted.size()), painted);
    EXPECT_EQ(said(""), 0) << s.lastError();

    run("setToolTo selectSuperContext; file -f -new; file -open \"" + scene + "\"; tool(2)");
    EXPECT_EQ(texels(), painted);
    EXPECT_GT(red(view("savedUpOpened")), 1000);
    run("setToolTo selectSuperContext");
}

// The tool's invert with the geometry on beside the texture inverts both in one undo entry: one
// undo gives back the texture as it was, one redo as the invert left it.
TEST_F(PaintRoundTrip, AnInvertOfTheGeometryWithTheTextureIsUndoneWhole) {
    run("ball(); tool(2)");
    stroke(0.0, -0.3, 0.3, 2);
    run("MorvekToolContext -e -affectgeometry 1 MorvekToolContext1");
    const std::vector<unsigned char> before = texels();
    said("");
    run("MorvekToolContext -e -invertdelta MorvekToolContext1");
    const std::vector<unsigned char> after = texels();
    ASSERT_NE(after, before);
    run("undo");
    EXPECT_EQ(texels(), before);
    run("redo");
    EXPECT_EQ(texels(), after);
    EXPECT_EQ(said(""), 0) << s.lastError();
    run("setToolTo selectSuperContext");
}

// A texture stroke its redo left undone takes nothing back when it is undone again and says
// nothing: the colours the tool filled before it, in the same session, are then undone by their
// own entry.
TEST_F(PaintRoundTrip, ATextureStrokeUndoneAgainLeavesTheEditBeforeIt) {
    // The painted colour and alpha of every vertex of the current level.
    auto painted = [this] {
        std::vector<float> out;
        const DorvantaSDK::KColorDelta* c = NodeState::engineOf(commandtest::obj(run("ballNode")))->GetColorDelta();
        for (int v = 0; c && v < c->GetVertCount(-1); ++v) {
            const DorvantaSDK::KPoint3 colour = c->GetColor(v);
            out.insert(out.end(), {colour.x, colour.y, colour.z, c->GetAlpha(v)});
        }
        return out;
    };
    run("ball(); tool(4)");
    const std::vector<float> plain = painted();
    run("MorvekToolContext -e -filldelta MorvekToolContext1; MorvekSculpt -mode 2");
    const std::vector<float> filled = painted();
    ASSERT_NE(filled, plain);
    const std::vector<unsigned char> unpainted = texels();
    stroke(0.0, -0.3, 0.3, 2);
    ASSERT_NE(texels(), unpainted);
    said("");
    run("undo; redo; undo");
    EXPECT_EQ(texels(), unpainted);
    EXPECT_EQ(painted(), filled);
    EXPECT_EQ(said(""), 0) << s.lastError();
    // The switch to texture painting, then the fill.
    run("undo; undo");
    EXPECT_EQ(painted(), plain);
    EXPECT_EQ(said(""), 0) << s.lastError();
    run("setToolTo selectSuperContext");
}

}  // namespace paintroundtrip
