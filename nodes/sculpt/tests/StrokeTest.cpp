// A whole stroke through the node's plugs on a plane: session start, 30 samples along a line,
// session end; the surface moves where the brush went and nowhere else, and the undo code takes
// the stroke back exactly.
#include <cmath>
#include <cstdlib>
#include <string>
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"
#include "reze/binding/MKPreferences.h"
#include "nodes/common/MorvekCursorState.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

// Distance in the plane from (x, z) to the segment from (-3, 0) to (3, 0).
double distanceToLine(double x, double z) {
    const double cx = std::max(-3.0, std::min(3.0, x));
    return std::hypot(x - cx, z);
}

}  // namespace

// The stroke end brings the octree up to the stroke by the tree update preference: 2 and 3 each
// leave the tree a build from the sculpted shape gives, stroke after stroke.
TEST_F(PlaneNode, StrokeEndBuildsTheOctreeByThePreference) {
    const int saved = MKPrefs::treeUpdateOnStrokeEnd;
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    ASSERT_TRUE(n->GetOctTree());
    auto stroke = [&](double z) {
        ASSERT_TRUE(beginStroke(MPoint(-3, 0, z), 1.2f));
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(sample(MPoint(-3 + 6.0 * i / 9, 0, z)));
        endStroke();
    };
    for (int preference : {3, 2}) {
        MKPrefs::treeUpdateOnStrokeEnd = preference;
        for (double z : {0.0, 1.5}) {
            stroke(z);
            DorvantaSDK::KOctTree fresh(n, -1);
            EXPECT_EQ(octtest::TreeDifference(*n->GetOctTree(), fresh), "")
                << "preference " << preference << ", stroke at z " << z;
        }
    }
    MKPrefs::treeUpdateOnStrokeEnd = saved;
    send(MorvekCode::eFinishSculpt);
}

TEST_F(PlaneNode, StrokeAlongALineAndUndo) {
    const float radius = 1.2f;
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    ASSERT_TRUE(beginStroke(MPoint(-3, 0, 0), radius));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(sample(MPoint(-3 + 6.0 * i / 29, 0, 0)));
    endStroke();
    send(MorvekCode::eFinishSculpt);
    ASSERT_FALSE(n->IsSculpting());

    const std::vector<KPoint3> d = delta();
    DorvantaSDK::KSubdivMesh* mesh = n->GetSubdivMesh();
    ASSERT_EQ(static_cast<int>(d.size()), 121);
    int moved = 0;
    for (int i = 0; i < static_cast<int>(d.size()); ++i) {
        const KPoint3 p = *mesh->GetVert(i);
        const double away = distanceToLine(p.x, p.z);
        if (d[i] != KPoint3()) {
            ++moved;
            EXPECT_LE(away, radius + 1e-4) << "vertex " << i << " moved outside the brush";
        }
        if (away < 0.5) {
            EXPECT_NE(d[i], KPoint3()) << "vertex " << i << " under the line stayed";
        }
    }
    EXPECT_GT(moved, 0);

    send(MorvekCode::eUndo);
    for (const KPoint3& v : delta()) EXPECT_EQ(v, KPoint3());
}

namespace {

// The plane feeding a sculpt node whose output feeds a second shape, as the node is wired in a
// scene; the first pull of the output binds the node.
struct WiredPlane : Registered {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        run("polyPlane -n plane -w 10 -h 10 -sx 10 -sy 10; createNode MorvekND -n n; createNode mesh -n outShape;"
            "connectAttr planeShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime");
        n = static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        Tablet_SetPressure(1.0f);
    }
    void TearDown() override { Tablet_SetPressure(0.0f); }
    std::vector<double> points(const std::string& shape) {
        std::vector<std::string> words;
        EXPECT_TRUE(s.melArray("getAttr " + shape + ".vt[0:120]", words)) << s.lastError();
        std::vector<double> out;
        for (const std::string& w : words) out.push_back(std::atof(w.c_str()));
        return out;
    }
    void send(int code) { run("setAttr n.commnad " + std::to_string(code) + "; setAttr n.execute 1"); }
};

}  // namespace

// Through the plugs as the sculpt tool and the commands drive them, on the evaluated output: the
// output shape moves where the brush went and nowhere else once the session ends, and the undo
// code restores it exactly.
TEST_F(WiredPlane, StrokeMovesTheOutputOnlyUnderTheBrush) {
    const std::vector<double> flat = points("outShape");
    ASSERT_EQ(flat.size(), 363u);
    ASSERT_TRUE(n->m_initialized);
    run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    // The tool's cursor: connecting its matrix to "brush" starts the stroke at the start point
    // with the cursor's radius, every move of the cursor is a sample, disconnecting ends it.
    const float radius = MorvekCursorState::radius();
    run("createNode transform -n cursor; setAttr cursor.translate -3 0 0; setAttr n.startX -3");
    run("connectAttr cursor.matrix n.brush");
    ASSERT_TRUE(n->IsStrokeActive());
    for (int i = 1; i < 30; ++i) run("setAttr cursor.translate " + std::to_string(-3 + 6.0 * i / 29) + " 0 0");
    run("disconnectAttr cursor.matrix n.brush");
    EXPECT_FALSE(n->IsStrokeActive());
    send(MorvekCode::eFinishSculpt);

    const std::vector<double> sculpted = points("outShape");
    ASSERT_EQ(sculpted.size(), flat.size());
    int moved = 0;
    for (size_t v = 0; v < 121; ++v) {
        const double x = flat[3 * v], z = flat[3 * v + 2];
        const bool same = sculpted[3 * v] == x && sculpted[3 * v + 1] == flat[3 * v + 1] && sculpted[3 * v + 2] == z;
        if (!same) {
            ++moved;
            EXPECT_LE(distanceToLine(x, z), radius + 1e-4) << "vertex " << v;
        }
    }
    EXPECT_GT(moved, 0);

    send(MorvekCode::eUndo);
    run("currentTime 2");
    EXPECT_EQ(points("outShape"), flat);
}
