// The sculpt node's object-space work area over its tangent-space targets and evaluated tracks:
// every path that stores the sunk work area and loads or evaluates it back gives it again, inside a
// session and outside one, and keeps it when the session ends; a group's member blended alone, by
// each path that evaluates an active group, shows in object space.
#include <string>
#include <vector>
#include "core/morph/KMorphGroup.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"
#include "plugin/tests/WorkAreaFixture.h"

using namespace worktest;
using sculpttest::PlaneNode;
using DorvantaSDK::KPoint3;

namespace {

struct Step {
    int code, param0;
    float param1 = 0, param3 = 0;
};

// The pad point at which a group shows its first member alone, at full weight.
const float kPad = 0.5f / 0.707106f;

struct SculptWorkArea : WorkArea {
    void send(const std::string& n, const Step& step) {
        run("setAttr " + n + ".param1 " + std::to_string(step.param1) + "; setAttr " + n + ".param3 " +
            std::to_string(step.param3));
        code(n, step.code, step.param0);
    }
};

}  // namespace

TEST_F(SculptWorkArea, StoredAndEvaluatedTargetsComeBackInObjectSpace) {
    struct Path {
        const char* name;
        std::vector<Step> store, load;  // after the sink, and after the work area is cleared
        bool twoLevels = false;
        bool mixComp = true;
        bool inSession = true, outside = true;
        // The session opens before the sink, or (for the evaluations of a NEUTRAL set outside one)
        // just before the load.
        bool openFirst = true;
        // The store needs a session (the node stores a member from the work area only in one).
        bool storeInSession = false;
    };
    const Step blend{62, 0, kPad, kPad};
    const Step neutralFromWork{182, 0, 0};
    const Path paths[] = {
        {"animation state (246)", {neutralFromWork}, {{246, 0, 0}}, false, true, true, false, false},
        {"animation state without the active track (248)", {neutralFromWork}, {{248, 0, 0}}, false, true, true, false,
         false},
        {"re-evaluation (134)", {{220, 0, 0}}, {{134, 0, 0}}, true, true, false, true},
        {"NEUTRAL (186)", {neutralFromWork}, {{186, 0, 0}}},
        {"list target (9, 10)", {{9, 0, 0}}, {{10, 0, 0}}, false, true, true, false},
        {"mix target, weighted (220, 225)", {{220, 0, 0}}, {{225, 0, 0}}},
        {"mix target, plain (220, 225)", {{220, 0, 0}}, {{225, 0, 0}}, false, false},
        {"group member (53, 54)", {{49, 0, 0}, {53, 0, 0}}, {{54, 0, 0}}, false, true, true, false},
        {"group blended at its first member (62)", {{49, 0}, {53, 0}}, {blend}, false, true, true, true, true, true},
    };
    int k = 0;
    for (const Path& path : paths)
        for (bool session : {false, true}) {
            if (session ? !path.inSession : !path.outside) continue;
            const std::string n = "s" + std::to_string(k++);
            const std::string what = std::string(path.name) + (session ? ", in a session" : ", outside a session");
            plane(kSculpt, n);
            run("setAttr " + n + ".mixTargComp " + (path.mixComp ? "1" : "0"));
            run("select -r " + n);
            if (path.twoLevels) run("MorvekSubdivs -newsubdiv");
            // The NEUTRAL the target stores need, from the rest shape.
            code(n, neutralFromWork.code, neutralFromWork.param0);
            if ((session && path.openFirst) || path.storeInSession) code(n, 0);
            sink(kSculpt, n);
            expectEvery(workArea(kSculpt, n), kSunk, what + ": imported");
            for (const Step& step : path.store) send(n, step);
            clear(kSculpt, n);
            expectEvery(workArea(kSculpt, n), kZero, what + ": cleared");
            if (path.storeInSession && !session) code(n, 1);
            if (!session) run("select -cl");
            if (session && !path.openFirst) code(n, 0);
            for (const Step& step : path.load) send(n, step);
            expectEvery(workArea(kSculpt, n), kSunk, what + ": loaded");
            if (session) {
                code(n, 1);
                expectEvery(workArea(kSculpt, n), kSunk, what + ": session ended");
            }
        }
}

// The three evaluations of a node's active (or recorded) group: code 134, the start of a session
// below the finest output level, and a time change while the recorder records. Member 0 of the
// default group holds 0.5 along the normal in tangent space (its third component); shown alone at
// full weight it raises the plane's work area by that along +y, its object-space normal.
TEST_F(PlaneNode, ActiveGroupsEvaluateInObjectSpace) {
    ASSERT_GT(n->GetMorphGroupCount(), 0);
    DorvantaSDK::KMorphGroup* group = n->GetMorphGroup(0);
    ASSERT_NE(group->GetTarget(0), nullptr);
    ASSERT_TRUE(n->SubdivideAll(false));
    DorvantaSDK::KSubdivMesh* work = n->GetDeltaMesh();
    const int count = work->GetLevelVertCount(work->GetLevelCount() - 1);
    DorvantaSDK::KSubdivMesh member(*work, false);
    member.ZeroAllLevels();
    for (int i = 0; i < count; ++i) member.SetGlobalVert(i, KPoint3(0, 0, 0.5f));
    ASSERT_TRUE(group->GetTarget(0)->SetFromSubdivMesh(&member));
    auto expectRaised = [&](const char* what) {
        for (int i = 0; i < work->GetLevelVertCount(0); ++i) {
            const KPoint3 d = work->GetGlobalVert(i);
            EXPECT_NEAR(d.x, 0.0f, 1e-4f) << what << " " << i;
            EXPECT_NEAR(d.y, 0.5f, 1e-4f) << what << " " << i;
            EXPECT_NEAR(d.z, 0.0f, 1e-4f) << what << " " << i;
        }
    };
    const DorvantaSDK::KPoint2 alone(kPad, kPad);

    n->SetActiveGroup(0, alone);
    n->GetMorphDelta()->SetRefresh(true);
    send(134);
    expectRaised("code 134");

    work->ZeroAllLevels();
    n->SetActiveGroup(0, alone);
    ASSERT_TRUE(n->KNode::InitSculpt());
    expectRaised("session start");
    n->KNode::FinishSculpt(false);

    run("connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n out; connectAttr n.outputGeom out.inMesh");
    run("getAttr out.vt[0]");
    work->ZeroAllLevels();
    MorvekGroupRecorder& recorder = GetGroupRecorder();
    recorder.recording = true;
    recorder.group = group;
    recorder.x = recorder.y = kPad;
    run("setAttr n.inTime 3; getAttr out.vt[0]");
    recorder = MorvekGroupRecorder();
    expectRaised("recorded group");
}
