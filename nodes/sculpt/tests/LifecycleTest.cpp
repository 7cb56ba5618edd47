// The node's lifecycle: its first values, Init's watcher and version check, the watcher's
// handling of presses and of the release that ends a scrub, and the settings getters' rules.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>
#include <memory>
#include "core/foundation/KInputState.h"
#include "nodes/sculpt/KQtMouseUpWatcher2.h"
#include "nodes/sculpt/tests/GLEntryPoints.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKGroupControl.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/MKPreferences.h"
#include "ui/QtSession.h"

using reze::testing::Line;
using namespace sculpttest;

namespace {

// A mouse event delivered to some object of the application, where every application-wide
// event filter sees it first.
void sendMouse(QEvent::Type type) {
    QObject target;
    QMouseEvent e(type, QPointF(4, 4), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &e);
}

struct WithApp : Registered {
    void SetUp() override {
        ASSERT_TRUE(reze::ensureQtApplication());
        Registered::SetUp();
    }
};

}  // namespace

TEST_F(Registered, ANewNodeStartsClear) {
    MorvekNode2& n = node("n");
    EXPECT_FALSE(n.m_initialized || n.m_restored || n.m_rebuildInput || n.m_skipTimeUpdate || n.m_mouseDown);
    EXPECT_EQ(n.m_mouseUpWatcher, nullptr);
    for (float w : n.m_mixTrackWeights) EXPECT_EQ(w, -1000.0f);
    EXPECT_EQ(n.m_padHistory1.maxCount(), 1);
    EXPECT_EQ(n.m_takePreDefInput + n.m_scrubbing + n.m_timeScrubbed, 0);
    EXPECT_FALSE(n.m_refreshPending);
    // Unset weights leave the mix tracks at their elements' values.
    for (int i = 0; i < 3; ++i) run("setAttr n.mixTracks[" + std::to_string(i) + "] 0.5");
    EXPECT_EQ(n.getMixTracks(2), 1.0f);   // an element that is not animated and has no weight
    EXPECT_EQ(n.getMixTracks(7), 1.0f);   // past the elements
    n.m_mixTrackWeights[2] = 0.3f;
    EXPECT_EQ(n.getMixTracks(2), 1.0f);   // a remembered weight stands only for an unkeyed curve
}

// A stored version below the running one warns once per restore with the stored text; the
// running version and a first evaluation say nothing.
TEST_F(Registered, InitComparesTheStoredVersionAfterARestore) {
    const char* warning = "Dorvanta node (v 6.5.26) loaded within Dorvanta plug-in (v 6.5.27).";
    MorvekNode2& n = node("n");
    run("setAttr n.versionInt 6526");
    run("setAttr n.versionStr -type \"string\" \"v 6.5.26\"");
    MObject mesh;
    n.Init(mesh, false);
    EXPECT_FALSE(s.saw(Line::kWarning, "Dorvanta node ("));
    n.Init(mesh, true);
    EXPECT_TRUE(s.saw(Line::kWarning, warning));
    s.clearJournal();
    run("setAttr n.versionInt 6527");
    n.Init(mesh, true);
    EXPECT_FALSE(s.saw(Line::kWarning, "Dorvanta node ("));
}

TEST_F(WithApp, ASecondInitKeepsTheWatcher) {
    MorvekNode2& n = node("n");
    MObject mesh;
    n.Init(mesh, false);
    KQtMouseUpWatcher2* first = n.m_mouseUpWatcher;
    ASSERT_NE(first, nullptr);
    n.Init(mesh, true);
    EXPECT_EQ(n.m_mouseUpWatcher, first);
    sendMouse(QEvent::MouseButtonPress);
    EXPECT_TRUE(n.m_mouseDown);
    run("delete n");   // the node's watcher goes with it: later events reach no node
    sendMouse(QEvent::MouseButtonRelease);
}

// Two nodes, one scrubbed: a press marks both; the release ends the scrub of the scrubbed one
// only, which gets the empty code and the trigger, and leaves the other's plugs alone.
TEST_F(WithApp, TheReleaseEndsOnlyTheScrubbedNodesScrub) {
    MorvekNode2& a = node("a");
    MorvekNode2& b = node("b");
    MObject mesh;
    a.Init(mesh, false);
    b.Init(mesh, false);
    run("setAttr a.commnad 17");
    run("setAttr b.commnad 17");
    sendMouse(QEvent::MouseButtonPress);
    EXPECT_TRUE(a.m_mouseDown && b.m_mouseDown);
    a.m_scrubbing = 1;
    a.m_timeScrubbed = 1;
    const double evalTime = a.changeStamp.value();
    sendMouse(QEvent::MouseButtonRelease);
    EXPECT_FALSE(a.m_mouseDown || b.m_mouseDown);
    EXPECT_EQ(a.m_scrubbing + a.m_timeScrubbed, 0);
    EXPECT_EQ(a.m_takePreDefInput + a.m_forceUpdate, 0);   // no sculpt session open
    EXPECT_DOUBLE_EQ(a.changeStamp.value(), evalTime - 100.0);
    EXPECT_EQ(run("getAttr a.commnad"), "-1");
    EXPECT_EQ(run("getAttr a.execute"), "100");
    EXPECT_EQ(run("getAttr b.commnad"), "17");
    EXPECT_EQ(run("getAttr b.execute"), "0");
    // A release outside any scrub writes nothing.
    run("setAttr a.commnad 17");
    sendMouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(run("getAttr a.commnad"), "17");
}

// The getters' rules beyond reading one attribute.
TEST_F(Registered, GettersApplyTheirRules) {
    MorvekNode2& n = node("n");
    // Per-mode strengths: pressure and colour multipliers are scaled by 0.1, the texture's not.
    run("setAttr n.sculptMode 2");
    run("setAttr n.paintPressMult[2] 1.0");
    run("setAttr n.textureStrength[2] 1.0");
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 0.1f);
    EXPECT_FLOAT_EQ(n.getTextureStrength(false), 1.0f);
    EXPECT_FLOAT_EQ(n.getVertColorStrength(false), 0.1f);   // no element: 1.0 before scaling
    // Modifier keys: Shift picks smoothing whatever the argument, Control the opposite when asked.
    run("setAttr n.sculptMode 0");
    DorvantaSDK::SetCtrlPressed(true);
    EXPECT_EQ(n.getSculptMode(true), 2);
    EXPECT_EQ(n.getSculptMode(false), 0);
    DorvantaSDK::SetShiftPressed(true);
    EXPECT_EQ(n.getSculptMode(false), 6);
    DorvantaSDK::SetShiftPressed(false);
    DorvantaSDK::SetCtrlPressed(false);
    // The shadow switch of the affected channel: only vertex colours on and one element: off.
    run("setAttr n.affectGeometry 0");
    run("setAttr n.affectVertColor 1");
    run("setAttr n.useShadow[0] 1");
    EXPECT_FALSE(n.getUseShadow());
    run("setAttr n.useShadow[1] 1");
    {
        ScopedGLEntryPoints gl;
        EXPECT_TRUE(n.getUseShadow());
    }
    // The painted-texture rule: on, but nothing painted to affect.
    run("setAttr n.affectTexture 1");
    EXPECT_TRUE(n.getAffectTexture(false));
    EXPECT_FALSE(n.getAffectTexture(true));
    // Pairs, the paint colour and the view-levels switch.
    float x = 0, y = 0;
    n.getRefimageSize(x, y);
    EXPECT_FLOAT_EQ(x, 0.05f);
    EXPECT_FLOAT_EQ(y, 0.05f);
    int tx = 0, ty = 0;
    n.getProjectiveTiling(tx, ty);
    EXPECT_EQ(tx + ty, 2);
    n.setVertexPaintColor(DorvantaSDK::KPoint3(0.25f, 0.5f, 0.75f));
    std::vector<std::string> color;
    ASSERT_TRUE(s.melArray("getAttr n.vertexPaintColor", color));
    EXPECT_EQ(color, (std::vector<std::string>{"0.25", "0.5", "0.75"}));
    EXPECT_FLOAT_EQ(n.getVertexPaintColor().z, 0.75f);
    EXPECT_TRUE(n.getNumViewSubdivLvls());
    run("setAttr n.numViewSubdivLvls 0");
    EXPECT_FALSE(n.getNumViewSubdivLvls());
    run("setAttr n.patternMode 1");
    EXPECT_TRUE(n.isProjectivePattern());
    EXPECT_EQ(n.getDynMaskAzm(), -85);
    EXPECT_FLOAT_EQ(n.getRbfExponent(), 4.7f);
    EXPECT_EQ(n.getPushPullMode(), 2);
}

// The node answers as a host engine node: pressure-scaled strengths follow the pen-pressure store,
// the iteration getters the smoothing preferences, and the host operations reach the node itself.
TEST_F(Registered, HostEngineAnswersComeFromTheHostStores) {
    MorvekNode2& n = node("n");
    run("setAttr n.sculptMode 2");
    run("setAttr n.paintPressMult[2] 1.0");
    run("setAttr n.textureStrength[2] 1.0");
    const float pressure = Tablet_GetPressure();
    Tablet_SetPressure(3.0f);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(true), 0.3f);
    EXPECT_FLOAT_EQ(n.getTextureStrength(true), 3.0f);
    EXPECT_FLOAT_EQ(n.getVertColorStrength(true), 0.3f);
    Tablet_SetPressure(pressure);

    const int smooth = MKPrefs::numSmoothIterations, sharpen = MKPrefs::numSharpenIterations;
    MKPrefs::numSmoothIterations = 7;
    MKPrefs::numSharpenIterations = 4;
    EXPECT_EQ(n.getNumSmoothIterations() + n.getNumSmoothIterations2(), 14);
    EXPECT_EQ(n.getNumSharpenIterations() + n.getNumSharpenIterations2(), 8);
    MKPrefs::numSmoothIterations = smooth;
    MKPrefs::numSharpenIterations = sharpen;

    MKNode& engine = n;
    MObject self;
    engine.getNodeObject(self);
    EXPECT_TRUE(self == n.thisMObject());
    EXPECT_TRUE(engine.getSkinInputMesh().isNull());   // no input taken yet
    std::unique_ptr<MKGroupControl> control(static_cast<MKGroupControl*>(engine.createGroupControl()));
    EXPECT_NE(control, nullptr);
    EXPECT_EQ(engine.updateNeutralFromInput() + engine.updateNeutralFromInputPreDef(), 0);
}
