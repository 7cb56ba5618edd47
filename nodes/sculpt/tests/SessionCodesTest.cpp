// Codes 0 to 6 on a node bound to a plane: the session, the mark, the host mesh from the surface,
// the ray cast and the undo of a stroke on each channel.
#include <reze/MSelectionList.h>
#include "display/core/KDisplayCache.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"
#include "display/reze/tests/TestStencilObj.h"

using namespace sculpttest;
using namespace MorvekAttr;
using DorvantaSDK::KPoint3;

namespace {

struct SessionCodes : PlaneNode {
    void setRay(double px, double py, double pz, double dx, double dy, double dz) {
        n->plug(aRayPosX).setValue(px), n->plug(aRayPosY).setValue(py), n->plug(aRayPosZ).setValue(pz);
        n->plug(aRayDirX).setValue(dx), n->plug(aRayDirY).setValue(dy), n->plug(aRayDirZ).setValue(dz);
    }
    float value(Id a) {
        float v = 0;
        n->plug(a).getValue(v);
        return v;
    }
    int param0() {
        int v = -7;
        n->plug(aParam0).getValue(v);
        return v;
    }
    // A pull stroke of 10 samples along x at z = 0, radius 1.5.
    void stroke() {
        run("setAttr n.sculptMode 9; setAttr n.paintPressMult[9] 1");
        ASSERT_TRUE(beginStroke(MPoint(-2, 0, 0), 1.5f));
        for (int i = 0; i < 10; ++i) sample(MPoint(-2 + 0.4 * i, 0, 0));
        endStroke();
    }
    static bool anyMoved(const std::vector<KPoint3>& d) {
        for (const KPoint3& p : d)
            if (p != KPoint3()) return true;
        return false;
    }
};

}  // namespace

// Code 0 opens the session and dirties outputGeom even after "execute0"; code 1 closes it, and
// runs (dirtying outputGeom) without a session too; code 2 closes and marks, or only marks; code 3
// clears the mark, which outlives the session.
TEST_F(SessionCodes, OpenCloseAndMark) {
    clean(aOutputGeom);
    send(MorvekCode::eStartSculpt, aExecute0);
    EXPECT_TRUE(n->IsSculpting());
    EXPECT_TRUE(dirty(aOutputGeom));
    clean(aOutputGeom);
    send(MorvekCode::eFinishSculpt, aExecute0);
    EXPECT_FALSE(n->IsSculpting());
    EXPECT_TRUE(dirty(aOutputGeom));
    clean(aOutputGeom);
    send(MorvekCode::eFinishSculpt, aExecute0);
    EXPECT_TRUE(dirty(aOutputGeom));

    clean(aOutputGeom);
    send(MorvekCode::eFinishSculptAndMark, aExecute0);
    EXPECT_TRUE(n->IsMarked());
    EXPECT_FALSE(dirty(aOutputGeom));
    send(MorvekCode::eClearMark);
    EXPECT_FALSE(n->IsMarked());
    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    send(MorvekCode::eFinishSculptAndMark);
    EXPECT_FALSE(n->IsSculpting());
    EXPECT_TRUE(n->IsMarked());
}

// A ray down onto the plane hits: param0 1, the hit point in the ray plugs, the plane's normal in
// brushNorm. A miss answers 0 and leaves the ray as the caller wrote it; so does a node with no
// octree.
TEST_F(SessionCodes, HitTestAnswersInTheRayPlugs) {
    setRay(1.25, 5, -2.5, 0, -1, 0);
    send(MorvekCode::eHitTest);
    EXPECT_EQ(param0(), 0);  // no session yet: no octree
    EXPECT_EQ(value(aRayPosY), 5.0f);

    send(MorvekCode::eStartSculpt);
    ASSERT_TRUE(n->GetOctTree());
    send(MorvekCode::eHitTest);
    EXPECT_EQ(param0(), 1);
    EXPECT_NEAR(value(aRayPosX), 1.25f, 1e-5);
    EXPECT_NEAR(value(aRayPosY), 0.0f, 1e-5);
    EXPECT_NEAR(value(aRayPosZ), -2.5f, 1e-5);
    MPlug normal = n->plug(aBrushNorm);
    float nx = 9, ny = 9, nz = 9;
    normal.child(0).getValue(nx), normal.child(1).getValue(ny), normal.child(2).getValue(nz);
    EXPECT_NEAR(nx, 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(ny), 1.0f, 1e-5);
    EXPECT_NEAR(nz, 0.0f, 1e-5);

    setRay(20, 5, 0, 0, -1, 0);
    n->plug(aParam0).setValue(3);
    send(MorvekCode::eHitTest);
    EXPECT_EQ(param0(), 0);
    EXPECT_EQ(value(aRayPosX), 20.0f);
    EXPECT_EQ(value(aRayPosY), 5.0f);
    send(MorvekCode::eFinishSculpt);
}

// Code 6 takes the last stroke back exactly and recomputes the display; with stencil editing on
// it undoes the stencil's warp and never the surface, with or without a stencil object.
TEST_F(SessionCodes, UndoRestoresTheStrokeOrOnlyTheStencil) {
    send(MorvekCode::eStartSculpt);
    stroke();
    const std::vector<KPoint3> sculpted = delta();
    ASSERT_TRUE(anyMoved(sculpted));

    run("setAttr n.porjEditMush 1");
    send(MorvekCode::eUndo);
    EXPECT_EQ(delta(), sculpted);
    TestStencilObj stencil(n);
    stencil.SetEyePoint(KPoint3(0, 10, 0));
    n->SetStencilProjection(&stencil);
    stencil.WarpBegin(KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(0, 0, 1));
    stencil.WarpEnd();
    ASSERT_EQ(stencil.GetUndoCount(), 1);
    send(MorvekCode::eUndo);
    EXPECT_EQ(stencil.GetUndoCount(), 0);
    EXPECT_EQ(delta(), sculpted);
    n->SetStencilProjection(nullptr);

    run("setAttr n.porjEditMush 0");
    n->surfaceChanged = false;
    send(MorvekCode::eUndo);
    EXPECT_FALSE(anyMoved(delta()));
    EXPECT_TRUE(n->surfaceChanged);
    // Nothing left to undo: nothing changes.
    send(MorvekCode::eUndo);
    EXPECT_FALSE(anyMoved(delta()));
    send(MorvekCode::eFinishSculpt);
}

// Code 4 makes one new host mesh of the current surface.
TEST_F(SessionCodes, ExportDeltaMakesAMesh) {
    std::vector<std::string> before, after;
    ASSERT_TRUE(s.melArray("ls -type mesh", before));
    send(MorvekCode::eExportDelta);
    ASSERT_TRUE(s.melArray("ls -type mesh", after));
    EXPECT_EQ(after.size(), before.size() + 1);
}
