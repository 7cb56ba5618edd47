/*
 * Checks that splitting a UV set into triangle levels keeps its numbering, seams, stored form and
 * adjacency consistent. Most tests start from a two-triangle square, built with or without a seam,
 * split it once or twice and compare counts, indices or positions worked out by hand. Each
 * Subdivide adds a level, and the plain accessors then read that new level until another is
 * selected. Serialisation goes through two small helpers that turn a channel into bytes and back,
 * so whole channels can be compared as byte vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KUVSmoother.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/subdiv/KUVSubdivLevel.h"
#include "core/subdiv/tests/StreamRoundTrip.h"

using namespace DorvantaSDK;

namespace {

// Two triangles over the unit square; with seam the shared edge (UVs 0 and
// 2 of the first face) uses UVs 3 and 4 on the second face, at the same
// places.
std::unique_ptr<KUVSubdivChannel> Square(bool seam)
{
    // With seam, UVs 4 and 5 repeat the places of 0 and 2, and the second face is 4, 5, 3. The two
    // faces then have no index in common although they touch.
    auto c = std::make_unique<KUVSubdivChannel>();
    c->Allocate(2, seam ? 6 : 4);
    c->SetId(3);
    const KPoint2 pts[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) c->SetUV(i, pts[i]);
    const int32_t a[3] = {0, 1, 2};
    c->SetFaceUVIndices(0, a);
    if (seam) {
        c->SetUV(4, pts[0]);
        c->SetUV(5, pts[2]);
        const int32_t b[3] = {4, 5, 3};
        c->SetFaceUVIndices(1, b);
    } else {
        const int32_t b[3] = {0, 2, 3};
        c->SetFaceUVIndices(1, b);
    }
    // The level structure has to exist before the first Subdivide; a channel without it refuses to
    // split.
    c->MakeLevels();
    return c;
}

std::vector<uint8_t> WriteBytes(const KUVSubdivChannel& c)
{
    return DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return c.WriteTo(s); });
}

// Returns the reader's result: 0 on success, an error code such as kErrValue when the data is
// refused.
int ReadBytes(KUVSubdivChannel& c, const std::vector<uint8_t>& bytes)
{
    return DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return c.ReadFrom(s); });
}

// The new UVs of a level at the middle of the edge from p to q.
int CountNewUVsAt(const KUVSubdivChannel& c, const KPoint2& p)
{
    // Counting starts after the base level's UVs, so only UVs added by splits can match. Two hits
    // at one place mean that each side of a seam got its own.
    int n = 0;
    for (int u = c.GetLevelUVCount(0); u < (int)c.GetUVCount(); ++u)
        if (c.GetUV(u) == p) ++n;
    return n;
}

}  // namespace

TEST(UVSet, SeamsGiveEachSideItsOwnNewUV)
{
    auto shared = Square(false);
    ASSERT_TRUE(shared->Subdivide(false));
    EXPECT_EQ(shared->GetFaceCount(), 8u);
    // The five edges are the four sides and the diagonal, which both faces use and which therefore
    // gets a single new UV.
    EXPECT_EQ(shared->GetUVCount(), 4u + 5u);  // five UV edges
    EXPECT_EQ(CountNewUVsAt(*shared, KPoint2(0.5f, 0.5f)), 1);

    auto seam = Square(true);
    ASSERT_TRUE(seam->Subdivide(false));
    EXPECT_EQ(seam->GetUVCount(), 6u + 6u);  // the shared edge is two UV edges
    EXPECT_EQ(CountNewUVsAt(*seam, KPoint2(0.5f, 0.5f)), 2);
    // Each side's children use their own new UV: no child of face 0 names a
    // UV that a child of face 1 names, apart from nothing at all.
    std::set<int> first, second;
    // The children of face f are faces 4f to 4f + 3, so 0 to 3 come from the first triangle and 4
    // to 7 from the second.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) {
            first.insert(seam->GetFaceUVIndices(k)[c]);
            second.insert(seam->GetFaceUVIndices(4 + k)[c]);
        }
    for (int u : first) EXPECT_EQ(second.count(u), 0u) << u;
    EXPECT_EQ(seam->GetLevelCount(), 2);
    EXPECT_EQ(seam->GetLevelUVCount(0), 6);
    EXPECT_EQ(seam->GetLevelFaceCount(0), 2);
}

TEST(UVSet, ChildPatternAndMissingUVs)
{
    // The third corner is -1, meaning no UV. UV 2 exists but no face uses it, so its position must
    // not reach any midpoint.
    KUVChannel set(0, 1, 3);
    set.SetUV(0, KPoint2(0, 0));
    set.SetUV(1, KPoint2(1, 0));
    set.SetUV(2, KPoint2(0, 1));
    const int32_t t[3] = {0, 1, -1};
    set.SetFaceUVIndices(0, t);
    KUVSubdivLevel level(&set, 0, 0);
    ASSERT_EQ(level.GetNewFaceCount(), 4);
    ASSERT_EQ(level.GetNewUVCount(), 3);
    // Edge 0 joins UVs 0 and 1; the edges touching -1 give (0, 0).
    int32_t f[4][3];
    // Child 3 is the centre triangle, made only of new UVs. New UVs are numbered after the three
    // old ones, so subtracting 3 gives the index GetNewUV takes, whatever order the edges were
    // numbered in.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(level.GetNewFace(k, f[k]));
    const int e0 = f[3][0] - 3, e1 = f[3][1] - 3, e2 = f[3][2] - 3;
    // Child k keeps corner k, followed by the midpoint of the edge leaving it and that of the edge
    // arriving at it. A missing corner stays -1 in its child.
    EXPECT_EQ(std::vector<int>(f[0], f[0] + 3), (std::vector<int>{0, 3 + e0, 3 + e2}));
    EXPECT_EQ(std::vector<int>(f[1], f[1] + 3), (std::vector<int>{1, 3 + e1, 3 + e0}));
    EXPECT_EQ(std::vector<int>(f[2], f[2] + 3), (std::vector<int>{-1, 3 + e2, 3 + e1}));
    KPoint2 uv;
    ASSERT_TRUE(level.GetNewUV(e0, uv));
    EXPECT_EQ(uv, KPoint2(0.5f, 0));
    ASSERT_TRUE(level.GetNewUV(e1, uv));
    EXPECT_EQ(uv, KPoint2(0, 0));
    ASSERT_TRUE(level.GetNewUV(e2, uv));
    EXPECT_EQ(uv, KPoint2(0, 0));
    EXPECT_FALSE(level.GetNewFace(4, f[0]));

    // A selection splits only the kept faces.
    KUVChannel two(0, 2, 4);
    const int32_t a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
    two.SetFaceUVIndices(0, a);
    two.SetFaceUVIndices(1, b);
    // One flag per face. Face 0 is dropped, so new faces 0 to 3 all come from face 1, whose
    // corners are 0, 2, 3; hence the first corners 0 and 2 below.
    const unsigned char keep[2] = {0, 1};
    KUVSubdivLevel part(&two, 0, 1, keep, nullptr);
    EXPECT_EQ(part.GetNewFaceCount(), 4);
    ASSERT_TRUE(part.GetNewFace(0, f[0]));
    EXPECT_EQ(f[0][0], 0);
    ASSERT_TRUE(part.GetNewFace(1, f[1]));
    EXPECT_EQ(f[1][0], 2);
}

TEST(UVSet, LevelsFollowTheMeshLevelsFaceForFace)
{
    // A UV set with one UV per mesh vertex: every level's UV triples must be
    // the mesh level's vertex triples.
    KMesh base(5, 3);
    for (int v = 0; v < 5; ++v) base.SetVert(v, (float)v, (float)(v % 2), 0);
    base.SetFace(0, KMeshFace(0, 1, 2));
    base.SetFace(1, KMeshFace(2, 1, 3));
    base.SetFace(2, KMeshFace(2, 3, 4));
    KSubdivMesh mesh(base);
    // UV positions are never set because only indices are compared. Equality needs both sides to
    // number their new edge points in the same order: the first split adds seven, giving 12 points
    // and 12 faces.
    KUVSubdivChannel uvs;
    uvs.Allocate(3, 5);
    for (int f = 0; f < 3; ++f) uvs.SetFaceUVIndices(f, base.GetFace(f)->v);
    uvs.MakeLevels();
    for (int l = 0; l < 2; ++l) {
        ASSERT_TRUE(mesh.Subdivide(false, false));
        ASSERT_TRUE(uvs.Subdivide(false));
        ASSERT_EQ((int)uvs.GetFaceCount(), mesh.GetFaceCount());
        ASSERT_EQ((int)uvs.GetUVCount(), mesh.GetVertCount());
        for (int f = 0; f < mesh.GetFaceCount(); ++f)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(uvs.GetFaceUVIndices(f)[c], mesh.GetFace(f)->v[c]) << l << " " << f;
    }
}

TEST(UVSet, GlobalAccessExtractsAndRemovingLevels)
{
    auto c = Square(false);
    ASSERT_TRUE(c->Subdivide(false));
    ASSERT_TRUE(c->Subdivide(false));
    // The counts go 4, 9, 25: the first split adds 5 edge UVs and the second 16. Index 25 is thus
    // one past the end, and reading it gives (0, 0).
    const int total = (int)c->GetUVCount();
    EXPECT_EQ(c->GetGlobalUV(total), KPoint2(0, 0));
    c->SetGlobalUV(total, KPoint2(5, 5));  // ignored
    c->SetGlobalUV(total - 1, KPoint2(0.25f, 0.75f));
    EXPECT_EQ(c->GetUV(total - 1), KPoint2(0.25f, 0.75f));

    // The extracted channel belongs to the caller, hence the unique_ptr. It keeps the id of its
    // source.
    std::unique_ptr<KUVChannel> top(c->ExtractTopLevel());
    EXPECT_EQ(top->GetId(), 3);
    EXPECT_EQ((int)top->GetUVCount(), total);
    EXPECT_EQ(top->GetFaceCount(), 32u);
    std::unique_ptr<KUVChannel> one(c->ExtractLevel(1));
    EXPECT_EQ(one->GetFaceCount(), 8u);
    EXPECT_EQ(one->GetFaceUVIndices(5)[1], c->GetLevelFaceUVIndices(5, 1)[1]);
    std::unique_ptr<KUVChannel> base(c->ExtractLevel(0));
    EXPECT_EQ(base->GetFaceCount(), 2u);

    // Selecting level 1 changes what the plain accessors report, 8 faces instead of 32, without
    // discarding level 2. Two removals then lead back to the base, which cannot itself be removed.
    c->GetSubdivCollection()->SetCurrentLevel(1);
    EXPECT_EQ(c->GetFaceCount(), 8u);
    ASSERT_TRUE(c->RemoveTopLevel());
    EXPECT_EQ(c->GetLevelCount(), 2);
    EXPECT_EQ(c->GetUVCount(), 9u);
    ASSERT_TRUE(c->RemoveTopLevel());
    EXPECT_EQ(c->GetLevelCount(), 1);
    EXPECT_EQ(c->GetLevelUVArray(), nullptr);
    EXPECT_EQ(c->GetLevelFaceUVArray(), nullptr);
    EXPECT_FALSE(c->RemoveTopLevel());

    KUVSubdivChannel noLevels;
    EXPECT_FALSE(noLevels.Subdivide(false));
}

// A smoothed split must equal a plain split followed by one Smooth(1, true) call on the extracted
// top level, so the two squares have to start out identical.
TEST(UVSet, SmoothingRelaxesTheNewLevel)
{
    auto smooth = Square(false);
    auto plain = Square(false);
    ASSERT_TRUE(smooth->Subdivide(true));
    ASSERT_TRUE(plain->Subdivide(false));
    std::unique_ptr<KUVChannel> top(plain->ExtractTopLevel());
    KUVSmoother s(top.get());
    s.Smooth(1, true);
    for (int i = 0; i < (int)smooth->GetUVCount(); ++i) EXPECT_EQ(smooth->GetUV(i), s.GetValues()[i]) << i;
}

TEST(UVSet, NormalizeScalesDownOnlyAboveOne)
{
    KUVChannel c(0, 0, 2);
    c.SetUV(0, KPoint2(0.5f, 0.25f));
    c.SetUV(1, KPoint2(1, 1));
    c.Normalize();
    EXPECT_EQ(c.GetUV(0), KPoint2(0.5f, 0.25f));
    // Each axis is scaled by its own maximum. Here u reaches 2 and is halved, while v stays within
    // 1 and is left alone, so (0.5, 0.25) becomes (0.25, 0.25).
    c.SetUV(1, KPoint2(2, 0.5f));
    c.Normalize();
    EXPECT_EQ(c.GetUV(0), KPoint2(0.25f, 0.25f));
    EXPECT_EQ(c.GetUV(1), KPoint2(1, 0.5f));
}

TEST(UVSet, ChunksRoundTripByteExact)
{
    auto c = Square(true);
    ASSERT_TRUE(c->Subdivide(false));
    ASSERT_TRUE(c->Subdivide(false));
    std::vector<uint8_t> bytes = WriteBytes(*c);
    // 1552 { 1553 { 1536 { 1537 id ...
    const uint8_t head[] = {'!', 1552 & 0xff, 1552 >> 8, '!', 1553 & 0xff, 1553 >> 8, '!', 1536 & 0xff, 1536 >> 8,
                            '!', 1537 & 0xff, 1537 >> 8, '@', 3, 0, 0, 0, '*',
                            '!', 1538 & 0xff, 1538 >> 8, '@', 6, 0, 0, 0, '*',
                            '!', 1540 & 0xff, 1540 >> 8, '$', 48, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + sizeof(head)),
              std::vector<uint8_t>(head, head + sizeof(head)));
    KUVSubdivChannel back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(WriteBytes(back), bytes);
    EXPECT_EQ(back.GetUVCount(), c->GetUVCount());
    // The seam square has 6, 12 and then 30 UVs, so index 20 belongs to the second split and shows
    // that the top level came back too.
    EXPECT_EQ(back.GetUV(20), c->GetUV(20));

    KUVSubdivChannel copy(*c);
    EXPECT_EQ(WriteBytes(copy), bytes);
}

TEST(UVSet, ReaderRefusesIndicesPastTheUVs)
{
    auto c = Square(false);
    // The square has UVs 0 to 3, making 4 the first bad index. The setter and writer let it
    // through; the reader refuses it and leaves the target with no UVs and no levels.
    const int32_t bad[3] = {0, 1, 4};
    c->SetFaceUVIndices(1, bad);  // UV 4 does not exist
    std::vector<uint8_t> bytes = WriteBytes(*c);
    KUVSubdivChannel back;
    EXPECT_EQ(ReadBytes(back, bytes), KChunkStream::kErrValue);
    EXPECT_EQ(back.GetUVCount(), 0u);
    EXPECT_EQ(back.GetSubdivCollection(), nullptr);
}

TEST(UVSet, AdjacencyListsReadTheCurrentLevel)
{
    auto c = Square(true);
    ASSERT_TRUE(c->Subdivide(false));
    KAdjFaceList faces(c.get(), nullptr, nullptr);
    // Built from the face list, so that list must come first.
    KAdjVertList neighbours(&faces, c.get());
    KAdjFaceList2 across(c.get(), nullptr, nullptr);
    EXPECT_EQ(faces.GetVertCount(), (int)c->GetUVCount());
    // Base UV 1 is a corner of one face of the first side, which the split
    // leaves as one child.
    ASSERT_NE(faces.GetItem(1), nullptr);
    EXPECT_EQ(faces.GetItem(1)->GetCount(), 1u);
    // The one child at UV 1 has two other corners, both new edge UVs, which are its only
    // neighbours.
    EXPECT_EQ(neighbours.GetItem(1)->size(), 2u);
    // The centre child of each side has three neighbours across its edges,
    // none across the seam.
    const KFaceAdj* centre = across.GetFaceAdj(3);
    EXPECT_EQ(centre->has[0] + centre->has[1] + centre->has[2], 3);
}
