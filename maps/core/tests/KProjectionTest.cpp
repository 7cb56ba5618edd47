/*
 * Checks how a projection turns 3D points into image coordinates and how it manages its list of
 * entries. Each entry holds a transform, image values, an id and the mesh bounds seen through that
 * transform, and projecting uses the active entry. The tests add or activate entries over a
 * two-point mesh, then compare the projected coordinates or the entry's fields with worked
 * numbers.
 */
#include <gtest/gtest.h>

#include "core/foundation/KMesh.h"
#include "core/foundation/KXform.h"
#include "maps/core/KProjection.h"

using namespace DorvantaSDK;

namespace {

// A box-shaped point set from (-1, -2, 3) to (3, 2, 5).
struct BoxMesh {
    // Two opposite corners and no faces are enough, because the bounds come from the vertices.
    KMesh mesh{2, 0};
    BoxMesh()
    {
        mesh.SetVert(0, KPoint3(-1, -2, 3));
        mesh.SetVert(1, KPoint3(3, 2, 5));
    }
};

KXform Shift(float x, float y, float z)
{
    KXform t(false);
    t.SetIdentity();
    // Row 3 holds the translation.
    t.GetRow(3) = KPoint3(x, y, z);
    return t;
}

}  // namespace

TEST(Projection, NeedsAMeshWithVertices)
{
    KMesh empty;
    KProjection none(nullptr), bare(&empty);
    KXform id(false);
    EXPECT_FALSE(none.AddEntry(id, 10, 10, 1, 1, 0, false, 1));
    EXPECT_FALSE(bare.AddEntry(id, 10, 10, 1, 1, 0, false, 1));
    EXPECT_FALSE(bare.ActivateEntry(id, 10, 10, 1, 1, 0, false, 1, 0.01f));
    EXPECT_EQ(bare.GetEntryCount(), 0);
}

// The transform moves the box to x 0..4 and y -2..2. Point (0, 0, 0) moves to (1, 0, 0), so u = 1
// / 4 and v = (0 + 2) / 4. Points beyond the box are clamped to 0 or 1; their z of 0 lies outside
// 3..5 without any effect.
TEST(Projection, PlanarMapsTheBoxAsTheCameraSeesIt)
{
    BoxMesh b;
    KProjection p(&b.mesh);
    float u = -1, v = -1;
    EXPECT_FALSE(p.ProjectPlanar(KPoint3(0, 0, 0), u, v));  // nothing active
    ASSERT_TRUE(p.AddEntry(Shift(1, 0, 0), 100, 50, 1, 1, 0, false, 7));
    EXPECT_FALSE(p.ProjectPlanar(KPoint3(0, 0, 0), u, v));  // added inactive
    ASSERT_TRUE(p.SetActiveById(7));
    const KProjectionEntry* e = p.GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->boundsMin, KPoint3(0, -2, 3));
    EXPECT_EQ(e->boundsMax, KPoint3(4, 2, 5));
    struct Case {
        KPoint3 point;
        float u, v;
    } cases[] = {
        {KPoint3(0, 0, 0), 0.25f, 0.5f},
        {KPoint3(-5, -9, 0), 0.0f, 0.0f},
        {KPoint3(3, 2, 0), 1.0f, 1.0f},
        {KPoint3(9, 1, 0), 1.0f, 0.75f},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(p.ProjectPlanar(k.point, u, v));
        EXPECT_FLOAT_EQ(u, k.u);
        EXPECT_FLOAT_EQ(v, k.v);
    }
    EXPECT_EQ(p.GetEntry(1), nullptr);
    EXPECT_EQ(p.GetEntry(-1), nullptr);
}

TEST(Projection, CameraProjectionWithAndWithoutPerspective)
{
    BoxMesh b;
    KProjection p(&b.mesh);
    KXform id(false);
    id.SetIdentity();
    // Perspective divides by depth, and v is flipped: (2, 4, 2) gives u = (100 + 50) / 200 = 0.75
    // and v = 1 - (50 + 50) / 100 = 0.
    ASSERT_TRUE(p.ActivateEntry(id, 200, 100, 50, 25, 0, true, 3, 0.001f));
    float u, v;
    ASSERT_TRUE(p.Project(KPoint3(2, 4, 2), u, v));
    EXPECT_FLOAT_EQ(u, (100.0f + 50.0f * 2 / 2) / 200.0f);
    EXPECT_FLOAT_EQ(v, 1.0f - (50.0f + 25.0f * 4 / 2) / 100.0f);
    // On the camera plane there is no image position.
    u = v = 42;
    EXPECT_FALSE(p.Project(KPoint3(1, 1, 0), u, v));
    EXPECT_EQ(u, 42);

    // The new id adds a second entry and deactivates the first. Without perspective nothing is
    // divided by z, so a point at z = 0 now has a position.
    ASSERT_TRUE(p.ActivateEntry(id, 200, 100, 50, 25, 0, false, 4, 0.001f));
    ASSERT_TRUE(p.Project(KPoint3(1, 1, 0), u, v));
    EXPECT_FLOAT_EQ(u, (100.0f + 50.0f) / 200.0f);
    EXPECT_FLOAT_EQ(v, 1.0f - (50.0f + 25.0f) / 100.0f);
    EXPECT_FALSE(p.GetEntry(0)->active);
    EXPECT_TRUE(p.GetEntry(1)->active);
}

TEST(Projection, ExistingIdsKeepTheirImageValues)
{
    BoxMesh b;
    KProjection p(&b.mesh);
    KXform id(false);
    id.SetIdentity();
    ASSERT_TRUE(p.AddEntry(id, 640, 480, 2, 3, 9, true, 5));
    // Adding id 5 again replaces its transform and bounds (-1 + 10 = 9) but ignores the new image
    // values.
    ASSERT_TRUE(p.AddEntry(Shift(10, 0, 0), 1, 1, 1, 1, 1, false, 5));
    ASSERT_EQ(p.GetEntryCount(), 1);
    // Stays in use through the calls below, which update id 5 in place and add no entry.
    const KProjectionEntry* e = p.GetEntry(0);
    EXPECT_EQ(e->width, 640);
    EXPECT_EQ(e->scaleY, 3);
    EXPECT_TRUE(e->perspective);
    EXPECT_EQ(e->boundsMin.x, 9);
    EXPECT_EQ(e->transform.GetRow(3).x, 10);

    // Activating with a transform within the tolerance keeps every value.
    ASSERT_TRUE(p.ActivateEntry(Shift(10.0005f, 0, 0), 8, 8, 8, 8, 8, false, 5, 0.001f));
    EXPECT_EQ(e->width, 640);
    EXPECT_EQ(e->transform.GetRow(3).x, 10);
    EXPECT_TRUE(e->active);
    // Beyond it the transform, bounds and image values are replaced.
    ASSERT_TRUE(p.ActivateEntry(Shift(20, 0, 0), 8, 6, 4, 2, 1, false, 5, 0.001f));
    EXPECT_EQ(e->width, 8);
    EXPECT_EQ(e->scaleY, 2);
    EXPECT_FALSE(e->perspective);
    EXPECT_EQ(e->boundsMin.x, 19);
}

TEST(Projection, ActivationById)
{
    BoxMesh b;
    KProjection p(&b.mesh);
    KXform id(false);
    id.SetIdentity();
    ASSERT_TRUE(p.AddEntry(id, 10, 10, 1, 1, 0, false, 1));
    ASSERT_TRUE(p.AddEntry(id, 10, 10, 1, 1, 0, false, 2));
    // SetActive takes an index and SetActiveById an id: index 1 is the entry with id 2.
    ASSERT_TRUE(p.SetActive(1));
    float u, v;
    EXPECT_TRUE(p.Project(KPoint3(0, 0, 1), u, v));
    // No entry has id 0, yet the call succeeds and leaves nothing active, while the unknown id 99
    // fails.
    EXPECT_TRUE(p.SetActiveById(0));
    EXPECT_FALSE(p.Project(KPoint3(0, 0, 1), u, v));
    EXPECT_FALSE(p.ProjectPlanar(KPoint3(0, 0, 1), u, v));
    EXPECT_FALSE(p.SetActiveById(99));
    EXPECT_FALSE(p.SetActive(2));
    EXPECT_FALSE(p.SetActive(-1));
    p.Clear();
    EXPECT_EQ(p.GetEntryCount(), 0);
}
