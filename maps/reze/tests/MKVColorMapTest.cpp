#include "maps/reze/MKVColorMap.h"

#include "core/subdiv/KColorDelta.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/reze/tests/MapBakeHost.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;
using namespace maptest_host;

namespace {

// One triangle, corners red, green and blue, in the lower-left of 16 x 16.
struct RGBMap {
    KMesh mesh{3, 1};
    KUVChannel uvs{0, 1, 3};
    KColorDelta colors{nullptr, 3, 1};
    MKVColorMap map;
    RGBMap()
    {
        KMeshFace f;
        f.v[0] = 0, f.v[1] = 1, f.v[2] = 2;
        mesh.SetFace(0, f);
        const int32_t t[3] = {0, 1, 2};
        uvs.SetFaceUVIndices(0, t);
        uvs.SetUV(0, KPoint2(0.0f, 0.0f));
        uvs.SetUV(1, KPoint2(0.5f, 0.0f));
        uvs.SetUV(2, KPoint2(0.0f, 0.5f));
        colors.SetBaseColor(0, KPoint3(1, 0, 0));
        colors.SetBaseColor(1, KPoint3(0, 1, 0));
        colors.SetBaseColor(2, KPoint3(0, 0, 1));
        map.Allocate(16, 16);
        map.SetUVChannel(&uvs);
        map.SetSources(&colors, &mesh);
    }
};

}  // namespace

TEST_F(HostMaps, VertexColourImage)
{
    RGBMap m;
    m.map.SetFile(MString(Path("colours.png").c_str()));
    ASSERT_TRUE(m.map.BakeAndWrite());
    ReadBack img(Path("colours.png"));
    // The red corner at the bottom left (v = 0 is row 0). Texel (0, 0)
    // keeps the walk's last position in it, (1/16, 1/16): 3/4 red.
    const unsigned char* red = img.At(0, 0);
    EXPECT_EQ(red[0], 191);
    EXPECT_EQ(red[1], 31);
    EXPECT_EQ(red[2], 31);
    EXPECT_EQ(red[3], 255);
    // Near the centroid (1/6, 1/6): about a third of each.
    const unsigned char* mid = img.At(2, 2);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mid[c], 85, 25);
    // No face: black, opaque.
    const unsigned char* none = img.At(15, 15);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    EXPECT_EQ(none[2], 0);
    EXPECT_EQ(none[3], 255);
}

TEST_F(HostMaps, VertexColourBadInputs)
{
    RGBMap m;
    m.map.SetFile(MString(Path("none/c.png").c_str()));
    EXPECT_FALSE(m.map.BakeAndWrite());
    EXPECT_TRUE(SawError("MKVColorMap: can not write file " + Path("none/c.png")));
    RGBMap z;
    z.map.Allocate(0, 0);
    z.map.SetFile(MString(Path("c.png").c_str()));
    EXPECT_FALSE(z.map.BakeAndWrite());
    EXPECT_TRUE(SawError("MKNormalMap: can not create image"));
    EXPECT_TRUE(SawError("MKVColorMap: invalid map size 0 x 0"));
    EXPECT_EQ(Listing(), "");
}
