// Batch render with the render globals' hooks, the render state, and shading-network sampling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <reze/MFloatMatrix.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MPxNode.h>
#include <reze/MRenderUtil.h>
#include <reze/MSceneMessage.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "testing/HostSession.h"

namespace {

using reze::testing::HostSession;
using reze::testing::Line;

// Stand-ins with the attribute names the host's own render globals and material nodes carry; the tests use them when the session has no node of that name yet.
struct Globals : MPxNode {
    static void* creator() { return new Globals; }
    static MStatus initialize() {
        MFnTypedAttribute t;
        for (const char* n : {"preMel", "postMel", "preRenderMel", "postRenderMel", "imageFilePrefix"})
            addAttribute(t.create(n, n, MFnData::kString));
        return MStatus::kSuccess;
    }
};
struct Material : MPxNode {
    static void* creator() { return new Material; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        addAttribute(n.createColor("color", "c"));
        addAttribute(n.createColor("transparency", "it"));
        addAttribute(n.createColor("outColor", "oc"));
        return MStatus::kSuccess;
    }
};

std::vector<std::string> g_events;
void onBefore(void*) {
    g_events.push_back("before render state " + std::to_string((int)MRenderUtil::rezeRenderState()));
}
void onAfter(void*) { g_events.push_back("after"); }

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        reze::Graph& g = s.host().graph();
        g.registerNodeType("testRenderGlobals", 0x7f300, Globals::creator, Globals::initialize, MPxNode::kDependNode,
                           MFn::kPluginDependNode, "node", nullptr);
        g.registerNodeType("testMaterial", 0x7f302, Material::creator, Material::initialize, MPxNode::kDependNode,
                           MFn::kPluginDependNode, "node", nullptr);
        if (!g.findNode("defaultRenderGlobals")) {
            ASSERT_TRUE(s.mel("createNode testRenderGlobals -n defaultRenderGlobals"));
        }
        g_events.clear();
        ids[0] = MSceneMessage::addCallback(MSceneMessage::kBeforeSoftwareRender, onBefore);
        ids[1] = MSceneMessage::addCallback(MSceneMessage::kAfterSoftwareRender, onAfter);
    }
    void TearDown() override {
        for (MCallbackId id : ids) MMessage::removeCallback(id);
    }
    HostSession s;
    MCallbackId ids[2] = {0, 0};
};

TEST_F(RenderTest, HooksRunInOrderAroundTheCamerasPicture) {
    // A square at the origin for the camera to see.
    MPointArray pts;
    for (auto p : {MPoint(-1, 0, 1), MPoint(1, 0, 1), MPoint(1, 0, -1), MPoint(-1, 0, -1)}) pts.append(p);
    MIntArray counts, connects;
    counts.append(4);
    for (int i : {0, 1, 2, 3}) connects.append(i);
    ASSERT_FALSE(MFnMesh().create(4, 1, pts, counts, connects).isNull());
    for (const char* hook : {"preMel", "preRenderMel", "postRenderMel", "postMel"})
        ASSERT_TRUE(s.mel(std::string("setAttr -type \"string\" defaultRenderGlobals.") + hook + " \"print \\\"" +
                          hook + "\\\\n\\\"\""))
            << s.lastError();
    std::string file = ::testing::TempDir() + "render_test_" + std::to_string(getpid()) + ".png";
    std::string result;
    EXPECT_EQ(MRenderUtil::rezeRenderState(), MRenderUtil::kNotRendering);
    ASSERT_TRUE(s.mel("render -x 64 -y 48 -f \"" + file + "\" persp", &result)) << s.lastError();
    EXPECT_EQ(result, file);
    EXPECT_EQ(MRenderUtil::rezeRenderState(), MRenderUtil::kNotRendering);
    std::vector<std::string> prints = s.lines(Line::kPrint);
    std::vector<std::string> want = {"preMel", "preRenderMel", "postRenderMel", "postMel"};
    ASSERT_EQ(prints.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NE(prints[i].find(want[i]), std::string::npos) << prints[i];
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0], "before render state " + std::to_string((int)MRenderUtil::kBatchRender));
    EXPECT_EQ(g_events[1], "after");

    MImage img;
    ASSERT_TRUE(img.readFromFile(file.c_str()));
    unsigned int w = 0, h = 0;
    img.getSize(w, h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    // The origin sits in the middle of the persp camera's picture, on the square.
    const unsigned char* mid = img.pixels() + (24 * 64 + 32) * 4;
    const unsigned char* corner = img.pixels();
    EXPECT_NE(mid[0], corner[0]);
    std::remove(file.c_str());

    // A failing hook fails the render, and the closing hook and message still come.
    g_events.clear();
    ASSERT_TRUE(s.mel("setAttr -type \"string\" defaultRenderGlobals.preRenderMel \"noSuchCommand\""));
    EXPECT_FALSE(s.mel("render -f \"" + file + "\""));
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(MRenderUtil::rezeRenderState(), MRenderUtil::kNotRendering);
    EXPECT_FALSE(s.mel("render nobodysCamera"));
    EXPECT_FALSE(s.mel("render -x 0"));
}

TEST_F(RenderTest, SamplesConstantsConnectionsAndPlacedFileTextures) {
    // A 2 x 2 picture: bottom row red, green; top row blue, white.
    std::string file = ::testing::TempDir() + "sample_tex_" + std::to_string(getpid()) + ".png";
    MImage img;
    img.create(2, 2, 4, MImage::kByte);
    const unsigned char px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    img.setPixels(px, 2, 2);
    ASSERT_TRUE(img.writeToFile(file.c_str(), "png"));
    ASSERT_TRUE(s.mel("createNode file -n tex1"));
    ASSERT_TRUE(s.mel("setAttr -type \"string\" tex1.fileTextureName \"" + file + "\""));
    ASSERT_TRUE(s.mel("createNode testMaterial -n mat1"));
    ASSERT_TRUE(s.mel("setAttr mat1.color 0.2 0.4 0.6"));

    MFloatArray u, v;
    for (float x : {0.25f, 0.75f, 0.25f, 0.75f}) u.append(x);
    for (float y : {0.25f, 0.25f, 0.75f, 0.75f}) v.append(y);
    MFloatMatrix cam;
    MFloatVectorArray colors, transp;
    auto sample = [&](const char* plug) {
        return MRenderUtil::sampleShadingNetwork(plug, 4, false, false, cam, nullptr, &u, &v, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, colors, transp);
    };
    ASSERT_TRUE(sample("mat1.outColor"));
    ASSERT_EQ(colors.length(), 4u);
    EXPECT_NEAR(colors[3].x, 0.2f, 1e-6);
    EXPECT_NEAR(colors[3].z, 0.6f, 1e-6);

    ASSERT_TRUE(sample("tex1.outColor"));
    const float want[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(colors[i][c], want[i][c]) << i;

    // Placement: an offset of half a tile moves each sample to its neighbour; without wrapping the
    // outside gets the default colour.
    ASSERT_TRUE(s.mel("setAttr tex1.offsetU 0.5"));
    ASSERT_TRUE(sample("tex1.outColor"));
    EXPECT_FLOAT_EQ(colors[0].y, 1.0f);   // (0.75, 0.25): green
    EXPECT_FLOAT_EQ(colors[1].x, 1.0f);   // (1.25 -> 0.25, 0.25): red
    ASSERT_TRUE(s.mel("setAttr tex1.wrapU 0"));
    ASSERT_TRUE(s.mel("setAttr tex1.defaultColor 0.5 0.25 0.125"));
    ASSERT_TRUE(sample("tex1.outColor"));
    EXPECT_FLOAT_EQ(colors[1].y, 0.25f);

    // Placed by the attributes the file node has: repeated twice across, a sample at (u, v) shows
    // the picture at (2u, v); turned half a turn about the tile's middle, each to the opposite corner.
    ASSERT_TRUE(s.mel("setAttr tex1.offset 0 0; setAttr tex1.wrapU 1; setAttr tex1.repeatUV 2 1"));
    ASSERT_TRUE(sample("tex1.outColor"));
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(colors[0][c], want[1][c]) << c;   // (0.5, 0.25): green
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(colors[2][c], want[3][c]) << c;   // (0.5, 0.75): white
    ASSERT_TRUE(s.mel("setAttr tex1.repeatUV 1 1; setAttr tex1.rotateUV 3.14159265"));
    ASSERT_TRUE(sample("tex1.outColor"));
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(colors[i][c], want[3 - i][c], 1e-6) << i;

    // A connected colour samples what feeds it.
    ASSERT_TRUE(s.mel("setAttr tex1.rotateUV 0"));
    ASSERT_TRUE(s.mel("connectAttr tex1.outColor mat1.color")) << s.lastError();
    ASSERT_TRUE(sample("mat1.outColor"));
    EXPECT_FLOAT_EQ(colors[2].z, 1.0f);

    // Failures: no such plug, unreadable texture, missing coordinates.
    EXPECT_FALSE(sample("nothing.outColor"));
    ASSERT_TRUE(s.mel("setAttr -type \"string\" tex1.fileTextureName \"/no/such/file.png\""));
    EXPECT_FALSE(sample("tex1.outColor"));
    EXPECT_FALSE(MRenderUtil::sampleShadingNetwork("mat1.color", 4, false, false, cam, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, colors, transp));
    std::remove(file.c_str());
}

}  // namespace
