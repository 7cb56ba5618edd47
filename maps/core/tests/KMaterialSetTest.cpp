/*
 * Exercises the ownership chain from set to material to texture, and the two ways to reach a
 * material: by its position in the list or by its shading group. Each material is built with a
 * pointer to its set and then handed over with AddMaterial; textures go to their material in the
 * same way. The tests delete nothing themselves, because destroying the set or removing a material
 * has to free what hangs below it.
 */
#include <gtest/gtest.h>

#include <string>

#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/tests/TestTexture.h"

using namespace DorvantaSDK;

TEST(MaterialSet, GroupsFindTheirMaterial)
{
    KMaterialSet set(nullptr);
    EXPECT_EQ(set.GetMaterialForGroup(0), nullptr);
    KMaterial* m3 = new KMaterial(3, &set);
    KMaterial* m499 = new KMaterial(499, &set);
    KMaterial* m500 = new KMaterial(500, &set);
    set.AddMaterial(m3, 3);
    set.AddUntexturedGroup(4);
    set.AddMaterial(m499, 499);
    set.AddMaterial(m500, 500);  // kept in the list, not reachable by group
    // The untextured group adds no material, so four calls leave three entries.
    EXPECT_EQ(set.GetMaterialCount(), 3);
    EXPECT_EQ(set.GetMaterialForGroup(3), m3);
    EXPECT_EQ(set.GetMaterialForGroup(499), m499);
    EXPECT_EQ(set.GetMaterialForGroup(500), nullptr);
    EXPECT_EQ(set.GetMaterialForGroup(-1), nullptr);
    EXPECT_EQ(set.GetMaterialForGroup(4), nullptr);
    // List positions follow the order of adding, whatever the group number: m500 came third, so it
    // sits at 2.
    EXPECT_EQ(set.GetMaterial(2), m500);
    EXPECT_EQ(set.GetMaterial(3), nullptr);
    ASSERT_EQ(set.GetUntexturedGroups().size(), 1u);
    EXPECT_EQ(set.GetUntexturedGroups()[0], 4);
    EXPECT_EQ(m3->GetMaterialSet(), &set);
    EXPECT_EQ(m499->GetShadingGroupIndex(), 499);
}

TEST(MaterialSet, MaterialsOwnTheirTextures)
{
    // Declared outside the block so that it can still be read once the set is gone.
    bool deleted = false;
    {
        KMaterialSet set(nullptr);
        KMaterial* m = new KMaterial(0, &set);
        set.AddMaterial(m, 0);
        TestTexture* t = new TestTexture(m, &deleted);
        m->AddTexture(t);
        EXPECT_EQ(m->GetTextureCount(), 1);
        EXPECT_EQ(set.GetMaterialForGroup(0)->GetTexture(0), t);
        EXPECT_EQ(m->GetTexture(1), nullptr);
        EXPECT_EQ(t->GetMaterial(), m);
    }
    EXPECT_TRUE(deleted);
}

// Ready means every texture of every material can write its file; a set without materials is
// never ready.
TEST(MaterialSet, AllTexturesReady)
{
    KMaterialSet set(nullptr);
    EXPECT_FALSE(set.AllTexturesReady());
    KMaterial* a = new KMaterial(0, &set);
    KMaterial* b = new KMaterial(1, &set);
    set.AddMaterial(a, 0);
    // Added without a group argument, yet b must count towards the set's readiness.
    set.AddMaterial(b);
    TestTexture* ta = new TestTexture(a);
    TestTexture* tb = new TestTexture(b);
    a->AddTexture(ta);
    b->AddTexture(tb);
    const std::string dir = ::testing::TempDir();
    ta->SetFileNameForTest(dir + "/ready_a.png");
    tb->SetFileNameForTest(dir + "/ready_b.png");
    EXPECT_TRUE(set.AllTexturesReady());
    tb->SetFileNameForTest("");  // no file to write
    EXPECT_FALSE(b->AllTexturesReady());
    EXPECT_TRUE(a->AllTexturesReady());
    EXPECT_FALSE(set.AllTexturesReady());
    EXPECT_EQ(b->GetTextureAt(0), tb);
    EXPECT_EQ(b->GetNumTextures(), 1);
}

// Removing a material deletes it; its group reaches nothing and the groups of later materials
// still reach theirs.
TEST(MaterialSet, RemoveMaterialKeepsTheGroupTable)
{
    KMaterialSet set(nullptr);
    bool deleted = false;
    KMaterial* m0 = new KMaterial(5, &set);
    KMaterial* m1 = new KMaterial(7, &set);
    KMaterial* m2 = new KMaterial(9, &set);
    m1->AddTexture(new TestTexture(m1, &deleted));
    set.AddMaterial(m0, 5);
    set.AddMaterial(m1, 7);
    set.AddMaterial(m2, 9);
    // The argument is a list position, not a group: 1 is m1, whose pointer dangles from here on.
    set.RemoveMaterial(1);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(set.GetNumMaterials(), 2);
    EXPECT_EQ(set.GetMaterialForGroup(5), m0);
    EXPECT_EQ(set.GetMaterialForGroup(7), nullptr);
    // m2 has moved from position 2 to 1, and group 9 must follow it.
    EXPECT_EQ(set.GetMaterialForGroup(9), m2);
    set.RemoveMaterial(2);  // outside the list: nothing
    EXPECT_EQ(set.GetNumMaterials(), 2);
}
