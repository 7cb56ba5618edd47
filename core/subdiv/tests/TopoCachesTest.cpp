/*
 * Exercises the chunk-stream form of the per-level topology cache and of the list that holds such
 * caches. Most tests build an object, write it to a byte vector, read those bytes into a fresh
 * object, then compare getters or write again and compare bytes. Others assemble or patch the
 * bytes by hand to reach input the writer did not produce, such as absent members, a wrong count
 * or a cut stream. A read result of 0 means success; other values are error codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/tests/StreamRoundTrip.h"

using namespace DorvantaSDK;

namespace {

// The lambda hands the open stream to the object's own Write, so one helper serves both the single
// cache and the list.
template <class T>
std::vector<uint8_t> WriteBytes(const T& obj)
{
    return DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return obj.Write(s); });
}

// Returns the code from the read so that tests can expect failure as well as success. The object
// is passed in, so what a failed read left in it can still be inspected.
template <class T>
int ReadBytes(T& obj, const std::vector<uint8_t>& bytes)
{
    return DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return obj.Read(s); });
}

// Searches for the raw three bytes of a tag: '!' and then the number, low byte first. Tag 1688
// (0x0698) is looked for as '!', 0x98, 0x06. Nothing is parsed, so nesting plays no part.
bool HasTag(const std::vector<uint8_t>& b, uint16_t tag)
{
    const uint8_t t[3] = {'!', (uint8_t)(tag & 0xff), (uint8_t)(tag >> 8)};
    return std::search(b.begin(), b.end(), t, t + 3) != b.end();
}

// Stream bytes: header, body, stream end.
std::vector<uint8_t> Stream(std::initializer_list<uint8_t> body)
{
    std::vector<uint8_t> b = {'0', '0', '7', '<'};
    b.insert(b.end(), body);
    b.push_back('>');
    return b;
}

}  // namespace

TEST(TopoCache, StepWithoutSmoothingHasNoAdjacency)
{
    KQuadLevelTopoCache c(2, false, true);
    std::vector<uint8_t> bytes = WriteBytes(c);
    EXPECT_FALSE(HasTag(bytes, KQuadLevelTopoCache::kTagAdjacency));
    EXPECT_FALSE(HasTag(bytes, KQuadLevelTopoCache::kTagLevel));
    EXPECT_FALSE(HasTag(bytes, KQuadLevelTopoCache::kTagCoords));
    KQuadLevelTopoCache back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(back.GetLevelIndex(), 2);
    EXPECT_FALSE(back.GetSmooth());
    EXPECT_TRUE(back.GetKeepOpenEdges());
    EXPECT_EQ(back.GetAdjacency(), nullptr);
    // Writing the copy again also covers stored state that the getters above do not compare.
    EXPECT_EQ(WriteBytes(back), bytes);
}

TEST(TopoCache, MissingMembersKeepTheDefaults)
{
    // 1680 { 1683 { int 4 } }
    std::vector<uint8_t> bytes = Stream({'!', 1680 & 0xff, 1680 >> 8, '!', 1683 & 0xff, 1683 >> 8, '@', 4, 0, 0, 0,
                                         '*', '*'});
    // The two '*' bytes close 1683 first and then 1680, so the level index is the only member
    // present.
    KQuadLevelTopoCache c;
    ASSERT_EQ(ReadBytes(c, bytes), 0);
    EXPECT_EQ(c.GetLevelIndex(), 4);
    EXPECT_TRUE(c.GetSmooth());
    EXPECT_TRUE(c.GetKeepOpenEdges());
    EXPECT_EQ(c.GetLevel(), nullptr);
    EXPECT_EQ(c.GetAdjacency(), nullptr);
    EXPECT_EQ(c.GetCoords(), nullptr);
    EXPECT_EQ(c.GetCoordCount(), 0);
}

TEST(TopoCache, CoordinatesRoundTrip)
{
    KQuadLevelTopoCache c(1, true, false);
    ASSERT_TRUE(c.AllocCoords(5));
    for (int i = 0; i < 5; ++i) c.SetCoord(i, KPoint3(i * 0.25f, 1 - i * 0.25f, 0));
    std::vector<uint8_t> bytes = WriteBytes(c);
    // The coordinate member holds a 60-byte block.
    const uint8_t head[8] = {'!', 1688 & 0xff, 1688 >> 8, '$', 60, 0, 0, 0};
    // Five points of three 4-byte floats give 60, stored as a little-endian length after the '$'
    // marker.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), head, head + 8), bytes.end());
    KQuadLevelTopoCache back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(back.GetCoordCount(), 5);
    EXPECT_TRUE(back.GetOwnsCoords());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*back.GetCoord(i), KPoint3(i * 0.25f, 1 - i * 0.25f, 0));

    // A count that does not match the block is refused.
    std::vector<uint8_t> bad = bytes;
    const uint8_t countTag[3] = {'!', 1687 & 0xff, 1687 >> 8};
    auto it = std::search(bad.begin(), bad.end(), countTag, countTag + 3);
    ASSERT_NE(it, bad.end());
    // Offsets 0 to 2 are the tag and 3 is the marker, so 4 is the low byte of the count; 5 becomes
    // 6 while the block still holds five points.
    it[4] = 6;  // after the tag and the int marker
    KQuadLevelTopoCache refused;
    EXPECT_EQ(ReadBytes(refused, bad), KChunkStream::kErrValue);
    EXPECT_EQ(refused.GetCoords(), nullptr);
    EXPECT_EQ(refused.GetCoordCount(), 0);

    // Coordinates a read adopted are freed even when the stored flag says
    // the cache does not own them (checked by the leak sanitizer).
    KQuadLevelTopoCache notOwned(1, true, false);
    notOwned.AllocCoords(2);
    std::vector<uint8_t> b2 = WriteBytes(notOwned);
    const uint8_t ownsTag[3] = {'!', 1686 & 0xff, 1686 >> 8};
    auto o = std::search(b2.begin(), b2.end(), ownsTag, ownsTag + 3);
    // Same layout as the count: this clears the low byte of the stored ownership value.
    o[4] = 0;
    KQuadLevelTopoCache readBack;
    ASSERT_EQ(ReadBytes(readBack, b2), 0);
    EXPECT_FALSE(readBack.GetOwnsCoords());
    EXPECT_NE(readBack.GetCoords(), nullptr);
}

TEST(TopoCache, LevelAndAdjacencyRoundTripByteExact)
{
    KMesh m(4, 2);
    for (int v = 0; v < 4; ++v) m.SetVert(v, (float)(v & 1), (float)(v >> 1), 0);
    // The shared edge 0-3 is left unmarked in both faces, which lets the level treat the two
    // triangles as one quad.
    m.SetFace(0, KMeshFace(0, 1, 3, -1, KMeshFace::kEdge0 | KMeshFace::kEdge1));
    m.SetFace(1, KMeshFace(0, 3, 2, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2));
    KQuadLevelTopoCache c(1, true, false);
    KQuadTriSubdivLevel* level = new KQuadTriSubdivLevel(&m, nullptr);
    c.SetLevel(level);
    std::vector<KQuad> quads((size_t)level->GetQuadCount());
    for (int q = 0; q < level->GetQuadCount(); ++q) ASSERT_TRUE(level->GetQuad(q, quads[q]));
    // The list walks the corners with a stride of one KQuad, starting at the first quad's corner
    // array.
    c.SetAdjacency(new KAdjQuadList(level->GetVertCount(), (int)quads.size(), &quads[0].corner[0], sizeof(KQuad)));
    std::vector<uint8_t> bytes = WriteBytes(c);
    KQuadLevelTopoCache back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(WriteBytes(back), bytes);
    ASSERT_NE(back.GetLevel(), nullptr);
    EXPECT_EQ(back.GetLevel()->GetQuadCount(), 4);
    ASSERT_NE(back.GetAdjacency(), nullptr);
    // The centre of the pair lies in all four quads.
    const KAdjQuadList::QuadVector* centre = back.GetAdjacency()->GetItem(quads[0].corner[2]);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->size(), 4u);
}

TEST(TopoCaches, ListWritesNonNullCachesAndReadingAppends)
{
    KTopoCaches list;
    list.Append(new KQuadLevelTopoCache(1, false, false));
    list.Append(nullptr);
    list.Append(new KQuadLevelTopoCache(2, true, false));
    std::vector<uint8_t> bytes = WriteBytes(list);
    KTopoCaches back;
    // A cache already in the list shows that reading appends: one existing plus two read gives
    // three, with the null entry skipped by the writer.
    back.Append(new KQuadLevelTopoCache(7, true, true));
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(static_cast<KQuadLevelTopoCache*>(back.GetCache(1))->GetLevelIndex(), 1);
    EXPECT_EQ(static_cast<KQuadLevelTopoCache*>(back.GetCache(2))->GetLevelIndex(), 2);
    EXPECT_EQ(back.GetCache(3), nullptr);
    EXPECT_EQ(back.GetCache(-1), nullptr);

    // A cache whose read fails stays in the list, and the code is passed up.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 8);
    KTopoCaches partial;
    EXPECT_NE(ReadBytes(partial, cut), 0);
    EXPECT_EQ(partial.GetCount(), 2);
}
