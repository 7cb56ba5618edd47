// The host pose target: the icon file framed while the pose is enabled,
// rewritten at each switch without a render, no file for a pose without
// offsets, and the saved form.
#include <memory>

#include "reze/binding/MKPoseTarget.h"
#include "reze/binding/tests/TargetFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MKPoseTargetTest : public TargetTest {};

bool Framed(const std::vector<uint8_t>& icon, const std::vector<uint8_t>& pattern)
{
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const size_t k = 4 * size_t(i * 64 + j);
            const bool frame = i < 3 || i > 60 || j < 3 || j > 60;
            const uint8_t r = frame ? 0 : pattern[k], g = frame ? 255 : pattern[k + 1],
                          b = frame ? 0 : pattern[k + 2];
            if (icon[k] != r || icon[k + 1] != g || icon[k + 2] != b || icon[k + 3] != pattern[k + 3]) return false;
        }
    return true;
}

TEST_F(MKPoseTargetTest, SwitchRewritesTheIconWithoutRendering)
{
    MKPoseTarget pose(&node, "Pose 01", 9, 1);
    pose.ResetDeltaStore(9);
    pose.AppendDelta(2, KPoint3(0, 1, 0));
    const std::vector<uint8_t> pattern = Pattern();
    ASSERT_TRUE(pose.SetIconPixels(pattern.data(), int(pattern.size())));

    pose.SetEnabled(false);
    EXPECT_EQ(pattern, ReadIcon("Pose 01"));
    pose.SetEnabled(true);
    const std::vector<uint8_t> framed = ReadIcon("Pose 01");
    ASSERT_EQ(pattern.size(), framed.size());
    EXPECT_TRUE(Framed(framed, pattern));
    // The update finds the swatch rendered: it writes the same framed file.
    pose.UpdateSwatch(MMatrix());
    EXPECT_EQ(framed, ReadIcon("Pose 01"));
}

TEST_F(MKPoseTargetTest, PoseWithoutOffsetsWritesNoIcon)
{
    MKPoseTarget pose(&node, "Pose 02", 9, 1);
    pose.UpdateSwatch(MMatrix());
    pose.RewriteSwatch();
    EXPECT_FALSE(pose.IsSwatchRendered());
    EXPECT_FALSE(Exists(IconDir() + "Pose 02.png"));
}

// Space and switch come back; the bytes are the same; a pose on a bound grid
// renders its own rest shape.
TEST_F(MKPoseTargetTest, SavedFormAndRender)
{
    BindGrid();
    MKPoseTarget pose(&node, "Pose 03", 9, 2);
    pose.ResetDeltaStore(9);
    pose.AppendDelta(4, KPoint3(0, 0, 1));
    std::vector<KPoint3> rest(9);
    for (int i = 0; i < 9; ++i) rest[i] = KPoint3(float(i % 3), float(i / 3), 0.5f);
    ASSERT_TRUE(pose.SetBaseVerts(rest.data(), 9));
    pose.KPoseTarget::SetEnabled(false);
    pose.RenderSwatch(MMatrix());
    EXPECT_TRUE(pose.IsSwatchRendered());

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, pose.WriteTo(s));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKPoseTarget copy(&node, 9);
    ASSERT_EQ(0, copy.ReadFrom(s));
    EXPECT_EQ(2, copy.GetSpace());
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_TRUE(copy.IsSwatchRendered());
    KChunkStream again;
    again.BeginWrite();
    copy.WriteTo(again);
    again.EndWrite();
    EXPECT_EQ(Bytes(s), Bytes(again));
}

// With poses kept in object space the mesh shows the offsets as they are.
TEST_F(MKPoseTargetTest, CreateMeshInObjectSpaceAddsTheOffsetsAsTheyAre)
{
    BindGrid();
    node.settings.psdSpace = 1;
    MKPoseTarget pose(&node, "Pose 04", 9, 1);
    pose.ResetDeltaStore(9);
    pose.AppendDelta(4, KPoint3(0.5f, 0, 0));
    const std::vector<std::string> before = Listed("mesh");
    pose.CreateMesh(-1);
    const MPointArray points = NewMeshPoints(before);
    ASSERT_EQ(9u, points.length());
    EXPECT_DOUBLE_EQ(1.5, points[4].x);
    EXPECT_DOUBLE_EQ(1.0, points[4].y);
    EXPECT_DOUBLE_EQ(0.0, points[4].z);
}

// The pose picture: its own rest shape, the neutral's offsets and its own,
// taken as they are while poses are kept in object space; unit normals.
TEST_F(MKPoseTargetTest, SwatchGeometryIsThePoseOnItsRestShape)
{
    BindGrid();
    node.settings.psdSpace = 1;
    MKPoseTarget neutral(&node, "NEUTRAL", 9, 1);
    neutral.ResetDeltaStore(9);
    neutral.AppendDelta(0, KPoint3(0, 0, 0.25f));
    *node.NeutralTargetRef() = &neutral;
    MKPoseTarget pose(&node, "Pose 05", 9, 1);
    pose.ResetDeltaStore(9);
    pose.AppendDelta(4, KPoint3(0.5f, 0, 0));
    std::vector<KPoint3> rest(9);
    for (int i = 0; i < 9; ++i) rest[i] = KPoint3(float(i % 3), float(i / 3), 0.5f);
    ASSERT_TRUE(pose.SetBaseVerts(rest.data(), 9));

    MKSwatchGeometry g;
    const bool built = pose.BuildSwatchGeometry(g);
    *node.NeutralTargetRef() = nullptr;
    ASSERT_TRUE(built);
    EXPECT_EQ(9, g.vertexCount);
    EXPECT_EQ(24u, g.indices.size());
    EXPECT_FLOAT_EQ(0.75f, g.positions[2]);
    EXPECT_FLOAT_EQ(1.5f, g.positions[12]);
    EXPECT_FLOAT_EQ(1.0f, g.positions[13]);
    EXPECT_FLOAT_EQ(0.5f, g.positions[14]);
    for (int v = 0; v < 9; ++v) {
        const float* n = &g.normals[3 * v];
        EXPECT_NEAR(1.0f, n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1e-5f);
    }

    DorvantaSDK::testing::TestNode bare;
    MKPoseTarget orphan(&bare, "Pose 06", 9, 1);
    EXPECT_FALSE(orphan.BuildSwatchGeometry(g));
}

}  // namespace
