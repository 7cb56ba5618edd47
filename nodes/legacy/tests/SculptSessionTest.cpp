// The legacy node's sculpt session and its codes: the display shape made on the first start and
// reused, the deformed shape hidden and shown, the mouse-up watcher, the stroke start's radius,
// the ray cast, the undo channel and the clearing of spikes.
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/foundation/KOctTree.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/legacy/KQtMouseUpWatcher.h"
#include "reze/binding/MKPreferences.h"
#include "nodes/legacy/tests/SessionNodeFixture.h"
#include "nodes/common/MorvekCursorState.h"

using namespace legacytest;
using namespace MorvekLegacyAttr;
using DorvantaSDK::KPoint3;

namespace {

struct Session : SessionNode {
    std::vector<std::string> surfaces() {
        std::vector<std::string> names;
        s.melArray("ls -type MorvekSurface", names);
        return names;
    }
    void setRay(double px, double py, double pz, double dx, double dy, double dz) {
        const double v[6] = {px, py, pz, dx, dy, dz};
        const Id ids[6] = {aRayPosX, aRayPosY, aRayPosZ, aRayDirX, aRayDirY, aRayDirZ};
        for (int k = 0; k < 6; ++k) n->plug(ids[k]).setValue(v[k]);
    }
    double value(Id a) {
        double v = 0;
        n->plug(a).getValue(v);
        return v;
    }
};

}  // namespace

// The first start makes one surface shape under a transform carrying the deformed mesh's world
// matrix, feeds it through displayCbk and hides the mesh; the end hides and selects the surface,
// shows the mesh and installs one watcher, kept by later sessions, which reuse the surface.
TEST_F(Session, DisplayShapeIsMadeOnceAndHandsTheDisplayOn) {
    run("setAttr nPlane.translateY 3");
    send(MorvekLegacyCode::eStartSculpt);
    ASSERT_TRUE(n->IsSculpting());
    std::vector<std::string> shapes = surfaces();
    ASSERT_EQ(shapes.size(), 1u);
    const MObject shape = obj(shapes[0]);
    MFnTransform parent(MFnDagNode(shape).parent(0));
    EXPECT_DOUBLE_EQ(parent.getTranslation(MSpace::kTransform).y, 3.0);
    MMatrix toObject;
    n->getWorldToObjMatrix(toObject);
    EXPECT_DOUBLE_EQ(toObject(3, 1), -3.0);
    MPlugArray fed;
    n->plug(aDisplayCbk).destinations(fed);
    ASSERT_EQ(fed.length(), 1u);
    EXPECT_EQ(fed[0].node(), shape);
    EXPECT_FALSE(n->plug(aDisplayCbk).asMObject().isNull());
    EXPECT_EQ(run("getAttr nPlaneShape.visibility"), "0");
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "1");
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();

    EXPECT_EQ(n->mouseUpWatcher, nullptr);
    send(MorvekLegacyCode::eFinishSculpt);
    EXPECT_FALSE(n->IsSculpting());
    EXPECT_EQ(run("getAttr nPlaneShape.visibility"), "1");
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "0");
    EXPECT_TRUE(n->plug(aDisplayCbk).asMObject().isNull());
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    EXPECT_TRUE(selected.hasItem(shape));
    const KQtMouseUpWatcher* watcher = n->mouseUpWatcher;
    ASSERT_NE(watcher, nullptr);

    send(MorvekLegacyCode::eStartSculpt);
    EXPECT_EQ(surfaces(), shapes);
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "1");
    send(MorvekLegacyCode::eFinishSculpt);
    EXPECT_EQ(n->mouseUpWatcher, watcher);
}

// Two consumers of outputGeom[0]: the deformed shape cannot be told, the start reports it and
// fails, and the mesh stays visible. The finish of a node that is not sculpting changes nothing.
TEST_F(Session, TwoOutputConsumersAreRefused) {
    EXPECT_FALSE(n->finishSculptSession(false));
    EXPECT_EQ(n->mouseUpWatcher, nullptr);

    run("createNode mesh -n extraShape; connectAttr n.outputGeometry[0] extraShape.inMesh");
    s.clearJournal();
    EXPECT_FALSE(n->InitSculpt());
    EXPECT_TRUE(sawError("MorvekNode: single output connection expected"));
    EXPECT_EQ(run("getAttr nPlaneShape.visibility"), "1");
    n->FinishSculpt(false);
    EXPECT_FALSE(n->IsSculpting());
}

// Code 2 without a session only marks; code 3 clears the mark; code 2 in a session closes it.
TEST_F(Session, FinishAndMark) {
    send(MorvekLegacyCode::eFinishSculptAndMark);
    EXPECT_TRUE(n->IsMarked());
    EXPECT_EQ(n->mouseUpWatcher, nullptr);
    send(MorvekLegacyCode::eClearMark);
    EXPECT_FALSE(n->IsMarked());
    send(MorvekLegacyCode::eStartSculpt);
    send(MorvekLegacyCode::eFinishSculptAndMark);
    EXPECT_FALSE(n->IsSculpting());
    EXPECT_TRUE(n->IsMarked());
}

// The stroke radius is |S - S+| in object space: a world radius of 2 through a brush matrix that
// halves every length gives 1, wherever the stroke starts.
TEST_F(Session, StrokeRadiusIsMeasuredInObjectSpace) {
    MorvekCursorState::radius() = 2.0f;
    MorvekCursorState::side() = MVector(0, 0, 1);
    run("setAttr n.startX 4; setAttr n.startY 1");
    run("setAttr n.brushadj -type \"matrix\" 0.5 0 0 0 0 0.5 0 0 0 0 0.5 0 7 0 0 1");
    send(MorvekLegacyCode::eStartSculpt);
    n->InitTransform();
    EXPECT_FLOAT_EQ(n->lastStrokeRadius(), 1.0f);
    n->FinishTransform(true);
    // Projection-edit mode without a stencil reports success and starts no stroke.
    run("setAttr n.porjEditMush 1");
    EXPECT_TRUE(n->InitTransform());
}

// The stroke end with tree preference 3 (as with 2) leaves the octree a build from the sculpted
// shape gives, not the old partition refitted.
TEST_F(Session, StrokeEndBuildsTheOctreeByThePreference) {
    const int saved = MKPrefs::treeUpdateOnStrokeEnd;
    send(MorvekLegacyCode::eStartSculpt);
    ASSERT_NE(n->GetOctTree(), nullptr);
    for (int preference : {3, 2}) {
        MKPrefs::treeUpdateOnStrokeEnd = preference;
        n->InitTransform();
        // What a stroke leaves: some vertices raised far off the plane.
        for (int v = 0; v < 4; ++v) n->GetDeltaMesh()->SetGlobalVert(v, KPoint3(0, 1.5f * (v + preference), 0));
        n->FinishTransform(true);
        DorvantaSDK::KOctTree fresh(n, -1);
        EXPECT_EQ(octtest::TreeDifference(*n->GetOctTree(), fresh), "") << "preference " << preference;
    }
    MKPrefs::treeUpdateOnStrokeEnd = saved;
}

// The ray cast: no octree before the first session answers 0 and keeps the ray; a ray down onto
// the plane answers 1 with the hit point in the ray plugs and the plane's normal in brushNorm; a
// ray away from it answers 0 and keeps the ray.
TEST_F(Session, HitTestAnswersInTheRayPlugs) {
    setRay(0.25, 5, -0.25, 0, -1, 0);
    send(MorvekLegacyCode::eHitTest);
    EXPECT_EQ(param0(*n), 0);
    EXPECT_DOUBLE_EQ(value(aRayPosY), 5.0);

    send(MorvekLegacyCode::eStartSculpt);
    ASSERT_NE(n->GetOctTree(), nullptr);
    setRay(0.25, 5, -0.25, 0, -1, 0);
    send(MorvekLegacyCode::eHitTest);
    EXPECT_EQ(param0(*n), 1);
    EXPECT_NEAR(value(aRayPosX), 0.25, 1e-5);
    EXPECT_NEAR(value(aRayPosY), 0.0, 1e-5);
    EXPECT_NEAR(value(aRayPosZ), -0.25, 1e-5);
    float normal[3];
    for (unsigned int k = 0; k < 3; ++k) n->plug(aBrushNorm).child(k).getValue(normal[k]);
    EXPECT_NEAR(std::fabs(normal[1]), 1.0, 1e-5);

    setRay(0.25, 5, -0.25, 0, 1, 0);
    send(MorvekLegacyCode::eHitTest);
    EXPECT_EQ(param0(*n), 0);
    EXPECT_DOUBLE_EQ(value(aRayPosY), 5.0);
}

// The undo follows the channel: in projection-edit mode the sculpt delta is never touched (even
// without a stencil); otherwise the last stroke's vertices come back and the display is changed.
TEST_F(Session, UndoFollowsTheChannel) {
    DorvantaSDK::KMorphDelta* delta = n->GetMorphDelta();
    ASSERT_NE(delta, nullptr);
    delta->PrepareUndo();
    delta->StoreUndoVertex(1);
    deltaMesh(*n)->SetGlobalVert(1, KPoint3(0, 0.5f, 0));
    delta->PushUndo();
    n->SetDisplayChanged(false);

    run("setAttr n.porjEditMush 1");
    send(MorvekLegacyCode::eUndoStroke);
    EXPECT_EQ(deltaMesh(*n)->GetGlobalVert(1), KPoint3(0, 0.5f, 0));
    EXPECT_FALSE(n->DisplayChangedRef());

    run("setAttr n.porjEditMush 0");
    send(MorvekLegacyCode::eUndoStroke);
    EXPECT_EQ(deltaMesh(*n)->GetGlobalVert(1), KPoint3());
    EXPECT_TRUE(n->DisplayChangedRef());
}

// Spikes: every finest-level delta with a component strictly beyond the threshold is zeroed.
TEST_F(Session, ClearShotsZeroesWhatStandsOut) {
    DorvantaSDK::KSubdivMesh* mesh = deltaMesh(*n);
    ASSERT_NE(mesh, nullptr);
    const KPoint3 start[4] = {KPoint3(0, 0, 0), KPoint3(0.1f, 0, 0), KPoint3(0, -0.5f, 0), KPoint3(0, 0, 2)};
    struct Row {
        float threshold;
        bool kept[4];
    };
    const Row rows[] = {
        {0.0f, {true, false, false, false}},  // every delta that is not exactly zero
        {-1.0f, {true, false, false, false}}, // everything (zero stays zero)
        {0.3f, {true, true, false, false}},
        {0.5f, {true, true, true, false}},    // strictly beyond: 0.5 stays
        {5.0f, {true, true, true, true}},
    };
    for (const Row& r : rows) {
        for (int i = 0; i < 4; ++i) mesh->SetGlobalVert(i, start[i]);
        n->plug(aParam1).setValue(r.threshold);
        send(MorvekLegacyCode::eClearShots);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mesh->GetGlobalVert(i), r.kept[i] ? start[i] : KPoint3()) << r.threshold << " vertex " << i;
    }
    // A node that was never evaluated has no delta: nothing happens.
    run("createNode Morvek -n bare");
    s.clearJournal();
    send(MorvekLegacyCode::eClearShots, "bare");
    EXPECT_TRUE(nodeErrors(s).empty());
}
