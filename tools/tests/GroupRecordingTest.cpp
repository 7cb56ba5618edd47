// A performance recorded with the real sculpt node and played back: the recorder keys the pad
// point under the pointer at each frame, and evaluating the scene at a frame blends the group at
// the point recorded for it.
#include <cmath>
#include <reze/MAnimControl.h>
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KWorkArea.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"
#include "tools/tests/PickGroupFixture.h"

using namespace picktest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

// A cube through the real node "n" into "outShape" (selected), evaluated once; group 0's four
// members each raise one vertex.
struct GroupRecording : ToolSession<sculpttest::Registered> {
    MorvekNode2* n = nullptr;

    void SetUp() override {
        Registered::SetUp();
        registerTools(s.host().commands());
        run(uiStubs());
        run("polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
            "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime;");
        evaluate();
        run("select outShape");
        n = static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        ASSERT_NE(n->GetDeltaMesh(), nullptr);
        ASSERT_GE(n->GetMorphGroupCount(), 1);
        auto* group = static_cast<MKMorphGroup*>(n->GetMorphGroup(0));
        for (int slot = 0; slot < 4; ++slot) {
            DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
            offsets.ZeroAllLevels();
            offsets.AddToGlobalVert(slot, DorvantaSDK::KPoint3(0.0f, 1.0f, 0.0f));
            static_cast<DorvantaSDK::KMorphTarget*>(group->GetTarget(slot))->SetFromSubdivMesh(&offsets);
        }
    }
    void evaluate() {
        MObject mesh;
        MFnDependencyNode(obj("outShape")).findPlug("outMesh").getValue(mesh);
    }
    std::vector<float> deltaHeights() {
        std::vector<float> out;
        DorvantaSDK::KSubdivMesh* delta = n->GetDeltaMesh();
        for (int v = 0; v < 4; ++v) out.push_back(delta->GetGlobalVert(v).y);
        return out;
    }
};

}  // namespace

// Frames 1 to 4: the pad centre is where the pointer rests when the countdown ends, then the
// pointer moves a quarter and a half of the view each way.
TEST_F(GroupRecording, APlayedBackPerformanceReproducesTheDrag) {
    const int cx = width() / 2, cy = height() / 2;
    const int path[4][2] = {
        {cx, cy}, {cx + width() / 4, cy}, {cx, cy + height() / 2}, {cx - width() / 2, cy - height() / 4}};
    const float expected[4][2] = {{0.0f, 0.0f}, {-0.5f, 0.0f}, {0.0f, 1.0f}, {1.0f, -0.5f}};
    // Without blur the played point is the keyed one, not an average over neighbouring frames.
    run("MorvekGroups -bl 0 0; playbackOptions -min 1 -max 4");
    run("MorvekGroups -rec 0");
    sendMouse(Mouse::Move, path[0][0], path[0][1]);
    for (int i = 0; i < 132; ++i) s.advanceClock(0.03);
    for (const auto& p : path) {
        sendMouse(Mouse::Move, p[0], p[1]);
        s.advanceClock(0.03);
    }
    EXPECT_EQ(currentTool(), "selectSuperContext");
    EXPECT_FALSE(GetGroupRecorder().recording);

    DorvantaSDK::KGroupControl* control = n->GetGroupControl(0);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->GetCount(), 4);
    int frame = 1;
    for (DorvantaSDK::KGroupKey* key = control->GetFirst(); key; key = key->GetNext(), ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(key->GetTime(), static_cast<int>(std::ceil(frame * 4000.0 / 24.0)));
        EXPECT_EQ(key->x, expected[frame - 1][0]);
        EXPECT_EQ(key->y, expected[frame - 1][1]);
    }

    // Played back, each frame shows what the drag showed live at its point (a key that falls
    // between two ticks is met within a tick's interpolation).
    for (int f = 1; f <= 4; ++f) {
        SCOPED_TRACE(f);
        run("currentTime " + std::to_string(f));
        evaluate();
        const std::vector<float> played = deltaHeights();
        run("setAttr n.param0 0; setAttr n.param1 " + std::to_string(expected[f - 1][0]) + "; setAttr n.param3 " +
            std::to_string(expected[f - 1][1]) + "; setAttr n.commnad 62; setAttr n.execute 90");
        const std::vector<float> direct = deltaHeights();
        for (int v = 0; v < 4; ++v) EXPECT_NEAR(played[v], direct[v], 0.01f) << v;
    }
    // A group track's keys go only when it is cleared.
    control->Clear();
}

// Strokes no target holds under a recording: the recording says once that its blend replaces
// them, a frame it recorded plays the blend, and one undo of it brings the strokes back.
TEST_F(GroupRecording, ARecordingOverStrokesNoTargetHoldsWarnsOnceAndOneUndoBringsThemBack) {
    // What a stroke that raised vertex 5, which no member of the group moves, leaves.
    n->GetDeltaMesh()->AddToGlobalVert(5, DorvantaSDK::KPoint3(0.0f, 0.5f, 0.0f));
    n->GetMorphDelta()->WorkArea().On(DorvantaSDK::KWorkArea::Event::Stroke);
    run("MorvekGroups -bl 0 0; playbackOptions -min 1 -max 2");
    s.clearJournal();
    run("MorvekGroups -rec 0");
    sendMouse(Mouse::Move, width() / 2, height() / 2);
    for (int i = 0; i < 136 && GetGroupRecorder().recording; ++i) s.advanceClock(0.03);
    ASSERT_FALSE(GetGroupRecorder().recording);
    const std::string said = "MorvekNode2: n: the blend replaces the sculpt no target holds; undo brings it back.";
    int told = 0;
    for (const std::string& w : s.lines(Line::kWarning)) told += w.find(said) != std::string::npos;
    EXPECT_EQ(told, 1);
    run("currentTime 1");
    evaluate();
    EXPECT_NEAR(n->GetDeltaMesh()->GetGlobalVert(5).y, 0.0f, 1e-6f);

    run("undo");
    EXPECT_NEAR(n->GetDeltaMesh()->GetGlobalVert(5).y, 0.5f, 1e-6f);
    if (DorvantaSDK::KGroupControl* control = n->GetGroupControl(0)) control->Clear();
}
