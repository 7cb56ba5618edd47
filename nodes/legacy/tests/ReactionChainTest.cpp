// The legacy node's reaction chain beyond the flags: stroke samples only inside a session, a time
// change that ends a session, display settings that renew the saved state, the pose and
// corrective-sculpt spaces, the falloff caches and the codes that run nothing.
#include <QMouseEvent>
#include <limits>
#include <string>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MPlugArray.h>
#include "core/foundation/KFalloffCache.h"
#include "nodes/legacy/KQtMouseUpWatcher.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;
using namespace MorvekLegacyAttr;
using reze::testing::Line;

namespace {

struct Chain : Registered {
    // The plugs the reaction to `shortName` asked the host to dirty.
    MPlugArray react(MorvekNode& n, const std::string& shortName) {
        MPlug p = MFnDependencyNode(n.thisMObject()).findPlug(shortName.c_str());
        EXPECT_FALSE(p.isNull()) << shortName;
        MPlugArray affected;
        n.setDependentsDirty(p, affected);
        return affected;
    }
    // The saved-state value now on "blindData" (null when none).
    const void* blindValue(MorvekNode& n) {
        MObject value;
        n.plug(aBlindData).getValue(value);
        return value.isNull() ? nullptr : MFnPluginData(value).data();
    }
};

}  // namespace

// A stroke sample acts only inside a session: there it runs a stroke step and dirties the output,
// while projection editing takes the sample for the stencil and dirties nothing.
TEST_F(Chain, BrushSamplesActOnlyInsideASession) {
    MorvekNode& n = deformedPlane("n");
    EXPECT_EQ(react(n, "br").length(), 0u);
    n.SculptingRef() = true;
    EXPECT_GT(react(n, "br").length(), 0u);
    run("setAttr n.porjEditMush 1");
    EXPECT_EQ(react(n, "br").length(), 0u);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    n.SculptingRef() = false;
}

// A sample that is no finite point (a broken matrix upstream) is refused before it reaches the
// engine: it is reported and dirties nothing.
TEST_F(Chain, BrushSampleThatIsNoPointIsRefused) {
    MorvekNode& n = deformedPlane("n");
    MMatrix broken;
    broken[3][0] = std::numeric_limits<double>::quiet_NaN();
    MFnMatrixData fn;
    n.plug(aWorldToObj).setValue(fn.create(broken));
    n.SculptingRef() = true;
    s.clearJournal();
    EXPECT_EQ(react(n, "br").length(), 0u);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: brush sample is not a finite point\n")) << s.lastError();
    n.SculptingRef() = false;
}

// A time change during a session ends it through the tool and remembers the sculpt mode, which
// the mouse-up watcher restores at the next release; outside a session the tool is left alone.
TEST_F(Chain, TimeChangeDuringASessionSwitchesTheTool) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.sculptMode 6");
    s.clearJournal();
    run("setAttr n.inTime 3");
    EXPECT_FALSE(n.sculptInterrupted);
    EXPECT_FALSE(s.saw(Line::kMel, "setToolTo selectSuperContext"));

    n.SculptingRef() = true;
    n.sculptStartTime = MTime(3.0, MTime::uiUnit());
    run("setAttr n.inTime 3");
    EXPECT_FALSE(n.sculptInterrupted);
    run("setAttr n.inTime 4");
    EXPECT_TRUE(n.sculptInterrupted);
    EXPECT_EQ(n.interruptedSculptMode, 6);
    EXPECT_TRUE(s.saw(Line::kMel, "setToolTo selectSuperContext"));
    n.SculptingRef() = false;

    // The next mouse release gives the tool its mode back.
    KQtMouseUpWatcher watcher(&n);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    s.clearJournal();
    watcher.eventFilter(nullptr, &release);
    EXPECT_FALSE(n.sculptInterrupted);
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekToolContext -e -brushMode 6 `currentCtx`;"));
}

// Every display setting marks the display changed and renews the saved state.
TEST_F(Chain, DisplaySettingsRenewTheSavedState) {
    MorvekNode& n = deformedPlane("n");
    for (const char* name : {"dimo", "affs", "sten", "pmod", "puv", "shaz", "shal", "oo", "usop", "ssao", "ssar",
                             "sssa", "glsl", "cull", "shtx", "txop"}) {
        n.SetDisplayChanged(false);
        const void* before = blindValue(n);
        react(n, name);
        EXPECT_TRUE(n.DisplayChangedRef()) << name;
        EXPECT_NE(blindValue(n), nullptr) << name;
        EXPECT_NE(blindValue(n), before) << name;
    }
    // A plug outside the list leaves the saved state alone.
    const void* before = blindValue(n);
    react(n, "neu");
    EXPECT_EQ(blindValue(n), before);
}

// The pose space refreshes the input even without pose deltas; the corrective-sculpt space does
// nothing without corrective deltas.
TEST_F(Chain, SpacesWithoutDeltas) {
    MorvekNode& n = deformedPlane("n");
    const double stamp = n.changeStamp.value();
    EXPECT_GT(react(n, "pss").length(), 0u);
    EXPECT_TRUE(n.inputDirty);
    EXPECT_DOUBLE_EQ(n.changeStamp.value(), stamp + 1.0);
    run("setAttr n.psdSpace 2");
    evaluate("n");
    EXPECT_FALSE(n.inputDirty);

    const double evaluated = n.changeStamp.value();
    MPlugArray affected = react(n, "cs");
    EXPECT_FALSE(n.inputDirty);
    EXPECT_EQ(affected.length(), 0u);
    EXPECT_DOUBLE_EQ(n.changeStamp.value(), evaluated);
}

// The parts highlight dirties the output whichever way it is switched.
TEST_F(Chain, PartsHighlightDirtiesTheOutput) {
    MorvekNode& n = deformedPlane("n");
    run("setAttr n.hiActiveParts 0");
    EXPECT_GT(react(n, "hiap").length(), 0u);
    run("setAttr n.hiActiveParts 1");
    EXPECT_GT(react(n, "hiap").length(), 0u);
}

// A falloff ramp without a cache gets one of 40 samples, 0.025 apart; a second change samples the
// same cache again.
TEST_F(Chain, FalloffRampsGetTheirCaches) {
    MorvekNode& n = deformedPlane("n");
    for (const char* name : {"fl", "fl2"}) {
        DorvantaSDK::KFalloffCache*& cache = std::string(name) == "fl" ? n.FalloffRef() : n.Falloff2Ref();
        delete cache;
        cache = nullptr;
        react(n, name);
        ASSERT_NE(cache, nullptr) << name;
        EXPECT_EQ(cache->GetSampleCount(), 40) << name;
        EXPECT_FLOAT_EQ(cache->step, 0.025f) << name;
        DorvantaSDK::KFalloffCache* first = cache;
        react(n, name);
        EXPECT_EQ(cache, first) << name;
    }
}

// The codes without an operation have no entry, and writing them changes nothing.
TEST_F(Chain, DoNothingCodesHaveNoOperation) {
    MorvekNode& n = deformedPlane("n");
    for (int code : {96, 97, 98, 126, 127, 133, 143, 144, 145, 146, 147, 149, 150, 151, 152, 153, 154, 155, 156, 157}) {
        EXPECT_EQ(MorvekNode::codeTable()[code], nullptr) << code;
        run("setAttr n.commnad " + std::to_string(code) + "; setAttr n.execute0 1");
        EXPECT_FALSE(n.inputDirty) << code;
    }
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}
