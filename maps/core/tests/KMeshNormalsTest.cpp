/*
 * Checks face and vertex normals on a square of two triangles whose normals can be worked out by
 * hand. A KMeshNormals is bound to a mesh, CalcAll fills every normal from the current vertices,
 * and the getters then return pointers to the results. After an edit the caller either runs
 * CalcAll again or marks the changed faces and vertices and calls UpdateDirty.
 */
#include <gtest/gtest.h>

#include "core/foundation/KMesh.h"
#include "maps/core/KMeshNormals.h"

using namespace DorvantaSDK;

namespace {

// Five vertices: 0-3 carry two faces, vertex 4 none.
//   face 0: 0 1 2 in z = 0, normal +z
//   face 1: 0 2 3, normal +z, or -z when flipped
struct Pair {
    KMesh mesh{5, 2};
    explicit Pair(bool flipSecond = false)
    {
        mesh.SetVert(0, KPoint3(0, 0, 0));
        mesh.SetVert(1, KPoint3(1, 0, 0));
        mesh.SetVert(2, KPoint3(1, 1, 0));
        mesh.SetVert(3, KPoint3(0, 1, 0));
        mesh.SetVert(4, KPoint3(5, 5, 5));
        KMeshFace f0, f1;
        f0.v[0] = 0, f0.v[1] = 1, f0.v[2] = 2;
        // Swapping the last two corners reverses the winding, which turns the normal to -z.
        f1.v[0] = 0, f1.v[1] = flipSecond ? 3 : 2, f1.v[2] = flipSecond ? 2 : 3;
        mesh.SetFace(0, f0);
        mesh.SetFace(1, f1);
    }
};

void ExpectNear(const KPoint3& a, const KPoint3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

}  // namespace

TEST(MeshNormals, FacesAndSmoothVertices)
{
    Pair p;
    KMeshNormals n(&p.mesh);
    n.CalcAll();
    ExpectNear(*n.GetFaceNormal(0), KPoint3(0, 0, 1));
    ExpectNear(*n.GetFaceNormal(1), KPoint3(0, 0, 1));
    for (int v = 0; v < 4; ++v) ExpectNear(*n.GetVertNormal(v), KPoint3(0, 0, 1));
    // A vertex on no face has no normal.
    ExpectNear(*n.GetVertNormal(4), KPoint3());
}

TEST(MeshNormals, OppositeFacesCancelAtSharedVertices)
{
    Pair p(true);
    KMeshNormals n(&p.mesh);
    n.CalcAll();
    ExpectNear(*n.GetFaceNormal(1), KPoint3(0, 0, -1));
    // Vertices 0 and 2 lie on both faces, so +z and -z sum to zero; the result must stay zero and
    // not become NaN from a division by the length.
    ExpectNear(*n.GetVertNormal(0), KPoint3());
    ExpectNear(*n.GetVertNormal(2), KPoint3());
    ExpectNear(*n.GetVertNormal(1), KPoint3(0, 0, 1));
    ExpectNear(*n.GetVertNormal(3), KPoint3(0, 0, -1));
}

TEST(MeshNormals, DegenerateFaceAddsNothing)
{
    Pair p;
    // Corners (0, 0), (1, 1) and (2, 2) give a zero cross product.
    p.mesh.SetVert(3, KPoint3(2, 2, 0));  // face 1 now lies on one line
    KMeshNormals n(&p.mesh);
    n.CalcAll();
    ExpectNear(*n.GetFaceNormal(1), KPoint3());
    ExpectNear(*n.GetVertNormal(3), KPoint3());
    ExpectNear(*n.GetVertNormal(0), KPoint3(0, 0, 1));
}

TEST(MeshNormals, CalcAllAfterMovingFollowsTheNewShape)
{
    Pair p;
    KMeshNormals n(&p.mesh);
    n.CalcAll();
    // Tilt the whole square onto the plane x = z: normal (-1, 0, 1) / sqrt 2.
    for (int v = 0; v < 4; ++v) p.mesh.SetVert(v, KPoint3(p.mesh.GetVert(v)->x, p.mesh.GetVert(v)->y,
                                                          p.mesh.GetVert(v)->x));
    // The mesh is read afresh through the stored pointer, so moving vertices needs no new SetMesh.
    n.CalcAll();
    const float s = 1.0f / std::sqrt(2.0f);
    ExpectNear(*n.GetVertNormal(2), KPoint3(-s, 0, s));
    ExpectNear(*n.GetFaceNormal(0), KPoint3(-s, 0, s));
}

TEST(MeshNormals, DirtyUpdateRecomputesOnlyWhatWasMarked)
{
    Pair p;
    KMeshNormals n(&p.mesh);
    n.CalcAll();
    p.mesh.SetVert(3, KPoint3(0, 1, 1));  // moves face 1 only
    EXPECT_TRUE(n.MarkFaceDirty(1));
    // False because the face is already marked.
    EXPECT_FALSE(n.MarkFaceDirty(1));
    EXPECT_TRUE(n.MarkVertDirty(3));
    n.UpdateDirty(false);
    // Copied by value, as the getter's pointer leads to storage that the next update may rewrite.
    // Face 1 now has the normal (1, -1, 1) / sqrt 3, so z is about 0.577.
    const KPoint3 f1 = *n.GetFaceNormal(1);
    EXPECT_LT(f1.z, 0.99f);
    ExpectNear(*n.GetVertNormal(3), KPoint3(0, 0, 1));  // vertices not asked for
    // The mark on vertex 3 has outlived the faces-only update. Face 1 is the only face there, so
    // both normals agree.
    n.UpdateDirty(true);
    ExpectNear(*n.GetVertNormal(3), f1);
    ExpectNear(*n.GetVertNormal(1), KPoint3(0, 0, 1));  // not marked
    // Out-of-range indices are not recorded.
    EXPECT_FALSE(n.MarkFaceDirty(2));
    EXPECT_FALSE(n.MarkVertDirty(-1));
    n.ClearDirty();
}

TEST(MeshNormals, RebindingSizesForTheNewMesh)
{
    Pair small;
    KMesh big(7, 3);
    // Distinct points on a parabola never line up, so no face is degenerate.
    for (int v = 0; v < 7; ++v) big.SetVert(v, KPoint3(v, v * v, 0.5f * v));
    for (int f = 0; f < 3; ++f) {
        KMeshFace face;
        face.v[0] = f, face.v[1] = f + 1, face.v[2] = f + 3;
        big.SetFace(f, face);
    }
    KMeshNormals n(&small.mesh);
    n.SetMesh(&big);
    EXPECT_EQ(n.GetVertCount(), 7);
    EXPECT_EQ(n.GetFaceCount(), 3);
    n.CalcAll();
    for (int f = 0; f < 3; ++f) ExpectNear(*n.GetFaceNormal(f), big.GetFaceNormal(f));
}
