#include <gtest/gtest.h>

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
    EXPECT_EQ(set.GetMaterialCount(), 3);
    EXPECT_EQ(set.GetMaterialForGroup(3), m3);
    EXPECT_EQ(set.GetMaterialForGroup(499), m499);
    EXPECT_EQ(set.GetMaterialForGroup(500), nullptr);
    EXPECT_EQ(set.GetMaterialForGroup(-1), nullptr);
    EXPECT_EQ(set.GetMaterialForGroup(4), nullptr);
    EXPECT_EQ(set.GetMaterial(2), m500);
    EXPECT_EQ(set.GetMaterial(3), nullptr);
    ASSERT_EQ(set.GetUntexturedGroups().size(), 1u);
    EXPECT_EQ(set.GetUntexturedGroups()[0], 4);
    EXPECT_EQ(m3->GetMaterialSet(), &set);
    EXPECT_EQ(m499->GetShadingGroupIndex(), 499);
}

TEST(MaterialSet, MaterialsOwnTheirTextures)
{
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
