// The sculpt session: the surface shape that stands in for the original shape, the stroke start
// and end from the stroke plugs, the session end and the level changes' refresh of the hand-off.
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MMatrix.h>
#include <vector>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/SessionFixture.h"
#include "nodes/common/StartSelection.h"
#include "nodes/common/MorvekCursorState.h"
#include <reze/MGlobal.h>

namespace sculpttest {
namespace {

using reze::testing::Line;
using namespace MorvekAttr;

struct SculptSession : Bound {};

bool holdsHandOff(MorvekNode2& node) {
    MObject data = node.plug(aDisplayCbk).asMObject();
    if (data.isNull()) return false;
    MFnPluginData fn(data);
    auto* value = dynamic_cast<MorvekSurfaceCallback*>(fn.data());
    return value && value->m_node == static_cast<DorvantaSDK::KNode*>(&node);
}

// The first session makes one surface shape under the output's transform and hides the
// original; the end hides it again and shows the original; the next session reuses it.
TEST_F(SculptSession, TheSurfaceShapeReplacesTheOriginalAndIsReused) {
    ASSERT_TRUE(n->InitSculpt()) << s.lastError();
    EXPECT_TRUE(n->IsSculpting());
    EXPECT_EQ(surfaceCount(), 1);
    std::vector<std::string> shapes;
    s.melArray("ls -type MorvekSurface", shapes);
    ASSERT_EQ(shapes.size(), 1u);
    MFnDagNode shape(obj(shapes[0]));
    ASSERT_EQ(shape.parentCount(), 1u);
    MFnDagNode transform(shape.parent(0));
    ASSERT_EQ(transform.parentCount(), 1u);
    EXPECT_EQ(MFnDagNode(transform.parent(0)).name(), MString("out"));
    EXPECT_FALSE(visible("outShape"));
    EXPECT_TRUE(holdsHandOff(*n));
    EXPECT_TRUE(s.saw(Line::kPrint, "AE:n"));

    n->FinishSculpt(false);
    EXPECT_FALSE(n->IsSculpting());
    EXPECT_TRUE(visible("outShape"));
    EXPECT_FALSE(visible(shapes[0]));
    EXPECT_TRUE(n->plug(aDisplayCbk).asMObject().isNull());
    EXPECT_TRUE(n->m_rebuildInput);

    ASSERT_TRUE(n->InitSculpt()) << s.lastError();
    EXPECT_EQ(surfaceCount(), 1);
    EXPECT_TRUE(visible(shapes[0]));
    n->FinishSculpt(false);
}

TEST_F(SculptSession, TwoOutputDestinationsFailTheStartAndKeepTheOriginal) {
    run("createNode mesh -n otherShape; connectAttr n.outputGeom otherShape.inMesh");
    EXPECT_FALSE(n->InitSculpt());
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: single output connection expected"));
    EXPECT_TRUE(visible("outShape"));
    EXPECT_TRUE(n->IsSculpting());   // the session is entered as far as it got
    n->FinishSculpt(false);
}

TEST_F(SculptSession, FinishWithoutASessionOnlyLogs) {
    s.clearJournal();
    run("setAttr outShape.visibility 0");
    n->FinishSculpt(false);
    EXPECT_FALSE(visible("outShape"));
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_FALSE(n->m_rebuildInput);
}

// A name from the scene reaches MEL only as a quoted string: the attribute editor refresh of a
// node named like a command runs nothing else.
TEST_F(SculptSession, AHostileNodeNameRunsNoCommand) {
    run("createNode transform -n keep");
    MFnDependencyNode(n->thisMObject()).setName("a; delete -all");
    ASSERT_TRUE(n->InitSculpt()) << s.lastError();
    n->FinishSculpt(false);
    s.pump();
    EXPECT_TRUE(s.saw(Line::kPrint, "AE:a; delete -all"));
    EXPECT_EQ(run("objExists keep"), "1");
}

// The meshes of the sculpt are selected again by the selection itself, so a mesh named like a
// command is selected and nothing runs.
TEST_F(SculptSession, TheStartSelectionIsSelectedAgainByObject) {
    run("createNode transform -n keep");
    MFnDependencyNode(obj("outShape")).setName("a; delete -all");
    StartSelection().clear();
    StartSelection().append(obj("a; delete -all"));
    ASSERT_TRUE(n->InitSculpt());
    run("select -cl");
    n->FinishSculpt(false);
    StartSelection().clear();
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    ASSERT_EQ(active.length(), 1u);
    MObject selected;
    active.getDependNode(0, selected);
    EXPECT_EQ(MFnDependencyNode(selected).name(), MString("a; delete -all"));
    EXPECT_EQ(run("objExists keep"), "1");
}

// The radius is the distance of S and S + N r after both matrices; with the stencil edit on the
// engine sees no stroke.
TEST_F(SculptSession, TheStrokeStartsFromThePlugsAndTheCursor) {
    ASSERT_TRUE(n->InitSculpt());
    MorvekCursorState::radius() = 0.5f;
    MorvekCursorState::side() = MVector(0, 1, 0);
    run("setAttr n.startX 0.1; setAttr n.startY 0; setAttr n.startZ 0.2");
    MFnMatrixData fm;
    MMatrix scale;
    scale[0][0] = scale[1][1] = scale[2][2] = 2.0;
    n->plug(aWorldToObj).setValue(fm.create(scale));
    MFnMatrixData fa;
    n->plug(aBrushadj).setValue(fa.create(MMatrix()));
    n->InitTransform();
    EXPECT_FLOAT_EQ(n->GetBrushRadius(), 1.0f);
    n->FinishTransform(false);

    run("setAttr n.porjEditMush 1");
    MorvekCursorState::radius() = 3.0f;
    EXPECT_TRUE(n->InitTransform());
    EXPECT_FLOAT_EQ(n->GetBrushRadius(), 1.0f);
    n->FinishTransform(false);
    n->FinishSculpt(false);
}

// Which level changes refresh the hand-off: with the session closed only SetActiveLevel does,
// and a quiet delete never does.
TEST_F(SculptSession, LevelChangesRefreshTheHandOffAsTheirTableSays) {
    ASSERT_TRUE(n->InitSculpt());   // the display caches
    n->FinishSculpt(false);
    ASSERT_TRUE(n->SubdivideAll(false));
    EXPECT_FALSE(holdsHandOff(*n));   // no session: returns before the refresh
    ASSERT_TRUE(n->SetActiveLevel(0));
    EXPECT_TRUE(holdsHandOff(*n));
    n->plug(aDisplayCbk).setValue(MObject());
    ASSERT_TRUE(n->SetActiveLevel(1));
    n->plug(aDisplayCbk).setValue(MObject());
    ASSERT_TRUE(n->DeleteTopLevel(true));
    EXPECT_FALSE(holdsHandOff(*n));
    ASSERT_TRUE(n->SubdivideAll(false));
    ASSERT_TRUE(n->DeleteTopLevelXfn(true));
    EXPECT_FALSE(holdsHandOff(*n));
}

// A visit to the base level during a session leaves a detail cache of the sculpt as it was then;
// the session's end makes the cache anew from the sculpt as it ends (none at the top level), so
// that the next visit to the base level caches that sculpt and going up again gives it back.
TEST_F(SculptSession, TheEndMakesTheDetailCacheFromTheSculptAsItEnds) {
    ASSERT_TRUE(n->SubdivideAll(false));
    ASSERT_TRUE(n->InitSculpt());
    ASSERT_TRUE(n->SetActiveLevel(0));
    ASSERT_TRUE(n->SetActiveLevel(1));
    DorvantaSDK::KSubdivMesh* delta = n->GetDeltaMesh();
    const int nv = delta->GetLevelVertCount(1);
    std::vector<DorvantaSDK::KPoint3> sculpted;
    for (int i = 0; i < nv; ++i) {
        sculpted.emplace_back(0.0f, 0.01f * static_cast<float>(i % 3), 0.02f * static_cast<float>(i % 7));
        delta->SetGlobalVert(i, sculpted.back());
    }
    n->FinishSculpt(false);
    DorvantaSDK::KMorphDelta* d = n->GetMorphDelta();
    EXPECT_EQ(d->LeaderCache(), nullptr);

    ASSERT_TRUE(n->SetActiveLevel(0));
    ASSERT_TRUE(d->UpdateFullRes());
    for (int i = 0; i < nv; ++i) {
        const DorvantaSDK::KPoint3 p = delta->GetGlobalVert(i);
        EXPECT_NEAR(p.x, sculpted[i].x, 1e-5f) << i;
        EXPECT_NEAR(p.y, sculpted[i].y, 1e-5f) << i;
        EXPECT_NEAR(p.z, sculpted[i].z, 1e-5f) << i;
    }
}

}  // namespace
}  // namespace sculpttest
