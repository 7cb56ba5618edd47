// Selections of objects and mesh components, filtered iteration, selection events and the
// mesh iterators over selected components.
#include <gtest/gtest.h>

#include <reze/MEventMessage.h>
#include <reze/MFnMesh.h>
#include <reze/MFnSingleIndexedComponent.h>
#include <reze/MGlobal.h>
#include <reze/MItMeshEdge.h>
#include <reze/MItMeshPolygon.h>
#include <reze/MItMeshVertex.h>
#include <reze/MItSelectionList.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

// Checks, through script commands and the API classes, that the active selection holds whole
// objects and mesh components, that changing it fires an event, and that the mesh iterators walk
// just the component they are given. The fixture builds a cube, box, and a 2 x 1 plane, flat; most
// tests select from these by command and read the list back. The event counter lives outside the
// fixture and keeps its value between tests, so the test that uses it sets it to zero first.
int g_changes = 0;
void onChange(void*) { ++g_changes; }

class SelectionTest : public ::testing::Test {
protected:
    // The closing select -cl gives each test an empty selection to start from, whatever the
    // creation commands leave selected.
    void SetUp() override { ASSERT_TRUE(s.mel("polyCube -n box; polyPlane -n flat -sx 2 -sy 1; select -cl")); }
    // Walks the active list through a filtered iterator and returns one string per item: the full
    // path, then each element number after a space when the item has a component. Faces 1 to 3 of
    // the cube read "|box|boxShape 1 2 3". An item without a DAG path still gets an entry, so the
    // size of the result counts it too.
    static std::vector<std::string> paths(MFn::Type filter) {
        MSelectionList l;
        MGlobal::getActiveSelectionList(l);
        std::vector<std::string> out;
        for (MItSelectionList it(l, filter); !it.isDone(); it.next()) {
            MDagPath p;
            MObject c;
            if (!it.getDagPath(p, c)) {
                out.push_back("(not in the DAG)");
                continue;
            }
            std::string s = p.fullPathName().str();
            if (!c.isNull()) {
                MIntArray e;
                MFnSingleIndexedComponent(c).getElements(e);
                for (int x : e) s += " " + std::to_string(x);
            }
            out.push_back(s);
        }
        return out;
    }
    reze::testing::HostSession s;
};

TEST_F(SelectionTest, FiltersGiveShapesAndComponents) {
    ASSERT_TRUE(s.mel("select -r box; select -add flatShape; select -add time1"));
    // box was selected by its transform and flat by its shape, yet the mesh filter gives the
    // shape's path for both and drops time1.
    EXPECT_EQ((std::vector<std::string>{"|box|boxShape", "|flat|flatShape"}), paths(MFn::kMesh));
    // kInvalid filters nothing out, so time1 is counted as well.
    EXPECT_EQ(3u, paths(MFn::kInvalid).size());
    EXPECT_TRUE(paths(MFn::kMeshComponent).empty());

    ASSERT_TRUE(s.mel("select -r box.f[1:3]; select -add flat.vtx[4]"));
    EXPECT_EQ((std::vector<std::string>{"|box|boxShape 1 2 3", "|flat|flatShape 4"}), paths(MFn::kMeshComponent));
    EXPECT_EQ(std::vector<std::string>{"|box|boxShape 1 2 3"}, paths(MFn::kMeshPolygonComponent));
    // An item that carries a component does not pass the filter for whole meshes.
    EXPECT_TRUE(paths(MFn::kMesh).empty());
    MSelectionList l;
    MGlobal::getActiveSelectionList(l);
    MStringArray names;
    l.getSelectionStrings(names);
    ASSERT_EQ(2u, names.length());
    // The strings name the shape although the commands named the transform, and neighbouring
    // elements are folded back into a range.
    EXPECT_EQ(MString("boxShape.f[1:3]"), names[0]);
    EXPECT_EQ(MString("flatShape.vtx[4]"), names[1]);

    // In turn: one past the cube's last face (they run from 0 to 5), a range that runs backwards,
    // an index that is not a number, and a node that does not exist.
    for (const char* bad : {"select -r box.f[6]", "select -r box.f[3:1]", "select -r box.f[x]", "select -r nothing.f[0]"})
        EXPECT_FALSE(s.mel(bad)) << bad;
}

TEST_F(SelectionTest, SelectingFiresSelectionChanged) {
    g_changes = 0;
    MStatus st;
    MCallbackId id = MEventMessage::addEventCallback("SelectionChanged", onChange, nullptr, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(s.mel("select -r box"));
    ASSERT_TRUE(s.mel("select -add flat"));
    ASSERT_TRUE(s.mel("select -d box"));
    EXPECT_EQ(3, g_changes);
    MSelectionList l;
    l.add("box.f[0]");
    // Setting the list from code fires the event just as the commands do, and once only.
    ASSERT_TRUE(MGlobal::setActiveSelectionList(l));
    EXPECT_EQ(4, g_changes);
    EXPECT_EQ(std::vector<std::string>{"|box|boxShape 0"}, paths(MFn::kMeshComponent));
    MMessage::removeCallback(id);
}

TEST_F(SelectionTest, MeshIteratorsFollowTheComponent) {
    // The move sets world and object space 10 apart in x, so the check on pts[0].x below tells
    // whether getTriangle honoured kWorld.
    ASSERT_TRUE(s.mel("select -r flat.f[1]; setAttr flat.translateX 10"));
    MSelectionList l;
    MGlobal::getActiveSelectionList(l);
    MDagPath p;
    MObject comp;
    ASSERT_TRUE(l.getDagPath(0, p, comp));
    std::vector<unsigned> seen;
    for (MItMeshPolygon it(p, comp); !it.isDone(); it.next()) {
        seen.push_back(it.index());
        int n = 0;
        it.numTriangles(n);
        EXPECT_EQ(2, n);
        MPointArray pts;
        MIntArray verts;
        // A quad is split as a fan from its first corner: triangle 0 takes corners 0, 1, 2 and
        // triangle 1 takes corners 0, 2, 3, which the three checks on loop follow.
        ASSERT_TRUE(it.getTriangle(1, pts, verts, MSpace::kWorld));
        MIntArray loop;
        it.getVertices(loop);
        EXPECT_EQ(loop[0], verts[0]);
        EXPECT_EQ(loop[2], verts[1]);
        EXPECT_EQ(loop[3], verts[2]);
        EXPECT_GE(pts[0].x, 9.5);
        EXPECT_TRUE(it.hasUVs());
        int uv = -1;
        EXPECT_TRUE(it.getUVIndex(2, uv));
    }
    EXPECT_EQ(std::vector<unsigned>{1}, seen);

    int verts = 0;
    // Without a component the iterator covers the whole mesh: 3 x 2 = 6 vertices, all on the
    // border because the plane is a single row of quads.
    for (MItMeshVertex v(p); !v.isDone(); v.next()) {
        ++verts;
        MIntArray faces;
        v.getConnectedFaces(faces);
        EXPECT_GE(faces.length(), 1u);
        EXPECT_TRUE(v.onBoundary());
    }
    EXPECT_EQ(6, verts);
}

// Callers branch on the numbers of the component kinds, so they are fixed; an edge between two
// polygons of the plane has both as its faces, a border edge only one.
TEST_F(SelectionTest, EdgeComponentsHaveFixedKindsAndTheirFaces) {
    EXPECT_EQ(539, (int)MFn::kMeshEdgeComponent);
    EXPECT_EQ(540, (int)MFn::kMeshPolygonComponent);
    EXPECT_EQ(542, (int)MFn::kMeshVertComponent);
    // flat: 2 x 1 quads; edge 1 (vertices 1 and 4) is shared by polygons 0 and 1.
    ASSERT_TRUE(s.mel("select -r flat.e[0:1]"));
    MSelectionList l;
    MGlobal::getActiveSelectionList(l);
    MItSelectionList it(l, MFn::kMeshComponent);
    ASSERT_FALSE(it.isDone());
    MDagPath p;
    MObject comp;
    ASSERT_TRUE(it.getDagPath(p, comp));
    EXPECT_EQ(MFn::kMeshEdgeComponent, comp.apiType());
    std::vector<std::vector<int>> faces;
    for (MItMeshEdge e(p, comp); !e.isDone(); e.next()) {
        MIntArray f;
        ASSERT_TRUE(e.getConnectedFaces(f));
        faces.push_back(f.vec());
        EXPECT_EQ((int)f.length(), e.numConnectedFaces());
    }
    // Edge 0 lies on the border of polygon 0, so it lists that face alone.
    EXPECT_EQ((std::vector<std::vector<int>>{{0}, {0, 1}}), faces);
    MItMeshEdge all(p);
    // Two quads have 8 sides, and the one they share counts once, which leaves 7 edges.
    EXPECT_EQ(7, all.count());
    // An edge has only ends 0 and 1; any other end gives -1.
    EXPECT_EQ(-1, all.vertexId(2));
}

// A component lists each element once, in the order first added, whether the elements come one at
// a time or as an array (with repeats in it, or far beyond the others); a negative element refuses
// the whole array and adds none of it.
TEST_F(SelectionTest, ComponentElementsAreListedOnceInTheOrderFirstAdded) {
    MFnSingleIndexedComponent fn;
    MObject comp = fn.create(MFn::kMeshPolygonComponent);
    ASSERT_FALSE(comp.isNull());
    const auto listed = [&] {
        MIntArray e;
        fn.getElements(e);
        return e.vec();
    };
    ASSERT_TRUE(fn.addElement(5));
    MIntArray some;
    // 5 is already in the component and 3 and 7 repeat, so just 3, 7 and 0 are appended.
    for (int e : {3, 5, 3, 7, 0, 7}) some.append(e);
    ASSERT_TRUE(fn.addElements(some));
    EXPECT_EQ((std::vector<int>{5, 3, 7, 0}), listed());
    MIntArray bad;
    // The valid 9 comes before the -1, so adding elements while still checking them would leave
    // the 9 behind.
    for (int e : {9, -1}) bad.append(e);
    EXPECT_FALSE(fn.addElements(bad));
    EXPECT_EQ((std::vector<int>{5, 3, 7, 0}), listed());
    MIntArray many;
    // Runs through 0 to 19999 and then 0 to 9999 again. Four of these are already listed, so 19996
    // are new and the total is 20000.
    for (int e = 0; e < 30000; ++e) many.append(e % 20000);
    ASSERT_TRUE(fn.addElements(many));
    std::vector<int> all = listed();
    ASSERT_EQ(20000u, all.size());
    EXPECT_EQ((std::vector<int>{5, 3, 7, 0, 1, 2, 4, 6, 8}), std::vector<int>(all.begin(), all.begin() + 9));
    EXPECT_EQ(19999, all.back());
    MIntArray far;
    // Only 2000000000 and 20000 are new, giving 20002. Finding repeats must not depend on a table
    // as long as the largest element.
    for (int e : {2000000000, 8, 2000000000, 20000}) far.append(e);
    ASSERT_TRUE(fn.addElements(far));
    all = listed();
    ASSERT_EQ(20002u, all.size());
    EXPECT_EQ(2000000000, all[20000]);
    EXPECT_EQ(20000, all[20001]);
}

}  // namespace
