#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/int_array.h"

using namespace DorvantaSDK;

namespace {

typedef std::vector<unsigned char> Bytes;

KMesh MakeMesh(int vertCount, const std::vector<std::vector<int> >& faces) {
    KMesh m(vertCount, (int)faces.size());
    for (int v = 0; v < vertCount; ++v) m.SetVert(v, KPoint3(v, v * 2, 0));
    for (size_t f = 0; f < faces.size(); ++f)
        m.SetFace((int)f, KMeshFace(faces[f][0], faces[f][1], faces[f][2], (int)f));
    return m;
}

std::vector<int> Items(const int_array* a) {
    std::vector<int> out;
    for (unsigned i = 0; a && i < a->GetCount(); ++i) out.push_back(a->Get(i));
    return out;
}

template <class T>
Bytes WriteBytes(const T& obj) {
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(obj.Write(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

template <class T>
int ReadBytes(T& obj, const Bytes& b) {
    KChunkStream s;
    EXPECT_EQ(s.Resize((uint32_t)b.size()), 0);
    std::memcpy(s.GetData(), b.data(), b.size());
    EXPECT_EQ(s.BeginRead(), 0);
    return obj.Read(s);
}

void Put(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back((unsigned char)v);
}
void PutTag(Bytes& b, int tag) { Put(b, {'!', tag & 0xFF, tag >> 8}); }
void PutInt(Bytes& b, int tag, int v) {
    PutTag(b, tag);
    Put(b, {'@', v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF, '*'});
}
void PutBlock(Bytes& b, int tag, const std::vector<int>& ints) {
    PutTag(b, tag);
    int n = (int)ints.size() * 4;
    Put(b, {'$', n & 0xFF, (n >> 8) & 0xFF, 0, 0});
    for (int v : ints) Put(b, {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
    Put(b, {'*'});
}

// A stand-in for a UV set: UV index triples per face, -1 for a corner without UV.
struct FakeUVSet {
    int uvCount;
    std::vector<std::vector<int> > faces;
    int GetUVCount() const { return uvCount; }
    int GetFaceCount() const { return (int)faces.size(); }
    const int* GetFaceUVIndices(int f) const { return faces[f].data(); }
};

// A stand-in for a quad mesh with the quad record's layout.
struct FakeQuad {
    int corner[4];
    unsigned char flags;
    int faceA, faceB;
};
struct FakeQuadMesh {
    int quadCount;
    int vertCount;
    FakeQuad* quads;
    KPoint3* positions;
};

}  // namespace

TEST(IntArray, GrowsLinearlyByItsStep) {
    int_array big(0);
    EXPECT_EQ(big.GetGrowth(), 4000u);
    EXPECT_EQ(big.data, nullptr);
    ASSERT_TRUE(big.Append(1));
    EXPECT_EQ(big.GetCapacity(), 4000u);

    int_array small(6);
    std::vector<unsigned> capacities;
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(small.Append(i));
        capacities.push_back(small.GetCapacity());
    }
    EXPECT_EQ(capacities.front(), 6u);
    EXPECT_EQ(capacities[6], 12u);
    EXPECT_EQ(capacities.back(), 18u);
    EXPECT_EQ(small.Get(12), 12);
    small.Clear();
    EXPECT_EQ(small.GetCount(), 0u);
    EXPECT_EQ(small.data, nullptr);
    EXPECT_EQ(small.GetGrowth(), 6u);
}

TEST(IntArray, CopyTakesCapacityOrNothing) {
    int_array src(6);
    src.Append(4);
    src.Append(5);
    int_array copy(src);
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetCapacity(), 6u);
    EXPECT_EQ(copy.GetGrowth(), 6u);
    EXPECT_NE(copy.data, src.data);
    EXPECT_EQ(copy.Get(1), 5);

    int_array none(6);
    int_array copyOfNone(none);
    EXPECT_EQ(copyOfNone.data, nullptr);
    EXPECT_EQ(copyOfNone.GetGrowth(), 4000u);
}

TEST(IntArray, ChunkLayout) {
    int_array a(2);
    a.Append(7);
    Bytes expected;
    Put(expected, {'0', '0', '7', '<'});
    PutTag(expected, 2096);
    PutInt(expected, 2098, 1);
    PutInt(expected, 2099, 2);
    PutInt(expected, 2100, 2);
    PutBlock(expected, 2097, {7, 0});
    Put(expected, {'*', '>'});
    EXPECT_EQ(WriteBytes(a), expected);

    // Storage but no elements: the whole storage is still written.
    int_array emptyWithStorage(3);
    emptyWithStorage.Append(1);
    emptyWithStorage.count = 0;
    int_array back(9);
    ASSERT_EQ(ReadBytes(back, WriteBytes(emptyWithStorage)), 0);
    EXPECT_EQ(back.GetCount(), 0u);
    EXPECT_EQ(back.GetCapacity(), 3u);
    EXPECT_EQ(back.GetGrowth(), 3u);
    EXPECT_NE(back.data, nullptr);

    // No storage: no block, and none after reading.
    int_array bare(5);
    Bytes bareBytes = WriteBytes(bare);
    Bytes blockTag = {'!', 2097 & 0xFF, 2097 >> 8};
    EXPECT_EQ(std::search(bareBytes.begin(), bareBytes.end(), blockTag.begin(), blockTag.end()),
              bareBytes.end());
    int_array bareBack(9);
    ASSERT_EQ(ReadBytes(bareBack, bareBytes), 0);
    EXPECT_EQ(bareBack.data, nullptr);
    EXPECT_EQ(bareBack.GetCapacity(), 0u);
    EXPECT_EQ(bareBack.GetGrowth(), 5u);
}

TEST(IntArray, ReadRefusesWhatItCannotHold) {
    struct Case {
        const char* name;
        int count, capacity, growth;
        std::vector<int> block;
        bool withBlock;
        int code;
    };
    const Case cases[] = {
        {"count beyond storage", 3, 2, 2, {1, 2}, true, 8},
        {"count without storage", 1, 0, 2, {}, false, 8},
        {"capacity taken from the block", 2, 9, 2, {1, 2}, true, 0},
        {"step 0 becomes the default", 0, 0, 0, {}, false, 0},
    };
    for (const Case& c : cases) {
        Bytes b;
        Put(b, {'0', '0', '7', '<'});
        PutTag(b, 2096);
        PutInt(b, 2098, c.count);
        PutInt(b, 2099, c.capacity);
        PutInt(b, 2100, c.growth);
        if (c.withBlock) PutBlock(b, 2097, c.block);
        Put(b, {'*', '>'});
        int_array a(6);
        EXPECT_EQ(ReadBytes(a, b), c.code) << c.name;
        EXPECT_LE(a.GetCount(), a.GetCapacity()) << c.name;
        EXPECT_NE(a.GetGrowth(), 0u) << c.name;
        if (c.code == 0 && c.withBlock) {
            EXPECT_EQ(a.GetCapacity(), c.block.size()) << c.name;
        }
    }
    // A block that is not a whole number of ints.
    Bytes odd;
    Put(odd, {'0', '0', '7', '<'});
    PutTag(odd, 2096);
    PutTag(odd, 2097);
    Put(odd, {'$', 3, 0, 0, 0, 1, 2, 3, '*', '*', '>'});
    int_array a(6);
    EXPECT_EQ(ReadBytes(a, odd), 8);
}

TEST(AdjFaceList, FacesOfEachVertex) {
    // Faces 0 and 1 share edge (1, 2); face 2 names vertex 3 twice; vertex 5 is unused.
    KMesh m = MakeMesh(6, {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}});
    KAdjFaceList list(&m, nullptr, nullptr);
    EXPECT_EQ(list.GetVertCount(), 6);
    EXPECT_EQ(list.GetFaceCount(), 3);
    EXPECT_EQ(Items(list.GetItem(1)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(list.GetItem(3)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Items(list.GetItem(4)), (std::vector<int>{2}));
    ASSERT_NE(list.GetItem(5), nullptr);
    EXPECT_EQ(list.GetItem(5)->data, nullptr);
    EXPECT_EQ(list.GetItem(1)->GetGrowth(), 6u);
    EXPECT_EQ(list.GetItem(6), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);

    // The raw-array form and the copy agree.
    KAdjFaceList raw(m.GetFaces(), 3, 6, nullptr, nullptr);
    KAdjFaceList copy(list);
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(Items(raw.GetItem(v)), Items(list.GetItem(v)));
        EXPECT_EQ(Items(copy.GetItem(v)), Items(list.GetItem(v)));
    }

    // Over UV triples a corner without UV is left out.
    FakeUVSet uvs{4, {{0, 1, 2}, {-1, 2, 3}}};
    KAdjFaceList uvList(&uvs, nullptr, nullptr);
    EXPECT_EQ(uvList.GetVertCount(), 4);
    EXPECT_EQ(Items(uvList.GetItem(2)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(uvList.GetItem(0)), (std::vector<int>{0}));
}

// An array on borrowed storage fills it in place; growing past it moves the
// entries into storage of its own (the borrowed block keeps what it held),
// and clearing, reading or destroying it never frees the block.
TEST(IntArray, BorrowedStorageStaysTheLenders) {
    int_array appended(6);
    for (int i = 1; i <= 7; ++i) appended.Append(10 * i);

    std::vector<int> block(6, 0);
    int_array a(6);
    a.Borrow(block.data(), 6);
    EXPECT_TRUE(a.IsBorrowed());
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(a.Append(10 * i));
    EXPECT_EQ(a.data, block.data());
    EXPECT_EQ(block, (std::vector<int>{10, 20, 30, 40, 50, 60}));
    ASSERT_TRUE(a.Append(70));
    EXPECT_FALSE(a.IsBorrowed());
    EXPECT_NE(a.data, block.data());
    EXPECT_EQ(block, (std::vector<int>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(WriteBytes(a), WriteBytes(appended));  // twelve ints of room, a zero tail

    int_array b(6);
    b.Borrow(block.data(), 6);
    b.Clear();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
    b.Borrow(block.data(), 6);
    ASSERT_EQ(ReadBytes(b, WriteBytes(appended)), 0);
    EXPECT_FALSE(b.IsBorrowed());
    EXPECT_EQ(WriteBytes(b), WriteBytes(appended));
    {
        int_array c(6);
        c.Borrow(block.data(), 6);
    }
    EXPECT_EQ(block, (std::vector<int>{10, 20, 30, 40, 50, 60}));
}

// The arrays of a table share one block; one grown past its room leaves its
// neighbours as they were, and a copy of the table is its own.
TEST(AdjFaceList, AGrownArrayLeavesItsNeighbours) {
    KMesh m = MakeMesh(6, {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}, {0, 2, 4}});
    KAdjFaceList list(&m, nullptr, nullptr);
    KAdjFaceList copy(list);
    std::vector<std::vector<int>> before;
    for (int v = 0; v < 6; ++v) before.push_back(Items(list.GetItem(v)));
    int_array* grown = list.GetItem(2);
    for (int f = 10; f < 17; ++f) ASSERT_TRUE(grown->Append(f));
    std::vector<int> want = before[2];
    for (int f = 10; f < 17; ++f) want.push_back(f);
    EXPECT_EQ(Items(grown), want);
    EXPECT_EQ(grown->GetCapacity(), 12u);
    for (int v = 0; v < 6; ++v) {
        if (v != 2) {
            EXPECT_EQ(Items(list.GetItem(v)), before[v]) << v;
        }
        EXPECT_EQ(Items(copy.GetItem(v)), before[v]) << v;
    }
    list.GetItem(3)->Clear();
    EXPECT_EQ(Items(list.GetItem(4)), before[4]);
}

TEST(AdjFaceList, RoundTripAndFormatErrors) {
    KMesh m = MakeMesh(6, {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}});
    KAdjFaceList list(&m, nullptr, nullptr);
    Bytes bytes = WriteBytes(list);
    KAdjFaceList back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(back.GetVertCount(), 6);
    EXPECT_EQ(back.GetFaceCount(), 3);
    EXPECT_EQ(Items(back.GetItem(3)), (std::vector<int>{1, 2}));
    EXPECT_EQ(back.GetItem(5)->data, nullptr);
    EXPECT_EQ(WriteBytes(back), bytes);

    auto listBytes = [](int vertCount, int faceCount, const std::vector<std::vector<int> >& items) {
        Bytes b;
        Put(b, {'0', '0', '7', '<'});
        PutTag(b, 2112);
        PutInt(b, 2113, vertCount);
        PutInt(b, 2114, faceCount);
        for (const auto& it : items) {
            PutTag(b, 2115);
            int_array a(6);
            for (int f : it) a.Append(f);
            Bytes inner = WriteBytes(a);
            b.insert(b.end(), inner.begin() + 4, inner.end() - 1);
            Put(b, {'*'});
        }
        Put(b, {'*', '>'});
        return b;
    };
    KAdjFaceList ok;
    EXPECT_EQ(ReadBytes(ok, listBytes(2, 1, {{0}, {0}})), 0);
    KAdjFaceList faceOutOfRange;
    EXPECT_EQ(ReadBytes(faceOutOfRange, listBytes(2, 1, {{0}, {1}})), 8);
    KAdjFaceList tooMany;
    EXPECT_EQ(ReadBytes(tooMany, listBytes(1, 1, {{0}, {0}})), 8);
    KAdjFaceList tooFew;
    EXPECT_EQ(ReadBytes(tooFew, listBytes(3, 1, {{0}, {0}})), 8);
    KAdjFaceList hugeCount;
    EXPECT_EQ(ReadBytes(hugeCount, listBytes(0x7FFFFFF0, 1, {})), 8);
    EXPECT_EQ(hugeCount.GetItem(0), nullptr);
}

// A large list's face numbers are checked in ranges on the workers: a number naming no face is
// refused wherever it lies, and a list without one reads whole.
TEST(AdjFaceListParallel, ReadChecksEveryFaceNumberOfALargeList) {
    const int n = 60000;
    std::vector<std::vector<int> > faces;
    for (int i = 0; i + 2 < n; ++i) faces.push_back({i, i + 1, i + 2});
    KMesh m(n, (int)faces.size());
    for (size_t f = 0; f < faces.size(); ++f) m.SetFace((int)f, KMeshFace(faces[f][0], faces[f][1], faces[f][2], (int)f));
    const Bytes bytes = WriteBytes(KAdjFaceList(&m, nullptr, nullptr));
    KAdjFaceList whole;
    ASSERT_EQ(ReadBytes(whole, bytes), 0);
    EXPECT_EQ(Items(whole.GetItem(n - 1)), (std::vector<int>{n - 3}));
    struct Case {
        const char* name;
        int vertex;   // its first face number made `value`
        int value;
    } cases[] = {
        {"first vertex, one past the last face", 0, n - 2},
        {"a middle vertex, negative", n / 2 + 1, -1},
        {"last vertex, far out", n - 1, 1 << 30},
    };
    for (const Case& c : cases) {
        KAdjFaceList changed(whole);
        changed.GetItem(c.vertex)->data[0] = c.value;
        KAdjFaceList back;
        EXPECT_EQ(ReadBytes(back, WriteBytes(changed)), KChunkStream::kErrValue) << c.name;
    }
}

// Every vertex's array as appending its faces one by one makes it: the
// entries, the room in steps of six with a zero tail, and the copy's alike;
// also for a mesh large enough to be built and written on several workers.
TEST(AdjFaceListParallel, ArraysAsAppendedOneByOne) {
    const int n = 40000;
    std::vector<std::vector<int> > faces;
    for (int i = 1; i + 2 < n; ++i) {
        faces.push_back({i, i + 1, i + 2});
        // A vertex met in every range of faces: the workers fill its array at once.
        if (i % 997 == 0) faces.push_back({i + 1, n - 2, i + 2});
    }
    for (int i = 1; i <= 40; ++i) faces.push_back({0, i, i + 1});  // a hub of valence 41
    faces.push_back({5, 5, 6});
    faces.push_back({7, 8, 7});
    faces.push_back({9, 9, 9});
    faces.push_back({10, -1, n + 3});  // corners outside the mesh are left out
    // Faces whose corners lie far apart, and a far vertex met again later:
    // each array keeps its faces in face order whichever worker fills it.
    for (int i = 0; i < 30; ++i) faces.push_back({n - 1 - i, n / 2 + 7 * i, 3 + 11 * i});
    faces.push_back({n - 1, n - 1, 2});
    KMesh m(n, (int)faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        m.SetFace((int)f, KMeshFace(faces[f][0], faces[f][1], faces[f][2], (int)f));
    KAdjFaceList list(&m, nullptr, nullptr);
    KAdjFaceList copy(list);

    std::vector<std::unique_ptr<int_array> > expected;
    for (int v = 0; v < n; ++v) expected.push_back(std::make_unique<int_array>(6));
    for (size_t f = 0; f < faces.size(); ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = faces[f][c];
            if (v < 0 || v >= n) continue;
            if (std::find(faces[f].begin(), faces[f].begin() + c, v) != faces[f].begin() + c) continue;
            expected[v]->Append((int)f);
        }
    ASSERT_EQ(expected[0]->count, 40u);
    ASSERT_GT(expected[n - 2]->count, 40u);
    for (const KAdjFaceList* l : {&list, &copy})
        for (int v = 0; v < n; ++v) {
            const int_array* a = l->GetItem(v);
            ASSERT_NE(a, nullptr);
            ASSERT_EQ(a->count, expected[v]->count) << v;
            ASSERT_EQ(a->capacity, expected[v]->capacity) << v;
            ASSERT_EQ(a->growth, expected[v]->growth) << v;
            ASSERT_EQ(a->data == nullptr, expected[v]->data == nullptr) << v;
            if (a->data) {
                ASSERT_EQ(std::memcmp(a->data, expected[v]->data, a->capacity * sizeof(int)), 0) << v;
            }
        }

    // Written (each range of vertices formatted on a worker into its place), the list is its
    // vertices' chunks one after the other. Read back (runs of chunks in that layout taken apart
    // on the workers, any other chunk by the member loop), it holds the same arrays, also when
    // chunks in the middle hold their members in another order or an unknown empty member; a
    // chunk whose count passes its storage still fails the read.
    enum Form { kAsWritten, kOtherOrder, kUnknownMember, kCountPastStorage };
    auto listBytes = [&](const std::vector<Form>& forms) {
        Bytes b;
        Put(b, {'0', '0', '7', '<'});
        PutTag(b, 2112);
        PutInt(b, 2113, n);
        PutInt(b, 2114, (int)faces.size());
        for (int v = 0; v < n; ++v) {
            const int_array& a = *expected[v];
            const Form form = forms[v];
            PutTag(b, 2115);
            PutTag(b, 2096);
            if (form == kOtherOrder) PutInt(b, 2100, (int)a.growth);
            PutInt(b, 2098, form == kCountPastStorage ? (int)a.capacity + 1 : (int)a.count);
            PutInt(b, 2099, (int)a.capacity);
            if (form != kOtherOrder) PutInt(b, 2100, (int)a.growth);
            if (form == kUnknownMember) Put(b, {'!', 2101 & 0xFF, 2101 >> 8, '*'});
            if (a.data) PutBlock(b, 2097, std::vector<int>(a.data, a.data + a.capacity));
            Put(b, {'*', '*'});
        }
        Put(b, {'*', '>'});
        return b;
    };
    std::vector<Form> forms(n, kAsWritten);
    const Bytes bytes = listBytes(forms);
    EXPECT_TRUE(WriteBytes(list) == bytes);
    auto sameArrays = [&](const KAdjFaceList& l) {
        ASSERT_EQ(l.GetVertCount(), n);
        for (int v = 0; v < n; ++v) {
            const int_array* a = l.GetItem(v);
            ASSERT_NE(a, nullptr);
            ASSERT_EQ(a->count, expected[v]->count) << v;
            ASSERT_EQ(a->capacity, expected[v]->capacity) << v;
            ASSERT_EQ(a->growth, expected[v]->growth) << v;
            if (a->data) {
                ASSERT_EQ(std::memcmp(a->data, expected[v]->data, a->capacity * sizeof(int)), 0) << v;
            }
        }
    };
    KAdjFaceList back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    sameArrays(back);
    // Read whole (its arrays in one block), written again it gives the same bytes; a copy holds
    // the same arrays, and an array grown past its room leaves its neighbours as they were.
    EXPECT_TRUE(WriteBytes(back) == bytes);
    KAdjFaceList backCopy(back);
    sameArrays(backCopy);
    int_array* hub = back.GetItem(0);
    const unsigned hubCount = hub->count, room = hub->capacity;
    while (hub->count < room + 3) ASSERT_TRUE(hub->Append(-5));
    EXPECT_GT(hub->capacity, room);
    EXPECT_EQ(0, std::memcmp(hub->data, expected[0]->data, hubCount * sizeof(int)));
    for (int v = 1; v < n; ++v) ASSERT_EQ(back.GetItem(v)->count, expected[v]->count) << v;
    ASSERT_EQ(0, std::memcmp(back.GetItem(1)->data, expected[1]->data, expected[1]->capacity * sizeof(int)));
    forms[n / 2] = kOtherOrder;
    forms[n / 2 + 1] = kUnknownMember;
    forms[n - 1] = kOtherOrder;
    KAdjFaceList mixed;
    ASSERT_EQ(ReadBytes(mixed, listBytes(forms)), 0);
    sameArrays(mixed);
    EXPECT_TRUE(WriteBytes(mixed) == bytes);
    forms[3 * n / 4] = kCountPastStorage;
    KAdjFaceList bad;
    EXPECT_EQ(ReadBytes(bad, listBytes(forms)), 8);
}

TEST(AdjFaceList2, NeighbourAcrossEachEdge) {
    // Faces 0, 1 and 3 share edge (1, 2); face 2 lies across edge (2, 3) of face 1.
    KMesh m = MakeMesh(6, {{0, 1, 2}, {2, 1, 3}, {3, 4, 2}, {1, 2, 5}});
    KAdjFaceList2 adj(&m, nullptr, nullptr);
    const KFaceAdj* f0 = adj.GetFaceAdj(0);
    EXPECT_EQ(f0->has[1], 1);
    EXPECT_EQ(f0->face[1], 1);  // the lowest other face wins
    EXPECT_EQ(f0->has[0], 0);
    EXPECT_EQ(f0->has[2], 0);
    EXPECT_EQ(adj.GetFaceAdj(1)->face[0], 0);
    EXPECT_EQ(adj.GetFaceAdj(3)->face[0], 0);
    EXPECT_EQ(adj.GetFaceAdj(1)->face[2], 2);
    EXPECT_EQ(adj.GetFaceAdj(2)->face[2], 1);

    // A masked face gets no neighbours but is still found as one.
    unsigned char exclude[4] = {0, 1, 0, 0};
    KAdjFaceList2 masked(&m, nullptr, exclude);
    const KFaceAdj* m1 = masked.GetFaceAdj(1);
    EXPECT_EQ(m1->has[0] + m1->has[1] + m1->has[2], 0);
    EXPECT_EQ(m1->face[0], 0);
    EXPECT_EQ(masked.GetFaceAdj(2)->face[2], 1);
    EXPECT_EQ(masked.GetFaceAdj(2)->has[2], 1);
    unsigned char include[4] = {1, 0, 1, 1};
    KAdjFaceList2 included(&m, include, nullptr);
    EXPECT_EQ(std::memcmp(included.GetFaceAdj(0), masked.GetFaceAdj(0), 4 * sizeof(KFaceAdj)), 0);
}

TEST(AdjFaceList2, UVFormTakesAFaceAtMostThreeTimes) {
    // Five faces on UV edge (0, 1); face 5 has a corner without UV.
    FakeUVSet uvs{8, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}, {0, 1, 6}, {-1, 0, 1}}};
    KAdjFaceList2 adj(&uvs, nullptr, nullptr);
    EXPECT_EQ(adj.GetFaceAdj(0)->face[0], 1);
    EXPECT_EQ(adj.GetFaceAdj(1)->face[0], 0);
    EXPECT_EQ(adj.GetFaceAdj(2)->face[0], 0);
    EXPECT_EQ(adj.GetFaceAdj(3)->face[0], 0);
    // Face 0 has served three times; the next match in scan order is taken.
    EXPECT_EQ(adj.GetFaceAdj(4)->face[0], 1);
    EXPECT_EQ(adj.GetFaceAdj(5)->has[0], 0);
    EXPECT_EQ(adj.GetFaceAdj(5)->has[2], 0);
    EXPECT_EQ(adj.GetFaceAdj(5)->has[1], 1);
}

TEST(AdjQuadList, QuadsOfEachVertexAndRoundTrip) {
    KPoint3 pos[7] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    FakeQuad quads[4] = {
        {{0, 1, 2, 3}, 0, 0, 1},
        {{1, 4, 5, 2}, 0, 2, 3},
        {{3, 2, 1, 0}, 0, 4, 5},  // the same corners as quad 0
        {{1, 4, 5, 6}, 0, 6, 7},  // corner 6 lies where corner 2 of quad 1 lies
    };
    FakeQuadMesh qm{4, 7, quads, pos};
    KAdjQuadList plain(&qm);
    EXPECT_EQ(plain.GetQuadCount(), 4);
    EXPECT_EQ(*plain.GetItem(1), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(plain.GetItem(7), nullptr);

    KAdjQuadList merged(&qm, true);
    EXPECT_EQ(*merged.GetItem(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(*merged.GetItem(6), (std::vector<int>{3}));

    Bytes bytes = WriteBytes(plain);
    KAdjQuadList back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(back.GetVertCount(), 7);
    EXPECT_EQ(*back.GetItem(2), *plain.GetItem(2));
    EXPECT_EQ(WriteBytes(back), bytes);

    // A vertex without quads is written as 0 alone and comes back without a list.
    FakeQuadMesh sparse{1, 5, quads, pos};
    KAdjQuadList withUnused(&sparse);
    KAdjQuadList unusedBack;
    ASSERT_EQ(ReadBytes(unusedBack, WriteBytes(withUnused)), 0);
    EXPECT_EQ(unusedBack.GetItem(4), nullptr);
    EXPECT_EQ(*unusedBack.GetItem(0), (std::vector<int>{0}));

    // A quad index past the quad count is a format error.
    Bytes bad;
    Put(bad, {'0', '0', '7', '<'});
    PutTag(bad, 1844);
    PutInt(bad, 1845, 1);
    PutInt(bad, 1846, 1);
    PutTag(bad, 1847);
    Put(bad, {'@', 1, 0, 0, 0, '$', 4, 0, 0, 0, 1, 0, 0, 0, '*', '*', '>'});
    KAdjQuadList badBack;
    EXPECT_EQ(ReadBytes(badBack, bad), 8);
}

// A strip of quads long enough to be written and read on several workers: each vertex's chunk,
// with its quads or with 0 alone for a vertex without any, one after the other.
TEST(AdjQuadList, WrittenInPlaceAsOneAfterTheOther) {
    const int n = 30000;   // quads; vertices 0 .. 2n+1, every tenth pair unused
    std::vector<FakeQuad> quads;
    for (int q = 0; q < n; ++q)
        if (q % 10 != 3) quads.push_back({{2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2}, 0, 2 * q, 2 * q + 1});
    FakeQuadMesh qm{(int)quads.size(), 2 * n + 2, quads.data(), nullptr};
    KAdjQuadList list(&qm);
    std::vector<std::vector<int> > expected(2 * n + 2);
    for (size_t q = 0; q < quads.size(); ++q)
        for (int c : quads[q].corner) expected[c].push_back((int)q);
    // Forms of a vertex chunk: as written, a flag of 2 (no list, as 0), a block cut to an odd size.
    enum Form { kAsWritten, kFlagTwo, kOddBlock };
    auto listBytes = [&](const std::vector<Form>& forms) {
        Bytes b;
        Put(b, {'0', '0', '7', '<'});
        PutTag(b, 1844);
        PutInt(b, 1845, (int)quads.size());
        PutInt(b, 1846, 2 * n + 2);
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& e = expected[i];
            PutTag(b, 1847);
            if (forms[i] == kFlagTwo) {
                Put(b, {'@', 2, 0, 0, 0, '*'});
                continue;
            }
            Put(b, {'@', e.empty() ? 0 : 1, 0, 0, 0});
            if (!e.empty()) {
                const int k = (int)e.size() * 4 - (forms[i] == kOddBlock ? 1 : 0);
                Put(b, {'$', k, 0, 0, 0});
                for (int v : e) Put(b, {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
                if (forms[i] == kOddBlock) b.pop_back();
            }
            Put(b, {'*'});
        }
        Put(b, {'*', '>'});
        return b;
    };
    std::vector<Form> forms(expected.size(), kAsWritten);
    const Bytes bytes = listBytes(forms);
    EXPECT_TRUE(WriteBytes(list) == bytes);
    // Read back (runs in the written layout taken apart on the workers, other chunks by the member
    // loop): the same lists.
    KAdjQuadList back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_TRUE(WriteBytes(back) == bytes);
    forms[n] = kFlagTwo;
    KAdjQuadList mixed;
    ASSERT_EQ(ReadBytes(mixed, listBytes(forms)), 0);
    for (size_t i = 0; i < expected.size(); ++i) {
        const KAdjQuadList::QuadVector* v = mixed.GetItem((int)i);
        if (i == (size_t)n || expected[i].empty()) {
            EXPECT_TRUE(v == nullptr || v->empty()) << i;
        } else {
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(*v, expected[i]) << i;
        }
    }
    forms[3 * n / 2] = kOddBlock;
    KAdjQuadList bad;
    EXPECT_EQ(ReadBytes(bad, listBytes(forms)), 8);
}

// A strip long enough for the lists to be built on several workers, every quad given again with its
// corners reversed: merged, a vertex keeps only the first of the two; plain, it lists both.
TEST(AdjQuadList, MergedOnWorkersKeepsTheFirstOfRepeatedQuads) {
    const int n = 20000;  // quads of the strip; vertices 0 .. 2n+1
    std::vector<FakeQuad> quads;
    for (int q = 0; q < n; ++q) quads.push_back({{2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2}, 0, 0, 0});
    for (int q = 0; q < n; ++q) quads.push_back({{2 * q + 2, 2 * q + 3, 2 * q + 1, 2 * q}, 0, 0, 0});
    FakeQuadMesh qm{2 * n, 2 * n + 2, quads.data(), nullptr};
    KAdjQuadList plain(&qm);
    KAdjQuadList merged(&qm, true);
    for (int v = 0; v < 2 * n + 2; ++v) {
        std::vector<int> first;
        if (v / 2 - 1 >= 0) first.push_back(v / 2 - 1);
        if (v / 2 < n) first.push_back(v / 2);
        std::vector<int> both(first);
        for (int q : first) both.push_back(q + n);
        ASSERT_NE(merged.GetItem(v), nullptr) << v;
        ASSERT_EQ(*merged.GetItem(v), first) << v;
        ASSERT_EQ(*plain.GetItem(v), both) << v;
    }
}

TEST(AdjVertList, NeighboursInOrderMet) {
    KMesh m = MakeMesh(6, {{0, 1, 2}, {2, 1, 3}, {3, 3, 4}});
    KAdjFaceList faces(&m, nullptr, nullptr);
    KAdjVertList verts(&faces, &m);
    EXPECT_EQ(verts.GetVertCount(), 6);
    EXPECT_EQ(*verts.GetItem(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(*verts.GetItem(3), (std::vector<int>{2, 1, 4}));
    EXPECT_TRUE(verts.GetItem(5)->empty());

    unsigned char include[6] = {1, 1, 0, 1, 1, 1};
    unsigned char exclude[6] = {0, 0, 0, 1, 0, 0};
    KAdjVertList masked(&faces, &m, include, exclude);
    EXPECT_EQ(masked.GetItem(2), nullptr);
    EXPECT_EQ(masked.GetItem(3), nullptr);
    EXPECT_EQ(*masked.GetItem(1), (std::vector<int>{0, 2, 3}));

    FakeUVSet uvs{4, {{0, 1, 2}, {-1, 2, 3}}};
    KAdjFaceList uvFaces(&uvs, nullptr, nullptr);
    KAdjVertList uvVerts(&uvFaces, &uvs);
    EXPECT_EQ(*uvVerts.GetItem(2), (std::vector<int>{0, 1, 3}));

    FakeQuad quads[1] = {{{0, 1, 2, 3}, 0, 0, 1}};
    FakeQuadMesh qm{1, 4, quads, nullptr};
    KAdjQuadList ql(&qm);
    KAdjQuadVertList qv(&ql, &qm);
    EXPECT_EQ(*qv.GetItem(0), (std::vector<int>{1, 2, 3}));
}

namespace {
struct TmpDirHost : KHostHook {
    std::string dir;
    std::string RunMelString(const char*) override { return dir; }
    void ShowInformation(const char*) override {}
};
}  // namespace

TEST(AdjFaceList, ConstructorsWriteTheirTimingSteps) {
    const char* tmp = std::getenv("TMPDIR");
    TmpDirHost host;
    host.dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/dorvanta_adj_" + std::to_string(::getpid()) + "_";
    KHostHook::Install(&host);
    ::testing::internal::CaptureStdout();
    ASSERT_NE(OpenLogFile(), nullptr);
    ::testing::internal::GetCapturedStdout();
    KMesh m = MakeMesh(4, {{0, 1, 2}, {2, 1, 3}});
    { KAdjFaceList2 adj(&m, nullptr, nullptr); }
    { KAdjFaceList2 raw(m.GetFaces(), 2, 4, nullptr, nullptr); }
    FakeQuad quads[1] = {{{0, 1, 2, 3}, 0, 0, 1}};
    FakeQuadMesh qm{1, 4, quads, nullptr};
    { KAdjQuadList ql(&qm); }
    CloseLogFile();
    KHostHook::Install(nullptr);

    std::string path = host.dir + "morvek_reze.log";
    std::ifstream in(path);
    std::vector<std::string> steps;
    for (std::string line; std::getline(in, line);) {
        size_t bar = line.find(" | ");
        if (bar != std::string::npos) steps.push_back(line.substr(bar + 3));
    }
    std::remove(path.c_str());
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "KAdjFaceList2::KAdjFaceList2(1)",
                         "KAdjFaceList::KAdjFaceList(1)",
                         "KAdjFaceList::KAdjFaceList(1) -- done",
                         "KAdjFaceList2::KAdjFaceList2(1) -- done",
                         "KAdjFaceList::KAdjFaceList(2)",
                         "KAdjFaceList::KAdjFaceList(2) -- done",
                         "KAdjFaceList2::KAdjFaceList2(3) -- done",
                         "KAdjQuadList::KAdjQuadList(1)",
                     }));
}
