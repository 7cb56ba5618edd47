/*
 * Bakes object-space normal maps from small meshes, writes them through the host and checks the
 * resulting files, the reported errors and what is left in the test's folder. FlatNormals prepares
 * everything except the file name, so a flat test names a file, may spoil one input, and then
 * calls BakeAndWrite. Written pictures are read back with row 0 at v = 0. The sphere test sets up
 * its own map and compares decoded texels with normals computed directly from the sculpted mesh.
 */
#include "maps/reze/MKNormalMap.h"

#include "maps/core/KMeshNormals.h"
#include "maps/core/tests/MapFixtures.h"
#include "maps/reze/tests/MapBakeHost.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::maptest;
using namespace maptest_host;

namespace {

// The flat unit square (normal +z) laid out in the lower half of the UV
// square only, baked in object space into 8 x 8 texels.
struct FlatNormals {
    // The map is declared last and so is destroyed first, before the meshes and the UV channel
    // whose addresses it was given.
    KMesh base;
    KUVChannel uvs;
    std::unique_ptr<KSubdivMesh> mesh, delta;
    MKNormalMap map;

    FlatNormals()
    {
        MakeGrid(base, uvs, 2, Flat);
        // Halving v brings the top edge from 1 to 0.5, so of the 8 texel rows 0 to 3 are covered
        // and 4 to 7 stay empty.
        for (unsigned i = 0; i < uvs.GetUVCount(); ++i) uvs.SetUV(i, KPoint2(uvs.GetUV(i).u, uvs.GetUV(i).v * 0.5f));
        mesh.reset(new KSubdivMesh(base));
        // Built from the same base, the delta matches the mesh vertex for vertex; zeroing it means
        // no displacement, so the normal stays +z.
        delta.reset(new KSubdivMesh(base));
        delta->ZeroAllLevels();
        map.Allocate(8, 8);
        map.SetMeshes(mesh.get(), delta.get());
        // The map must see later changes to uvs: the bad-input rows edit the channel after this
        // call and expect the bake to notice.
        map.SetUVChannel(&uvs);
    }
};

}  // namespace

TEST_F(HostMaps, NormalMapImageRowsAndEmptyTexels)
{
    FlatNormals f;
    f.map.SetFile(MString(Path("normals.png").c_str()));
    ASSERT_TRUE(f.map.BakeAndWrite());
    ReadBack img(Path("normals.png"));
    ASSERT_EQ(img.width, 8u);
    // Row 0 (v = 0, the file's last row) is covered: +z is (127, 127, 255).
    const unsigned char* covered = img.At(3, 0);
    // A component c becomes (c + 1) x 127.5, truncated: 0 gives 127 and 1 gives 255.
    EXPECT_EQ(covered[0], 127);
    EXPECT_EQ(covered[1], 127);
    EXPECT_EQ(covered[2], 255);
    EXPECT_EQ(covered[3], 255);
    // The top row (v near 1, the file's first row) has no face: mid grey.
    for (unsigned col = 0; col < 8; ++col) {
        // Three equal bytes of 127 decode to a zero vector, which no covered texel's unit normal
        // can give. Alpha is 255 here too, so it does not tell empty texels from covered ones.
        const unsigned char* p = img.At(col, 7);
        EXPECT_EQ(p[0], 127);
        EXPECT_EQ(p[1], 127);
        EXPECT_EQ(p[2], 127);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_TRUE(session.lines(Line::kError).empty());
}

TEST_F(HostMaps, NormalMapOutJpegIsWrittenAsJpg)
{
    FlatNormals f;
    f.map.SetFile(MString(Path("out.jpeg").c_str()));
    ASSERT_TRUE(f.map.BakeAndWrite());
    EXPECT_EQ(Magic(Path("out.jpeg")), "jpg");
    EXPECT_EQ(Listing(), "out.jpeg\n");
}

TEST_F(HostMaps, NormalMapBadInputsReportAndWriteNothing)
{
    struct Row {
        const char* name;
        // Called after a good file name is set, with the test's folder as the second argument, so
        // a row changes just the one input it is about.
        std::function<void(FlatNormals&, const std::string&)> spoil;
        std::string error;
    };
    // The sizes fail at both ends: 0 x 512 has no texels, and 100000 x 100000 is 10^10 texels,
    // more than a 32-bit count can hold.
    const Row rows[] = {
        {"missing folder", [](FlatNormals& f, const std::string& p) { f.map.SetFile(MString((p + "/none/n.png").c_str())); },
         "MKNormalMap: can not write file "},
        {"a file in place of the folder",
         [](FlatNormals& f, const std::string& p) {
             // The temporary stream closes at the end of this statement, so the file is on disk
             // before the bake tries to use it as a folder.
             std::ofstream(p + "/plain") << "x";
             f.map.SetFile(MString((p + "/plain/n.png").c_str()));
         },
         "MKNormalMap: can not write file "},
        {"size 0", [](FlatNormals& f, const std::string&) { f.map.Allocate(0, 512); }, "MKNormalMap: invalid map size 0 x 512"},
        {"size 100000", [](FlatNormals& f, const std::string&) { f.map.Allocate(100000, 100000); },
         "MKNormalMap: invalid map size 100000 x 100000"},
        {"overlapping UVs", [](FlatNormals& f, const std::string&) { f.uvs.SetFaceUVIndices(3, f.uvs.GetFaceUVIndices(0)); },
         "MKNormalMap: the UV set has overlapping faces"},
        {"missing UVs",
         [](FlatNormals& f, const std::string&) {
             const int32_t none[3] = {-1, -1, -1};
             f.uvs.SetFaceUVIndices(5, none);
         },
         "MKNormalMap: the UV set has faces without UVs"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The first two rows expect the same text, so an error left from one row could otherwise
        // pass for the next row's.
        session.clearJournal();
        FlatNormals f;
        f.map.SetFile(MString(Path("n.png").c_str()));
        r.spoil(f, m_dir);
        EXPECT_FALSE(f.map.BakeAndWrite());
        EXPECT_TRUE(SawError(r.error)) << session.lastError();
        // The plain file made by the second row stays for the rows after it, so the expected
        // listing depends on whether it exists.
        EXPECT_EQ(Listing(), Exists(m_dir + "/plain") ? "plain\n" : "");
    }
}

TEST_F(HostMaps, NormalMapUnwritableFolder)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_EQ(0, mkdir(Path("locked").c_str(), 0555));
    FlatNormals f;
    f.map.SetFile(MString(Path("locked/n.png").c_str()));
    EXPECT_FALSE(f.map.BakeAndWrite());
    EXPECT_TRUE(SawError("MKNormalMap: can not write file " + Path("locked/n.png")));
    EXPECT_EQ(Listing(), "locked\n");
}

// Unlike the displacement map, which reports an error for an animated bake, this one stays silent.
// Both return true although no file is written.
TEST_F(HostMaps, NormalMapAnimatedWritesNothingQuietly)
{
    FlatNormals f;
    f.map.SetFile(MString(Path("n.png").c_str()));
    f.map.SetAnimated(true);
    EXPECT_TRUE(f.map.BakeAndWrite());
    EXPECT_EQ(Listing(), "");
    EXPECT_TRUE(session.lines(Line::kError).empty());
}

// The sculpted sphere's normal map, read back from its file, against the
// normals of the sculpted level: within 2 degrees at every vertex. One 8-bit
// step is about half a degree; the rest is the texel a vertex reads lying
// up to a texel from it. Measured: 1.2 degrees.
TEST_F(HostMaps, SculptedSphereNormalMapMatchesTheSculptedNormals)
{
    SculptedSphere s;
    std::unique_ptr<KMesh> sculpted = s.Sculpted();
    KMeshNormals normals(sculpted.get());
    normals.CalcAll();
    MKNormalMap map;
    const unsigned W = 512, H = 256;
    map.Allocate(W, H);
    map.SetMeshes(s.mesh.get(), s.delta.get());
    map.SetUVChannel(&s.uvs);
    map.SetFile(MString(Path("sphere_n.png").c_str()));
    ASSERT_TRUE(map.BakeAndWrite());
    ReadBack img(Path("sphere_n.png"));
    // Cosines are compared, so the worst vertex has the smallest value, and 1, a perfect match, is
    // the start.
    float worst = 1.0f;
    ForEachCorner(s, [&](int v, const KPoint2& t) {
        const size_t texel = TexelAt(t.u, t.v, W, H);
        // The texel index counts along rows of W: index 1030 with W = 512 is column 6, row 2.
        const unsigned char* p = img.At(texel % W, texel / W);
        // Adding 0.5 undoes the truncation on average: byte 127 gives 127.5 / 127.5 - 1 = 0
        // instead of about -0.004.
        KPoint3 n((p[0] + 0.5f) / 127.5f - 1, (p[1] + 0.5f) / 127.5f - 1, (p[2] + 0.5f) / 127.5f - 1);
        worst = std::min(worst, n.Normalized().Dot(*normals.GetVertNormal(v)));
    });
    EXPECT_GT(worst, std::cos(2.0f * 3.14159265f / 180.0f));
}
