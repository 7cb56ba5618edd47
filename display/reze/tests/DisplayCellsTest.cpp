// The host display cache: the cell grid, the routing of changes to the
// cells they dirty, the display lists of the voxels, the pattern texture
// and a picture of a sphere drawn through the cells.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <set>

#include <reze/M3dView.h>
#include <reze/MImage.h>

#include "core/engine/KMeshObject.h"
#include "display/reze/DisplayState.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/KDisplayCell.h"
#include "display/reze/KGLVoxel.h"
#include "display/reze/glslShadowedProgram.h"
#include "display/reze/tests/DisplayFixture.h"
#include "display/reze/tests/ReferencePicture.h"
#include "maps/reze/tests/HostFixture.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/tests/PreferenceProcs.h"

using namespace morvek_test;

namespace {

TEST(DisplayLists, EdgeFlagsStridesAndWrappedCoordinates)
{
    struct EdgeRow {
        uint8_t flags;
        std::vector<int> iso, wire;
    } rows[] = {
        {KMeshFace::kEdge0 | KMeshFace::kEdge2, {0, 2}, {0, 1, 2}},
        {KMeshFace::kAllEdges | KMeshFace::kDiag0, {0, 1, 2}, {1, 2}},
        {0, {}, {0, 1, 2}},
        {KMeshFace::kDiag0 | KMeshFace::kDiag1 | KMeshFace::kDiag2, {}, {}},
    };
    for (const EdgeRow& row : rows) {
        int first[3];
        const int iso = KGLVoxel::IsoLineEdges(row.flags, first);
        EXPECT_EQ(std::vector<int>(first, first + iso), row.iso) << int(row.flags);
        const int wire = KGLVoxel::WireEdges(row.flags, first);
        EXPECT_EQ(std::vector<int>(first, first + wire), row.wire) << int(row.flags);
    }
    EXPECT_EQ(KGLVoxel::LowDetailStride(4500001, MorvekDisplay::kDefaultFallbackFaces), 2);
    EXPECT_EQ(KGLVoxel::LowDetailStride(4499999, MorvekDisplay::kDefaultFallbackFaces), 1);
    EXPECT_EQ(KGLVoxel::LowDetailStride(2250001, MorvekDisplay::kDefaultFallbackFaces), 1);
    EXPECT_FLOAT_EQ(KGLVoxel::WrapUV(-1.25f), 0.25f);
    EXPECT_FLOAT_EQ(KGLVoxel::WrapUV(2.5f), 0.5f);
    EXPECT_FLOAT_EQ(KGLVoxel::WrapUV(0.75f), 0.75f);

    float rgb[3];
    MKDisplayCache::PatternTexel(0.0f, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.2f);
    EXPECT_FLOAT_EQ(rgb[1], 0.5f);
    EXPECT_FLOAT_EQ(rgb[2], 0.2f);
    MKDisplayCache::PatternTexel(1.0f, rgb);
    EXPECT_FLOAT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0f);
}

TEST(DisplayCells, TheGridHas8000CellsIndexedByPosition)
{
    DisplayNode node;
    node.Use(GridMesh(6), 1);
    MKDisplayCache& cache = *node.cache;
    EXPECT_EQ(cache.GetCellCount(), 0);  // built at the first draw
    cache.BuildCells();
    ASSERT_EQ(cache.GetCellCount(), 8000);
    for (int x : {0, 7, 19})
        for (int y : {0, 13, 19})
            for (int z : {0, 19}) {
                const KDisplayCell* cell = cache.GetCell(x * 400 + y * 20 + z);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->GridX(), x);
                EXPECT_EQ(cell->GridY(), y);
                EXPECT_EQ(cell->GridZ(), z);
                EXPECT_EQ(cell->GetLevelCount(), 2);  // one voxel per level
            }
    // Every face of every level sits in at least one cell, and a vertex's
    // cell list names exactly the cells whose top-level faces use it.
    for (int L = 0; L <= 1; ++L) {
        std::set<int> faces;
        for (int c = 0; c < 8000; ++c)
            for (int f : cache.GetCell(c)->GetVoxel(L)->Faces()) faces.insert(f);
        EXPECT_EQ(static_cast<int>(faces.size()), cache.GetSourceMesh()->GetLevelFaceCount(L)) << L;
    }
    const int corner = 0;  // used by one face at the base, in one cell
    std::set<int> listed;
    for (const auto& key : cache.GetVertCells(corner)) {
        EXPECT_EQ(key.index, key.x * 400 + key.y * 20 + key.z);
        listed.insert(key.index);
    }
    EXPECT_FALSE(listed.empty());
}

// A mesh large enough for the faces to be binned in several ranges at once: each cell lists the
// faces of each level with a corner in its closed box, in face order, and each vertex lists the
// cells of its faces' corners level by level, cell by cell, face by face, exactly as a plain walk
// over the faces finds them.
TEST(DisplayCells, CellsListTheFacesWithACornerInTheirBoxInFaceOrder)
{
    DisplayNode node;
    node.Use(SphereMesh(90, 120), 1, true);  // 21,360 faces at the base, 85,440 above
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    ASSERT_EQ(cache.GetCellCount(), 8000);
    KPoint3 lo, step, hi;
    cache.GetCell(0)->GetBox(lo, step);
    step = step - lo;
    const DorvantaSDK::KSubdivMeshI* mesh = cache.GetSourceMesh();
    std::vector<std::vector<int>> expectedCells(static_cast<size_t>(cache.GetVertCount()));
    for (int L = 0; L <= 1; ++L) {
        std::vector<std::vector<int>> faces(8000);
        for (int f = 0; f < mesh->GetLevelFaceCount(L); ++f) {
            const KMeshFace* face = mesh->GetLevelFace(f, L);
            std::set<int> holding;
            for (int k = 0; k < 3; ++k) {
                const KPoint3* p = cache.GetPosition(face->v[k]);
                ASSERT_NE(p, nullptr);
                // The cells around the corner's own whose closed boxes hold it.
                const int at[3] = {int((p->x - lo.x) / step.x), int((p->y - lo.y) / step.y),
                                   int((p->z - lo.z) / step.z)};
                for (int x = at[0] - 1; x <= at[0] + 1; ++x)
                    for (int y = at[1] - 1; y <= at[1] + 1; ++y)
                        for (int z = at[2] - 1; z <= at[2] + 1; ++z) {
                            if (x < 0 || y < 0 || z < 0 || x >= 20 || y >= 20 || z >= 20) continue;
                            const int c = x * 400 + y * 20 + z;
                            if (cache.GetCell(c)->Contains(*p)) holding.insert(c);
                        }
            }
            for (int c : holding) faces[c].push_back(f);
        }
        for (int c = 0; c < 8000; ++c) {
            ASSERT_EQ(cache.GetCell(c)->GetVoxel(L)->Faces(), faces[c]) << "level " << L << " cell " << c;
            for (int f : faces[c])
                for (int k = 0; k < 3; ++k) expectedCells[mesh->GetLevelFace(f, L)->v[k]].push_back(c);
        }
    }
    for (int v = 0; v < cache.GetVertCount(); ++v) {
        std::vector<int> listed;
        for (const auto& key : cache.GetVertCells(v)) listed.push_back(key.index);
        ASSERT_EQ(listed, expectedCells[v]) << "vertex " << v;
    }
}

TEST(DisplayCells, CoincidentPointsStillGiveTheWholeGrid)
{
    DisplayNode node;
    KMesh flat = GridMesh(2);
    for (int i = 0; i < flat.GetVertCount(); ++i) flat.SetVert(i, KPoint3(1, 2, 3));
    node.Use(flat, 0);
    node.cache->BuildCells();
    ASSERT_EQ(node.cache->GetCellCount(), 8000);
    KPoint3 min, max;
    node.cache->GetCell(7999)->GetBox(min, max);
    EXPECT_EQ(min.x, 1.0f);
    EXPECT_EQ(max.z, 3.0f);
    // Every closed box holds the one point, so every cell lists every face.
    EXPECT_EQ(node.cache->GetCell(4321)->GetVoxel(0)->Faces().size(), 8u);
}

// A cell's box, brought up to date, is the box of its top level's faces' corners: it holds them
// all and touches one on each of its six sides.
TEST(DisplayCells, AnUpdatedBoxIsTheBoxOfTheTopLevelsCorners)
{
    DisplayNode node;
    node.Use(SphereMesh(16, 24), 1, true);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    const DorvantaSDK::KSubdivMeshI* mesh = cache.GetSourceMesh();
    int checked = 0;
    for (int c = 0; c < cache.GetCellCount(); ++c) {
        KDisplayCell* cell = cache.GetCell(c);
        const KGLVoxel* top = cell->GetVoxel(1);
        if (top->Faces().empty()) continue;
        cell->UpdateBox();
        KPoint3 min, max;
        cell->GetBox(min, max);
        bool touches[6] = {false, false, false, false, false, false};
        for (int f : top->Faces())
            for (int k = 0; k < 3; ++k) {
                const KPoint3& p = *cache.GetPosition(mesh->GetLevelFace(f, 1)->v[k]);
                EXPECT_TRUE(cell->Contains(p)) << c;
                const float at[3] = {p.x, p.y, p.z}, lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
                for (int a = 0; a < 3; ++a) {
                    touches[a] |= at[a] == lo[a];
                    touches[3 + a] |= at[a] == hi[a];
                }
            }
        for (bool t : touches) EXPECT_TRUE(t) << c;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(DisplayCells, TheFallbackLevelIsTheFinestWithinTheFaceCount)
{
    DisplayNode node;
    node.Use(GridMesh(4), 2);  // 32, 128 and 512 faces
    node.cache->BuildCells();
    const KDisplayCell* cell = node.cache->GetCell(0);
    struct Row {
        int faces, level;
    } rows[] = {{MorvekDisplay::kDefaultFallbackFaces, 2}, {512, 2}, {511, 1}, {128, 1}, {32, 0}, {31, 2}};
    for (const Row& row : rows) {
        MorvekDisplay::SetDisplayFallbackFaces(row.faces);
        EXPECT_EQ(cell->FallbackLevel(), row.level) << row.faces;
    }
    MorvekDisplay::SetDisplayFallbackFaces(MorvekDisplay::kDefaultFallbackFaces);
}

TEST(DisplayCells, BoundingBoxComesFromPositionsUntilSet)
{
    DisplayNode node;
    node.Use(GridMesh(2), 0);
    MBoundingBox box = node.cache->GetBoundingBox();
    EXPECT_EQ(box.max().x, 2.0);
    node.cache->SetBoundingBox(MPoint(-1, -1, -1), MPoint(5, 5, 5));
    EXPECT_EQ(node.cache->GetBoundingBox().max().x, 5.0);
}

class CellsGL : public HostTest {
protected:
    CellsGL() : HostTest("cells") {}
    void SetUp() override
    {
        ASSERT_TRUE(BeginGL());
        InitGLSL(false);
    }
    void TearDown() override { ReleaseGLSL(); }
    // Compiles every cell's shaded list of level L.
    static void CompileShaded(MKDisplayCache& cache, int L)
    {
        for (int c = 0; c < cache.GetCellCount(); ++c)
            if (KGLVoxel* v = cache.GetCell(c)->GetVoxel(L)) v->DrawShaded();
    }
};

// The user's display preferences reach the cells through the node's preference read: the face
// count of the fallback level ("MorvekGetNfDisplayFallbackPref") and the pixel cache that the
// shaded draw turns the screen-cache switch on with ("MorvekGetDoPixPref", any non-zero answer).
TEST_F(CellsGL, TheFallbackCountAndThePixelCacheAreTheUsersPreferences)
{
    DisplayNode node;
    node.Use(GridMesh(4), 2);  // 32, 128 and 512 faces
    node.cache->BuildCells();
    const KDisplayCell* cell = node.cache->GetCell(0);
    // The shaded draw sets the switch before anything else; the cell it is asked of is another,
    // as a cell found empty frees its levels.
    KDisplayCell* drawn = node.cache->GetCell(1);
    M3dView view = M3dView::active3dView();
    struct Row {
        int fallbackFaces, doPix;
        int level;
        bool screenCache;
    } rows[] = {{511, 1, 1, true}, {31, 0, 2, false}, {128, 5, 1, true}, {2250000, 0, 2, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fallbackFaces);
        ASSERT_TRUE(session->mel(binding_test::PreferenceProcsMel(
            {{"MorvekGetNfDisplayFallbackPref", row.fallbackFaces}, {"MorvekGetDoPixPref", row.doPix}})));
        ASSERT_TRUE(MKNode::ReadPrefs());
        EXPECT_EQ(cell->FallbackLevel(), row.level);
        MorvekDisplay::SetScreenCacheOn(!row.screenCache);
        drawn->DrawShaded(view, -1);
        EXPECT_EQ(MorvekDisplay::ScreenCacheOn(), row.screenCache);
    }
    MorvekDisplay::SetScreenCacheOn(true);
}

TEST_F(CellsGL, ADirtyVertexRecompilesOnlyItsOwnCells)
{
    DisplayNode node;
    node.Use(GridMesh(8), 1);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    CompileShaded(cache, 1);
    int withLists = 0;
    for (int c = 0; c < 8000; ++c) {
        KGLVoxel* v = cache.GetCell(c)->GetVoxel(1);
        // An empty voxel makes no list.
        EXPECT_EQ(v->GetList(KGLVoxel::kShaded) != 0, !v->Faces().empty()) << c;
        withLists += v->IsListValid(KGLVoxel::kShaded);
    }
    ASSERT_GT(withLists, 1);

    const int vertex = 40;
    std::set<int> own;
    for (const auto& key : cache.GetVertCells(vertex)) own.insert(key.index);
    ASSERT_FALSE(own.empty());
    cache.ResetChanged();
    cache.VertChanged(vertex);
    for (int c = 0; c < 8000; ++c) {
        KGLVoxel* v = cache.GetCell(c)->GetVoxel(1);
        if (v->Faces().empty()) continue;
        EXPECT_EQ(v->IsListValid(KGLVoxel::kShaded), own.count(c) == 0) << c;
    }
    // The next draw compiles them again; a changed face dirties the cells of
    // its three vertices.
    CompileShaded(cache, 1);
    cache.FaceChanged(0);
    std::set<int> ofFace;
    const KMeshFace* face = cache.GetSourceMesh()->GetFace(0);
    for (int k = 0; k < 3; ++k)
        for (const auto& key : cache.GetVertCells(face->v[k])) ofFace.insert(key.index);
    for (int c = 0; c < 8000; ++c) {
        KGLVoxel* v = cache.GetCell(c)->GetVoxel(1);
        if (v->Faces().empty()) continue;
        EXPECT_EQ(v->IsListValid(KGLVoxel::kShaded), ofFace.count(c) == 0) << c;
    }
    // A stroke marks a cell once per changed vertex: marked again after the cells compiled, the
    // same vertex dirties them again, and again and again before they compile changes nothing.
    CompileShaded(cache, 1);
    for (int repeat = 0; repeat < 3; ++repeat) {
        cache.VertChanged(vertex);
        for (int c : own) EXPECT_FALSE(cache.GetCell(c)->GetVoxel(1)->IsListValid(KGLVoxel::kShaded)) << c;
    }
    CompileShaded(cache, 1);
    cache.Invalidate();
    for (int c : own) EXPECT_FALSE(cache.GetCell(c)->GetVoxel(1)->IsListValid(KGLVoxel::kShaded));
}

// The faces or vertices a stroke step changed, given as a list, record and mark what one after
// the other does: the same vertices in the same order, and the same cells to compile again. A
// few neighbouring faces (a face named twice); every face of a level of 4,225 vertices, whose
// cells are found on the workers; and the same levels' vertices as a list.
TEST_F(CellsGL, ChangedFacesAsAListMarkWhatFaceAfterFaceMarks)
{
    const struct {
        int levels;
        bool everyFace;
    } cases[] = {{1, false}, {3, true}};
    for (const auto& c : cases) {
        DisplayNode node;
        node.Use(GridMesh(8), c.levels);
        MKDisplayCache& cache = *node.cache;
        cache.BuildCells();
        const KSubdivMeshI* mesh = cache.GetSourceMesh();
        std::vector<KMeshFace*> faces;
        KMeshFace* first = const_cast<KMeshFace*>(mesh->GetFace(0));
        if (c.everyFace) {
            for (int f = 0; f < mesh->GetFaceCount(); ++f) faces.push_back(first + f);
        } else {
            for (int f : {0, 1, 2, 3, 17, 1, 60}) faces.push_back(first + f);
        }
        std::vector<int> verts;
        for (KMeshFace* f : faces)
            for (int k = 0; k < 3; ++k) verts.push_back(f->v[k]);
        // 0: face after face, 1: the faces as a list, 2: vertex after vertex, 3: the vertices.
        auto state = [&](int way) {
            CompileShaded(cache, c.levels);
            cache.ResetChanged();
            if (way == 0)
                for (KMeshFace* f : faces) cache.FaceChanged(static_cast<int>(f - first));
            if (way == 1) cache.FacesChanged(faces, first, mesh->GetFaceCount());
            if (way == 2)
                for (int v : verts) cache.VertChanged(v);
            if (way == 3) cache.VertsChanged(verts);
            std::vector<int> dirty;
            for (int cell = 0; cell < cache.GetCellCount(); ++cell) {
                KGLVoxel* v = cache.GetCell(cell)->GetVoxel(c.levels);
                if (!v->Faces().empty() && !v->IsListValid(KGLVoxel::kShaded)) dirty.push_back(cell);
            }
            return std::make_pair(cache.GetChangedVerts(), dirty);
        };
        const auto oneByOne = state(0);
        EXPECT_FALSE(oneByOne.first.empty()) << c.levels;
        EXPECT_FALSE(oneByOne.second.empty()) << c.levels;
        if (c.everyFace) EXPECT_GE(oneByOne.first.size(), 4096u);
        EXPECT_EQ(state(1), oneByOne) << c.levels;
        // Called again, the list's vertices are met afresh.
        EXPECT_EQ(state(1), oneByOne) << c.levels;
        const auto vertexByVertex = state(2);
        EXPECT_EQ(vertexByVertex.second, oneByOne.second) << c.levels;
        EXPECT_EQ(state(3), vertexByVertex) << c.levels;
    }
}

// Inside a draw the cells' screen rectangles are found from the projection the draw took from
// the view once: they are the view's own projections of the boxes, also when the camera moved
// between two draws, and the same when nothing moved.
TEST_F(CellsGL, CellRectanglesInADrawFollowTheCamera)
{
    struct Access : MKDisplayCache {
        using MKDisplayCache::ProjectionScope;
    };
    DisplayNode node;
    node.Use(SphereMesh(16, 24), 0);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    M3dView view = M3dView::active3dView();
    auto rectangles = [&](bool inDraw) {
        std::unique_ptr<Access::ProjectionScope> scope(inDraw ? new Access::ProjectionScope(cache, view) : nullptr);
        std::vector<std::vector<int>> out;
        for (int c = 0; c < cache.GetCellCount(); ++c) {
            const KDisplayCell* cell = cache.GetCell(c);
            if (cell->GetVoxel(0)->Faces().empty()) continue;
            int w = -1, h = -1, r[4];
            cell->GetScreenRect(view, w, h, r);
            out.push_back({c, w, h, r[0], r[1], r[2], r[3]});
        }
        return out;
    };
    std::vector<std::vector<int>> first;
    for (const char* place : {"2.8 2.1 2.8", "2.8 2.1 2.8", "-1.5 3 2.5"}) {
        ASSERT_TRUE(session->mel(std::string("setAttr persp.translate ") + place));
        const auto inside = rectangles(true);
        EXPECT_EQ(inside, rectangles(false)) << place;
        EXPECT_EQ(inside, rectangles(true)) << place;
        if (first.empty()) first = inside;
        ASSERT_GT(inside.size(), 8u);
    }
    EXPECT_NE(rectangles(true), first);
}

TEST_F(CellsGL, UnselectedListsAreEmptyWithoutASelectionAndLowDetailServesStrokes)
{
    DisplayNode node;
    node.Use(GridMesh(4), 0);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    KGLVoxel* voxel = nullptr;
    for (int c = 0; c < 8000 && !voxel; ++c)
        if (!cache.GetCell(c)->GetVoxel(0)->Faces().empty()) voxel = cache.GetCell(c)->GetVoxel(0);
    ASSERT_NE(voxel, nullptr);
    voxel->DrawIsoLinesUnselected();
    EXPECT_TRUE(voxel->IsListValid(KGLVoxel::kIsoLinesUnselected));  // compiled, empty

    // Over the fallback count the base voxel is big: during a stroke a
    // rebuilt shaded list is drawn, a later draw uses the low-detail list.
    MorvekDisplay::SetDisplayFallbackFaces(10);
    node.SetStrokeActive(true);
    voxel->DrawShaded();
    EXPECT_TRUE(voxel->IsBig());
    EXPECT_EQ(voxel->LastShadedCall(), KGLVoxel::kShaded);
    voxel->DrawShaded();
    EXPECT_EQ(voxel->LastShadedCall(), KGLVoxel::kShadedLowDetail);
    EXPECT_TRUE(voxel->IsListValid(KGLVoxel::kShadedLowDetail));
    voxel->Invalidate();
    EXPECT_TRUE(voxel->IsListValid(KGLVoxel::kShadedLowDetail));  // only a shaded rebuild drops it
    voxel->DrawShaded();
    EXPECT_FALSE(voxel->IsListValid(KGLVoxel::kShadedLowDetail));
    node.SetStrokeActive(false);
    MorvekDisplay::SetDisplayFallbackFaces(MorvekDisplay::kDefaultFallbackFaces);
}

// The triangles one voxel list sends down the pipeline, counted in feedback mode.
static int TrianglesDrawn(KGLVoxel& voxel, void (KGLVoxel::*draw)())
{
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glRenderMode(GL_FEEDBACK);
    (voxel.*draw)();
    const GLint used = glRenderMode(GL_RENDER);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    int triangles = 0;
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i]);
        if (token != GL_POLYGON_TOKEN) return -1;  // only triangles are expected
        const GLint corners = static_cast<GLint>(buffer[i + 1]);
        ++triangles;
        i += 2 + corners * 3;
    }
    return triangles;
}

// Hidden faces (the object's masked faces) are left out of the shaded and the light-pass lists;
// the unselected wire keeps drawing only what is shown.
TEST_F(CellsGL, HiddenFacesAreLeftOutOfTheLists)
{
    DisplayNode node;
    node.Use(GridMesh(2), 0);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    KGLVoxel* voxel = nullptr;
    for (int c = 0; c < cache.GetCellCount() && !voxel; ++c)
        if (cache.GetCell(c)->GetVoxel(0)->Faces().size() >= 2) voxel = cache.GetCell(c)->GetVoxel(0);
    ASSERT_NE(voxel, nullptr);
    const int all = static_cast<int>(voxel->Faces().size());
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(TrianglesDrawn(*voxel, &KGLVoxel::DrawLightPass), all);

    DorvantaSDK::KMeshObject* object = node.GetMeshObject();
    const int hidden = voxel->Faces().front();
    object->SetFaceSelected(hidden, 1, true);
    object->UpdateHasSelection();
    object->MaskFromSelection();
    object->ClearSelection();
    ASSERT_TRUE(object->HasHiddenFaces());
    voxel->Invalidate();
    EXPECT_EQ(TrianglesDrawn(*voxel, &KGLVoxel::DrawLightPass), all - 1);
    EXPECT_EQ(TrianglesDrawn(*voxel, &KGLVoxel::DrawShaded), all - 1);

    object->ClearMask();
    voxel->Invalidate();
    EXPECT_EQ(TrianglesDrawn(*voxel, &KGLVoxel::DrawShaded), all);
}

// Above level 0 a cell without faces on any level frees its levels at its
// first draw that searches the levels, and stays empty; a cell with faces keeps them and remembers
// the level it drew.
TEST_F(CellsGL, ACellEmptyOnEveryLevelFreesItsLevels)
{
    DisplayNode node;
    node.Use(SphereMesh(6, 8), 1);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    KDisplayCell* empty = cache.GetCell(0);  // a corner of the widened box
    ASSERT_TRUE(empty->GetVoxel(0)->Faces().empty() && empty->GetVoxel(1)->Faces().empty());
    int width = 0, height = 0;
    empty->GetScreenSize(view, width, height);
    if (width == 0 || height == 0) GTEST_SKIP() << "the default camera does not see the grid corner";
    // Outside a stroke the shaded draw goes straight to the top level;
    // the wireframe draw searches down and finds nothing.
    empty->DrawShaded(view, -1);
    EXPECT_EQ(empty->GetLevelCount(), 2);
    empty->DrawWire(view);
    EXPECT_EQ(empty->GetLevelCount(), 0);
    EXPECT_EQ(empty->GetLastDrawnLevel(), -1);
    empty->DrawShaded(view, -1);  // nothing left to draw
    EXPECT_EQ(empty->GetLevelCount(), 0);

    for (int c = 0; c < cache.GetCellCount(); ++c) {
        KDisplayCell* cell = cache.GetCell(c);
        if (cell->GetLevelCount() != 2 || cell->GetVoxel(1)->Faces().empty()) continue;
        cell->GetScreenSize(view, width, height);
        if (width == 0 || height == 0) continue;
        cell->DrawShaded(view, -1);
        EXPECT_EQ(cell->GetLastDrawnLevel(), 1);
        EXPECT_TRUE(cell->GetVoxel(1)->IsListValid(KGLVoxel::kShaded));
        break;
    }
}

TEST_F(CellsGL, ThePatternTextureIs1480SquareRGBFloat)
{
    DisplayNode node;
    node.Use(GridMesh(2), 0);
    node.AddPatterns(0.0f);
    node.cache->UpdatePatternTexture();
    ASSERT_NE(node.cache->GetPatternTexture(), 0u);
    glBindTexture(GL_TEXTURE_2D, node.cache->GetPatternTexture());
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1480);
    EXPECT_EQ(h, 1480);
    std::vector<float> texels(static_cast<size_t>(w) * h * 3);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Stored at the driver's precision for GL_RGB: within one 8-bit step.
    for (size_t at : {size_t(0), texels.size() / 2 / 3 * 3, texels.size() - 3}) {
        EXPECT_NEAR(texels[at], 0.2f, 1.0f / 255);
        EXPECT_NEAR(texels[at + 1], 0.5f, 1.0f / 255);
        EXPECT_NEAR(texels[at + 2], 0.2f, 1.0f / 255);
    }
}

// A sphere subdivided twice, drawn cell by cell with the shaded program into
// the view and compared with the stored picture. DORVANTA_UPDATE_REFERENCES=1
// writes the picture instead (and says so by failing the run's check).
TEST_F(CellsGL, ASubdividedSphereDrawsLikeItsReferencePicture)
{
    DisplayNode node;
    node.Use(SphereMesh(10, 16), 2, true);
    MKDisplayCache& cache = *node.cache;
    cache.BuildCells();
    cache.SetUseShaders(true);

    const int w = view.portWidth(), h = view.portHeight();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const double aspect = double(w) / h;
    glOrtho(-1.3 * aspect, 1.3 * aspect, -1.3, 1.3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(20, 1, 0, 0);
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glslShadowedProgram& program = ShadowedProgram();
    program.SetUseShadow(false);
    program.SetLightDir(0, 0.4f, 0.5f, 1.0f);
    ASSERT_TRUE(program.Bind());
    int drawn = 0;
    for (int c = 0; c < cache.GetCellCount(); ++c) {
        KGLVoxel* v = cache.GetCell(c)->GetVoxel(2);
        if (v->Faces().empty()) continue;
        v->DrawShaded();
        ++drawn;
    }
    program.Unbind();
    program.SetUseShadow(true);
    program.SetLightDir(0, 0, 0, 1);
    glFinish();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    EXPECT_GT(drawn, 8);

    MImage picture;
    ASSERT_TRUE(static_cast<bool>(view.readColorBuffer(picture, true)));
    // Per channel at most 3 levels apart, and at most 0.1 % of the pixels beyond that.
    ExpectLikeReference(picture, "sphere_cells.png", dirs.dir, 3, 0.001);
    unsigned pw = 0, ph = 0;
    picture.getSize(pw, ph);
    const unsigned char* b = picture.pixels();
    size_t lit = 0;
    for (size_t p = 0; p < size_t(pw) * ph; ++p) lit += b[4 * p] != b[4 * p + 2];  // the clay is warmer
    EXPECT_GT(lit, size_t(pw) * ph / 20);
}

}  // namespace
