/*
 * Tests the sparse stores of a morph target. A store pairs a vertex map, where -1 means no entry,
 * with a packed array of values; there is one for finest-level deltas, one for base-cage proxy
 * values and one for colours. Offset meshes fill the first two, the traverse, crop and apply
 * methods work from them, and chunk 16 carries the stores with the name, icon, swatch, base
 * positions and joints. SetFromSubdivMesh also derives the proxy, so a test that needs a different
 * proxy sets it afterwards. Reading adds to what the target already holds.
 */
#include "core/morph/KMorphTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/engine/tests/TestNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/morph/KJoint.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::LoadForRead;
using DorvantaSDK::testing::WriteThenRead;
using DorvantaSDK::testing::Written;
using DorvantaSDK::testing::Bytes;
using DorvantaSDK::testing::TestTarget;

namespace {

// A single-level subdivided mesh whose vertices hold the given offsets.
std::unique_ptr<KSubdivMesh> Offsets(const std::vector<KPoint3>& values)
{
    std::unique_ptr<KSubdivMesh> m(new KSubdivMesh(static_cast<int>(values.size()), 1));
    m->ZeroAllLevels();
    for (size_t i = 0; i < values.size(); ++i) m->SetVert(static_cast<int>(i), values[i]);
    return m;
}

// Records the visited vertices and stops after `stopAfter` calls (0: never).
class Recorder : public KMorphTarget::NodeCallback {
public:
    Recorder(int type, bool proxy, int stopAfter = 0) : type(type), proxy(proxy), stopAfter(stopAfter) {}
    int GetType() const override { return type; }
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget&) override
    {
        seen.push_back(i);
        // Returning true ends the walk. The vertex is recorded first, so a stop count of 1 leaves
        // one entry in the list.
        return stopAfter != 0 && static_cast<int>(seen.size()) >= stopAfter;
    }
    int type;
    bool proxy;
    int stopAfter;
    std::vector<int> seen;
};

// A target with deltas at 1 and 3, a proxy at 1 and colours at 0 and 2.
std::unique_ptr<TestTarget> Sample()
{
    std::unique_ptr<TestTarget> t(new TestTarget(nullptr, 4));
    auto off = Offsets({KPoint3(), KPoint3(1, 2, 3), KPoint3(), KPoint3(4, 5, 6)});
    t->SetFromSubdivMesh(off.get());
    // SetFromSubdivMesh has already made a proxy at 1 and 3. This call replaces it, which leaves
    // vertex 3 with a delta but no proxy.
    auto proxy = Offsets({KPoint3(), KPoint3(7, 8, 9), KPoint3(), KPoint3()});
    t->SetProxyFromSubdivMesh(proxy.get());
    return t;
}

int ReadBack(TestTarget& target, const Bytes& body)
{
    KChunkStream s;
    LoadForRead(s, body);
    return target.Read(s);
}

} // namespace

TEST(KMorphTarget, FillsFromOffsetsDroppingOnlyExactZeros)
{
    TestTarget t(nullptr, 4);
    // The zero test is exact: 1e-30 is kept, while -0.0 compares equal to 0 and is dropped. Kept
    // values are packed in vertex order, so vertex 1 maps to 0 and vertex 3 to 1.
    auto off = Offsets({KPoint3(), KPoint3(1e-30f, 0, 0), KPoint3(0, -0.0f, 0), KPoint3(0, 0, 2)});
    ASSERT_TRUE(t.SetFromSubdivMesh(off.get()));
    EXPECT_EQ(t.GetDeltaMap(), (std::vector<int>{-1, 0, -1, 1}));
    ASSERT_EQ(t.GetDeltas().size(), 2u);
    EXPECT_EQ(t.GetDelta(1), KPoint3(1e-30f, 0, 0));
    EXPECT_EQ(t.GetDelta(3), KPoint3(0, 0, 2));
    // Without levels the base cage is the finest level.
    EXPECT_EQ(t.GetProxyMap(), t.GetDeltaMap());
}

// A mesh of many ranges (stored by the workers): the same store, in vertex order, as small ones.
TEST(KMorphTarget, FillsALargeMeshInVertexOrder)
{
    const int n = 100003;
    std::vector<KPoint3> values(n);
    // The last vertex, 100002, is a multiple of 7 and would miss the pattern, so it is added by
    // name to cover the end of the final range. Some of the other vertices hold negative zeros,
    // which must not be stored.
    for (int i = 0; i < n; ++i)
        if (i % 7 == 3 || i == n - 1) values[i] = KPoint3(float(i), -1.0f, 0.5f);
        else if (i % 11 == 0) values[i] = KPoint3(-0.0f, 0.0f, -0.0f);
    TestTarget t(nullptr, n);
    ASSERT_TRUE(t.SetFromSubdivMesh(Offsets(values).get()));
    std::vector<int> map(n, -1);
    // The expected map is counted in one serial pass: vertices 3, 10 and 17 get 0, 1 and 2. Ranges
    // joined in another order would give the same values under different indices.
    int next = 0;
    for (int i = 0; i < n; ++i)
        if (i % 7 == 3 || i == n - 1) map[i] = next++;
    EXPECT_EQ(t.GetDeltaMap(), map);
    ASSERT_EQ(t.GetDeltas().size(), size_t(next));
    for (int i = 0; i < n; ++i)
        if (map[i] >= 0) {
            ASSERT_EQ(t.GetDelta(i), values[i]) << i;
        }
    EXPECT_EQ(t.GetProxyMap(), map);
    EXPECT_EQ(t.GetProxyDeltas(), t.GetDeltas());
}

TEST(KMorphTarget, AllZeroOffsetsKeepOneZeroDelta)
{
    TestTarget t(nullptr, 3);
    auto off = Offsets({KPoint3(), KPoint3(), KPoint3()});
    ASSERT_TRUE(t.SetFromSubdivMesh(off.get()));
    // A target filled with zeros still counts as having deltas, so vertex 0 gets one explicit
    // zero. That keeps it apart from a target that was never filled. The proxy gets no such entry.
    EXPECT_TRUE(t.HasDeltas());
    EXPECT_EQ(t.GetDeltaMap(), (std::vector<int>{0, -1, -1}));
    EXPECT_EQ(t.GetDelta(0), KPoint3());
    EXPECT_TRUE(t.GetProxyDeltas().empty());
}

TEST(KMorphTarget, FillRefusesMissingOrEmptyMeshes)
{
    auto t = Sample();
    std::unique_ptr<KSubdivMesh> empty(new KSubdivMesh());
    EXPECT_FALSE(t->SetFromSubdivMesh(nullptr));
    EXPECT_FALSE(t->SetFromSubdivMesh(empty.get()));
    EXPECT_FALSE(t->SetProxyFromSubdivMesh(nullptr));
    // The refused calls leave the two earlier deltas in place.
    EXPECT_EQ(t->GetDeltas().size(), 2u);
}

TEST(KMorphTarget, TraverseWalksTheStoreTheVisitorAsksFor)
{
    auto t = Sample();
    const int G = KMorphTarget::eGeometryVisitor, C = KMorphTarget::eColorVisitor;
    // The walks begin at vertex 1. A count of 2 covers vertices 1 and 2 and so meets the delta at
    // 1 alone, -1 runs to the end, and 0 visits nothing. The proxy walk does not follow the count:
    // with 0 it still reports vertex 1. Sample stores no colours, so the colour walk is empty, as
    // is the one for the unknown type 7.
    struct Case {
        int type;
        bool proxy;
        int count;
        std::vector<int> expected;
    } cases[] = {
        {G, false, -1, {1, 3}}, {G, false, 2, {1}},    {G, false, 0, {}},   {G, true, 0, {1}},
        {G, true, -1, {1}},     {C, false, -1, {}},    {7, false, -1, {}},
    };
    for (const Case& c : cases) {
        Recorder r(c.type, c.proxy);
        t->Traverse(r, 1, c.count);
        EXPECT_EQ(r.seen, c.expected) << "type " << c.type << " proxy " << c.proxy << " count " << c.count;
    }
    Recorder stopFirst(G, false, 1);
    t->Traverse(stopFirst, 1, -1);
    EXPECT_EQ(stopFirst.seen, (std::vector<int>{1}));
}

TEST(KMorphTarget, CropKeepsEntriesBelowTheLimit)
{
    auto t = Sample();
    // A limit above the map size grows the map with -1 entries and drops nothing.
    EXPECT_TRUE(t->CropVerts(6));
    EXPECT_EQ(t->GetDeltaMap(), (std::vector<int>{-1, 0, -1, 1, -1, -1}));
    EXPECT_EQ(t->GetDeltas().size(), 2u);

    // Cutting to two vertices removes the delta of vertex 3 from the packed array too, not just
    // its map entry.
    EXPECT_TRUE(t->CropVerts(2));
    EXPECT_EQ(t->GetDeltaMap(), (std::vector<int>{-1, 0}));
    ASSERT_EQ(t->GetDeltas().size(), 1u);
    EXPECT_EQ(t->GetDelta(1), KPoint3(1, 2, 3));
    // The base-cage store belongs to the base and is left alone.
    EXPECT_EQ(t->GetProxyMap().size(), 4u);

    TestTarget none(nullptr, 4);
    EXPECT_TRUE(none.CropVerts(1));
    EXPECT_TRUE(none.GetDeltaMap().empty());
}

TEST(KMorphTarget, ApplyCountsWhatFitsTheMesh)
{
    auto t = Sample();
    // Vertex 3 lies outside a mesh of two vertices, so its delta is skipped and one is counted.
    KMesh small(2, 1);
    small.ZeroVerts();
    EXPECT_EQ(t->ApplyToMesh(&small), 1);
    EXPECT_EQ(*small.GetVert(1), KPoint3(1, 2, 3));

    KMesh source(4, 1), dest(3, 1);
    source.ZeroVerts();
    dest.ZeroVerts();
    source.SetVert(1, KPoint3(10, 10, 10));
    // The count is 2 although vertex 3 lies outside the three-vertex destination, so here it
    // follows the source, which has room for both deltas. Vertex 1 becomes (10, 10, 10) + (1, 2,
    // 3).
    EXPECT_EQ(t->ApplyToMesh2(&source, &dest), 2);
    EXPECT_EQ(*dest.GetVert(1), KPoint3(11, 12, 13));
}

TEST(KMorphTarget, BasePositions)
{
    TestTarget t(nullptr, 2);
    KPoint3 p[2] = {KPoint3(1, 1, 1), KPoint3(2, 2, 2)};
    EXPECT_FALSE(t.SetBaseVerts(nullptr, 2));
    EXPECT_FALSE(t.SetBaseVerts(p, 0));
    EXPECT_TRUE(t.SetBaseVerts(p, 2));
    EXPECT_EQ(t.GetBaseVerts()[1], KPoint3(2, 2, 2));

    // Fewer positions than base vertices: the rest read as zero, and the
    // block still covers every base vertex when it is saved.
    TestTarget shortOne(nullptr, 3);
    ASSERT_TRUE(shortOne.SetBaseVerts(p, 1));
    EXPECT_EQ(shortOne.GetBaseVerts()[2], KPoint3());
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(shortOne.Write(s), 0);

    // The vertex counts have to match: three are refused for two base vertices, while a mesh of
    // two replaces the positions set earlier.
    auto three = Offsets({KPoint3(), KPoint3(), KPoint3()});
    EXPECT_FALSE(t.SetBaseVertsFromMesh(three.get()));
    auto two = Offsets({KPoint3(5, 5, 5), KPoint3(6, 6, 6)});
    EXPECT_TRUE(t.SetBaseVertsFromMesh(two.get()));
    EXPECT_EQ(t.GetBaseVerts()[0], KPoint3(5, 5, 5));
}

TEST(KMorphTarget, CopyTakesStoresButNotSwatchOrJoints)
{
    auto t = Sample();
    t->SetName("smile");
    t->SetColor(KPoint3(0.5f, 0.25f, 1));
    KPoint3 base[4];
    t->SetBaseVerts(base, 4);
    t->Joints().push_back(new KJoint());

    TestTarget copy(*t);
    EXPECT_STREQ(copy.GetName(), "smile");
    EXPECT_TRUE(copy.HasDefaultColor());
    EXPECT_EQ(copy.GetColor(), KPoint3());
    EXPECT_EQ(copy.GetDeltaMap(), t->GetDeltaMap());
    EXPECT_EQ(copy.GetProxyMap(), t->GetProxyMap());
    EXPECT_EQ(copy.GetBaseVertCount(), 4);
    ASSERT_NE(copy.GetBaseVerts(), nullptr);
    EXPECT_NE(copy.GetBaseVerts(), t->GetBaseVerts());
    EXPECT_TRUE(copy.Joints().empty());

    // This target was made for nine base vertices but has no positions, and its copy reports 0, so
    // the count is carried over together with the block.
    TestTarget bare(nullptr, 9);
    TestTarget bareCopy(bare);
    EXPECT_EQ(bareCopy.GetBaseVertCount(), 0);
}

TEST(KMorphTarget, LoadingNeedsAnOwner)
{
    auto t = Sample();
    EXPECT_FALSE(t->CopyFromNode(nullptr));
    EXPECT_FALSE(t->LoadToNode());
    EXPECT_FALSE(t->LoadToNodeEx(nullptr));
}

// ---------------------------------------------------------------- chunk 16

TEST(KMorphTargetChunk, WritesTheTabledLayout)
{
    auto t = Sample();
    t->SetName("ab");
    t->icon = {1, 2, 3};
    // A colour at vertex 2 and a proxy value for vertex 0, which has no delta.
    KChunkStream rs;
    LoadForRead(rs, Bytes()
                                 .Begin(16)
                                 .Begin(22).Begin(18).Int(2).End().Begin(23).Float4(0.1f, 0.2f, 0.3f, 0.4f).End().End()
                                 .End());
    ASSERT_EQ(t->Read(rs), 0);
    // Proxy values are written inside a delta's chunk 17. Vertex 0 has a proxy but no delta, so
    // nothing is written for it; vertex 3 has a delta but no proxy, so its entry lacks chunk 27.
    auto proxy = Offsets({KPoint3(3, 3, 3), KPoint3(7, 8, 9), KPoint3(), KPoint3()});
    t->SetProxyFromSubdivMesh(proxy.get());
    t->SetColor(KPoint3(1, 0, 0));
    KPoint3 base[4] = {KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 1), KPoint3(1, 1, 1)};
    t->SetBaseVerts(base, 4);
    KJoint* j = new KJoint();
    j->SetName("jaw");
    j->tag = 5;
    j->rotate = KPoint3(0.5f, 0, 0);
    t->Joints().push_back(j);
    // A null joint is passed over when writing: the expected bytes hold a single joint chunk.
    t->Joints().push_back(nullptr);

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(t->Write(s), 0);

    uint8_t icon[3] = {1, 2, 3};
    Bytes expected;
    // Within an entry chunk 27 has to come before chunk 19, since the reader does not accept a
    // proxy after the delta. Chunk 24 is 0 because SetColor ended the use of the default colour,
    // and chunk 25 holds the colour that was set.
    expected.Begin(16)
        .Begin(21).Str("ab").End()
        .Begin(20).Data(icon, 3).End()
        .Begin(17).Begin(18).Int(1).End().Begin(27).Float3(7, 8, 9).End().Begin(19).Float3(1, 2, 3).End().End()
        .Begin(17).Begin(18).Int(3).End().Begin(19).Float3(4, 5, 6).End().End()
        .Begin(22).Begin(18).Int(2).End().Begin(23).Float4(0.1f, 0.2f, 0.3f, 0.4f).End().End()
        .Begin(24).Int(0).End()
        .Begin(25).Float3(1, 0, 0).End()
        .Begin(26).Data(base, sizeof base).End()
        .Begin(28)
        .Begin(1622).Begin(1623).Int(5).End().Begin(1624).Str("jaw").End().Begin(1625).Float3(0.5f, 0, 0).End()
        .Begin(1626).Float3(0, 0, 0).End().Begin(1627).Float3(0, 0, 0).End().End()
        .End()
        .End();
    EXPECT_EQ(Written(s), expected.b);
}

TEST(KMorphTargetChunk, RoundTripKeepsWhatWasSaved)
{
    auto t = Sample();
    t->SetName("brow");
    t->icon = {9, 8, 7, 6};
    t->SetColor(KPoint3(0.1f, 0.2f, 0.3f));
    KPoint3 base[4] = {KPoint3(1, 2, 3)};
    t->SetBaseVerts(base, 4);
    KJoint* j = new KJoint();
    j->SetName("neck");
    j->scale = KPoint3(1, 1, 1);
    t->Joints().push_back(j);
    auto extra = Offsets({KPoint3(3, 3, 3), KPoint3(), KPoint3(), KPoint3()});
    t->SetProxyFromSubdivMesh(extra.get()); // vertex 0 has a proxy value but no delta

    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) { ASSERT_EQ(t->Write(w), 0); });
    TestTarget back(nullptr, 4);
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_STREQ(back.GetName(), "brow");
    EXPECT_EQ(back.icon, t->icon);
    EXPECT_EQ(back.GetDeltaMap(), t->GetDeltaMap());
    EXPECT_EQ(back.GetDeltas(), t->GetDeltas());
    // The one proxy value belonged to vertex 0, which has no delta, so it was not saved.
    EXPECT_TRUE(back.GetProxyMap().empty());
    EXPECT_TRUE(back.GetProxyDeltas().empty());
    EXPECT_FALSE(back.HasDefaultColor());
    EXPECT_EQ(back.GetColor(), KPoint3(0.1f, 0.2f, 0.3f));
    ASSERT_NE(back.GetBaseVerts(), nullptr);
    EXPECT_EQ(back.GetBaseVerts()[0], KPoint3(1, 2, 3));
    ASSERT_EQ(back.Joints().size(), 1u);
    EXPECT_STREQ(back.Joints()[0]->GetName(), "neck");
    EXPECT_EQ(back.Joints()[0]->scale, KPoint3(1, 1, 1));
    EXPECT_EQ(s.GetDepth(), 0);
}

TEST(KMorphTargetChunk, ReaderGrowsMapsToTheStoredIndex)
{
    TestTarget t(nullptr, 4);
    ASSERT_EQ(ReadBack(t, Bytes().Begin(16).Begin(17).Begin(18).Int(5000).End().Begin(19).Float3(1, 1, 1).End().End().End()),
              0);
    // The target was made for four base vertices, but index 5000 decides the map size. The gap is
    // filled with -1, so no vertex in it appears to have a delta.
    ASSERT_EQ(t.GetDeltaMap().size(), 5001u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(t.GetDeltaMap()[i], -1);
    EXPECT_EQ(t.GetDelta(5000), KPoint3(1, 1, 1));
}

TEST(KMorphTargetChunk, ProxyAfterItsDeltaEndsTheReadWithTheEntryKept)
{
    TestTarget t(nullptr, 4);
    int rc = ReadBack(t, Bytes()
                             .Begin(16)
                             .Begin(17).Begin(18).Int(2).End().Begin(19).Float3(1, 0, 0).End().Begin(27).Float3(2, 0, 0).End().End()
                             .End());
    // The entry is stored as soon as its delta is read. The proxy chunk that follows is out of
    // place and ends the read with a marker error, but the entry is not undone.
    EXPECT_EQ(rc, KChunkStream::kErrMarker);
    EXPECT_EQ(t.GetDelta(2), KPoint3(1, 0, 0));
    EXPECT_TRUE(t.GetProxyDeltas().empty());
}

TEST(KMorphTargetChunk, DefaultColorIsSetOnlyByOne)
{
    // Chunk 24 is compared with 1, not tested for non-zero: 2 and -1 count as no default colour.
    for (int v : {0, 2, -1, 1}) {
        TestTarget t(nullptr, 1);
        ASSERT_EQ(ReadBack(t, Bytes().Begin(16).Begin(24).Int(v).End().End()), 0);
        EXPECT_EQ(t.HasDefaultColor(), v == 1) << v;
    }
}

TEST(KMorphTargetChunk, ReaderRefusesUntrustworthyIndicesAndSizes)
{
    KPoint3 three[3];
    // An index is checked before the map grows to it: -1 is no index, and 1 << 29 would ask for
    // more than 500 million entries. Three base positions fall short of the four vertices the
    // target was made for. Each case has to fail with a value error and leave the stores empty.
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"negative delta index", Bytes().Begin(16).Begin(17).Begin(18).Int(-1).End().Begin(19).Float3(1, 0, 0).End().End().End()},
        {"huge delta index",
         Bytes().Begin(16).Begin(17).Begin(18).Int(1 << 29).End().Begin(19).Float3(1, 0, 0).End().End().End()},
        {"negative colour index",
         Bytes().Begin(16).Begin(22).Begin(18).Int(-7).End().Begin(23).Float4(1, 0, 0, 1).End().End().End()},
        {"short base positions", Bytes().Begin(16).Begin(26).Data(three, sizeof three).End().End()},
    };
    for (Case& c : cases) {
        TestTarget t(nullptr, 4);
        EXPECT_EQ(ReadBack(t, c.body), KChunkStream::kErrValue) << c.what;
        EXPECT_TRUE(t.GetDeltas().empty()) << c.what;
        EXPECT_TRUE(t.GetColorDeltas().empty()) << c.what;
        EXPECT_EQ(t.GetBaseVerts(), nullptr) << c.what;
    }
}

TEST(KMorphTargetChunk, ReaderAddsToWhatTheTargetHolds)
{
    auto t = Sample();
    // A second entry for vertex 1 takes over; the first value stays packed.
    ASSERT_EQ(ReadBack(*t, Bytes().Begin(16).Begin(17).Begin(18).Int(1).End().Begin(19).Float3(9, 9, 9).End().End().End()),
              0);
    // Sample packs vertex 1 at 0 and vertex 3 at 1. The new value goes in at 2 and the map entry
    // of vertex 1 moves there, so the value at 0 is no longer reached through the map.
    EXPECT_EQ(t->GetDeltas().size(), 3u);
    EXPECT_EQ(t->GetDelta(1), KPoint3(9, 9, 9));
    EXPECT_EQ(t->GetDelta(3), KPoint3(4, 5, 6));
}

TEST(KMorphTargetChunk, UnknownChunks)
{
    // An empty unknown chunk is passed over; one holding a value ends the read.
    TestTarget a(nullptr, 1);
    EXPECT_EQ(ReadBack(a, Bytes().Begin(16).Begin(99).End().Begin(25).Float3(1, 2, 3).End().End()), 0);
    EXPECT_EQ(a.GetColor(), KPoint3(1, 2, 3));
    TestTarget b(nullptr, 1);
    EXPECT_EQ(ReadBack(b, Bytes().Begin(16).Begin(99).Int(4).End().Begin(25).Float3(1, 2, 3).End().End()),
              KChunkStream::kErrMarker);
    // The read ended inside chunk 99, before it got to the colour, which is still zero.
    EXPECT_EQ(b.GetColor(), KPoint3());
}

// ------------------------------------------------------- meshes with levels

TEST(KMorphTargetLevels, FillTakesTheFinestLevelAndTheCage)
{
    // The levels share one running index over 15 vertices. The odd ones are non-zero, so 1, 3 and
    // on to 13 give seven deltas, and of the three cage vertices just vertex 1 has a proxy.
    auto offsets = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return i % 2 ? KPoint3(i, 0, 0) : KPoint3(); });
    ASSERT_TRUE(offsets);
    TestTarget t(nullptr, 3);
    ASSERT_TRUE(t.SetFromSubdivMesh(offsets.get()));
    ASSERT_EQ(t.GetDeltaMap().size(), 15u);
    EXPECT_EQ(t.GetDeltas().size(), 7u);
    EXPECT_EQ(t.GetDelta(13), KPoint3(13, 0, 0));
    EXPECT_EQ(t.GetProxyMap(), (std::vector<int>{-1, 0, -1}));
    EXPECT_EQ(t.GetProxyDelta(1), KPoint3(1, 0, 0));
}

TEST(KMorphTargetLevels, CageIsDerivedAgainFromTheDeltas)
{
    auto offsets = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return KPoint3(i + 1, 0, 0); });
    TestTarget t(nullptr, 3);
    t.SetFromSubdivMesh(offsets.get());
    // This proxy disagrees with the deltas, (0, 5, 0) against (i + 1, 0, 0), so the rebuild has
    // something to replace. The result has to be the deltas of vertices 0 to 2.
    auto other = DorvantaSDK::testing::LeveledMesh(2, [](int) { return KPoint3(0, 5, 0); });
    t.SetProxyFromSubdivMesh(other.get());

    auto shape = DorvantaSDK::testing::LeveledMesh(2);
    t.RebuildProxy(shape.get());
    EXPECT_EQ(t.GetProxyMap(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.GetProxyDeltas(), (std::vector<KPoint3>{KPoint3(1, 0, 0), KPoint3(2, 0, 0), KPoint3(3, 0, 0)}));
    // The mesh handed in is only copied.
    EXPECT_EQ(shape->GetLevelCount(), 3);
    EXPECT_EQ(shape->GetGlobalVert(0), KPoint3());

    // With no deltas there is nothing to derive a cage from, and the three proxy values stay.
    TestTarget empty(nullptr, 3);
    empty.SetProxyFromSubdivMesh(other.get());
    empty.RebuildProxy(shape.get());
    EXPECT_EQ(empty.GetProxyDeltas().size(), 3u);
}

TEST(KMorphTargetLevels, CropToACoarserLevel)
{
    auto offsets = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return KPoint3(i + 1, 0, 0); });
    TestTarget t(nullptr, 3);
    t.SetFromSubdivMesh(offsets.get());
    // Six vertices make up the mesh down to level 1, so the cut drops the nine that level 2 added
    // and the coarser ones keep their indices.
    ASSERT_TRUE(t.CropVerts(6));
    EXPECT_EQ(t.GetDeltaMap(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(t.GetDeltas().size(), 6u);
    EXPECT_EQ(t.GetDelta(5), KPoint3(6, 0, 0));
}

TEST(KMorphTarget, CopyFromNodeTakesTheRestPositions)
{
    DorvantaSDK::testing::TestNode node;
    node.SetMeshObject(DorvantaSDK::testing::GridObject(&node, 2).release());
    ASSERT_NE(node.GetMeshObject(), nullptr);
    int count = 0;
    const KPoint3* rest = node.GetMeshObject()->GetRestVerts(count);
    ASSERT_GT(count, 0);

    TestTarget t(&node, count);
    // The argument is null, but the target has an owner, and the rest positions still arrive from
    // the owner's mesh object.
    t.CopyFromNode(nullptr);
    ASSERT_NE(t.GetBaseVerts(), nullptr);
    for (int i = 0; i < count; ++i) EXPECT_EQ(t.GetBaseVerts()[i], rest[i]) << i;
    node.ReleaseMeshObject();
}
