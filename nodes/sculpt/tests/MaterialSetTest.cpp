// The sculpt node's material sets: the size of new paint textures asked of the user interface only
// in paint mode and only when it defines the query; an empty set switching the texture display off
// only after a texture failed; saving exactly the painted textures of painted materials that
// have (or can be given) a file; and that saving before every way the set is let go.
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/tests/TestTexture.h"
#include "maps/reze/MKMaterial.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPreferences.h"

using reze::testing::Line;
using namespace sculpttest;

namespace {

// Puts the process-wide paint-texture settings back after each test.
struct MaterialSets : Registered {
    void TearDown() override { PaintTextureSettings() = MKPaintTextureSettings(); }
    std::pair<int, int> size() const {
        return {PaintTextureSettings().defaultTextureWidth, PaintTextureSettings().defaultTextureHeight};
    }
};

// A paint texture that has been painted (or not) and records its saves.
class SavedTexture : public DorvantaSDK::TestTexture {
public:
    SavedTexture(DorvantaSDK::KMaterial* m, bool isPainted, const char* file, bool saves)
        : TestTexture(m), m_saves(saves) {
        painted = isPainted;
        SetFileName(file);
    }
    bool Save() override {
        ++saved;
        if (counted) ++*counted;
        return m_saves;
    }
    int saved = 0;
    int* counted = nullptr;   // counts the saves beyond the texture's life too

private:
    bool m_saves;
};

}  // namespace

// The interface's answer replaces the size only in paint mode, only when the query exists, and
// only with two positive numbers.
TEST_F(MaterialSets, PaintTextureSizeFromTheInterface) {
    MorvekNode2& n = node("n");
    run("setAttr n.affectTexture 1");
    EXPECT_EQ(n.createMtlSet(true, true), nullptr);   // no mesh: no material
    EXPECT_EQ(size(), std::make_pair(2048, 2048));       // the shipped procedures' default

    run("global proc MorvekGetTextureSize() {}");
    run("global proc int[] MorvekGetTextureSizeRes() { int $r[] = {0, 256}; return $r; }");
    n.createMtlSet(true, true);
    EXPECT_EQ(size(), std::make_pair(2048, 2048));       // not a size

    run("global proc int[] MorvekGetTextureSizeRes() { int $r[] = {512, 256}; return $r; }");
    run("setAttr n.affectTexture 0");
    s.clearJournal();
    n.createMtlSet(true, true);
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekGetTextureSizeRes"));   // not painting
    EXPECT_EQ(size(), std::make_pair(2048, 2048));

    run("setAttr n.affectTexStencil 1");
    n.createMtlSet(true, true);
    EXPECT_EQ(size(), std::make_pair(512, 256));
}

// A mesh whose only shading group yields no texture: the texture display goes off in the node and
// in the tool's check box only when the texture failed to load.
TEST_F(MaterialSets, AnEmptySetSwitchesTheDisplayOffOnlyAfterAFailure) {
    MorvekNode2& n = node("n");
    run("polyPlane -n pl -sx 1 -sy 1; createAndAssignShader lambert pl;");
    // The mesh keeps its own geometry downstream of the node (the material set only looks for the
    // first mesh downstream and its shading).
    run("connectAttr n.cullBackface plShape.displayColors");
    run("setAttr n.showTextures 1");
    run("setAttr n.texChannel 2");   // a lambert has no specular colour: nothing fails
    EXPECT_EQ(n.createMtlSet(true, true), nullptr);
    EXPECT_EQ(run("getAttr n.showTextures"), "1");

    MKPrefs::sampleTextures = 0;
    run("createNode file -n tex; setAttr -type \"string\" tex.fileTextureName \"/nonexistent/missing.png\";"
        " connectAttr tex.outColor lambert1.color;");
    run("setAttr n.texChannel 1");
    run("setAttr n.affectTexture 1");
    s.clearJournal();
    EXPECT_EQ(n.createMtlSet(true, true), nullptr);
    EXPECT_TRUE(PaintTextureSettings().textureLoadFailed);
    EXPECT_EQ(run("getAttr n.showTextures"), "0");
    EXPECT_TRUE(s.saw(Line::kMel, "checkBoxGrp -edit -v1 false morvekShowTexChbx"));

    // With the second flag clear the empty set comes back to the caller.
    DorvantaSDK::KMaterialSet* kept = n.createMtlSet(true, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetMaterialCount(), 0);
    delete kept;
    MKPrefs::sampleTextures = 1;
}

// A file texture that is a pipe, a device or a folder is refused at once when a texture is set up
// for painting (reading a pipe waited for a writer for ever), the file named; the texture display
// goes off as for any texture that failed to load.
TEST_F(MaterialSets, AFileTextureThatIsNoPictureIsRefusedAtOnce) {
    MorvekNode2& n = node("n");
    run("polyPlane -n pl -sx 1 -sy 1; createAndAssignShader lambert pl;");
    run("connectAttr n.cullBackface plShape.displayColors");
    MKPrefs::sampleTextures = 0;
    const std::string fifo = shelltest::tempDir() + "/paint_texture.fifo", folder = shelltest::tempDir();
    std::remove(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    run("createNode file -n tex; connectAttr tex.outColor lambert1.color; setAttr n.texChannel 1");
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), folder}) {
        run("setAttr -type \"string\" tex.fileTextureName \"" + path + "\"; setAttr n.showTextures 1;"
            "setAttr n.affectTexture 1");
        s.clearJournal();
        EXPECT_EQ(n.createMtlSet(true, true), nullptr) << path;
        EXPECT_TRUE(s.saw(Line::kWarning, "MKMaterial: can not load texture " + path)) << path;
        EXPECT_EQ(run("getAttr n.showTextures"), "0") << path;
    }
    std::remove(fifo.c_str());
    MKPrefs::sampleTextures = 1;
}

// Only painted textures of materials built for painting are saved; without a usable channel only
// those that already have a file; a failed save fails the whole.
TEST_F(MaterialSets, SavingWritesPaintedTexturesWithAFile) {
    MorvekNode2& n = node("n");
    auto* set = new DorvantaSDK::KMaterialSet(&n);
    auto* painting = new DorvantaSDK::KMaterial(0, set);
    painting->SetLoadMode(kLoadPainted);
    auto* shown = new DorvantaSDK::KMaterial(1, set);
    shown->SetLoadMode(kLoadShown);
    auto* named = new SavedTexture(painting, true, "/tmp/a.png", true);
    auto* unnamed = new SavedTexture(painting, true, "", true);
    auto* untouched = new SavedTexture(painting, false, "/tmp/b.png", true);
    auto* notForPainting = new SavedTexture(shown, true, "/tmp/c.png", true);
    painting->AddTexture(named);
    painting->AddTexture(unnamed);
    painting->AddTexture(untouched);
    shown->AddTexture(notForPainting);
    set->AddMaterial(painting, 0);
    set->AddMaterial(shown, 1);
    *n.MtlSetRef() = set;

    for (int channel : {0, 5}) {
        run("setAttr n.texChannel " + std::to_string(channel));
        EXPECT_TRUE(n.saveTextures());
    }
    EXPECT_EQ(named->saved, 2);
    EXPECT_EQ(unnamed->saved + untouched->saved + notForPainting->saved, 0);

    auto* failing = new SavedTexture(painting, true, "/tmp/d.png", false);
    painting->AddTexture(failing);
    EXPECT_FALSE(n.saveTextures());
    EXPECT_EQ(named->saved, 3);

    *n.MtlSetRef() = nullptr;
    delete set;
}

// Every way the set is let go writes its painted textures first: the texture display switched off,
// and the set rebuilt (code 242) in a session with the display on.
TEST_F(MaterialSets, EveryPathThatDropsTheSetWritesThePaintFirst) {
    MorvekNode2& n = node("n");
    int saves = 0;
    const auto paintedSet = [&] {
        auto* set = new DorvantaSDK::KMaterialSet(&n);
        auto* painting = new DorvantaSDK::KMaterial(0, set);
        painting->SetLoadMode(kLoadPainted);
        auto* texture = new SavedTexture(painting, true, "/tmp/a.png", true);
        texture->counted = &saves;
        painting->AddTexture(texture);
        set->AddMaterial(painting, 0);
        *n.MtlSetRef() = set;
    };
    run("setAttr n.showTextures 1");
    paintedSet();
    run("setAttr n.showTextures 0");
    EXPECT_EQ(n.GetMtlSet(), nullptr);
    EXPECT_EQ(saves, 1);

    run("setAttr n.showTextures 1");
    paintedSet();
    n.SculptingRef() = true;
    run("setAttr n.commnad 242; setAttr n.execute (`getAttr n.execute` + 1)");
    n.SculptingRef() = false;
    EXPECT_EQ(saves, 2);
    // The mesh-less node builds no set again.
    EXPECT_EQ(n.GetMtlSet(), nullptr);
}

namespace {

struct TextureDisplay : ContentNodes {};

// Material sets over a mesh whose lambert paints its colour from nothing yet; the files the node
// writes go to a user directory of the test's own.
struct PaintedMaterial : OwnUserDir, MaterialSets {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        MaterialSets::SetUp();
        // Small pictures, as the user interface asks for them.
        run("global proc MorvekGetTextureSize() {}");
        run("global proc int[] MorvekGetTextureSizeRes() { int $r[] = {8, 4}; return $r; }");
        n = &node("n");
        run("polyPlane -n pl -sx 1 -sy 1; createAndAssignShader lambert pl;");
        run("connectAttr n.cullBackface plShape.displayColors");   // the mesh downstream of the node
    }
};

// Marks a texture painted, as a brush stroke does.
struct Painter : DorvantaSDK::KTexture {
    static void paint(DorvantaSDK::KTexture& t) {
        bool DorvantaSDK::KTexture::*painted = &Painter::painted;
        t.*painted = true;
    }
};

}  // namespace

// In paint mode a shading group that can be painted yields a material built for painting, with a
// blank texture of its own; painted, that texture gets the file of a new file texture on the
// channel the set was built for, which is written, whatever channel the node names by then (here
// one the shader lacks).
TEST_F(PaintedMaterial, APaintedTextureWithoutAFileGetsOneOnItsChannel) {
    MorvekNode2& n = *this->n;
    run("setAttr n.affectTexture 1");
    run("setAttr n.texChannel 1");
    MKMaterialSet* set = n.createMtlSet(true, true);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetMaterialCount(), 1);
    DorvantaSDK::KMaterial* material = set->GetMaterial(0);
    EXPECT_EQ(material->GetLoadMode(), kLoadPainted);
    ASSERT_EQ(material->GetTextureCount(), 1);
    DorvantaSDK::KTexture& texture = *material->GetTexture(0);
    EXPECT_STREQ(texture.GetFileName(), "");
    *n.MtlSetRef() = set;

    EXPECT_TRUE(n.saveTextures());   // not painted: nothing named, nothing written
    EXPECT_STREQ(texture.GetFileName(), "");
    EXPECT_EQ(run("connectionInfo -sfd lambert1.color"), "");

    Painter::paint(texture);
    run("setAttr n.texChannel 2");   // a lambert has no specular colour
    EXPECT_TRUE(n.saveTextures());
    const std::string file = texture.GetFileName();
    ASSERT_FALSE(file.empty());
    const std::string source = run("connectionInfo -sfd lambert1.color");
    ASSERT_NE(source, "");
    const std::string fileNode = source.substr(0, source.find('.'));
    EXPECT_EQ(run("getAttr " + fileNode + ".fileTextureName"), file);
    EXPECT_EQ(file.rfind(dir, 0), 0u) << file;   // in the user's workspace
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    MImage written;   // at the size of new paint textures
    unsigned width = 0, height = 0;
    ASSERT_TRUE(written.readFromFile(file.c_str()));
    written.getSize(width, height);
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);

    *n.MtlSetRef() = nullptr;
    delete set;
}

// Turning the texture display on over a mesh whose shading yields no texture leaves no set and
// takes the material ids back to none, so the display draws the mesh as untextured.
TEST_F(TextureDisplay, NoSetTakesTheMaterialIdsBackToNone) {
    MorvekNode2& n = bound("n");
    auto* object = dynamic_cast<MKMeshObject*>(n.GetMeshObject());
    ASSERT_NE(object, nullptr);
    MIntArray perPolygon;
    for (int p = 0; p < 4; ++p) perPolygon.append(p % 2);
    ASSERT_TRUE(object->UpdateMtlIdsFrom(perPolygon));
    ASSERT_NE(object->GetMtlId(0), -1);

    run("setAttr n.showTextures 1");
    EXPECT_EQ(n.GetMtlSet(), nullptr);
    for (int f = 0; f < object->GetFaceCount(); ++f) EXPECT_EQ(object->GetMtlId(f), -1) << f;
    run("setAttr n.showTextures 0");
    EXPECT_EQ(n.GetMtlSet(), nullptr);
}
