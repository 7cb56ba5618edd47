// Shading groups, materials, file textures and the render globals.
#include <gtest/gtest.h>

#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

// Checks that shading groups can be assigned to whole meshes and to single faces and survive
// saving and reopening, and that a file texture, a UV chooser and the scene's default nodes hold
// what is set on them. Nodes are mostly looked up by name at the moment of use, through a helper
// that gives a null object for an unknown name, so a check made after the scene is replaced reads
// the new scene. Assignments are read back as group names plus one index per face.
MObject node(const char* name) {
    MSelectionList l;
    if (!l.add(name)) return MObject();
    MObject o;
    l.getDependNode(0, o);
    return o;
}

// Returns the names of the shape's shading groups and overwrites faces with one entry per polygon:
// an index into those names, or -1 for a face in no group. Callers compare faces in a later
// statement, once this call has filled it.
std::vector<std::string> groupsOf(const char* shape, std::vector<int>& faces) {
    MObjectArray sg;
    MIntArray idx;
    EXPECT_TRUE(MFnMesh(node(shape)).getConnectedShaders(0, sg, idx));
    faces = idx.vec();
    std::vector<std::string> names;
    for (const MObject& o : sg) names.push_back(MFnDependencyNode(o).name().str());
    return names;
}

class ShadingTest : public ::testing::Test {
protected:
    reze::testing::HostSession s;
};

TEST_F(ShadingTest, ShadersOfWholeMeshesAndOfFaces) {
    ASSERT_TRUE(s.mel("polyCube -n box"));
    std::vector<int> faces;
    EXPECT_TRUE(groupsOf("boxShape", faces).empty());
    EXPECT_EQ(std::vector<int>(6, -1), faces);

    std::string shader;
    ASSERT_TRUE(s.mel("createAndAssignShader blinn box", &shader));
    EXPECT_EQ("blinn1", shader);
    // A blinn also answers to the lambert function set, so code that asks for kLambert accepts it.
    EXPECT_TRUE(node("blinn1").hasFn(MFn::kLambert));
    EXPECT_EQ(std::vector<std::string>{"blinn1SG"}, groupsOf("boxShape", faces));
    EXPECT_EQ(std::vector<int>(6, 0), faces);

    ASSERT_TRUE(s.mel("select -cl; createAndAssignShader lambert \"\""));
    // Forcing faces into a group takes them out of the one they were in: 1 and 2 leave blinn1SG,
    // the other four stay, and the indexes read 0 1 1 0 0 0.
    ASSERT_TRUE(s.mel("sets -e -forceElement lambert1SG box.f[1:2]"));
    EXPECT_EQ((std::vector<std::string>{"blinn1SG", "lambert1SG"}), groupsOf("boxShape", faces));
    EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 0, 0}), faces);
    // Moving face 2 back leaves the lambert group with face 1 only.
    ASSERT_TRUE(s.mel("sets -e -forceElement blinn1SG box.f[2]"));
    // Called only to refill faces; the names are not needed here.
    groupsOf("boxShape", faces);
    EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0, 0}), faces);

    // Refused in turn: a face beyond the cube's six, a group that does not exist, and a node type
    // that is no shader.
    EXPECT_FALSE(s.mel("sets -e -forceElement lambert1SG box.f[9]"));
    EXPECT_FALSE(s.mel("sets -e -forceElement noGroup box"));
    EXPECT_FALSE(s.mel("createAndAssignShader transform box"));

    // Assignments travel with the scene.
    std::string path = ::testing::TempDir() + "shaded.rzb";
    // The new scene between saving and opening drops the assignments from memory, so what is read
    // next came from the file. It also shows that the refused commands above changed nothing.
    ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save; file -f -new; file -o \"" + path + "\""));
    EXPECT_EQ((std::vector<std::string>{"blinn1SG", "lambert1SG"}), groupsOf("boxShape", faces));
    EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0, 0}), faces);
    std::remove(path.c_str());
}

TEST_F(ShadingTest, FileTexturesAndDefaultNodes) {
    MDGModifier mod;
    // The type is asked for by its number; the typeName check below shows that it is the file
    // texture.
    MObject tex = mod.createNode(MTypeId(0x52544654));
    ASSERT_FALSE(tex.isNull());
    ASSERT_TRUE(mod.doIt());
    EXPECT_TRUE(tex.hasFn(MFn::kFileTexture));
    MFnDependencyNode fn(tex);
    EXPECT_EQ(MString("file"), fn.typeName());
    for (const char* p : {"fileTextureName", "outColor", "coverage", "translateFrame", "repeatUV", "offset", "noiseUV",
                          "rotateFrame", "rotateUV", "mirrorU", "mirrorV"})
        EXPECT_FALSE(fn.findPlug(p).isNull()) << p;
    EXPECT_FLOAT_EQ(1.0f, fn.findPlug("repeatUV").child(0).asFloat());
    std::string v0;

    // The texture's picture comes through its file name; the UV set through a uvChooser.
    MImage img;
    ASSERT_TRUE(img.create(4, 2));
    // Marks the first byte so that reading 200 back shows the pixels came from this picture. PNG
    // is lossless, so the value returns exactly.
    img.pixels()[0] = 200;
    std::string png = ::testing::TempDir() + "swatch_texture.png";
    ASSERT_TRUE(img.writeToFile(png.c_str(), "png"));
    ASSERT_TRUE(fn.findPlug("fileTextureName").setValue(MString(png.c_str())));
    MImage back;
    ASSERT_TRUE(back.readFromTextureNode(tex));
    unsigned w = 0, h = 0;
    back.getSize(w, h);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(200, back.pixels()[0]);
    std::remove(png.c_str());
    // A node that is not a file texture is refused.
    EXPECT_FALSE(back.readFromTextureNode(node("time1")));
    ASSERT_TRUE(s.mel("polyPlane -n flat; createNode uvChooser -n chooser; "
                      "setAttr -type \"string\" flatShape.uvSet[0].uvSetName map1; "
                      "connectAttr flatShape.uvSet[0].uvSetName chooser.uvSets[0]"));
    // The name was set on the shape only, so reading it on the chooser shows that the connection
    // carries it.
    ASSERT_TRUE(s.mel("getAttr chooser.uvSets[0]", &v0));
    EXPECT_EQ("map1", v0);

    for (const char* n : {"time1", "defaultRenderGlobals", "defaultTextureList1"}) EXPECT_FALSE(node(n).isNull()) << n;
    ASSERT_TRUE(s.mel("setAttr -type \"string\" defaultRenderGlobals.preMel \"MorvekRender -pre\""));
    std::string v;
    ASSERT_TRUE(s.mel("getAttr defaultRenderGlobals.preMel", &v));
    EXPECT_EQ("MorvekRender -pre", v);
    ASSERT_TRUE(s.mel("file -f -new"));
    // A new scene must have the default nodes again without anyone creating them, so they are
    // looked up afresh.
    for (const char* n : {"time1", "defaultRenderGlobals", "defaultTextureList1"}) EXPECT_FALSE(node(n).isNull()) << n;
}

}  // namespace
