// Host component selections on the node's output mesh become face selections of the sculpt
// object: faces by their vertices, edges by their polygons, vertices by the faces around them,
// with components of a subdivided level refused or taken back to the base faces.
#include <set>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/sculpt/tests/SessionFixture.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKMeshObject.h"

namespace sculpttest {
namespace {

using reze::testing::Line;
using namespace MorvekAttr;

// A 4 x 4 plane of quads.
struct Selection : Bound {
    int divisions() const override { return 4; }
    MKMeshObject& object() { return *static_cast<MKMeshObject*>(n->GetMeshObject()); }
    std::set<int> selectedFaces() {
        std::set<int> out;
        for (int f = 0; f < 32; ++f)
            if (object().IsFaceSelected(f)) out.insert(f);
        return out;
    }
    // The base triangles that use the vertex.
    std::set<int> trianglesAround(int v) {
        std::set<int> out;
        DorvantaSDK::KSubdivMesh* mesh = object().GetMesh();
        for (int f = 0; f < mesh->GetLevelFaceCount(0); ++f) {
            const DorvantaSDK::KMeshFace* face = mesh->GetLevelFace(f, 0);
            if (static_cast<int>(face->v[0]) == v || static_cast<int>(face->v[1]) == v ||
                static_cast<int>(face->v[2]) == v)
                out.insert(f);
        }
        return out;
    }
    std::set<int> trianglesOf(std::initializer_list<int> polygons) {
        std::set<int> out;
        for (int p : polygons)
            for (int t : object().GetPoly2Faces().at(p)) out.insert(t);
        return out;
    }
    void select(const std::string& what) {
        run("select -r " + what);
        n->updateComponentSelection();
    }
};

TEST_F(Selection, FourQuadsSelectExactlyTheirTriangles) {
    ASSERT_EQ(object().GetPoly2Faces().size(), 16u);
    select("outShape.f[0:3]");
    EXPECT_EQ(selectedFaces(), trianglesOf({0, 1, 2, 3}));
    EXPECT_TRUE(object().HasSelection());
    EXPECT_TRUE(n->GetUseSelection());

    select("out");   // the whole object: nothing restricted
    EXPECT_TRUE(selectedFaces().empty());
    EXPECT_FALSE(n->GetUseSelection());
}

TEST_F(Selection, AnEdgeSelectsTheTrianglesOfItsPolygons) {
    select("outShape.e[1]");   // between polygons 0 and 1
    EXPECT_EQ(selectedFaces(), trianglesOf({0, 1}));
}

// A vertex of the base level selects the faces around it; components of a mesh that no sculpt
// node drives change nothing.
TEST_F(Selection, AVertexSelectsTheFacesAroundIt) {
    select("outShape.vtx[6]");
    EXPECT_EQ(selectedFaces().size(), 6u);   // fan triangles of the four quads around it
    EXPECT_EQ(selectedFaces(), trianglesAround(6));
    select("srcShape.vtx[6]");
    EXPECT_TRUE(selectedFaces().empty());
}

// Each item of components starts the face selection afresh: of faces and then vertices of the
// mesh, the vertices' faces remain.
TEST_F(Selection, TheLastItemOfComponentsDecides) {
    select("outShape.f[0] outShape.vtx[12]");
    EXPECT_EQ(selectedFaces(), trianglesAround(12));
}

// The output shows the first subdivided level: an edge there is refused once, with nothing
// restricted; a vertex of the base range selects base faces (those its level faces descend
// from), one the subdivision added is refused.
TEST_F(Selection, ComponentsOfASubdividedLevel) {
    ASSERT_TRUE(n->SubdivideAll(false));
    run("setAttr n.numRenderSubdivLvls 1");
    run("polyPlane -n fine -sx 8 -sy 8");
    n->plug(aOutputGeom).setValue(MFnDependencyNode(obj("fineShape")).findPlug("outMesh").asMObject());
    s.clearJournal();
    select("outShape.e[100]");
    EXPECT_EQ(s.lines(Line::kWarning).size(), 1u);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek Selection: only first subdivision level components can be selected"));
    EXPECT_TRUE(selectedFaces().empty());
    EXPECT_FALSE(n->GetUseSelection());

    select("outShape.vtx[6]");
    const std::set<int> mapped = selectedFaces();
    EXPECT_FALSE(mapped.empty());
    EXPECT_LT(*mapped.rbegin(), 32);   // base faces only
    select("outShape.vtx[70]");   // a vertex the subdivision added
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek Selection"));
    EXPECT_TRUE(selectedFaces().empty());
}

// A component kind other than edges, faces and vertices is named unsupported and restricts
// nothing.
TEST_F(Selection, UVComponentsAreNotSupported) {
    s.clearJournal();
    select("outShape.map[0:3]");
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{"MorvekNode2: this componetn selection is not supported\n"});
    EXPECT_TRUE(selectedFaces().empty());
    EXPECT_FALSE(n->GetUseSelection());
}

// A new display cache shows the source plus the sculpt at its level; only one asked to become
// current is made the node's current cache and appended to its list. The lower levels' refresh
// recomputes every listed cache but the last (the finest), passing over empty entries; the colour
// delta hook stores a new colour delta for the node.
TEST_F(Selection, DisplayCachesAndTheColourDelta) {
    DorvantaSDK::KSubdivMesh* delta = n->GetDeltaMesh();
    ASSERT_NE(delta, nullptr);
    const DorvantaSDK::KPoint3 rest = object().GetMesh()->GetGlobalVert(5);
    const DorvantaSDK::KPoint3 lift(0, 0.5f, 0);
    delta->SetGlobalVert(5, lift);
    auto shows = [&](DorvantaSDK::KDisplayCache* c, const DorvantaSDK::KPoint3& offset) {
        const DorvantaSDK::KPoint3* p = c->GetPosition(5);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->x, rest.x + offset.x, 1e-5f);
        EXPECT_NEAR(p->y, rest.y + offset.y, 1e-5f);
        EXPECT_NEAR(p->z, rest.z + offset.z, 1e-5f);
    };
    for (DorvantaSDK::KDisplayCache* c : n->DisplayCachesRef()) delete c;
    n->DisplayCachesRef().clear();
    *n->DisplayCacheRef() = nullptr;

    std::unique_ptr<DorvantaSDK::KDisplayCache> loose(n->createDisplayCache(false));
    ASSERT_NE(loose, nullptr);
    shows(loose.get(), lift);
    EXPECT_EQ(n->GetDisplayCache(), nullptr);
    EXPECT_TRUE(n->DisplayCachesRef().empty());

    DorvantaSDK::KDisplayCache* lower = n->createDisplayCache(true);
    n->DisplayCachesRef().push_back(nullptr);
    DorvantaSDK::KDisplayCache* finest = n->createDisplayCache(true);
    EXPECT_EQ(n->GetDisplayCache(), finest);
    ASSERT_EQ(n->DisplayCachesRef().size(), 3u);
    EXPECT_EQ(n->DisplayCachesRef()[0], lower);
    EXPECT_EQ(n->DisplayCachesRef()[2], finest);

    const DorvantaSDK::KPoint3 deeper(0, -0.25f, 0);
    delta->SetGlobalVert(5, deeper);
    n->updateLowerLevelsDisplayCaches();
    shows(lower, deeper);
    shows(finest, lift);

    MObject hostMesh = obj("srcShape");
    EXPECT_TRUE(n->CreateColorDelta(hostMesh, 0));
    DorvantaSDK::KColorDelta* first = n->GetColorDelta();
    EXPECT_NE(dynamic_cast<MKColorDelta*>(first), nullptr);
    EXPECT_TRUE(n->CreateColorDelta(hostMesh, 0));
    EXPECT_NE(n->GetColorDelta(), nullptr);
    EXPECT_NE(n->GetColorDelta(), first);
}

// While sculpting, a selection change refreshes the surface shape's hand-off and shows it.
TEST_F(Selection, ASelectionChangeDuringASessionRefreshesTheSurface) {
    ASSERT_TRUE(n->InitSculpt());
    std::vector<std::string> shapes;
    s.melArray("ls -type MorvekSurface", shapes);
    ASSERT_EQ(shapes.size(), 1u);
    run("setAttr " + shapes[0] + ".visibility 0");
    s.clearJournal();
    run("select -r outShape.f[0]");   // the selection callback
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekNode2::UpdateComponentSelection"));
    EXPECT_EQ(selectedFaces(), trianglesOf({0}));
    EXPECT_EQ(run("getAttr " + shapes[0] + ".visibility"), "1");
    EXPECT_FALSE(n->plug(aDisplayCbk).asMObject().isNull());
    n->FinishSculpt(false);
    s.clearJournal();
    run("select -r outShape.f[1]");   // no session: no callback
    EXPECT_FALSE(s.saw(Line::kInfo, "MorvekNode2::UpdateComponentSelection"));
}

// During a session a selection change gives the sculpt object back the levels of the sculpt that
// it lost, from its quad caches.
TEST_F(Selection, ASelectionChangeDuringASessionRebuildsLostLevels) {
    ASSERT_TRUE(n->SubdivideAll(false));
    ASSERT_TRUE(n->InitSculpt());
    DorvantaSDK::KSubdivMesh* mesh = object().GetMesh();
    const int levels = n->GetDeltaMesh()->GetLevelCount();
    ASSERT_EQ(mesh->GetLevelCount(), levels);
    ASSERT_TRUE(mesh->RemoveTopLevel());
    run("select -r outShape.f[0]");
    EXPECT_EQ(mesh->GetLevelCount(), levels);
    n->FinishSculpt(false);
}

}  // namespace
}  // namespace sculpttest
