#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KContentHash.h"
#include "core/subdiv/KFrameCache.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/subdiv/tests/FrameChecks.h"
#include "core/subdiv/tests/StreamRoundTrip.h"
#include "core/subdiv/tests/UVGrid.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::Deltas;
using DorvantaSDK::testing::ExpectSameRecords;
using DorvantaSDK::testing::UVGrid;

namespace {

std::unique_ptr<UVGrid> Curved(float lift)
{
    return std::make_unique<UVGrid>(
        14, [lift](float x, float y) { return lift * std::sin(3.0f * x) * std::cos(2.0f * y); },
        [](float x, float y) { return KPoint2(0.8f * x + 0.3f * y, -0.2f * x + 0.9f * y); }, 4);
}

std::unique_ptr<UVGrid> Rotated()
{
    return std::make_unique<UVGrid>(
        14, [](float, float) { return 0.0f; }, [](float x, float y) { return KPoint2(y, 1.0f - x); }, 4);
}

// A mesh, its UV set, another UV set of the same faces and bases over the mesh; two sides are
// built alike and changed alike, one turned through the store and one afresh.
struct Side {
    explicit Side(bool storing) : storing(storing) { bases->SetStoring(storing); }
    bool storing;
    std::unique_ptr<UVGrid> grid = Curved(0.3f);
    std::unique_ptr<UVGrid> second = Rotated();
    std::unique_ptr<KMeshBasesUV2> bases = std::make_unique<KMeshBasesUV2>(grid->mesh.get(), grid->uvs.get(), 1);
    int Top() const { return bases->GetLevelCount() - 1; }
    void Replace(std::unique_ptr<KMeshBasesUV2> other)
    {
        bases = std::move(other);
        bases->SetStoring(storing);
    }
};

// Deltas turned on every level through the cached side's bases, as the store serves them, equal
// those turned through the other side's computed afresh, point for point and record for record.
void ExpectSameTurns(Side& cached, Side& fresh)
{
    auto deltas = Deltas(*cached.bases);
    for (int level : {-1, 1, 0}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        KSubdivMesh a(*deltas), b(*deltas);
        a.ApplyBases(cached.bases.get(), nullptr, level);
        b.ApplyBases(fresh.bases.get(), nullptr, level);
        const int n = a.GetLevelVertCount(a.GetLevelCount() - 1);
        for (int i = 0; i < n; ++i) ASSERT_EQ(a.GetGlobalVert(i), b.GetGlobalVert(i)) << i;
        ExpectSameRecords(*cached.bases, *fresh.bases);
    }
}

}  // namespace

// After each kind of change of what the frames are made from (points, faces, lists, UVs, UV set,
// direction, levels, a read), frames taken through the store equal frames computed afresh: a
// change the store's key missed would serve the frames turned just before it. Content put back
// as it was (an undo) is served again.
TEST(KFrameCache, FramesAfterEveryKindOfChangeEqualFramesComputedAfresh)
{
    Side cached(true), fresh(false);
    struct Change {
        const char* what;
        std::function<void(Side&)> apply;
    };
    const Change changes[] = {
        {"finest-level points moved",
         [](Side& s) {
             const int n = s.bases->GetLevelVertCount(s.Top());
             for (int i = s.bases->GetLevelVertCount(s.Top() - 1); i < n; i += 97)
                 s.bases->AddToGlobalVert(i, KPoint3(0.01f, -0.02f, 0.015f));
         }},
        {"a base point moved",
         [](Side& s) { s.bases->SetGlobalVert(20, s.grid->mesh->GetGlobalVert(20) + KPoint3(0, 0, 0.05f)); }},
        {"the base point put back",
         [](Side& s) { s.bases->SetGlobalVert(20, s.grid->mesh->GetGlobalVert(20)); }},
        {"the source's points moved and the bases rebuilt",
         [](Side& s) {
             for (int i = 0; i < s.grid->mesh->GetLevelVertCount(s.Top()); i += 31)
                 s.grid->mesh->AddToGlobalVert(i, KPoint3(0.0f, 0.01f, -0.02f));
             s.bases->Rebuild(s.grid->mesh.get(), s.grid->uvs.get());
         }},
        {"UVs moved in place",
         [](Side& s) {
             for (int u = 0; u < s.grid->uvs->GetLevelUVCount(s.Top()); u += 53)
                 s.grid->uvs->SetGlobalUV(u, s.grid->uvs->GetGlobalUV(u) + KPoint2(0.02f, -0.01f));
         }},
        {"the UV triple of each level's first face changed in place",
         [](Side& s) {
             // Written where the set keeps it, as an edit the bases are not told of: face 0 holds
             // the first corner of its vertices, so its frames are turned by.
             for (int L = 0; L <= s.Top(); ++L) {
                 int32_t* t = const_cast<int32_t*>(s.grid->uvs->GetLevelFaceUVIndices(0, L));
                 std::swap(t[1], t[2]);
             }
         }},
        {"another UV set", [](Side& s) { s.bases->SetUVSource(s.second->uvs.get()); }},
        {"the first UV set again", [](Side& s) { s.bases->SetUVSource(s.grid->uvs.get()); }},
        {"faces of the finest level changed",
         [](Side& s) {
             s.bases->SetCurrentLevel(s.Top());
             KMeshFace f = *s.bases->GetFace(7);
             std::swap(f.v[1], f.v[2]);
             s.bases->SetFace(7, f);
             s.bases->SetCurrentLevel(0);
         }},
        {"the direction changed", [](Side& s) { s.bases->SetInverseMode(0); }},
        {"the finest level removed",
         [](Side& s) {
             ASSERT_TRUE(s.grid->mesh->RemoveTopLevel());
             ASSERT_TRUE(s.grid->uvs->RemoveTopLevel());
             s.bases->Rebuild(s.grid->mesh.get(), s.grid->uvs.get());
         }},
        {"a level added again",
         [](Side& s) {
             ASSERT_TRUE(s.grid->mesh->Subdivide(false, false));
             ASSERT_TRUE(s.grid->uvs->Subdivide(false));
             s.bases->Rebuild(s.grid->mesh.get(), s.grid->uvs.get());
         }},
        {"bases read from a stream",
         [](Side& s) {
             auto other = Curved(-0.5f);
             KMeshBasesUV2 written(other->mesh.get(), other->uvs.get(), 0);
             auto bytes = DorvantaSDK::testing::WrittenStream([&](KChunkStream& c) { return written.Write(c); });
             ASSERT_EQ(DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& c) { return s.bases->Read(c); }), 0);
         }},
        {"rebuilt over the source", [](Side& s) { s.bases->Rebuild(s.grid->mesh.get(), s.grid->uvs.get()); }},
        {"the same points and faces with the lists of other faces",
         [](Side& s) {
             KSubdivMesh otherFaces(*s.grid->mesh);
             otherFaces.SetCurrentLevel(s.Top());
             KMeshFace f = *otherFaces.GetFace(5);
             f.v[0] = f.v[1];
             otherFaces.SetFace(5, f);
             otherFaces.SetCurrentLevel(0);
             KMeshBasesUV2 listsOf(&otherFaces, s.grid->uvs.get(), 0);
             for (int L = 0; L < listsOf.GetListCount(); ++L) ASSERT_NE(listsOf.GetList(L), nullptr);
             s.Replace(std::make_unique<KMeshBasesUV2>(listsOf, s.grid->mesh.get(), s.grid->uvs.get()));
             s.bases->SetInverseMode(0);
         }},
    };
    {
        SCOPED_TRACE("as built");
        ExpectSameTurns(cached, fresh);
    }
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(cached);
        c.apply(fresh);
        const uint64_t served = KFrameCache::Served();
        ExpectSameTurns(cached, fresh);
        if (std::string(c.what) == "the base point put back") EXPECT_GT(KFrameCache::Served(), served);
    }
}

// New bases over the same mesh, as every caller builds them, are served the frames of the bases
// before them.
TEST(KFrameCache, BasesOverTheSameContentAreServedTheirFrames)
{
    Side cached(true), fresh(false);
    ExpectSameTurns(cached, fresh);
    const uint64_t before = KFrameCache::Served();
    cached.Replace(std::make_unique<KMeshBasesUV2>(cached.grid->mesh.get(), cached.grid->uvs.get(), 1));
    fresh.Replace(std::make_unique<KMeshBasesUV2>(fresh.grid->mesh.get(), fresh.grid->uvs.get(), 1));
    ExpectSameTurns(cached, fresh);
    EXPECT_GE(KFrameCache::Served(), before + 3);
}

// Bases that do not fit the store's room, and a store without room, turn as computed afresh.
TEST(KFrameCache, BlocksBeyondTheRoomAreComputedEachTime)
{
    Side cached(true), fresh(false);
    const size_t room = KFrameCache::Room();
    KFrameCache::SetRoom(4096);
    const uint64_t before = KFrameCache::Served();
    ExpectSameTurns(cached, fresh);
    ExpectSameTurns(cached, fresh);
    EXPECT_EQ(KFrameCache::Served(), before);
    KFrameCache::SetRoom(room);
}

// Threads turning bases over the same content at once, some through bases of their own and
// some of the other direction, are each served or compute exactly the frames computed afresh.
TEST(KFrameCacheParallel, ThreadsTurningTheSameContentGetExactFrames)
{
    auto grid = Curved(0.3f);
    auto deltas = Deltas(*grid->mesh);
    std::unique_ptr<KSubdivMesh> expected[2];
    for (int mode : {0, 1}) {
        KMeshBasesUV2 bases(grid->mesh.get(), grid->uvs.get(), mode);
        bases.SetStoring(false);
        expected[mode] = std::make_unique<KSubdivMesh>(*deltas);
        expected[mode]->ApplyBases(&bases, nullptr, -1);
    }
    KFrameCache::Clear();
    const int n = deltas->GetLevelVertCount(deltas->GetLevelCount() - 1);
    std::vector<int> wrong(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            const int mode = t % 2;
            KMeshBasesUV2 bases(grid->mesh.get(), grid->uvs.get(), mode);
            for (int round = 0; round < 3; ++round) {
                KSubdivMesh turned(*deltas);
                turned.ApplyBases(&bases, nullptr, -1);
                for (int i = 0; i < n; ++i)
                    if (!(turned.GetGlobalVert(i) == expected[mode]->GetGlobalVert(i))) ++wrong[(size_t)t];
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(wrong[(size_t)t], 0) << "thread " << t;
}

// The key tells apart inputs that differ in any byte, in the order of their values or in where
// one run ends and the next begins, and reads only the members a strided run names.
TEST(KContentHash, KeysTellApartInputsThatDifferAnywhere)
{
    std::vector<uint32_t> words(37);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint32_t(i * 2654435761u);
    const auto keyOf = [](const std::vector<uint32_t>& w, size_t split) {
        KContentHash h;
        h.AddWords(w.data(), split);
        h.AddWords(w.data() + split, w.size() - split);
        return h.Key();
    };
    const KContentKey base = keyOf(words, 10);
    EXPECT_EQ(keyOf(words, 10), base);
    EXPECT_NE(keyOf(words, 11), base);
    for (size_t i = 0; i < words.size(); ++i)
        for (uint32_t bit : {1u, 1u << 13, 1u << 31}) {
            std::vector<uint32_t> changed = words;
            changed[i] ^= bit;
            EXPECT_NE(keyOf(changed, 10), base) << i << " " << bit;
        }
    std::vector<uint32_t> swapped = words;
    std::swap(swapped[3], swapped[4]);
    EXPECT_NE(keyOf(swapped, 10), base);

    // Three used words of five-word records: the other two are not read.
    std::vector<uint32_t> records = words, other = words;
    for (size_t r = 0; r < 7; ++r) other[5 * r + 3] += 1, other[5 * r + 4] += 7;
    const auto strided = [](const std::vector<uint32_t>& w) {
        KContentHash h;
        h.AddStrided(w.data(), 7, 5 * sizeof(uint32_t), 3 * sizeof(uint32_t));
        return h.Key();
    };
    EXPECT_EQ(strided(records), strided(other));
    other[5 * 6 + 2] += 1;
    EXPECT_NE(strided(records), strided(other));

    // Parts hashed on the pool give one key, whoever hashes which stretch.
    const auto parts = [&](const std::vector<uint32_t>& w) {
        return KContentHash::OfParts((int)w.size(), 4, [&](int b, int e, KContentHash& h) {
            h.AddWords(w.data() + b, (size_t)(e - b));
        });
    };
    EXPECT_EQ(parts(words), parts(words));
    EXPECT_NE(parts(words), parts(swapped));
}
