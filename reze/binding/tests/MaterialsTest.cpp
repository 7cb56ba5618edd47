// Material ids per triangle from the host's shading groups, and object groups
// carried over to the output polygons.
#include <reze/MFnGeometryData.h>
#include <reze/MFnMesh.h>
#include <reze/MFnSingleIndexedComponent.h>
#include <reze/MSelectionList.h>

#include "core/engine/tests/TestNode.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::testing::TestNode;
using namespace binding_test;

namespace {

class MaterialsTest : public HostTest {
protected:
    // Adds an object group of the listed polygons to mesh data.
    static void AddGroup(MObject& mesh, unsigned id, const std::vector<int>& polygons)
    {
        MFnSingleIndexedComponent fn;
        MObject component = fn.create(MFn::kMeshPolygonComponent);
        MIntArray elements;
        elements.vec() = polygons;
        fn.addElements(elements);
        MFnGeometryData data(mesh);
        ASSERT_TRUE(data.addObjectGroup(id));
        ASSERT_TRUE(data.setObjectGroupComponent(id, component));
    }

    static std::vector<int> GroupElements(const MObject& mesh, unsigned id)
    {
        MFnGeometryData data(mesh);
        MIntArray elements;
        MFnSingleIndexedComponent(data.objectGroupComponent(id)).getElements(elements);
        return elements.vec();
    }

    TestNode node;
};

}  // namespace

// Per host polygon one shading-group index: each triangle of the polygon
// takes it, on every level down to the current one; a reset makes all -1.
TEST_F(MaterialsTest, TrianglesTakeTheirPolygonsShadingGroup)
{
    MObject input = MakeMesh(Grid(2));
    MKMeshObject object(&node, input);
    MIntArray perPolygon;
    perPolygon.vec() = {0, 1, -1, 1};
    ASSERT_TRUE(object.UpdateMtlIdsFrom(perPolygon));
    const int expected[] = {0, 0, 1, 1, -1, -1, 1, 1};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(expected[t], object.GetMtlId(t));

    ASSERT_TRUE(object.AddQuadLevel(true, false, false));
    ASSERT_TRUE(object.UpdateMtlIdsFrom(MIntArray()));  // valid ids only go down the levels
    EXPECT_EQ(1, object.GetMtlIdAt(object.GetHostMesh()->GetLevelFaceCount(1) - 1, 1));

    object.ResetMtlIds();
    EXPECT_EQ(-1, object.GetMtlIdAt(0, 0));
    EXPECT_EQ(-1, object.GetMtlId(0));
    // A polygon count that disagrees with the map leaves them invalid.
    perPolygon.vec() = {0, 1};
    EXPECT_FALSE(object.UpdateMtlIdsFrom(perPolygon));
    EXPECT_EQ(-1, object.GetMtlIdAt(0, 0));
}

// The shading groups come from the mesh the node feeds: a cube with a blinn
// on every face and a lambert on faces 1 and 2 gives the lambert's index to
// the two triangles of each of those faces.
TEST_F(MaterialsTest, IdsComeFromTheHostsShadingGroups)
{
    ASSERT_TRUE(session.mel("polyCube -n box; createAndAssignShader blinn box; select -cl; "
                            "createAndAssignShader lambert \"\"; sets -e -forceElement lambert1SG box.f[1:2]"));
    MSelectionList list;
    MObject shape;
    ASSERT_TRUE(list.add("boxShape"));
    list.getDependNode(0, shape);
    MKMeshObject object(&node, shape);
    ASSERT_EQ(12, object.GetFaceCount());
    ASSERT_TRUE(object.UpdateMtlIds(shape));
    for (int t = 0; t < 12; ++t) EXPECT_EQ(t / 2 == 1 || t / 2 == 2 ? 1 : 0, object.GetMtlId(t)) << t;
    // The window opened and closed around the read.
    EXPECT_TRUE(session.saw(reze::testing::Line::kMel, "progressWindow -endProgress;"));
    // Without a mesh downstream there are no ids.
    MKMeshObject other(&node, shape);
    EXPECT_FALSE(other.UpdateMtlIds(MObject()));
    EXPECT_EQ(-1, other.GetMtlId(0));
}

// Group 7 lists input quads 0 and 3 and a polygon past the map (9). With
// quads, the output keeps one polygon per input quad at the base and four at
// the next quad level; each output polygon is listed once.
TEST_F(MaterialsTest, ObjectGroupsFollowTheOutputPolygons)
{
    MObject input = MakeMesh(Grid(2));
    AddGroup(input, 7, {0, 3, 9});
    AddGroup(input, 8, {});
    MKMeshObject object(&node, input);
    bool created = false;
    MObject base = object.AddObjectGroupsObject(object.GetHostMesh(), input, 0, true, &created);
    ASSERT_TRUE(created);
    EXPECT_EQ((std::vector<int>{0, 3}), GroupElements(base, 7));
    EXPECT_FALSE(MFnGeometryData(base).hasObjectGroup(8));

    ASSERT_TRUE(object.AddQuadLevel(true, false, false));
    MObject fine = object.AddObjectGroupsObject(object.GetHostMesh(), input, -1, true, &created);
    ASSERT_TRUE(created);
    std::vector<int> elements = GroupElements(fine, 7);
    EXPECT_EQ(8u, elements.size());
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements.end(), std::unique(elements.begin(), elements.end()));
    EXPECT_EQ(16, MFnMesh(fine).numPolygons());

    EXPECT_TRUE(object.AddObjectGroupsObject(nullptr, input, 0, true).isNull());
}
