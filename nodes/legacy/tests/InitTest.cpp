// The legacy node's first-evaluation set-up: the per-mode and per-channel defaults of a new node,
// the arrays a saved node keeps, the version warning of a restored node, the render hooks written
// once per process beside the user's own, and the node's first member values.
#include <string>
#include <reze/MGlobal.h>
#include "commands/MorvekRenderHooks.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "nodes/common/MorvekNodeServices.h"

using namespace MorvekLegacyAttr;
using namespace legacytest;
using reze::testing::Line;

namespace {

struct Init : Registered {
    void SetUp() override {
        Registered::SetUp();
        // The render hooks as the loaded module installs them; written once per process.
        MorvekNodeServiceSlots().addLegacyRenderHooks = &AddLegacyRenderHooks;
        MorvekNode::s_renderHooksSet = false;
    }
    void TearDown() override { MorvekNodeServiceSlots() = MorvekNodeServices{}; }
    float element(const std::string& plug) { return std::stof(run("getAttr " + plug)); }
};

}  // namespace

// A new node's per-mode arrays get 20 elements of the mode table; elements 18 and 19, and
// paintPressMult's element 13, keep the attribute defaults. Every shadow and occlusion channel
// starts off, though useSSAO's default is on.
TEST_F(Init, NewNodeGetsThePerModeTable) {
    MorvekNode& n = deformedPlane("n");
    EXPECT_TRUE(n.initDone);
    EXPECT_FALSE(n.reinitPending);
    ASSERT_NE(n.GetMeshObject(), nullptr);
    for (const char* a : {"toolSize", "paintPressMult", "vertColorStrength", "textureStrength"})
        EXPECT_EQ(run(std::string("getAttr -size n.") + a), "20") << a;
    struct Case {
        int mode;
        float toolSize, paintPressMult, vertColorStrength, textureStrength;
    };
    const Case cases[] = {
        {0, 0.15f, 0.1f, 0.1f, 0.1f},  {7, 0.15f, 0.1f, 0.1f, 0.1f},  {8, 0.05f, 0.1f, 1.5f, 1.0f},
        {11, 0.05f, 0.1f, 0.1f, 0.1f}, {12, 0.1f, 2.0f, 2.0f, 1.0f},  {13, 0.1f, 1.0f, 0.1f, 0.1f},
        {14, 0.15f, 1.0f, 1.0f, 1.0f}, {15, 0.05f, 0.1f, 0.1f, 1.0f}, {16, 0.15f, 0.8f, 0.8f, 0.8f},
        {17, 0.1f, 2.0f, 2.0f, 2.0f},  {18, 0.1f, 1.0f, 1.0f, 1.0f},  {19, 0.1f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::string i = "[" + std::to_string(c.mode) + "]";
        EXPECT_FLOAT_EQ(element("n.toolSize" + i), c.toolSize) << c.mode;
        EXPECT_FLOAT_EQ(element("n.paintPressMult" + i), c.paintPressMult) << c.mode;
        EXPECT_FLOAT_EQ(element("n.vertColorStrength" + i), c.vertColorStrength) << c.mode;
        EXPECT_FLOAT_EQ(element("n.textureStrength" + i), c.textureStrength) << c.mode;
    }
    for (const char* a : {"useShadow", "useSSAO"}) {
        EXPECT_EQ(run(std::string("getAttr -size n.") + a), "3") << a;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(run("getAttr n." + std::string(a) + "[" + std::to_string(i) + "]"), "0");
    }
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// A node whose arrays hold elements (as a saved node does) keeps them all: Init writes nothing.
TEST_F(Init, ArraysWithElementsAreLeftAlone) {
    run("polyPlane -n p; createNode Morvek -n n");
    run("setAttr n.toolSize[3] 0.75; setAttr n.useSSAO[1] 1; setAttr n.textureStrength[0] 4");
    run("connectAttr pShape.outMesh n.input[0].inputGeometry");
    evaluate("n");
    ASSERT_TRUE(node("n").initDone);
    EXPECT_EQ(run("getAttr -size n.toolSize"), "1");
    EXPECT_EQ(run("getAttr n.toolSize[3]"), "0.75");
    EXPECT_EQ(run("getAttr -size n.useSSAO"), "1");
    EXPECT_EQ(run("getAttr -size n.textureStrength"), "1");
    EXPECT_EQ(run("getAttr n.textureStrength[0]"), "4");
    // The arrays that were empty are filled.
    EXPECT_EQ(run("getAttr -size n.paintPressMult"), "20");
    EXPECT_EQ(run("getAttr -size n.useShadow"), "3");
}

// Init on a restored node (content kept) warns when the node was saved by an older version; a
// node of the same version, and a new node whatever its stored version, show nothing.
TEST_F(Init, VersionWarningOnlyForOlderRestoredNodes) {
    const std::string warning = "Dorvanta node (v 6.4.2) loaded within Dorvanta plug-in (v 6.5.27).";
    struct Case {
        int stored;
        bool keepContent;
        bool warns;
    };
    const Case cases[] = {{6402, true, true}, {6527, true, false}, {6402, false, false}, {0, false, false}};
    int k = 0;
    for (const Case& c : cases) {
        const std::string name = "n" + std::to_string(k++);
        MorvekNode& n = deformedPlane(name);
        run("setAttr " + name + ".versionInt " + std::to_string(c.stored) + "; setAttr -type \"string\" " + name +
            ".versionStr \"v 6.4.2\"");
        s.clearJournal();
        n.Init(n.inputMesh, c.keepContent);
        EXPECT_EQ(s.saw(Line::kWarning, warning), c.warns) << c.stored << " " << c.keepContent;
    }
}

// The first node to initialise adds the two render hooks to what the user's render globals hold;
// later nodes leave the render globals alone, even when the hooks were taken out again.
TEST_F(Init, RenderHooksAreAddedOnceBesideTheUsersOwn) {
    run("setAttr -type \"string\" defaultRenderGlobals.preMel \"userPre()\";"
        "setAttr -type \"string\" defaultRenderGlobals.postMel \"MorvekRender -postRender\"");
    deformedPlane("first");
    EXPECT_EQ(run("getAttr defaultRenderGlobals.preMel"), "userPre();MorvekRender -preRender;");
    EXPECT_EQ(run("getAttr defaultRenderGlobals.postMel"), "MorvekRender -postRender");
    EXPECT_EQ(run("getAttr defaultRenderGlobals.preRenderMel"), "");
    EXPECT_TRUE(MorvekNode::s_renderHooksSet);

    run("setAttr -type \"string\" defaultRenderGlobals.preMel \"userPre()\"");
    deformedPlane("second");
    EXPECT_EQ(run("getAttr defaultRenderGlobals.preMel"), "userPre()");
}

// A new node starts with every flag off and nothing remembered for its mix tracks.
TEST_F(Registered, NewNodeStartsClear) {
    run("createNode Morvek -n n");
    MorvekNode& n = node("n");
    EXPECT_FALSE(n.initDone || n.reinitPending || n.inputDirty || n.skipTrackEval || n.sculptInterrupted);
    EXPECT_EQ(n.mouseUpWatcher, nullptr);
    EXPECT_EQ(n.interruptedSculptMode, 0);
    EXPECT_TRUE(n.inputMesh.isNull());
    for (float w : n.mixWeightMemory) EXPECT_EQ(w, MorvekNode::kNoMixWeight);
    EXPECT_EQ(n.GetControlCollection(), nullptr);
}
