// Levels and tracks as a user drives them in a batch session: a cube feeding a sculpt node whose
// output feeds a second shape, the node's codes sent by MEL, the output read back by getAttr.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnMesh.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"
#include "reze/binding/MKKeyTime.h"

using namespace sculpttest;
using namespace MorvekAttr;

namespace {

const char* const kGraph =
    "polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
    "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
    "connectAttr time1.outTime n.inTime;";

struct Scene : Registered {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        run(editorStubs());
        run(kGraph);
        n = static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        ASSERT_NE(n, nullptr);
        output();   // the first evaluation binds the engine to the cube
        ASSERT_TRUE(n->m_initialized);
        // What the first evaluation does not make yet: the colour delta and the track collection.
        if (!n->GetColorDelta()) *n->ColorDeltaRef() = new MKColorDelta(n, obj("boxShape"));
        if (!n->getControlCollection()) *n->ControlsRef() = new MorvekControlCollection(n);
    }
    std::string code(int c, int param0 = 0) {
        run("setAttr n.param0 " + std::to_string(param0));
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
        return run("getAttr n.param0");
    }
    // The output shape's points.
    std::vector<MPoint> output() {
        MObject mesh;
        MFnDependencyNode(obj("outShape")).findPlug("outMesh").getValue(mesh);
        MPointArray p;
        MFnMesh(mesh).getPoints(p);
        return std::vector<MPoint>(&p[0], &p[0] + p.length());
    }
    // Dirties the outputs without a time change, as the mouse watcher does after a scrub.
    void touch() {
        run("setAttr n.commnad -1");
        run("setAttr n.execute 1");
    }
};

double distance(const MPoint& a, const MPoint& b) { return (a - b).length(); }

}  // namespace

// Subdivided to level 3 through the node, sculpted there, stepped down to level 1 and up again:
// the detail is still in the output of the finest level.
TEST_F(Scene, DetailSurvivesSteppingDownAndUp) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(code(97), "1");
    ASSERT_EQ(code(90), "4");
    ASSERT_EQ(code(91), "3");
    run("setAttr n.numRenderSubdivLvls 3");
    const std::vector<MPoint> smooth = output();
    ASSERT_EQ(static_cast<int>(smooth.size()), n->GetDeltaMesh()->GetLevelVertCount(3));

    // The sculpt: one vertex that only level 3 has, moved by 0.25.
    const int v = n->GetDeltaMesh()->GetLevelVertCount(3) - 1;
    n->GetMorphDelta()->SetVertex(v, DorvantaSDK::KPoint3(0.0f, 0.25f, 0.0f));
    touch();
    const std::vector<MPoint> sculpted = output();
    ASSERT_EQ(sculpted.size(), smooth.size());
    int moved = 0;
    for (size_t i = 0; i < smooth.size(); ++i)
        if (distance(smooth[i], sculpted[i]) > 1e-6) {
            ++moved;
            EXPECT_NEAR(distance(smooth[i], sculpted[i]), 0.25, 1e-5);
        }
    EXPECT_EQ(moved, 1);

    EXPECT_EQ(code(92, 1), "1");
    EXPECT_EQ(code(91), "1");
    EXPECT_EQ(code(92, 3), "1");
    EXPECT_EQ(code(91), "3");
    touch();
    const std::vector<MPoint> again = output();
    ASSERT_EQ(again.size(), sculpted.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_LT(distance(again[i], sculpted[i]), 1e-6) << i;
}

// A phoneme track keyed at frames 1 and 24 with a target and an empty one: the target's offset
// fades from the first key to the second as the time changes, and is gone at frame 24.
TEST_F(Scene, ATrackPlaysBackItsTargetsWeight) {
    code(39, 1);
    ASSERT_EQ(code(35), "1");
    // Target 3 moves base vertex 2 by 1.0; target 4 is empty.
    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
    offsets.ZeroAllLevels();
    offsets.AddToGlobalVert(2, DorvantaSDK::KPoint3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(n->GetTarget(3)->SetFromSubdivMesh(&offsets));
    DorvantaSDK::KMorphControl2* track = n->getControlCollection()->GetControl(0);
    track->InsertKey(new DorvantaSDK::KMorphKey(MKKeyTime::Ceiling(MTime(1.0, MTime::kFilm)), 3));
    track->InsertKey(new DorvantaSDK::KMorphKey(MKKeyTime::Ceiling(MTime(24.0, MTime::kFilm)), 4));
    code(41, 0);
    // Activating put the keys on the track's curve.
    MFnAnimCurve curve(n->plug(aSubTracks).elementByLogicalIndex(0));
    ASSERT_EQ(curve.numKeys(), 2u);
    EXPECT_NEAR(curve.time(1).as(MTime::kFilm), 24.0, 1e-3);

    const std::vector<MPoint> rest = output();
    auto offsetAt = [&](double frame) {
        run("currentTime " + std::to_string(frame));
        return distance(output()[2], rest[2]);
    };
    // Keys take the ceiling of their time in ticks and evaluations the truncation, so frame 1
    // itself (166.7 ticks) evaluates one tick before its key; the weight is read from frame 2 on.
    const double early = offsetAt(2), middle = offsetAt(12), late = offsetAt(23);
    EXPECT_GT(early, 0.9);
    EXPECT_LT(early, 1.0);
    EXPECT_TRUE(early > middle && middle > late && late > 0.0) << early << " " << middle << " " << late;
    EXPECT_NEAR(offsetAt(24), 0.0, 1e-4);
    EXPECT_NEAR(offsetAt(2), early, 1e-6);   // played back again the same

    // A disabled track plays nothing.
    run("setAttr n.param1 0");
    code(43, 0);
    EXPECT_NEAR(offsetAt(2), 0.0, 1e-4);
}
