#include "maps/reze/MKDisplacementMap.h"

#include "maps/core/KMeshNormals.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/reze/tests/MapBakeHost.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;
using namespace maptest_host;

namespace {

// The flat unit square laid out in the lower half of the UV square, every
// vertex displaced by d, baked into 8 x 8 texels with scale 1.
struct FlatDisplacement {
    KMesh mesh, delta;
    KUVChannel uvs;
    MKDisplacementMap map;

    explicit FlatDisplacement(const KPoint3& d)
    {
        MakeGrid(mesh, uvs, 2, Flat);
        for (unsigned i = 0; i < uvs.GetUVCount(); ++i) uvs.SetUV(i, KPoint2(uvs.GetUV(i).u, uvs.GetUV(i).v * 0.5f));
        delta.Allocate(mesh.GetVertCount(), 0);
        for (int i = 0; i < delta.GetVertCount(); ++i) delta.SetVert(i, d);
        map.SetStrength(true, false, 1.0f);
        map.SetDirections(true);
        map.Allocate(8, 8);
        map.SetUVChannel(&uvs);
        map.SetMeshes(&mesh, &delta);
    }
};

void ExpectRGBA(const unsigned char* p, int r, int g, int b, int a = 255)
{
    EXPECT_EQ(p[0], r);
    EXPECT_EQ(p[1], g);
    EXPECT_EQ(p[2], b);
    EXPECT_EQ(p[3], a);
}

}  // namespace

TEST_F(HostMaps, DisplacementImagesEncodeAndLeaveEmptyTexelsNeutral)
{
    // Displacement (0, 0.3, -0.4): length 0.5 against the normal, so -0.5;
    // in the frame (tangent +x, bitangent -y): (0, -0.6, -0.8); green flips.
    struct Row {
        int mode;
        int strengthGrey, emptyGrey;
    } rows[] = {{2, 63, 127}, {1, 127, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        FlatDisplacement f(KPoint3(0, 0.3f, -0.4f));
        f.map.SetStrengthMode(r.mode);
        f.map.SetStrengthFile(MString(Path("s.png").c_str()));
        f.map.SetDirectionFile(MString(Path("d.png").c_str()));
        ASSERT_TRUE(f.map.BakeAndWrite());
        EXPECT_NEAR(f.map.GetStrength(2), -0.5f, 1e-5f);
        ReadBack s(Path("s.png")), d(Path("d.png"));
        ExpectRGBA(s.At(2, 0), r.strengthGrey, r.strengthGrey, r.strengthGrey);
        ExpectRGBA(s.At(2, 7), r.emptyGrey, r.emptyGrey, r.emptyGrey);
        // x 0 -> 127; y -0.6 flipped -> trunc(1.6 x 127.5) = 204; z -0.8 -> 25.
        ExpectRGBA(d.At(2, 0), 127, 204, 25);
        ExpectRGBA(d.At(2, 7), 127, 127, 127);
    }
}

TEST_F(HostMaps, DisplacementOutJpegAndOnlyTheImagesSwitchedOn)
{
    FlatDisplacement f(KPoint3(0, 0, 0.5f));
    f.map.SetDirections(false);
    f.map.SetStrengthFile(MString(Path("out.jpeg").c_str()));
    f.map.SetDirectionFile(MString(Path("dirs.png").c_str()));
    ASSERT_TRUE(f.map.BakeAndWrite());
    EXPECT_EQ(Magic(Path("out.jpeg")), "jpg");
    EXPECT_EQ(Listing(), "out.jpeg\n");
}

TEST_F(HostMaps, DisplacementBadInputsReportAndWriteNothing)
{
    {
        FlatDisplacement f(KPoint3(0, 0, 0.5f));
        f.map.SetStrengthFile(MString(Path("s.png").c_str()));
        f.map.SetDirectionFile(MString(Path("none/d.png").c_str()));
        EXPECT_FALSE(f.map.BakeAndWrite());
        EXPECT_TRUE(SawError("MKDisplacementMap: can not write file " + Path("none/d.png")));
    }
    {
        FlatDisplacement f(KPoint3(0, 0, 0.5f));
        f.map.Allocate(100000, 100000);
        EXPECT_TRUE(SawError("MKDisplacementMap: can not create image."));
        f.map.SetStrengthFile(MString(Path("s.png").c_str()));
        f.map.SetDirectionFile(MString(Path("d.png").c_str()));
        EXPECT_FALSE(f.map.BakeAndWrite());
        EXPECT_TRUE(SawError("MKDisplacementMap: invalid map size 100000 x 100000"));
    }
    {
        FlatDisplacement f(KPoint3(0, 0, 0.5f));
        f.uvs.SetFaceUVIndices(2, f.uvs.GetFaceUVIndices(1));
        f.map.SetStrengthFile(MString(Path("s.png").c_str()));
        f.map.SetDirectionFile(MString(Path("d.png").c_str()));
        EXPECT_FALSE(f.map.BakeAndWrite());
        EXPECT_TRUE(SawError("MKDisplacementMap: the UV set has overlapping faces"));
    }
    EXPECT_EQ(Listing(), "");
}

TEST_F(HostMaps, DisplacementAnimatedIsRefusedWithAMessage)
{
    FlatDisplacement f(KPoint3(0, 0, 0.5f));
    f.map.SetAnimated(true);
    f.map.SetStrengthFile(MString(Path("s.png").c_str()));
    f.map.SetDirectionFile(MString(Path("d.png").c_str()));
    EXPECT_TRUE(f.map.BakeAndWrite());
    EXPECT_TRUE(SawError("Morvek: rendering of animated displacement map not supported now."));
    EXPECT_EQ(Listing(), "");
}

// The sculpted sphere: its displacement maps, read back from their files
// and applied to the unsculpted level, give the sculpted level back to
// within 1% of the bump's height at every vertex. One 8-bit step of the
// strength is 0.4% of the scale; the vertices' UVs fall on the texel grid
// (every 8th texel), so the texel a vertex reads is baked within a texel of
// it on a surface that is linear there. Measured: 0.39%.
TEST_F(HostMaps, SculptedSphereDisplacementRebuildsTheSculptedLevel)
{
    SculptedSphere s;
    MKDisplacementMap map;
    const unsigned W = 512, H = 256;
    const float scale = SculptedSphere::kBump;
    map.SetStrength(true, false, scale);
    map.SetDirections(true);
    map.SetStrengthMode(2);
    map.Allocate(W, H);
    map.SetUVChannel(&s.uvs);
    map.SetMeshes(s.mesh.get(), s.delta.get());
    map.SetStrengthFile(MString(Path("sphere_s.png").c_str()));
    map.SetDirectionFile(MString(Path("sphere_d.png").c_str()));
    ASSERT_TRUE(map.BakeAndWrite());

    // The frames the bake used, from the unsculpted level.
    KMeshNormals normals(s.mesh.get());
    normals.CalcAll();
    const auto frames = KDisplacementMap::CalcVertexFrames(&normals, KDisplacementMap::CalcFaceTangents(s.mesh.get(), &s.uvs));
    ASSERT_FALSE(frames.empty());
    ReadBack strength(Path("sphere_s.png")), direction(Path("sphere_d.png"));
    std::unique_ptr<KMesh> sculpted = s.Sculpted();
    float worst = 0.0f;
    ForEachCorner(s, [&](int v, const KPoint2& t) {
        const size_t texel = TexelAt(t.u, t.v, W, H);
        const unsigned char* g = strength.At(texel % W, texel / W);
        const unsigned char* d = direction.At(texel % W, texel / W);
        const float length = std::fabs((g[0] + 0.5f) / 127.5f - 1.0f) * scale;
        const KPoint3 local((d[0] + 0.5f) / 127.5f - 1, 1 - (d[1] + 0.5f) / 127.5f, (d[2] + 0.5f) / 127.5f - 1);
        const KVertexFrame& fr = frames[v];
        const KPoint3 dir = (fr.tangent * local.x + fr.bitangent * local.y + fr.normal * local.z).Normalized();
        const KPoint3 rebuilt = *s.mesh->GetVert(v) + dir * length;
        worst = std::max(worst, (rebuilt - *sculpted->GetVert(v)).Length());
    });
    EXPECT_LT(worst, 0.01f * SculptedSphere::kBump);
}
