/*
 * Tests for a collection that stacks subdivision layers on a base mesh. They check the global
 * numbering that runs on from the base through each layer, the current level as layers are pushed,
 * popped and stepped through, and deep copies and byte streams. Streams go through WriteBytes and
 * ReadBytes, and ExpectSameLayers compares two collections layer by layer. Byte equality after
 * writing again backs up those comparisons, since it also covers data that the helper does not
 * look at, such as quad pairs. The last test builds its streams by hand to reach the reader's
 * error results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/subdiv/EntireQuadSubdivLayer.h"
#include "core/subdiv/EntireSubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"

using namespace DorvantaSDK;

namespace {

typedef std::vector<unsigned char> Bytes;

// Returns the bytes only after EndWrite, so the result is a complete stream that ReadBytes can
// take or that can be compared byte for byte.
Bytes WriteBytes(const KSubdivCollection& c) {
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(c.WriteTo(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// Hands back the reader's own result instead of asserting on it, because some tests expect a
// nonzero code. The buffer has to be sized before the copy and filled before BeginRead.
int ReadBytes(KSubdivCollection& c, const Bytes& b) {
    KChunkStream s;
    EXPECT_EQ(s.Resize((uint32_t)b.size()), 0);
    std::memcpy(s.GetData(), b.data(), b.size());
    EXPECT_EQ(s.BeginRead(), 0);
    return c.ReadFrom(s);
}

// Describe returns the text length without the terminating zero, which is checked against strlen
// on every call.
std::string Describe(const ISubdivLayer* l) {
    char buf[ISubdivLayer::kDescribeBufferSize];
    int n = l->Describe(buf);
    EXPECT_EQ(n, (int)std::strlen(buf));
    return buf;
}

// Compares layer by layer through the public getters. Pair lists and the extra list are not
// compared here, so tests that need them check them separately.
void ExpectSameLayers(const KSubdivCollection& a, const KSubdivCollection& b) {
    // A differing level count must stop the helper, or the loop would dereference a null layer.
    // ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(a.GetLevelCount(), b.GetLevelCount());
    EXPECT_EQ(a.GetBaseVertCount(), b.GetBaseVertCount());
    EXPECT_EQ(a.GetBaseFaceCount(), b.GetBaseFaceCount());
    EXPECT_EQ(a.GetCurrentLevel(), b.GetCurrentLevel());
    // Layers start at id 1, as level 0 is the base and has no layer object.
    for (int id = 1; id < a.GetLevelCount(); ++id) {
        const ISubdivLayer* x = a.GetLayer(id);
        const ISubdivLayer* y = b.GetLayer(id);
        EXPECT_EQ(x->GetType(), y->GetType());
        EXPECT_EQ(x->GetParentFirstFace(), y->GetParentFirstFace());
        EXPECT_EQ(x->GetParentLastFace(), y->GetParentLastFace());
        EXPECT_EQ(x->GetParentFirstVert(), y->GetParentFirstVert());
        EXPECT_EQ(x->GetParentLastVert(), y->GetParentLastVert());
        EXPECT_EQ(x->GetNewVertCount(), y->GetNewVertCount());
        EXPECT_EQ(x->GetFaceCount(), y->GetFaceCount());
        EXPECT_EQ(x->GetVertCount(), y->GetVertCount());
        // Only b's layers are checked for their owner: a copied or freshly read layer must point
        // to its new collection, not to the one it came from.
        EXPECT_EQ(y->GetOwner(), &b);
    }
}

}  // namespace

TEST(SubdivCollection, NewCollectionHasOnlyTheBase) {
    KSubdivCollection c(8, 12);
    EXPECT_EQ(c.GetLevelCount(), 1);
    EXPECT_EQ(c.GetCurrentLevel(), 0);
    EXPECT_EQ(c.GetSubVertCount(), 0);
    EXPECT_EQ(c.GetSubFaceCount(), 0);
    EXPECT_EQ(c.GetLayer(1), nullptr);
    EXPECT_EQ(c.GetLayer(0), nullptr);
    EXPECT_FALSE(c.SetCurrentLevel(1));
    EXPECT_TRUE(c.SetCurrentLevel(0));
    EXPECT_FALSE(c.PopLayer());
}

TEST(SubdivCollection, LayerArithmetic) {
    KSubdivCollection c(8, 12);
    // Each pushed layer has four faces per parent face, so only the new vertex count is passed: 12
    // base faces give 48, then 192. Global face ids run on from the base: 0 to 11, 12 to 59, 60 to
    // 251. A layer's vertex count includes the coarser ones: 8 + 18 = 26, then 26 + 72 = 98.
    ASSERT_TRUE(c.PushLayer(18));
    ASSERT_TRUE(c.PushLayer(72));
    const ISubdivLayer* l1 = c.GetLayer(1);
    const ISubdivLayer* l2 = c.GetLayer(2);
    ASSERT_TRUE(l1 && l2);
    EXPECT_EQ(c.GetCurrentLevel(), 2);
    EXPECT_EQ(l1->GetNext(), l2);
    EXPECT_EQ(l2->GetPrev(), l1);

    struct Row {
        const char* what;
        int got, want;
    };
    // A parent is the level face divided by four, plus the first global id of the parent level.
    // Global face 17 is level-1 face 17 - 12 = 5, whose parent is 5 / 4 = 1; level-2 face 9 gives
    // 9 / 4 = 2, and 12 + 2 = 14. The parent range rows pack two ids into one number, first * 1000
    // + last, so 12059 means 12 to 59.
    const Row rows[] = {
        {"l1 parent first face", l1->GetParentFirstFace(), 0},
        {"l1 parent last face", l1->GetParentLastFace(), 11},
        {"l1 parent first vert", l1->GetParentFirstVert(), 0},
        {"l1 parent last vert", l1->GetParentLastVert(), 7},
        {"l1 faces", l1->GetFaceCount(), 48},
        {"l1 verts", l1->GetVertCount(), 26},
        {"l1 first face", l1->GetFirstFace(), 12},
        {"l1 last face", l1->GetLastFace(), 59},
        {"l1 first vert", l1->GetFirstVert(), 8},
        {"l1 last vert", l1->GetLastVert(), 25},
        {"l1 parent of level face 5", l1->GetParentFace(5), 1},
        {"l1 parent of global face 17", l1->GetParentOfGlobalFace(17), 1},
        {"l1 total faces", l1->GetTotalFaceCount(), 60},
        {"l1 level to global face", l1->LevelToGlobalFace(3), 15},
        {"l1 global to level face", l1->GlobalToLevelFace(15), 3},
        {"l1 vertex map", l1->LevelToGlobalVert(20) + l1->GlobalToLevelVert(20), 40},
        {"l2 parent faces", l2->GetParentFirstFace() * 1000 + l2->GetParentLastFace(), 12059},
        {"l2 parent verts", l2->GetParentFirstVert() * 1000 + l2->GetParentLastVert(), 8025},
        {"l2 faces", l2->GetFaceCount(), 192},
        {"l2 first face", l2->GetFirstFace(), 60},
        {"l2 total faces", l2->GetTotalFaceCount(), 252},
        {"l2 sub faces", l2->GetSubFaceCount(), 240},
        {"l2 sub verts", l2->GetSubVertCount(), 90},
        {"l2 verts", l2->GetVertCount(), 98},
        {"l2 parent of level face 9", l2->GetParentFace(9), 14},
        {"collection sub faces", c.GetSubFaceCount(), 240},
        {"collection sub verts", c.GetSubVertCount(), 90},
        {"collection levels", c.GetLevelCount(), 3},
        // Level-2 face 100 lies in global face 37 (level-1 face 25), which lies in base face 6.
        {"ancestor on the base", c.GetAncestorFace(100, 2), 6},
        {"ancestor on level 1", c.GetAncestorFace(100, 2, 1), 25},
        {"ancestor on its own level", c.GetAncestorFace(100, 2, 2), 100},
        {"ancestor of a level-1 face", c.GetAncestorFace(47, 1), 11},
        {"ancestor of a base face", c.GetAncestorFace(11, 0), 11},
        {"face past its level", c.GetAncestorFace(192, 2), -1},
        {"negative face", c.GetAncestorFace(-1, 2), -1},
        {"level without a layer", c.GetAncestorFace(0, 3), -1},
        {"lowest level above the level", c.GetAncestorFace(0, 1, 2), -1},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
    EXPECT_EQ(Describe(l1), "1 Tri [f48 v26]");
    EXPECT_EQ(Describe(l2), "2 Tri [f192 v98]");

    // A quad layer is given its face count as well: 16 faces after 2 base faces take global ids 2
    // to 17, and 4 + 5 vertices make 9.
    KSubdivCollection q(4, 2);
    ASSERT_TRUE(q.PushQuadLayer(5, 16));
    EXPECT_EQ(Describe(q.GetLayer(1)), "1 Quad [f16 v9]");
    EXPECT_EQ(q.GetLayer(1)->GetType(), eLayerQuad);
    EXPECT_EQ(q.GetLayer(1)->GetLastFace(), 17);
}

TEST(SubdivCollection, CurrentLevelFollowsPushesAndPops) {
    KSubdivCollection c(8, 12);
    c.PushLayer(18);
    c.PushLayer(72);
    // Popping a layer above the current level leaves the current level alone; popping the current
    // one, as further down, moves it to the level below.
    ASSERT_TRUE(c.SetCurrentLevel(0));
    ASSERT_TRUE(c.PopLayer());
    EXPECT_EQ(c.GetCurrentLevel(), 0);
    c.PushLayer(72);
    ASSERT_TRUE(c.SetCurrentLevel(2));
    ASSERT_TRUE(c.PopLayer());
    EXPECT_EQ(c.GetCurrentLevel(), 1);
    // The remaining layer must drop its link to the popped one, or walking the list would reach a
    // removed layer.
    EXPECT_EQ(c.GetLayer(1)->GetNext(), nullptr);
    EXPECT_FALSE(c.SetCurrentLevel(2));
    EXPECT_EQ(c.GetCurrentLevel(), 1);
    ASSERT_TRUE(c.PopLayer());
    EXPECT_EQ(c.GetLevelCount(), 1);
    EXPECT_EQ(c.GetCurrentLevel(), 0);
    EXPECT_EQ(c.GetFirst(), nullptr);

    c.PushLayer(18);
    c.PushLayer(72);
    // Stepping stops at both ends: it returns false at level 2 going finer and at level 0 going
    // coarser.
    c.SetCurrentLevel(0);
    EXPECT_TRUE(c.StepFiner());
    EXPECT_EQ(c.GetCurrentLevel(), 1);
    EXPECT_TRUE(c.StepFiner());
    EXPECT_FALSE(c.StepFiner());
    EXPECT_TRUE(c.StepCoarser());
    EXPECT_TRUE(c.StepCoarser());
    EXPECT_EQ(c.GetCurrentLevel(), 0);
    EXPECT_FALSE(c.StepCoarser());
}

// The copy belongs to the caller, which deletes it. Its layers have to be linked to each other and
// to the copy, not to the source.
TEST(SubdivCollection, CloneKeepsLayersAndPairing) {
    KSubdivCollection c(4, 2);
    c.PushLayer(5);
    c.PushQuadLayer(30, 64, {{0, 1}, {2, 3}}, {7});
    c.SetCurrentLevel(1);
    KSubdivCollection* copy = c.Clone();
    ExpectSameLayers(c, *copy);
    EXPECT_EQ(copy->GetLayer(2)->GetOwner(), copy);
    EXPECT_EQ(copy->GetLayer(2)->GetPrev(), copy->GetLayer(1));
    EXPECT_EQ(copy->GetLast(), copy->GetLayer(2));
    const auto* quad = static_cast<const EntireQuadSubdivLayer*>(copy->GetLayer(2));
    EXPECT_EQ(quad->GetPairs().size(), 2u);
    EXPECT_EQ(quad->GetExtra(), (std::vector<int>{7}));
    EXPECT_EQ(WriteBytes(*copy), WriteBytes(c));
    delete copy;
}

TEST(SubdivCollection, ChunkRoundTrip) {
    KSubdivCollection c(4, 2);
    c.PushLayer(5);
    c.PushQuadLayer(30, 64, {{0, 1}, {2, 3}}, {});
    // Pushed without pairs, to show that an empty list reads back empty and writes no block of its
    // own.
    c.PushQuadLayer(100, 256);
    c.SetCurrentLevel(2);
    Bytes bytes = WriteBytes(c);
    KSubdivCollection back(4, 2);
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    ExpectSameLayers(c, back);
    EXPECT_EQ(static_cast<const EntireQuadSubdivLayer*>(back.GetLayer(3))->GetPairs().size(), 0u);
    EXPECT_EQ(WriteBytes(back), bytes);
    // Only the layer with pairs wrote a pair block.
    int pairBlocks = 0;
    // A tag is written as '!' followed by its number, low byte first. Testing i + 2 against the
    // size keeps the three-byte look inside the buffer without subtracting from an unsigned size.
    for (size_t i = 0; i + 2 < bytes.size(); ++i)
        if (bytes[i] == '!' && bytes[i + 1] == (1421 & 0xFF) && bytes[i + 2] == (1421 >> 8)) ++pairBlocks;
    EXPECT_EQ(pairBlocks, 1);
}

// A quad step's pairs (quad q as faces 2q, 2q + 1) are held as their count;
// they read, clone and write exactly as the same pairs listed one by one, and
// any other order is kept as it is.
TEST(SubdivCollection, QuadPairsInStepOrderActAsListed) {
    // The first list is in step order, the second has one pair flipped to (3, 2), and the third
    // has its pairs swapped. The last two must not be turned into the step order.
    const std::vector<std::pair<KQuadPairList, std::vector<std::pair<int, int> > > > cases = {
        {KQuadPairList::Consecutive(3), {{0, 1}, {2, 3}, {4, 5}}},
        {KQuadPairList{{0, 1}, {3, 2}, {4, 5}}, {{0, 1}, {3, 2}, {4, 5}}},
        {KQuadPairList{{2, 3}, {0, 1}}, {{2, 3}, {0, 1}}},
    };
    for (const auto& c : cases) {
        const KQuadPairList& held = c.first;
        ASSERT_EQ(held.size(), c.second.size());
        const std::vector<std::pair<int, int> > read(held.begin(), held.end());
        EXPECT_EQ(read, c.second);
        KSubdivCollection a(4, 2), b(4, 2);
        a.PushQuadLayer(30, 64, held, {});
        // The same pairs built from a plain vector, so equal bytes show that the way a list was
        // built does not reach the stream.
        b.PushQuadLayer(30, 64, KQuadPairList(c.second), {});
        const Bytes bytes = WriteBytes(a);
        EXPECT_EQ(bytes, WriteBytes(b));
        KSubdivCollection back(4, 2);
        ASSERT_EQ(ReadBytes(back, bytes), 0);
        const auto* layer = static_cast<const EntireQuadSubdivLayer*>(back.GetLayer(1));
        EXPECT_EQ(layer->GetPairs(), held);
        KSubdivCollection* copy = back.Clone();
        EXPECT_EQ(static_cast<const EntireQuadSubdivLayer*>(copy->GetLayer(1))->GetPairs(), held);
        EXPECT_EQ(WriteBytes(*copy), bytes);
        delete copy;
    }
    // Five faces cannot hold a third pair: refused as a listed one is.
    KSubdivCollection wide(4, 2);
    // The third pair is faces 4 and 5, but five faces end at id 4. The push itself is not where
    // the test looks for the refusal; IsConsistent reports it.
    wide.PushQuadLayer(30, 5, KQuadPairList::Consecutive(3), {});
    EXPECT_FALSE(wide.IsConsistent());
}

TEST(SubdivCollection, ReadRefusesUnknownKindsAndBrokenStacks) {
    auto tag = [](Bytes& b, int t) {
        b.push_back('!');
        b.push_back((unsigned char)(t & 0xFF));
        b.push_back((unsigned char)(t >> 8));
    };
    // A tagged integer is the tag, '@', four bytes with the lowest first, and a closing '*'. The
    // cast to unsigned makes the shifts well defined for negative values too.
    auto num = [&](Bytes& b, int t, int v) {
        tag(b, t);
        b.push_back('@');
        for (int k = 0; k < 4; ++k) b.push_back((unsigned char)((unsigned)v >> (8 * k)));
        b.push_back('*');
    };
    // Builds a one-layer stream by hand, so that the layer kind and last parent face can take
    // values the tests do not get from the writer. With 12 base faces the matching last parent
    // face is 11.
    auto stream = [&](int type, int parentLastFace) {
        Bytes b = {'0', '0', '7', '<'};
        tag(b, 1344);
        num(b, 1345, 8);
        num(b, 1346, 12);
        num(b, 1348, type);
        tag(b, 1347);
        tag(b, 1360);
        num(b, 1361, 1);
        num(b, 1363, parentLastFace);
        num(b, 1365, 7);
        num(b, 1366, 18);
        // These two close the nested 1360 and 1347 blocks, inner one first; the '*' before '>'
        // closes 1344.
        b.push_back('*');
        b.push_back('*');
        num(b, 1349, 1);
        b.push_back('*');
        b.push_back('>');
        return b;
    };
    KSubdivCollection good(0, 0);
    // The valid stream is read first, so the refusals below come from the one value each changes.
    // Its parent faces 0 to 11 give 4 * 12 = 48 faces.
    ASSERT_EQ(ReadBytes(good, stream(0, 11)), 0);
    EXPECT_EQ(good.GetCurrentLevel(), 1);
    EXPECT_EQ(good.GetLayer(1)->GetFaceCount(), 48);

    KSubdivCollection unknownKind(0, 0);
    // An unknown kind has its own result, 6, distinct from the 8 for a bad parent range, and
    // leaves just the base level.
    EXPECT_EQ(ReadBytes(unknownKind, stream(2, 11)), 6);
    EXPECT_EQ(unknownKind.GetLevelCount(), 1);

    // A layer whose parent range is not the base cannot be trusted.
    KSubdivCollection broken(0, 0);
    EXPECT_EQ(ReadBytes(broken, stream(0, 40)), 8);
}
