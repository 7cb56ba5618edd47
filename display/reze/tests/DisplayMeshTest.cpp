// The proxy display mesh: its copy of a level, its normals, its display
// list, and the dispatch that draws it instead of the display cache.
#include <gtest/gtest.h>

#include "display/reze/MKDisplayMesh.h"
#include "display/reze/tests/SurfaceFixture.h"

using namespace morvek_test;

namespace {

using DisplayMeshTest = SurfaceTest;

TEST_F(DisplayMeshTest, AnUnusedVertexHasAZeroNormalAndTheListIsCompiledOnce)
{
    // Two triangles of a square in z = 0 and a fifth vertex no face uses.
    KMesh square(5, 2);
    square.SetVert(0, KPoint3(0, 0, 0));
    square.SetVert(1, KPoint3(1, 0, 0));
    square.SetVert(2, KPoint3(1, 1, 0));
    square.SetVert(3, KPoint3(0, 1, 0));
    square.SetVert(4, KPoint3(5, 5, 5));
    square.SetFace(0, KMeshFace(0, 1, 2, 0, KMeshFace::kAllEdges));
    square.SetFace(1, KMeshFace(2, 3, 0, 1, KMeshFace::kAllEdges));
    DisplayNode engine;
    engine.Use(square, 0);
    engine.GetDeltaMesh()->GetLevelVert(2, 0)->z = 0.0f;

    MKDisplayMesh mesh(0, &engine);
    ASSERT_EQ(mesh.GetVertCount(), 5);
    ASSERT_EQ(mesh.GetFaceCount(), 2);
    mesh.Update();
    EXPECT_EQ(*mesh.GetVert(4), KPoint3(5, 5, 5));
    EXPECT_EQ(mesh.GetFaceNormals()[0], KPoint3(0, 0, 1));
    EXPECT_EQ(mesh.GetVertNormals()[0], KPoint3(0, 0, 1));
    EXPECT_EQ(mesh.GetVertNormals()[4], KPoint3(0, 0, 0));
    // A moved vertex (through the delta) moves the copy at the next Update.
    engine.GetDeltaMesh()->GetLevelVert(1, 0)->z = 2.0f;
    mesh.Update();
    EXPECT_EQ(mesh.GetVert(1)->z, 2.0f);
    EXPECT_FALSE(mesh.IsListValid());

    // The dispatch draws the proxy, not the display cache's entries.
    MorvekSurfaceCallback value(&engine, engine.cache.get());
    value.m_proxyMesh = &mesh;
    MDrawRequest request;
    request.setView(view);
    request.setToken(5);
    const GLSnapshot before = GLSnapshot::Take();
    value.Draw(request, view);
    EXPECT_EQ(before.Diff(GLSnapshot::Take()), "");
    EXPECT_EQ(engine.cache->GetScreenCacheCount(), 0);
    const GLuint list = mesh.GetList();
    EXPECT_NE(list, 0u);
    EXPECT_TRUE(mesh.IsListValid());
    value.Draw(request, view);
    EXPECT_EQ(mesh.GetList(), list);  // called again, not compiled anew
    EXPECT_TRUE(glIsList(list));
    mesh.Update();
    value.Draw(request, view);
    EXPECT_EQ(mesh.GetList(), list);
}

}  // namespace
