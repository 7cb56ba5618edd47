// A whole stroke through the node's plugs on a plane: session start, 30 samples along a line,
// session end; the surface moves where the brush went and nowhere else, and the undo code takes
// the stroke back exactly.
#include <cmath>
#include "nodes/sculpt/tests/PlaneNodeFixture.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

// Distance in the plane from (x, z) to the segment from (-3, 0) to (3, 0).
double distanceToLine(double x, double z) {
    const double cx = std::max(-3.0, std::min(3.0, x));
    return std::hypot(x - cx, z);
}

}  // namespace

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
