#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "core/foundation/KViewVolume.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KStrokeSegment.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "core/foundation/tests/TwoProcessors.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;
using namespace octtest;

namespace {

// A mesh from explicit triangles (face ids = indices) plus loose vertices.
struct MeshBuilder {
    std::vector<KPoint3> verts;
    std::vector<KMeshFace> faces;
    int Vert(KPoint3 p)
    {
        verts.push_back(p);
        return int(verts.size()) - 1;
    }
    void Tri(KPoint3 a, KPoint3 b, KPoint3 c)
    {
        int i = Vert(a), j = Vert(b), k = Vert(c);
        faces.push_back(KMeshFace(i, j, k, int(faces.size())));
    }
    void Build(KMesh& m) const
    {
        m.Allocate(int(verts.size()), int(faces.size()));
        for (size_t i = 0; i < verts.size(); ++i) m.SetVert(int(i), verts[i]);
        for (size_t i = 0; i < faces.size(); ++i) m.SetFace(int(i), faces[i]);
    }
};

std::set<int> FaceIds(const std::vector<KMeshFace*>& faces)
{
    std::set<int> ids;
    for (const KMeshFace* f : faces) ids.insert(f->id);
    return ids;
}

// A falloff falling linearly from 1 at the centre to 0 at the radius.
struct LinearFalloff : KFalloffCache {
    LinearFalloff() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        float x = 0.0f;
        for (size_t k = 0; k < values.size(); ++k, x += step) {
            positions[k] = x;
            values[k] = 1.0f - x;
        }
    }
};

struct CullScope {
    unsigned char old = BackFaceCulling;
    explicit CullScope(bool on) { SetBackFaceCulling(on); }
    ~CullScope() { BackFaceCulling = old; }
};

class OctTreeQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        LeafSizeScope scope(10);
        MakeLumpySphere(sphere, 40, 50);
        MakeSoup(soup, 4000, 5);
        sphereTree.reset(new KOctTree(sphere));
        soupTree.reset(new KOctTree(soup));
    }
    KMesh sphere, soup;
    std::unique_ptr<KOctTree> sphereTree, soupTree;
};

}  // namespace

// The gathers agree with a scan of every face.
TEST_F(OctTreeQueries, SphereGathersMatchAFullScan)
{
    Rng rng(17);
    for (int round = 0; round < 60; ++round) {
        bool useSoup = round % 2;
        KMesh& m = useSoup ? soup : sphere;
        KOctTree& tree = useSoup ? *soupTree : *sphereTree;
        KPoint3 c = rng.Point(-1.2f, 1.2f);
        float r = rng.Range(0.02f, 0.6f);
        const KPoint3* p = m.GetVerts();

        std::set<int> expectVerts, expectFaces, expectSphereFaces, expectSphereVerts;
        for (int i = 0; i < m.GetFaceCount(); ++i) {
            const KMeshFace& f = *m.GetFace(i);
            bool anyIn = false;
            for (int k = 0; k < 3; ++k) {
                if ((p[f.v[k]] - c).LengthSquared() < r * r) {
                    expectVerts.insert(f.v[k]);
                    anyIn = true;
                }
            }
            KPoint3 g = (p[f.v[0]] + p[f.v[1]] + p[f.v[2]]) * 0.33333f;
            if (anyIn || (g - c).Length() < r + (g - p[f.v[0]]).Length()) expectFaces.insert(f.id);
            if (anyIn) {
                expectSphereFaces.insert(f.id);
                for (int k = 0; k < 3; ++k) expectSphereVerts.insert(f.v[k]);
            }
        }

        std::vector<int> verts;
        EXPECT_EQ(tree.GatherVertsInSphere(c, r, verts), !expectVerts.empty());
        EXPECT_EQ(std::set<int>(verts.begin(), verts.end()), expectVerts);
        EXPECT_EQ(verts.size(), expectVerts.size());  // each at most once

        std::vector<KMeshFace*> faces;
        EXPECT_EQ(tree.GatherFacesInSphere(c, r, faces), !expectFaces.empty());
        EXPECT_EQ(FaceIds(faces), expectFaces);
        EXPECT_EQ(faces.size(), expectFaces.size());

        faces.clear();
        verts.clear();
        tree.GatherSphere(c, r, faces, verts);
        EXPECT_EQ(FaceIds(faces), expectSphereFaces);
        EXPECT_EQ(std::set<int>(verts.begin(), verts.end()), expectSphereVerts);
        EXPECT_EQ(verts.size(), expectSphereVerts.size());
    }
}

// After the vertices moved and the boxes were refitted, a sphere that holds
// whole leaves still lists exactly the faces with a corner inside and their
// corners.
TEST_F(OctTreeQueries, SphereGatherAfterARefitMatchesAFullScan)
{
    std::vector<KPoint3> moved(sphere.GetVerts(), sphere.GetVerts() + sphere.GetVertCount());
    // The upper half swells, so its leaves' boxes grow past where they were.
    for (KPoint3& p : moved)
        if (p.z > 0.0f) p = p * 1.3f;
    sphereTree->UpdateBoundsFrom(moved.data());
    Rng rng(5);
    for (int round = 0; round < 20; ++round) {
        const KPoint3 c = rng.Point(-1.0f, 1.0f);
        const float r = rng.Range(0.3f, 0.9f);
        std::set<int> expectFaces, expectVerts;
        for (int i = 0; i < sphere.GetFaceCount(); ++i) {
            const KMeshFace& f = *sphere.GetFace(i);
            bool anyIn = false;
            for (int k = 0; k < 3; ++k) anyIn |= (moved[size_t(f.v[k])] - c).LengthSquared() < r * r;
            if (!anyIn) continue;
            expectFaces.insert(f.id);
            for (int k = 0; k < 3; ++k) expectVerts.insert(f.v[k]);
        }
        std::vector<KMeshFace*> faces;
        std::vector<int> verts;
        sphereTree->GatherSphere(c, r, faces, verts);
        EXPECT_EQ(FaceIds(faces), expectFaces);
        EXPECT_EQ(faces.size(), expectFaces.size());
        EXPECT_EQ(std::set<int>(verts.begin(), verts.end()), expectVerts);
        EXPECT_EQ(verts.size(), expectVerts.size());
    }
}

TEST_F(OctTreeQueries, RayFindsTheNearestHitOfAFullScan)
{
    Rng rng(23);
    for (int cull = 0; cull < 2; ++cull) {
        CullScope scope(cull != 0);
        for (int round = 0; round < 200; ++round) {
            bool useSoup = round % 2;
            KMesh& m = useSoup ? soup : sphere;
            KOctTree& tree = useSoup ? *soupTree : *sphereTree;
            KPoint3 origin = rng.Point(-1.0f, 1.0f).Normalized() * 3.0f;
            KPoint3 target = rng.Point(-0.8f, 0.8f);
            KPoint3 dir = (target - origin).Normalized();

            float bestT = FLT_MAX;
            for (int i = 0; i < m.GetFaceCount(); ++i) {
                const KMeshFace& f = *m.GetFace(i);
                float t;
                KPoint3 hit, w;
                if (IntersectRayTriangle(*m.GetVert(f.v[0]), *m.GetVert(f.v[1]), *m.GetVert(f.v[2]), origin, dir, t,
                                         hit, w, cull != 0) &&
                    t < bestT)
                    bestT = t;
            }
            int face = -7;
            float dist = -7;
            KPoint3 point, bary;
            bool found = tree.IntersectRay(origin, dir, face, dist, point, bary, false);
            ASSERT_EQ(found, bestT != FLT_MAX) << "round " << round;
            if (!found) {
                EXPECT_EQ(face, -7);  // outputs untouched on a miss
                continue;
            }
            EXPECT_NEAR(dist, bestT, 1e-4f);
            EXPECT_NEAR((point - (origin + dir * dist)).Length(), 0.0f, 1e-4f);
            const KMeshFace& f = *m.GetFace(face);
            KPoint3 back = *m.GetVert(f.v[0]) * bary.x + *m.GetVert(f.v[1]) * bary.y + *m.GetVert(f.v[2]) * bary.z;
            EXPECT_NEAR((back - point).Length(), 0.0f, 1e-4f);
        }
    }
}

TEST(OctTreeRay, CullAndTiesAndAxisRaysFromInside)
{
    MeshBuilder b;
    // Two big triangles facing +z at z = 0 and z = 1, and a duplicate of the
    // first one.
    b.Tri({-5, -5, 0}, {5, -5, 0}, {0, 5, 0});
    b.Tri({-5, -5, 1}, {5, -5, 1}, {0, 5, 1});
    b.Tri({-5, -5, 0}, {5, -5, 0}, {0, 5, 0});
    KMesh m;
    b.Build(m);
    KOctTree tree(m);
    int face;
    float dist;
    KPoint3 point, bary;

    // From above: the z = 1 face first.
    ASSERT_TRUE(tree.IntersectRay(KPoint3(0.2f, 0.2f, 5), KPoint3(0, 0, -1), face, dist, point, bary, false));
    EXPECT_EQ(face, 1);
    EXPECT_NEAR(dist, 4.0f, 1e-5f);

    {
        // From below only back faces are in the way.
        CullScope on(true);
        EXPECT_FALSE(tree.IntersectRay(KPoint3(0.2f, 0.2f, -5), KPoint3(0, 0, 1), face, dist, point, bary, false));
        CullScope off(false);
        ASSERT_TRUE(tree.IntersectRay(KPoint3(0.2f, 0.2f, -5), KPoint3(0, 0, 1), face, dist, point, bary, false));
        EXPECT_EQ(face, 0);  // faces 0 and 2 tie: the first examined wins
        EXPECT_NEAR(dist, 5.0f, 1e-5f);
    }

    // An axis ray from inside the box starts at the box face behind the
    // origin, so the z = 1 face is hit at a negative distance.
    ASSERT_TRUE(tree.IntersectRay(KPoint3(0.2f, 0.2f, 0.5f), KPoint3(0, 0, -1), face, dist, point, bary, false));
    EXPECT_EQ(face, 1);
    EXPECT_NEAR(dist, -0.5f, 1e-5f);
    // Any other direction starts at the origin.
    ASSERT_TRUE(tree.IntersectRay(KPoint3(0.2f, 0.2f, 0.5f), KPoint3(0, 0.6f, -0.8f), face, dist, point, bary, false));
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(dist, 0.625f, 1e-5f);

    // Missing the root box, and an empty tree.
    EXPECT_FALSE(tree.IntersectRay(KPoint3(20, 20, 5), KPoint3(0, 0, -1), face, dist, point, bary, false));
    KMesh empty;
    KOctTree none(empty);
    EXPECT_FALSE(none.IntersectRay(KPoint3(0, 0, 5), KPoint3(0, 0, -1), face, dist, point, bary, false));
}

TEST(OctTreeRay, ShortDirectionsFindTheSameHit)
{
    LeafSizeScope scope(10);
    KMesh m;
    MakeLumpySphere(m, 30, 30);
    KOctTree tree(m);
    int f1, f2;
    float d1, d2;
    KPoint3 p1, p2, b1, b2;
    KPoint3 origin(2.5f, 0.3f, 0.2f), dir = KPoint3(-1, -0.1f, -0.05f).Normalized();
    ASSERT_TRUE(tree.IntersectRay(origin, dir, f1, d1, p1, b1, false));
    ASSERT_TRUE(tree.IntersectRay(origin, dir * 0.01f, f2, d2, p2, b2, false));
    EXPECT_EQ(f1, f2);
    EXPECT_NEAR(d2 * 0.01f, d1, 1e-4f);
    EXPECT_NEAR((p1 - p2).Length(), 0.0f, 1e-4f);
}

TEST(OctTreeGather, EdgeCasesOfTheSphereGathers)
{
    MeshBuilder b;
    b.Tri({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    KMesh m;
    b.Build(m);
    KOctTree tree(m);

    // No vertex inside, but the sphere cuts the face.
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    EXPECT_TRUE(tree.GatherFacesInSphere(KPoint3(3, 3, 0), 1.0f, faces));
    EXPECT_EQ(faces.size(), 1u);
    faces.clear();
    EXPECT_FALSE(tree.GatherSphere(KPoint3(3, 3, 0), 1.0f, faces, verts));
    EXPECT_TRUE(faces.empty());

    // A vertex at exactly the radius is outside.
    EXPECT_FALSE(tree.GatherVertsInSphere(KPoint3(0, 0, 2), 2.0f, verts));
    EXPECT_TRUE(tree.GatherVertsInSphere(KPoint3(0, 0, 2), 2.001f, verts));
    EXPECT_EQ(verts, std::vector<int>{0});

    // The first sphere examines (and rejects) vertex 1; the second sphere,
    // which holds it, does not gather it again.
    verts.clear();
    const KPoint3 centres[2] = {{0, 0, 0}, {10, 0, 0}};
    const float radii[2] = {1.0f, 1.0f};
    EXPECT_TRUE(tree.GatherVertsInSpheres(centres, radii, 2, verts));
    EXPECT_EQ(verts, std::vector<int>{0});
    // A fresh gather finds it.
    verts.clear();
    EXPECT_TRUE(tree.GatherVertsInSphere(centres[1], radii[1], verts));
    EXPECT_EQ(verts, std::vector<int>{1});

    // GatherSphere lists a face reached by two shapes twice.
    faces.clear();
    verts.clear();
    EXPECT_TRUE(tree.GatherSpheres(centres, radii, 2, faces, verts));
    EXPECT_EQ(faces.size(), 2u);
    EXPECT_EQ(verts.size(), 3u);

    // A continued face gather skips what the first call examined.
    faces.clear();
    EXPECT_TRUE(tree.GatherFacesInSphere(centres[0], 1.0f, faces));
    EXPECT_FALSE(tree.GatherFacesInSphere(centres[1], 1.0f, faces));
    EXPECT_EQ(faces.size(), 1u);

    // A fresh gather forgets marks written through the accessors too.
    tree.VertMark(0) = 1;
    tree.FaceMark(0) = 1;
    verts.clear();
    faces.clear();
    EXPECT_TRUE(tree.GatherVertsInSphere(centres[0], 1.0f, verts));
    EXPECT_TRUE(tree.GatherFacesInSphere(centres[0], 1.0f, faces));

    // A sphere missing the root.
    faces.clear();
    EXPECT_FALSE(tree.GatherFacesInSphere(KPoint3(50, 50, 50), 1.0f, faces));
}

// The weighted face gather lists the faces the plain one lists, with one
// record per face: whether a corner was inside, and each corner's falloff.
TEST_F(OctTreeQueries, WeightedFaceGatherMatchesThePlainOne)
{
    LinearFalloff falloff;
    for (const KPoint3& c : {KPoint3(0, 0, 1), KPoint3(0.7f, 0.2f, -0.5f), KPoint3(3, 0, 0)}) {
        std::vector<KMeshFace*> plain, weighted;
        std::vector<KOctTree::FaceFalloff> records;
        bool any = sphereTree->GatherFacesInSphere(c, 0.4f, plain);
        EXPECT_EQ(sphereTree->GatherFacesInSphere(c, 0.4f, &falloff, weighted, records), any);
        EXPECT_EQ(weighted, plain);
        ASSERT_EQ(records.size(), weighted.size());
        for (size_t i = 0; i < records.size(); ++i) {
            bool cornerIn = false;
            for (int k = 0; k < 3; ++k) {
                float d = (*sphere.GetVert(weighted[i]->v[k]) - c).Length();
                cornerIn |= d < 0.4f;
                if (d >= 0.4f) EXPECT_EQ(records[i].weight[k], 0.0f);
                else EXPECT_NEAR(records[i].weight[k], 1.0f - d / 0.4f, 0.03f);
            }
            EXPECT_EQ(records[i].cornerInside, cornerIn ? 1 : 0);
        }
    }
}

TEST(OctTreeGather, WeightedFaceRecords)
{
    MeshBuilder b;
    b.Tri({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    KMesh m;
    b.Build(m);
    KOctTree tree(m);
    LinearFalloff falloff;
    std::vector<KMeshFace*> faces;
    std::vector<KOctTree::FaceFalloff> records;
    // Corner 0 at half the radius; the others outside.
    ASSERT_TRUE(tree.GatherFacesInSphere(KPoint3(2, 0, 0), 4.0f, &falloff, faces, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cornerInside, 1);
    EXPECT_NEAR(records[0].weight[0], 0.5f, 0.03f);
    EXPECT_EQ(records[0].weight[1], 0.0f);
    EXPECT_EQ(records[0].weight[2], 0.0f);
    // Without a curve a corner inside has full weight.
    faces.clear();
    records.clear();
    ASSERT_TRUE(tree.GatherFacesInSphere(KPoint3(2, 0, 0), 4.0f, nullptr, faces, records));
    EXPECT_EQ(records[0].weight[0], 1.0f);
    // Taken through its coarse sphere only: no corner inside, no weight.
    faces.clear();
    records.clear();
    ASSERT_TRUE(tree.GatherFacesInSphere(KPoint3(3, 3, 0), 1.0f, &falloff, faces, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cornerInside, 0);
    for (float w : records[0].weight) EXPECT_EQ(w, 0.0f);
    // A miss appends nothing.
    EXPECT_FALSE(tree.GatherFacesInSphere(KPoint3(50, 50, 50), 1.0f, &falloff, faces, records));
    EXPECT_EQ(records.size(), 1u);
}

TEST(OctTreeGather, CapsuleKeepsToTheLine)
{
    KMesh m;
    MakeGrid(m, 10);
    KOctTree tree(m);
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    // Line along y = 5: faces with a vertex within 0.5 of it and within 3 of
    // (5, 5).
    ASSERT_TRUE(tree.GatherCapsule(KPoint3(5, 5, 0), 3.0f, KPoint3(0, 5, 0), KPoint3(10, 5, 0), 0.5f, faces, verts));
    for (KMeshFace* f : faces) {
        bool ok = false;
        for (int k = 0; k < 3; ++k) {
            KPoint3 p = *m.GetVert(f->v[k]);
            ok |= std::fabs(p.y - 5) < 0.5f && (p - KPoint3(5, 5, 0)).Length() < 3.0f;
        }
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(faces.size(), 22u);  // the faces around the row's vertices x = 3 to 7

    // Equal line ends: the distance to the single point is used.
    std::vector<int> v2;
    ASSERT_TRUE(tree.GatherVertsInCapsule(KPoint3(5, 5, 0), 3.0f, KPoint3(5, 5, 0), KPoint3(5, 5, 0), 1.1f, v2));
    std::sort(v2.begin(), v2.end());
    EXPECT_EQ(v2, (std::vector<int>{49, 59, 60, 61, 71}));
    faces.clear();
    verts.clear();
    EXPECT_TRUE(tree.GatherCapsule(KPoint3(5, 5, 0), 3.0f, KPoint3(5, 5, 0), KPoint3(5, 5, 0), 0.5f, faces, verts));
    EXPECT_EQ(faces.size(), 6u);  // the faces around vertex (5, 5)
}

// Two capsules mirrored in x = 0 on a grid across the plane, overlapping
// near it: every face with a vertex inside either capsule is gathered
// exactly once, with every vertex of those faces once. The first capsule
// passes over many faces of the second; those must still be looked at.
TEST(OctTreeGather, MirroredCapsulesTakeEveryFaceOnce)
{
    KMesh m;
    MakeGrid(m, 20);
    for (int i = 0; i < m.GetVertCount(); ++i) m.SetVert(i, *m.GetVert(i) - KPoint3(10.3f, 10.1f, 0.0f));
    KOctTree tree(m);
    const KPoint3 a(-6.2f, -4.1f, 0.0f), b(1.3f, 3.2f, 0.0f);
    const float w = 1.7f;
    const KPoint3 as[2] = {a, KPoint3(-a.x, a.y, 0.0f)};
    const KPoint3 bs[2] = {b, KPoint3(-b.x, b.y, 0.0f)};
    KPoint3 centres[2];
    float radii[2], lines[2] = {w, w};
    for (int i = 0; i < 2; ++i) {
        centres[i] = (as[i] + bs[i]) * 0.5f;
        radii[i] = (bs[i] - as[i]).Length() * 0.5f + w;
    }
    auto inside = [&](const KPoint3& x, int i) {
        const KPoint3 ab = bs[i] - as[i];
        return (x - centres[i]).LengthSquared() < radii[i] * radii[i] &&
               ab.Cross(as[i] - x).Length() / ab.Length() < w;
    };
    std::multiset<int> expectedFaces;
    std::multiset<int> expectedVerts;
    std::set<int> cornerSet;
    for (int f = 0; f < m.GetFaceCount(); ++f) {
        const KMeshFace* face = m.GetFace(f);
        bool in = false;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 2; ++i) in |= inside(*m.GetVert(face->v[k]), i);
        if (!in) continue;
        expectedFaces.insert(f);
        for (int k = 0; k < 3; ++k) cornerSet.insert(face->v[k]);
    }
    expectedVerts.insert(cornerSet.begin(), cornerSet.end());

    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    ASSERT_TRUE(tree.GatherCapsules(centres, radii, as, bs, lines, 2, faces, verts));
    std::multiset<int> gotFaces;
    for (const KMeshFace* f : faces) gotFaces.insert(int(f - tree.GetMesh()->GetFaces()));  // the tree's copy
    EXPECT_EQ(gotFaces, expectedFaces);
    EXPECT_EQ(std::multiset<int>(verts.begin(), verts.end()), expectedVerts);
    // Both sides and the overlap are there.
    int left = 0, right = 0;
    for (int v : verts) (m.GetVert(v)->x < 0.0f ? left : right)++;
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);

    // The sphere gathers list a face reached by both spheres twice;
    // UniqueFaces keeps each face's first place, and leaves nothing behind
    // for the next call.
    const KPoint3 sc[2] = {KPoint3(-1.0f, 0.2f, 0.0f), KPoint3(1.0f, 0.2f, 0.0f)};
    const float sr[2] = {2.5f, 2.5f};
    for (int round = 0; round < 2; ++round) {
        std::vector<KMeshFace*> listed(1, m.GetFaces());  // an entry before `from` stays as it is
        std::vector<int> sv;
        ASSERT_TRUE(tree.GatherSpheres(sc, sr, 2, listed, sv));
        std::vector<KMeshFace*> firsts(1, m.GetFaces());
        std::set<const KMeshFace*> seen;
        for (size_t i = 1; i < listed.size(); ++i)
            if (seen.insert(listed[i]).second) firsts.push_back(listed[i]);
        ASSERT_LT(firsts.size(), listed.size());
        tree.UniqueFaces(listed, 1);
        EXPECT_EQ(listed, firsts) << round;
    }
}

TEST(OctTreeGather, StrokeWithoutFalloff)
{
    KMesh m;
    MakeGrid(m, 10);
    KOctTree tree(m);
    auto vid = [](int x, int y) { return y * 11 + x; };

    // Segment from (2, 5) to (6, 5), falloff radius 1.5: the tube and both
    // end caps, all at weight 1.
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    std::vector<float> weights;
    ASSERT_TRUE(tree.GatherStroke(KPoint3(4, 5, 0), 5.0f, KPoint3(2, 5, 0), KPoint3(6, 5, 0), 1.5f, KPoint3(2, 5, 0),
                                  false, nullptr, 1.5f, false, faces, verts, weights));
    ASSERT_EQ(weights.size(), verts.size());
    std::set<int> got(verts.begin(), verts.end());
    EXPECT_EQ(got.size(), verts.size());
    for (float w : weights) EXPECT_EQ(w, 1.0f);
    EXPECT_TRUE(got.count(vid(4, 6)));
    EXPECT_TRUE(got.count(vid(1, 5)));   // within the cap at A
    EXPECT_FALSE(got.count(vid(4, 7)));  // 2 from the line
    EXPECT_TRUE(got.count(vid(7, 6)));   // within the cap at B
    EXPECT_FALSE(got.count(vid(8, 5)));  // on the line beyond B, outside its cap
    EXPECT_FALSE(faces.empty());

    // A = B: only the distance to the point counts, no NaN.
    faces.clear();
    verts.clear();
    weights.clear();
    ASSERT_TRUE(tree.GatherStroke(KPoint3(5, 5, 0), 3.0f, KPoint3(5, 5, 0), KPoint3(5, 5, 0), 1.1f, KPoint3(5, 5, 0),
                                  false, nullptr, 1.1f, false, faces, verts, weights));
    std::sort(verts.begin(), verts.end());
    EXPECT_EQ(verts, (std::vector<int>{vid(5, 4), vid(4, 5), vid(5, 5), vid(6, 5), vid(5, 6)}));

    // With subtract, what the previous segment (3, 5)-(5, 5) covered is
    // taken away: a vertex on its line gets nothing.
    faces.clear();
    verts.clear();
    weights.clear();
    tree.GatherStroke(KPoint3(6, 5, 0), 3.0f, KPoint3(5, 5, 0), KPoint3(7, 5, 0), 1.2f, KPoint3(3, 5, 0), true,
                      nullptr, 1.2f, false, faces, verts, weights);
    std::set<int> sub(verts.begin(), verts.end());
    EXPECT_FALSE(sub.count(vid(5, 5)));  // at A
    EXPECT_FALSE(sub.count(vid(4, 5)));  // within the previous segment
    EXPECT_TRUE(sub.count(vid(7, 5)));
}

TEST(OctTreeGather, FacesInSegment)
{
    KMesh m;
    MakeGrid(m, 10);
    KOctTree tree(m);
    KStrokeSegment seg(nullptr, 4, KPoint3(2, 5, 0), KPoint3(8, 5, 0), 0.6f, KPoint3(0, 0, 1), 0, 1.0f, nullptr);
    std::vector<KMeshFace*> faces;
    ASSERT_TRUE(tree.GatherFacesInSegment(&seg, faces));
    std::set<int> ids = FaceIds(faces);
    EXPECT_EQ(ids.size(), faces.size());
    for (int i = 0; i < m.GetFaceCount(); ++i) {
        const KMeshFace& f = *m.GetFace(i);
        KPoint3 t0 = *m.GetVert(f.v[0]), t1 = *m.GetVert(f.v[1]), t2 = *m.GetVert(f.v[2]);
        KPoint3 g = (t0 + t1 + t2) * 0.33333f;
        bool expect = seg.PointInside(t0) || seg.PointInside(t1) || seg.PointInside(t2) ||
                      seg.SphereOverlap(g, (g - t0).Length());
        EXPECT_EQ(ids.count(f.id) == 1, expect) << "face " << i;
    }
    faces.clear();
    EXPECT_FALSE(tree.GatherFacesInSegment(nullptr, faces));
    KStrokeSegment far(nullptr, 4, KPoint3(50, 50, 50), 1.0f, KPoint3(0, 0, 1), 0, 1.0f, nullptr);
    EXPECT_FALSE(tree.GatherFacesInSegment(&far, faces));
}

TEST_F(OctTreeQueries, NearestPointIsNeverFartherThanAFullScanAllows)
{
    // Reference: per face, the foot of the perpendicular when inside, else
    // the nearest corner.
    auto faceNearest = [](const KPoint3& c, const KPoint3& t0, const KPoint3& t1, const KPoint3& t2) {
        KPoint3 w = GetBarycentric(t0, t1, t2, c);
        if (w.x >= 0 && w.y >= 0 && w.z >= 0) return (t0 * w.x + t1 * w.y + t2 * w.z - c).Length();
        return std::min({(t0 - c).Length(), (t1 - c).Length(), (t2 - c).Length()});
    };
    Rng rng(41);
    for (int round = 0; round < 100; ++round) {
        KPoint3 c = rng.Point(-1.3f, 1.3f);
        float radius = 0.5f;
        float best = FLT_MAX;
        for (int i = 0; i < sphere.GetFaceCount(); ++i) {
            const KMeshFace& f = *sphere.GetFace(i);
            best = std::min(best, faceNearest(c, *sphere.GetVert(f.v[0]), *sphere.GetVert(f.v[1]),
                                              *sphere.GetVert(f.v[2])));
        }
        KPoint3 p;
        float d = -1;
        int face = -1;
        bool found = sphereTree->FindNearestPoint(c, radius, p, d, face);
        if (best >= radius) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_NEAR((p - c).Length(), d, 1e-5f);
        EXPECT_GE(d, best - 1e-5f);
        EXPECT_LT(d, radius);
        // The tree's coarse face cull may skip a face only by a small margin
        // on this smooth mesh.
        EXPECT_NEAR(d, best, 0.05f);
    }
}

TEST(OctTreeNearest, FootInsideOrNearestCorner)
{
    MeshBuilder b;
    b.Tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    KMesh m;
    b.Build(m);
    KOctTree tree(m);
    KPoint3 p;
    float d;
    int face = -1;
    ASSERT_TRUE(tree.FindNearestPoint(KPoint3(0.5f, 0.5f, 1), 2.0f, p, d, face));
    EXPECT_EQ(face, 0);
    EXPECT_NEAR((p - KPoint3(0.5f, 0.5f, 0)).Length(), 0.0f, 1e-6f);
    EXPECT_NEAR(d, 1.0f, 1e-6f);
    // Beyond the hypotenuse: the nearest corner, not the edge point (1, 1).
    ASSERT_TRUE(tree.FindNearestPoint(KPoint3(1.2f, 1.2f, 0), 3.0f, p, d, face));
    EXPECT_TRUE(p == KPoint3(2, 0, 0) || p == KPoint3(0, 2, 0));
    // Nothing within the radius: outputs untouched.
    KPoint3 keep(9, 9, 9);
    EXPECT_FALSE(tree.FindNearestPoint(KPoint3(0.5f, 0.5f, 1), 0.9f, keep, d, face));
    EXPECT_EQ(keep, KPoint3(9, 9, 9));
}

TEST(OctTreeGather, StrokeWeightsFromTheFalloff)
{
    KMesh m;
    MakeGrid(m, 10);
    KOctTree tree(m);
    LinearFalloff falloff;
    const int v55 = 5 * 11 + 5;

    // Two point strokes over vertex (5, 5): at distance 1 and 0.4 with
    // radius 2, i.e. weights 0.5 and 0.8. The vertex keeps the larger, in
    // either order, and is listed once.
    for (int order = 0; order < 2; ++order) {
        KPoint3 pts[2] = {{5, 5, 1}, {5, 5, 0.4f}};
        if (order) std::swap(pts[0], pts[1]);
        const float radii[2] = {3, 3}, lineRadii[2] = {2, 2}, falloffRadii[2] = {2, 2};
        std::vector<KMeshFace*> faces;
        std::vector<int> verts;
        std::vector<float> weights;
        ASSERT_TRUE(tree.GatherStrokes(pts, radii, pts, pts, lineRadii, pts, false, &falloff, falloffRadii, 2, faces,
                                       verts, weights));
        ASSERT_EQ(std::count(verts.begin(), verts.end(), v55), 1);
        size_t slot = size_t(std::find(verts.begin(), verts.end(), v55) - verts.begin());
        EXPECT_NEAR(weights[slot], 0.8f, 1e-5f) << "order " << order;
        EXPECT_EQ(std::set<int>(verts.begin(), verts.end()).size(), verts.size());
        // Faces hit by both shapes are listed for each.
        EXPECT_GT(faces.size(), FaceIds(faces).size());
    }

    // Along a segment the weight follows the distance to the line; past
    // the ends only the end caps count.
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    std::vector<float> weights;
    ASSERT_TRUE(tree.GatherStroke(KPoint3(5, 5, 0), 5.0f, KPoint3(3, 5, 0), KPoint3(7, 5, 0), 2.0f, KPoint3(3, 5, 0),
                                  false, &falloff, 2.0f, false, faces, verts, weights));
    auto weightOf = [&](int x, int y) {
        auto it = std::find(verts.begin(), verts.end(), y * 11 + x);
        return it == verts.end() ? -1.0f : weights[size_t(it - verts.begin())];
    };
    EXPECT_NEAR(weightOf(5, 5), 1.0f, 1e-5f);
    EXPECT_NEAR(weightOf(5, 6), 0.5f, 1e-5f);
    EXPECT_NEAR(weightOf(8, 5), 0.5f, 1e-5f);   // 1 beyond B
    EXPECT_NEAR(weightOf(5, 7), -1.0f, 1e-5f);  // at the falloff radius: not gathered

    // With subtract, a vertex on the previous segment's line at the same
    // distance as from A loses all its weight and is not gathered; one
    // ahead of A keeps some.
    faces.clear();
    verts.clear();
    weights.clear();
    tree.GatherStroke(KPoint3(6, 5, 0), 5.0f, KPoint3(5, 5, 0), KPoint3(7, 5, 0), 2.0f, KPoint3(3, 5, 0), true,
                      &falloff, 2.0f, false, faces, verts, weights);
    EXPECT_EQ(weightOf(4, 5), -1.0f);
    EXPECT_EQ(weightOf(5, 5), -1.0f);
    EXPECT_GT(weightOf(6, 5), 0.0f);
    for (float w : weights) EXPECT_GT(w, 0.0f);
}

namespace {
// A plane through three points, its inner side towards inside.
KPlane PlaneThrough(const KPoint3& a, const KPoint3& b, const KPoint3& c, const KPoint3& inside)
{
    KPlane p;
    p.normal = (b - a).Cross(c - a);
    p.offset = -p.normal.Dot(a);
    if (p.Value(inside) < 0) {
        p.normal = -p.normal;
        p.offset = -p.offset;
    }
    p.invLength = 1.0f / p.normal.Length();
    return p;
}

// Looking down from (5, 5, 10) at the square [3, 7]^2 of the z = 0 plane.
KViewVolume DownOnSquare()
{
    KViewVolume v;
    v.eye = KPoint3(5, 5, 10);
    v.viewDirection = KPoint3(0, 0, -1);
    KPoint3 centre(5, 5, 0);
    v.planes[0].normal = v.viewDirection;
    v.planes[0].offset = -v.viewDirection.Dot(v.eye);
    v.planes[0].invLength = 1.0f;
    const KPoint3 corners[4] = {{3, 3, 0}, {7, 3, 0}, {7, 7, 0}, {3, 7, 0}};
    for (int i = 0; i < 4; ++i) v.planes[i + 1] = PlaneThrough(v.eye, corners[i], corners[(i + 1) % 4], centre);
    return v;
}
}  // namespace

TEST(OctTreeGather, FacesInViewPyramid)
{
    LeafSizeScope scope(10);
    KMesh m;
    MakeGrid(m, 10);
    KOctTree tree(m);
    KViewVolume v = DownOnSquare();
    std::vector<KMeshFace*> faces;
    ASSERT_TRUE(tree.GatherFacesInPyramid(&v, faces));
    std::set<int> ids = FaceIds(faces);
    EXPECT_EQ(ids.size(), faces.size());

    // The same rule face by face over the whole mesh.
    auto inside = [&](const KPoint3& p) {
        for (const KPlane& pl : v.planes)
            if (!(pl.Value(p) > 0)) return false;
        return true;
    };
    auto sphereIn = [&](const KPoint3& c, float r) {
        if (inside(c)) return true;
        for (int i = 1; i < 5; ++i)
            if (!(v.planes[i].Value(c) > 0) && r < std::fabs(v.planes[i].Value(c) * v.planes[i].invLength))
                return false;
        return true;
    };
    for (int i = 0; i < m.GetFaceCount(); ++i) {
        const KMeshFace& f = *m.GetFace(i);
        KPoint3 t0 = *m.GetVert(f.v[0]), t1 = *m.GetVert(f.v[1]), t2 = *m.GetVert(f.v[2]);
        KPoint3 g = (t0 + t1 + t2) * 0.33333f;
        bool expect = inside(t0) || inside(t1) || inside(t2) || sphereIn(g, (g - t0).Length());
        EXPECT_EQ(ids.count(f.id) == 1, expect) << "face " << i;
    }
    EXPECT_TRUE(ids.count(2 * (5 * 10 + 5)));  // the quad at (5, 5)
    EXPECT_FALSE(ids.count(0));                // the corner quad

    // Seen from below every face turns away.
    KViewVolume under = v;
    under.viewDirection = KPoint3(0, 0, 1);
    faces.clear();
    EXPECT_FALSE(tree.GatherFacesInPyramid(&under, faces));
    EXPECT_TRUE(faces.empty());
    EXPECT_FALSE(tree.GatherFacesInPyramid(nullptr, faces));
}

TEST(OctTreeRay, NearestFromOriginWithOwnStack)
{
    MeshBuilder b;
    b.Tri({-5, -5, 0}, {5, -5, 0}, {0, 5, 0});
    b.Tri({-5, -5, 1}, {5, -5, 1}, {0, 5, 1});
    KMesh m;
    b.Build(m);
    KOctTree tree(m);
    KOctTree::NodeStack stack;
    int face;
    float dist;
    KPoint3 point, bary;
    CullScope on(true);  // not read: the argument decides
    // An axis ray from inside the box finds what lies ahead, not behind.
    ASSERT_TRUE(tree.IntersectRayNearest(KPoint3(0.2f, 0.2f, 0.5f), KPoint3(0, 0, -1), false, stack, face, dist, point,
                                         bary));
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(dist, 0.5f, 1e-5f);
    ASSERT_TRUE(tree.IntersectRayNearest(KPoint3(0.2f, 0.2f, 0.5f), KPoint3(0, 0, 1), false, stack, face, dist, point,
                                         bary));
    EXPECT_EQ(face, 1);
    EXPECT_NEAR(dist, 0.5f, 1e-5f);
    // With culling asked for, the back of the z = 1 face is not hit; past
    // the box nothing is.
    EXPECT_FALSE(tree.IntersectRayNearest(KPoint3(0.2f, 0.2f, 0.5f), KPoint3(0, 0, 1), true, stack, face, dist, point,
                                          bary));
    EXPECT_FALSE(tree.IntersectRayNearest(KPoint3(0.2f, 0.2f, 2.0f), KPoint3(0, 0, 1), false, stack, face, dist, point,
                                          bary));
}

namespace {

// Sets the least faces of a shared gather's range for a scope.
struct GatherRangeScope {
    int old;
    explicit GatherRangeScope(int faces) : old(GetOctTreeGatherRangeFaces()) { SetOctTreeGatherRangeFaces(faces); }
    ~GatherRangeScope() { SetOctTreeGatherRangeFaces(old); }
};

// What a run of gathers gives: every list of every gather in turn, as
// face ids, vertex numbers and weight bits.
struct GatherLog {
    std::vector<int> items;
    void Add(bool any, const std::vector<KMeshFace*>& faces, const std::vector<int>& verts,
             const std::vector<float>* weights = nullptr)
    {
        items.push_back(any ? 1 : 0);
        items.push_back(int(faces.size()));
        for (const KMeshFace* f : faces) items.push_back(f->id);
        items.push_back(int(verts.size()));
        items.insert(items.end(), verts.begin(), verts.end());
        if (!weights) return;
        for (float w : *weights) {
            int bits;
            std::memcpy(&bits, &w, sizeof(bits));
            items.push_back(bits);
        }
    }
};

// Fresh gathers of every kind that shares its leaves with the workers,
// each followed by one that goes on from its marks and slots, on one tree;
// seen (when given) is shown the lists after every gather, and whether the
// gather weighed its vertices.
using GatherSeen = std::function<void(const std::vector<KMeshFace*>&, const std::vector<int>&, bool)>;
GatherLog RunGathers(KOctTree& tree, const KFalloffCache* falloff, const KPoint3& c, float r,
                     const GatherSeen& seen = nullptr)
{
    struct Log : GatherLog {
        const GatherSeen* seen;
        void Add(bool any, const std::vector<KMeshFace*>& faces, const std::vector<int>& verts,
                 const std::vector<float>* weights = nullptr)
        {
            GatherLog::Add(any, faces, verts, weights);
            if (*seen) (*seen)(faces, verts, weights != nullptr);
        }
    } log;
    log.seen = &seen;
    std::vector<KMeshFace*> faces;
    std::vector<int> verts;
    std::vector<float> weights;
    auto clear = [&] {
        faces.clear();
        verts.clear();
        weights.clear();
    };
    const KPoint3 a = c + KPoint3(-0.4f * r, 0.1f * r, 0.0f), b = c + KPoint3(0.4f * r, -0.1f * r, 0.05f * r);
    const KPoint3 prev = a + KPoint3(-0.5f * r, -0.2f * r, 0.0f);

    log.Add(tree.GatherSphere(c, r, faces, verts), faces, verts);
    // Goes on from the marks the sphere left.
    log.Add(tree.GatherVertsInSphere(c + KPoint3(0.3f * r, 0, 0), r, verts), faces, verts);
    clear();
    log.Add(tree.GatherCapsule(c, 1.5f * r, a, b, 0.5f * r, faces, verts), faces, verts);
    log.Add(tree.GatherCapsule(b, 1.5f * r, b, b + (b - a), 0.5f * r, faces, verts), faces, verts);
    for (int subtract = 0; subtract < 2; ++subtract) {
        clear();
        log.Add(tree.GatherStroke(c, 1.5f * r, a, b, r, prev, subtract != 0, falloff, r, false, faces, verts, weights),
                faces, verts, &weights);
        // An accumulating shape raises the weights through the slots.
        log.Add(tree.GatherStroke(b, 1.5f * r, b, b, r, a, false, falloff, r, true, faces, verts, weights), faces,
                verts, &weights);
    }
    KPoint3 centres[2] = {c, c + KPoint3(0.8f * r, 0.3f * r, 0)};
    float radii[2] = {r, 0.7f * r};
    clear();
    log.Add(tree.GatherSpheres(centres, radii, 2, faces, verts), faces, verts);
    float lineRadii[2] = {r, r};
    KPoint3 prevs[2] = {prev, prev};
    clear();
    log.Add(tree.GatherStrokes(centres, radii, centres, centres, lineRadii, prevs, false, falloff, lineRadii, 2,
                               faces, verts, weights),
            faces, verts, &weights);
    return log;
}

}  // namespace

// Gathers that split their leaves over the workers list the same faces,
// vertices and weights in the same order as the walk on one thread, and
// leave the same marks and slots for the gathers that go on from them,
// whatever the size of the ranges and the number of processors.
TEST(OctTreeGatherParallel, SharedGathersListWhatOneThreadLists)
{
    LinearFalloff falloff;
    struct Case {
        const char* name;
        int mesh;  // 0 lumpy sphere, 1 soup of loose triangles
        KPoint3 centre;
        float radius;
    };
    const Case cases[] = {
        {"sphere cap", 0, KPoint3(0.9f, 0.2f, 0.3f), 0.45f},
        {"half the sphere", 0, KPoint3(0.0f, 0.0f, 0.8f), 1.2f},
        {"soup", 1, KPoint3(0.1f, -0.2f, 0.0f), 0.6f},
        {"beside the mesh", 0, KPoint3(3.0f, 3.0f, 3.0f), 0.2f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KMesh m;
        if (k.mesh == 0)
            MakeLumpySphere(m, 60, 80);
        else
            MakeSoup(m, 6000, 7);
        KOctTree tree(m);
        GatherLog serial;
        {
            GatherRangeScope one(INT_MAX);
            serial = RunGathers(tree, &falloff, k.centre, k.radius);
        }
        for (int faces : {1, 13, 200}) {
            SCOPED_TRACE(faces);
            GatherRangeScope split(faces);
            // Twice on the same tree: the second run starts from the first
            // one's claims.
            for (int run = 0; run < 2; ++run) {
                const GatherLog shared = RunGathers(tree, &falloff, k.centre, k.radius);
                EXPECT_EQ(shared.items, serial.items);
            }
        }
        // On four to seven processors the ranges fall into blocks of
        // unequal length, and threads that took their blocks on eight may
        // find them taken by another.
        for (int processors : {4, 5, 7}) {
            const DorvantaSDK::testing::HeldProcessors held(processors);
            if (!held.Held()) continue;
            for (int faces : {1, 13}) {
                SCOPED_TRACE(std::to_string(processors) + " processors, " + std::to_string(faces));
                GatherRangeScope split(faces);
                EXPECT_EQ(RunGathers(tree, &falloff, k.centre, k.radius).items, serial.items);
            }
        }
        // On two processors a fresh weighted gather runs the second half
        // of its leaves on another thread instead.
        const DorvantaSDK::testing::TwoProcessors two;
        if (!two.Held()) continue;
        for (int faces : {1, 13, 200}) {
            SCOPED_TRACE(std::string("two processors, ") + std::to_string(faces));
            GatherRangeScope split(faces);
            for (int run = 0; run < 2; ++run) EXPECT_EQ(RunGathers(tree, &falloff, k.centre, k.radius).items, serial.items);
        }
    }
}

// A run of gathers begun on empty lists, of one shape or several, lists no
// vertex twice and only the mesh's vertices, and, gathering faces with their
// vertices, every corner of every face it lists, on one thread and shared:
// the in-step brushes move the vertices of such a list from many threads at
// once without checking it.
TEST(OctTreeGatherParallel, GathersBegunEmptyListEachVertexOnce)
{
    LinearFalloff falloff;
    for (int mesh = 0; mesh < 2; ++mesh) {
        KMesh m;
        if (mesh == 0)
            MakeLumpySphere(m, 60, 80);
        else
            MakeSoup(m, 6000, 7);
        KOctTree tree(m);
        const int count = m.GetVertCount();
        for (int rangeFaces : {INT_MAX, 13}) {
            SCOPED_TRACE(std::to_string(mesh) + " mesh, ranges of " + std::to_string(rangeFaces));
            GatherRangeScope split(rangeFaces);
            int gathers = 0, cornerChecks = 0;
            auto seen = [&](const std::vector<KMeshFace*>& faces, const std::vector<int>& verts, bool weighed) {
                ++gathers;
                std::vector<char> listed(size_t(count), 0);
                for (int v : verts) {
                    ASSERT_TRUE(v >= 0 && v < count) << v;
                    EXPECT_FALSE(listed[size_t(v)]) << "vertex " << v << " listed twice, gather " << gathers;
                    listed[size_t(v)] = 1;
                }
                // A stroke gather lists only the vertices it weighs.
                if (weighed) return;
                ++cornerChecks;
                for (const KMeshFace* f : faces)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_TRUE(listed[size_t(f->v[k])]) << "corner " << f->v[k] << ", gather " << gathers;
            };
            RunGathers(tree, &falloff, KPoint3(0.2f, 0.1f, 0.7f), 0.6f, seen);
            EXPECT_GT(cornerChecks, 0);
            EXPECT_GT(gathers, cornerChecks);
        }
    }
}

// A fresh weighted gather on the workers clears the marks an earlier gather
// left while it lists its leaves: whether they were listed one by one, were
// too many to list, or were written through the accessors, the gather and
// the marks it leaves are the walk on one thread's.
TEST(OctTreeGatherParallel, SharedGatherClearsWhatEarlierGathersMarked)
{
    LinearFalloff falloff;
    KMesh m;
    MakeLumpySphere(m, 60, 80);
    KOctTree shared(m), serial(m);
    const KPoint3 c(0.7f, 0.3f, 0.5f), a = c + KPoint3(-0.2f, 0.05f, 0.0f), b = c + KPoint3(0.2f, -0.05f, 0.02f);
    const float r = 0.5f;
    // Every list and every mark of both trees after each step.
    auto state = [&](KOctTree& tree, const std::vector<KMeshFace*>& faces, const std::vector<int>& verts,
                     const std::vector<float>& weights) {
        GatherLog log;
        log.Add(true, faces, verts, &weights);
        for (int v = 0; v < tree.GetMesh()->GetVertCount(); ++v) log.items.push_back(tree.GetVertMark(v));
        for (int f = 0; f < tree.GetMesh()->GetFaceCount(); ++f) log.items.push_back(tree.GetFaceMark(f));
        return log.items;
    };
    struct Step {
        const char* name;
        // What comes before the fresh gather.
        std::function<void(KOctTree&, std::vector<KMeshFace*>&, std::vector<int>&)> before;
    };
    const Step steps[] = {
        {"after most of the mesh was gathered",
         [](KOctTree& t, std::vector<KMeshFace*>& f, std::vector<int>& v) {
             t.GatherSphere(KPoint3(0, 0, 0), 5.0f, f, v);
         }},
        {"after a small gather",
         [&](KOctTree& t, std::vector<KMeshFace*>&, std::vector<int>& v) {
             t.GatherVertsInSphere(c + KPoint3(0.1f, 0, 0), 0.3f, v);
         }},
        {"after marks written through the accessors",
         [](KOctTree& t, std::vector<KMeshFace*>&, std::vector<int>&) {
             t.VertMark(7) = 1;
             t.FaceMark(11) = 1;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<std::vector<int>> results;
        for (KOctTree* tree : {&serial, &shared}) {
            GatherRangeScope ranges(tree == &shared ? 13 : INT_MAX);
            std::vector<KMeshFace*> faces;
            std::vector<int> verts;
            std::vector<float> weights;
            step.before(*tree, faces, verts);
            faces.clear();
            verts.clear();
            EXPECT_TRUE(tree->GatherStroke(c, 1.5f * r, a, b, r, a, false, &falloff, r, false, faces, verts, weights));
            results.push_back(state(*tree, faces, verts, weights));
        }
        EXPECT_EQ(results[1], results[0]);
    }
}
