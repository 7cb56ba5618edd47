// The host morph target: its saved form with the swatch inside, the icon
// files (plain, marked, safe names), the offscreen render and the host mesh
// made from a target.
#include <GL/gl.h>
#include <GL/glu.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <vector>

#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MHardwareRenderer.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>

#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKNestedChunk.h"
#include "reze/binding/MKSwatchGeometry.h"
#include "reze/binding/MKTargetSwatch.h"
#include "reze/binding/tests/TargetFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MKMorphTargetTest : public TargetTest {
protected:
    // A target named name with one offset at vertex 4.
    MKMorphTarget* Offset(const char* name, KPoint3 d = KPoint3(0, 0, 1))
    {
        MKMorphTarget* t = new MKMorphTarget(&node, name, 9);
        t->ResetDeltaStore(9);
        t->AppendDelta(4, d);
        return t;
    }

    // A 64 x 64 picture drawn in the swatch context after `camera` set the matrices: through
    // DrawTriangles, or (whole) its state and then every triangle in one plain draw.
    struct Arrays {
        std::vector<float> positions, normals, colors;
        std::vector<unsigned int> indices;
    };
    static std::vector<unsigned char> SwatchPicture(const Arrays& a, const MColor& clear,
                                                    const std::function<void()>& camera, bool whole)
    {
        MHardwareRenderer* renderer = MHardwareRenderer::theRenderer();
        const MString backEnd = renderer->backEndString();
        unsigned int w = 64, h = 64;
        EXPECT_TRUE(renderer->makeSwatchContextCurrent(backEnd, w, h));
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        camera();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float* normals = a.normals.empty() ? nullptr : a.normals.data();
        if (whole) {
            MKTargetSwatch::DrawTriangles(clear, a.positions.data(), nullptr, a.colors.data(), a.indices.data(), 0);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, a.positions.data());
            if (normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, normals);
            }
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(3, GL_FLOAT, 0, a.colors.data());
            glDrawElements(GL_TRIANGLES, GLsizei(a.indices.size()), GL_UNSIGNED_INT, a.indices.data());
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        } else {
            MKTargetSwatch::DrawTriangles(clear, a.positions.data(), normals, a.colors.data(), a.indices.data(),
                                          int(a.indices.size()));
        }
        MImage image;
        image.create(64, 64, 4, MImage::kByte);
        EXPECT_TRUE(renderer->readSwatchContextPixels(backEnd, image));
        return std::vector<unsigned char>(image.pixels(), image.pixels() + 64 * 64 * 4);
    }

    static void Write(MKMorphTarget& t, KChunkStream& s)
    {
        s.BeginWrite();
        ASSERT_EQ(0, t.WriteTo(s));
        s.EndWrite();
    }
};

// A core target that offers an icon of 100 bytes.
class OddIconTarget : public DorvantaSDK::KMorphTarget {
public:
    OddIconTarget() : KMorphTarget(nullptr, "odd", 9), bytes(100, 3) {}
    DorvantaSDK::KJoint* CreateJoint() override { return nullptr; }
    const void* GetIconPixels(int& n) override
    {
        n = int(bytes.size());
        return bytes.data();
    }
    void SetIcon(void* block, int) override { std::free(block); }
    std::vector<uint8_t> bytes;
};

// Written with an icon, read back, written again: the same bytes, the same
// picture and the rendered flag; a target never rendered saves no icon.
TEST_F(MKMorphTargetTest, SavedFormCarriesTheSwatchByteForByte)
{
    std::unique_ptr<MKMorphTarget> source(Offset("Smile"));
    const std::vector<uint8_t> pattern = Pattern();
    ASSERT_TRUE(source->SetIconPixels(pattern.data(), int(pattern.size())));
    KChunkStream s;
    Write(*source, s);
    const std::vector<uint8_t> first = Bytes(s);
    ASSERT_EQ(0, s.BeginRead());
    MKMorphTarget copy(&node, 9);
    ASSERT_EQ(0, copy.ReadFrom(s));
    EXPECT_STREQ("Smile", copy.GetName());
    EXPECT_TRUE(copy.IsSwatchRendered());
    int n = 0;
    const uint8_t* icon = static_cast<const uint8_t*>(copy.GetIcon(n));
    ASSERT_EQ(16384, n);
    EXPECT_EQ(pattern, std::vector<uint8_t>(icon, icon + n));
    KChunkStream again;
    Write(copy, again);
    EXPECT_EQ(first, Bytes(again));

    MKMorphTarget plain(&node, "Plain", 9);
    KChunkStream p;
    Write(plain, p);
    ASSERT_EQ(0, p.BeginRead());
    ASSERT_EQ(0, copy.ReadFrom(p));
    EXPECT_FALSE(copy.IsSwatchRendered());
    EXPECT_EQ(nullptr, copy.GetIcon(n));
    EXPECT_EQ(0, n);
}

// A stored icon of another size is refused with a warning: the target reads,
// without a picture.
TEST_F(MKMorphTargetTest, StoredIconOfTheWrongSizeIsNotTaken)
{
    OddIconTarget odd;
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, WriteNestedChunk(s, 528, 529, "test: ", [&] { return odd.Write(s); }));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKMorphTarget t(&node, 9);
    ASSERT_EQ(0, t.ReadFrom(s));
    EXPECT_STREQ("odd", t.GetName());
    EXPECT_FALSE(t.IsSwatchRendered());
    int n = -1;
    EXPECT_EQ(nullptr, t.GetIcon(n));
    EXPECT_EQ(0, n);
    EXPECT_TRUE(SawWarning("MKMorphTarget: stored icon of 100 bytes is not a 64 x 64 RGBA picture; it is not used\n"));

    EXPECT_FALSE(t.SetIconPixels(Pattern().data(), 16000));
    EXPECT_FALSE(t.IsSwatchRendered());
}

// An empty foreign chunk inside 528 is passed over; one with content stops
// the read at its end with the error line; every cut of a saved target is
// refused with a code, never read past.
TEST_F(MKMorphTargetTest, ForeignChunksAndCutStreams)
{
    std::unique_ptr<MKMorphTarget> source(Offset("Frown"));
    auto wrapped = [&](KChunkStream& s, bool content) {
        s.BeginWrite();
        s.BeginChunk(528);
        s.BeginChunk(777);
        if (content) s.WriteInt(5);
        s.EndChunk();
        s.BeginChunk(529);
        source->Write(s);
        s.EndChunk();
        s.EndChunk();
        s.EndWrite();
    };
    KChunkStream empty;
    wrapped(empty, false);
    ASSERT_EQ(0, empty.BeginRead());
    MKMorphTarget t(&node, 9);
    ASSERT_EQ(0, t.ReadFrom(empty));
    EXPECT_STREQ("Frown", t.GetName());
    EXPECT_TRUE(t.HasDeltas());

    KChunkStream full;
    wrapped(full, true);
    ASSERT_EQ(0, full.BeginRead());
    EXPECT_NE(0, t.ReadFrom(full));
    EXPECT_TRUE(SawError("MKMorphTarget: can not finish to read chunk\n"));

    KChunkStream whole;
    Write(*source, whole);
    const std::vector<uint8_t> bytes = Bytes(whole);
    for (uint32_t cut = 4; cut < bytes.size() - 1; cut += 3) {
        KChunkStream s;
        s.Resize(cut);
        std::memcpy(s.GetData(), bytes.data(), cut);
        ASSERT_EQ(0, s.BeginRead());
        MKMorphTarget r(&node, 9);
        EXPECT_NE(0, r.ReadFrom(s)) << cut;
    }
}

// UpdateSwatch writes the file also for a target without offsets (nothing
// rendered); the marked form frames rows 0-2 and 61-63 and columns 0-5 and
// 58-63 in green or red with alpha kept; the next update writes the plain
// picture again without rendering.
TEST_F(MKMorphTargetTest, IconFilesPlainAndMarked)
{
    MKMorphTarget t(&node, "Blink", 9);
    t.UpdateSwatch(MMatrix());
    EXPECT_FALSE(t.IsSwatchRendered());
    EXPECT_EQ(size_t(64 * 64 * 4), ReadIcon("Blink").size());

    const std::vector<uint8_t> pattern = Pattern();
    ASSERT_TRUE(t.SetIconPixels(pattern.data(), int(pattern.size())));
    for (bool green : {true, false}) {
        t.WriteMarkedSwatch(green, 0, 0);
        EXPECT_TRUE(t.IsSwatchMarked());
        const std::vector<uint8_t> marked = ReadIcon("Blink");
        ASSERT_EQ(pattern.size(), marked.size());
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                const size_t k = 4 * size_t(i * 64 + j);
                const bool frame = i <= 2 || i >= 61 || j <= 5 || j >= 58;
                const uint8_t expected[4] = {uint8_t(frame ? (green ? 0 : 255) : pattern[k]),
                                             uint8_t(frame ? (green ? 255 : 0) : pattern[k + 1]),
                                             uint8_t(frame ? 0 : pattern[k + 2]), pattern[k + 3]};
                ASSERT_EQ(0, std::memcmp(expected, &marked[k], 4)) << i << "," << j;
            }
    }
    t.UpdateSwatch(MMatrix());
    EXPECT_FALSE(t.IsSwatchMarked());
    EXPECT_EQ(pattern, ReadIcon("Blink"));
}

// A picture written again over a file that already holds it is not encoded again; the file must
// still end up as a plain write of the last picture after every way it can change in between.
TEST_F(MKMorphTargetTest, PictureFilesHoldTheLastPictureWritten)
{
    auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto picture = [](uint8_t shade) {
        MImage image;
        image.create(64, 64, 4, MImage::kByte);
        std::vector<uint8_t> p = Pattern();
        for (size_t k = 0; k < p.size(); k += 4) p[k + 2] = shade;
        image.setPixels(p.data(), 64, 64);
        return image;
    };
    const MImage first = picture(9), second = picture(90);
    const std::string file = IconDir() + "PictureRecord.png";
    const std::string plainFirst = IconDir() + "PictureRecordPlain1.png";
    const std::string plainSecond = IconDir() + "PictureRecordPlain2.png";
    ASSERT_TRUE(first.writeToFile(plainFirst.c_str(), "png"));
    ASSERT_TRUE(second.writeToFile(plainSecond.c_str(), "png"));
    const std::vector<char> wantFirst = bytesOf(plainFirst), wantSecond = bytesOf(plainSecond);
    ASSERT_FALSE(wantFirst.empty());
    ASSERT_NE(wantFirst, wantSecond);

    const MString path(file.c_str());
    ASSERT_TRUE(MKTargetSwatch::WritePicture(first, path));
    EXPECT_EQ(wantFirst, bytesOf(file));
    ASSERT_TRUE(MKTargetSwatch::WritePicture(first, path));   // the same picture again
    EXPECT_EQ(wantFirst, bytesOf(file));

    // Another writer replaced the file: other bytes of the same length, an older time of change.
    const auto changed = std::filesystem::last_write_time(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << std::string(wantFirst.size(), 'x');
    }
    std::filesystem::last_write_time(file, changed - std::chrono::hours(1));
    ASSERT_TRUE(MKTargetSwatch::WritePicture(first, path));
    EXPECT_EQ(wantFirst, bytesOf(file));

    // The file removed.
    std::filesystem::remove(file);
    ASSERT_TRUE(MKTargetSwatch::WritePicture(first, path));
    EXPECT_EQ(wantFirst, bytesOf(file));

    // Another picture, then the first again.
    ASSERT_TRUE(MKTargetSwatch::WritePicture(second, path));
    EXPECT_EQ(wantSecond, bytesOf(file));
    ASSERT_TRUE(MKTargetSwatch::WritePicture(first, path));
    EXPECT_EQ(wantFirst, bytesOf(file));

    // A picture that cannot be written is a failure, not a kept file.
    EXPECT_FALSE(MKTargetSwatch::WritePicture(first, MString((IconDir() + "no such folder/p.png").c_str())));
    for (const std::string& f : {file, plainFirst, plainSecond}) std::filesystem::remove(f);
}

// Whatever a target is called, its icon is one file directly in the icon
// directory, and nothing is written anywhere else.
TEST_F(MKMorphTargetTest, IconFileNamesAreOneSafeComponent)
{
    const std::string dir = IconDir();
    const std::string parent = dir.substr(0, dir.rfind('/', dir.size() - 2) + 1);
    const std::set<std::string> parentBefore = FilesIn(parent);
    const std::string names[] = {"a/b",  "../../escape", "..", "q\"uote's`$(x)", std::string(10000, 'x'),
                                 "\xc3\xa9t\xe9", "",   ".hidden", "Group07 (clone)_0"};
    for (const std::string& name : names) {
        std::set<std::string> before = FilesIn(dir);
        MKMorphTarget t(&node, name.c_str(), 9);
        t.UpdateSwatch(MMatrix());
        std::set<std::string> after = FilesIn(dir);
        const std::string safe = MKTargetSwatch::SafeFileComponent(name.c_str());
        EXPECT_EQ(std::string::npos, safe.find('/')) << name.substr(0, 20);
        EXPECT_NE('.', safe[0]);
        EXPECT_LE(safe.size() + 4, 255u);
        EXPECT_TRUE(after.count(safe + ".png")) << name.substr(0, 20);
        before.insert(safe + ".png");
        EXPECT_EQ(before, after);
    }
    EXPECT_EQ(parentBefore, FilesIn(parent));
    EXPECT_EQ("Group07 (clone)_0", MKTargetSwatch::SafeFileComponent("Group07 (clone)_0"));
    EXPECT_NE(MKTargetSwatch::SafeFileComponent(std::string(10000, 'x').c_str()),
              MKTargetSwatch::SafeFileComponent((std::string(9999, 'x') + "y").c_str()));
}

// A target with an offset renders the sculpted grid on its own colour; a
// node without a sculpt object gives the default sphere on the background.
TEST_F(MKMorphTargetTest, RenderDrawsTheTargetOnItsColour)
{
    BindGrid();
    std::unique_ptr<MKMorphTarget> t(Offset("Tint", KPoint3(0, 0, 0.5f)));
    t->SetColor(KPoint3(1, 0, 0));
    t->RenderSwatch(MMatrix());
    EXPECT_TRUE(t->IsSwatchRendered());
    int n = 0;
    const uint8_t* p = static_cast<const uint8_t*>(t->GetIcon(n));
    ASSERT_EQ(16384, n);
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(0, p[1]);
    EXPECT_EQ(0, p[2]);

    DorvantaSDK::testing::TestNode bare;
    MKMorphTarget sphere(&bare, "Sphere", 9);
    sphere.ResetDeltaStore(9);
    sphere.AppendDelta(0, KPoint3(1, 0, 0));
    sphere.RenderSwatch(MMatrix());
    EXPECT_TRUE(sphere.IsSwatchRendered());
    MColor back;
    MHWShaderSwatchGenerator::getSwatchBackgroundColor(back);
    const uint8_t* q = static_cast<const uint8_t*>(sphere.GetIcon(n));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(uint8_t(back.r * 255.0f + 0.5f), q[0]);

    MKMorphTarget none(&node, "None", 9);
    none.RenderSwatch(MMatrix());
    EXPECT_FALSE(none.IsSwatchRendered());
}

// The triangles go to the renderer in pieces: the picture is the one a single draw of them all
// makes. Two overlapping layers of a grid (the second drawn over the first at the same depth,
// in other colours) give more triangles than a piece, the boundary inside the second layer.
TEST_F(MKMorphTargetTest, TrianglesDrawnInPiecesMakeThePictureOfOneDraw)
{
    ASSERT_NE(nullptr, MHardwareRenderer::theRenderer());
    const int n = 72;   // quads a side: 2 * 2 * n * n = 20,736 triangles
    Arrays grid;
    for (int layer = 0; layer < 2; ++layer) {
        const unsigned int base = unsigned(grid.positions.size() / 3);
        const float inset = layer ? 0.2f : 0.0f;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float x = -0.9f + inset + (1.8f - 2 * inset) * i / n, y = -0.9f + inset + (1.8f - 2 * inset) * j / n;
                grid.positions.insert(grid.positions.end(), {x, y, 0.0f});
                grid.colors.insert(grid.colors.end(), {layer ? 0.1f : float(i) / n, layer ? float(j) / n : 0.2f, 0.5f});
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const unsigned int a = base + unsigned(j * (n + 1) + i), b = a + 1, c = a + unsigned(n + 1), d = c + 1;
                grid.indices.insert(grid.indices.end(), {a, b, d, a, d, c});
            }
    }
    const MColor clear(0.3f, 0.3f, 0.3f, 1.0f);
    auto camera = [] { glOrtho(-1, 1, -1, 1, -1, 1); };
    const std::vector<unsigned char> pieces = SwatchPicture(grid, clear, camera, false),
                                     whole = SwatchPicture(grid, clear, camera, true);
    EXPECT_TRUE(pieces == whole);
    // The second layer covers the middle, the first the border.
    EXPECT_NE(pieces[4 * (32 * 64 + 32)], pieces[4 * (4 * 64 + 4)]);
}

// A small picture of a large mesh: the triangles that cover no pixel's centre are not handed to
// the renderer, and the picture is the one a draw of them all makes, byte for byte. A sphere of
// 40,000 bumpy triangles with a colour per vertex, seen in perspective as the swatches see it:
// whole, reaching out of the picture, from so near that the eye plane cuts it, and (a finer one)
// from above.
TEST_F(MKMorphTargetTest, TrianglesBetweenPixelCentresLeaveThePictureAsItIs)
{
    ASSERT_NE(nullptr, MHardwareRenderer::theRenderer());
    auto bumpyBall = [](int sx, int sy) {
        Arrays ball;
        for (int j = 0; j <= sy; ++j)
            for (int i = 0; i <= sx; ++i) {
                const double th = M_PI * j / sy - M_PI / 2, ph = 2 * M_PI * i / sx;
                const double r = 1.0 + 0.03 * std::sin(37.0 * ph) * std::cos(23.0 * th);
                const float n[3] = {float(std::cos(th) * std::cos(ph)), float(std::sin(th)), float(std::cos(th) * std::sin(ph))};
                ball.positions.insert(ball.positions.end(), {float(r * n[0]), float(r * n[1]), float(r * n[2])});
                ball.normals.insert(ball.normals.end(), n, n + 3);
                ball.colors.insert(ball.colors.end(), {float(i % 7) / 7, float(j % 5) / 5, 0.7f * std::fabs(n[2])});
            }
        for (int j = 0; j < sy; ++j)
            for (int i = 0; i < sx; ++i) {
                const unsigned int a = unsigned(j * (sx + 1) + i), b = a + 1, c = a + unsigned(sx + 1), d = c + 1;
                ball.indices.insert(ball.indices.end(), {a, b, d, a, d, c});
            }
        return ball;
    };
    // The finer ball's 140,000 triangles are looked at in more than one stretch on the workers; seen
    // from above, its last stretch (the rings round the top) colours pixels too.
    const Arrays coarse = bumpyBall(200, 100), fine = bumpyBall(700, 100);
    MColor clear;
    MHWShaderSwatchGenerator::getSwatchBackgroundColor(clear);
    struct Shot {
        const char* what;
        const Arrays& ball;
        double distance, turn, across, height;
    };
    for (const Shot& shot : {Shot{"whole", coarse, 3.6, 20, 0, 0.1}, Shot{"reaching out", coarse, 1.9, 35, 0.8, 0.1},
                             Shot{"cut by the eye plane", coarse, 1.05, 0, 0.2, 0.1},
                             Shot{"finer, reaching out", fine, 1.9, 35, 0.8, 0.1}, Shot{"finer, from above", fine, 2.4, 0, 0, 2.4}}) {
        auto camera = [&] {
            gluPerspective(37.6, 1.0, 1.0, 10000.0);
            gluLookAt(shot.across, shot.height, shot.distance, 0, 0, 0, 0, 1, 0);
            glRotated(shot.turn, 0.3, 1, 0);
        };
        const std::vector<unsigned char> kept = SwatchPicture(shot.ball, clear, camera, false),
                                         whole = SwatchPicture(shot.ball, clear, camera, true);
        EXPECT_TRUE(kept == whole) << shot.what;
        int background = 0;
        for (size_t i = 0; i < whole.size(); i += 4) background += whole[i] == whole[0] && whole[i + 1] == whole[1];
        EXPECT_LT(background, 64 * 64) << shot.what << ": the sphere is in the picture";
    }
}

// The geometry a swatch draws of a large bumpy mesh with offsets, byte for byte as it was built
// before its arrays were filled on the workers (the fingerprint of its vertex count, positions,
// normals and indices was taken with that code). The larger grid is split into several ranges of
// vertices on the workers, each summing the normals of the triangles that reach into it.
TEST_F(MKMorphTargetTest, SwatchGeometryOfALargeMeshKeepsItsBytes)
{
    const struct {
        int n;
        uint64_t print;
    } grids[] = {{180, 0x526cf883328e3b14ull}, {260, 0xc50bcc04efcda099ull}};
    for (const auto& grid : grids) {
        const int n = grid.n;
        Polygons bumps = Grid(n);
        for (size_t i = 2; i < bumps.xyz.size(); i += 3)
            bumps.xyz[i] = 3.0f * std::sin(0.37f * bumps.xyz[i - 2]) * std::cos(0.23f * bumps.xyz[i - 1]) +
                           0.01f * float((i * 7919) % 13);
        input = MakeMesh(bumps);
        AddVertexUVs(input, "map1", 1.0f / n);
        if (node.GetMeshObject()) node.ReleaseMeshObject();
        ASSERT_EQ(0, node.SetMeshObject(new MKMeshObject(&node, input)));
        const int count = (n + 1) * (n + 1);
        MKMorphTarget t(&node, "Bumps", count);
        t.ResetDeltaStore(count);
        for (int v = 5; v < count; v += 97) t.AppendDelta(v, KPoint3(0.1f * float(v % 3), -0.2f, 0.3f * float(v % 5)));
        MKSwatchGeometry g;
        ASSERT_TRUE(BuildTargetSwatchGeometry(t, g));
        ASSERT_EQ(count, g.vertexCount);
        ASSERT_EQ(size_t(6 * n * n), g.indices.size());
        uint64_t print = 1469598103934665603ull;
        auto take = [&](const void* p, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i) print = (print ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
        };
        take(g.positions.data(), g.positions.size() * sizeof(float));
        take(g.normals.data(), g.normals.size() * sizeof(float));
        take(g.indices.data(), g.indices.size() * sizeof(unsigned));
        EXPECT_EQ(grid.print, print) << n << ": " << std::hex << print;
    }
}

// The target becomes a new host mesh with a new lambert shader; a target
// with stored base positions is shown on them.
TEST_F(MKMorphTargetTest, CreateMeshMakesAShadedHostMesh)
{
    BindGrid();
    const std::vector<std::string> before = Listed("mesh"), lamberts = Listed("lambert");
    std::unique_ptr<MKMorphTarget> t(Offset("Bump"));
    std::vector<KPoint3> rest(9);
    for (int i = 0; i < 9; ++i) rest[i] = KPoint3(float(i % 3), float(i / 3), 2.0f);
    ASSERT_TRUE(t->SetBaseVerts(rest.data(), 9));
    t->CreateMesh(5);

    EXPECT_EQ(lamberts.size() + 1, Listed("lambert").size());
    const MPointArray points = NewMeshPoints(before);
    ASSERT_EQ(9u, points.length());
    EXPECT_DOUBLE_EQ(2.0, points[0].z);
    EXPECT_NEAR(1.0, std::fabs(points[4].z - 2.0), 1e-5);
    EXPECT_DOUBLE_EQ(2.0, points[8].z);
}

// The in-place form replaces an existing shape's geometry with the target on
// the node's current shape.
TEST_F(MKMorphTargetTest, CreateMeshWithGroupsReplacesAShape)
{
    BindGrid();
    Polygons grid = Grid(2);
    std::fill(grid.xyz.begin(), grid.xyz.end(), 0.0f);
    MObject shape = MakeMeshNode(grid);
    ASSERT_FALSE(shape.isNull());
    std::unique_ptr<MKMorphTarget> t(Offset("Swap"));
    t->CreateMeshWithGroups(shape, input, 0);
    MPointArray result;
    ASSERT_TRUE(MFnMesh(shape).getPoints(result));
    ASSERT_EQ(9u, result.length());
    EXPECT_DOUBLE_EQ(2.0, result[8].x);
    EXPECT_NEAR(1.0, std::fabs(result[4].z), 1e-5);
}

}  // namespace
