/*
 * Checks the engine node that ties a mesh object to its sculpt delta, adjacency list, morph
 * targets, group table and worker pool. A usable object has to be bound before a delta can be
 * made, and the delta has to exist before the adjacency list; once there is a delta, it also
 * limits which other objects may be bound. Much of the rest concerns ownership: the node frees its
 * pose skin and colour delta, while groups taken out of its table still belong to the caller. The
 * pool tests hand work to the node's threads and count how often each item was reached.
 */
#include <gtest/gtest.h>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KAdjFaceList2.h"
#include "core/foundation/KThreadGroup.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/tests/TestTarget.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

TEST(KNodeEngine, BindingAnswersDoneUnusableOrSameCounts)
{
    EngineNode node;
    EXPECT_EQ(node.SetMeshObject(nullptr), KNode::eUnusableObject);
    TestMeshObject empty(&node);  // no mesh
    EXPECT_EQ(node.SetMeshObject(&empty), KNode::eUnusableObject);

    auto first = GridObject(&node, 2);
    // Passing get() leaves the object with its unique_ptr; the node only points to it.
    EXPECT_EQ(node.SetMeshObject(first.get()), KNode::eBound);
    EXPECT_EQ(node.GetMeshObject(), first.get());

    // Without a sculpt delta another object replaces the binding.
    auto other = GridObject(&node, 2);
    EXPECT_EQ(node.SetMeshObject(other.get()), KNode::eBound);
    // Binding the first object again works only because replacing a binding does not delete the
    // object replaced.
    EXPECT_EQ(node.SetMeshObject(first.get()), KNode::eBound);

    ASSERT_TRUE(node.CreateMorphDelta());
    ASSERT_TRUE(node.GetDeltaMesh());
    // The delta takes its size from the bound object, 3 x 3 = 9 vertices, and later bindings are
    // measured against it.
    EXPECT_EQ(node.GetDeltaMesh()->GetVertCount(), 9);
    // Same face count, or same vertex count: refused, old binding kept.
    EXPECT_EQ(node.SetMeshObject(other.get()), KNode::eBindRefused);
    EXPECT_EQ(node.GetMeshObject(), first.get());
    // A 3 x 3 grid has 18 faces and 16 vertices. Both differ from the 8 and 9 of the bound object,
    // so it is accepted in spite of the delta.
    auto bigger = GridObject(&node, 3);
    EXPECT_EQ(node.SetMeshObject(bigger.get()), KNode::eBound);
    EXPECT_EQ(node.GetMeshObject(), bigger.get());

    node.ReleaseMeshObject();  // deletes `bigger`
    // The unique_ptr must give up its pointer, or it would free the same object a second time when
    // the test ends.
    bigger.release();
    EXPECT_EQ(node.GetMeshObject(), nullptr);
    // Only the explicit release runs the hook; the earlier changes of binding did not.
    EXPECT_EQ(node.releaseHookCalls, 1);
}

TEST(KNodeEngine, MorphDeltaAndAdjacencyNeedABoundUsableObject)
{
    EngineNode node;
    EXPECT_FALSE(node.CreateMorphDelta());
    auto object = GridObject(&node, 2);
    node.SetMeshObject(object.release());
    EXPECT_FALSE(node.UpdateAdjFaceList());  // no delta yet
    EXPECT_EQ(node.GetAdjFaceList(), nullptr);
    ASSERT_TRUE(node.CreateMorphDelta());
    ASSERT_TRUE(node.UpdateAdjFaceList());
    KAdjFaceList2* list = node.GetAdjFaceList();
    ASSERT_TRUE(list);
    // Two triangles for each of the four quads.
    EXPECT_EQ(list->GetFaceCount(), 8);
    EXPECT_TRUE(node.UpdateAdjFaceList());
    EXPECT_EQ(node.GetAdjFaceList(), list);  // counts unchanged: kept
}

TEST(KNodeEngine, DeltaVertexIsZeroWithoutObjectDeltaOrIndex)
{
    EngineNode node;
    EXPECT_EQ(node.GetDeltaVertex(0), KPoint3());  // no sculpt object
    auto object = GridObject(&node, 2);
    node.SetMeshObject(object.release());
    EXPECT_EQ(node.GetDeltaVertex(0), KPoint3());  // no delta
    ASSERT_TRUE(node.CreateMorphDelta());
    // Vertex 8 is the last of the nine, so the rows below cover the last index, an untouched
    // vertex, one past the end and a negative index.
    node.GetMorphDelta()->SetVertex(8, KPoint3(1, 2, 3));
    const struct {
        int i;
        KPoint3 want;
    } rows[] = {{8, KPoint3(1, 2, 3)}, {0, KPoint3()}, {9, KPoint3()}, {-1, KPoint3()}};
    for (const auto& r : rows) EXPECT_EQ(node.GetDeltaVertex(r.i), r.want) << r.i;
}

// The member references reach the members the plain getters read.
TEST(KNodeEngine, MemberReferencesReachTheMembers)
{
    EngineNode node;
    // Each value is written through the reference and read back through the getter, so a reference
    // to the wrong member would show.
    node.MarkRef() = true;
    EXPECT_TRUE(node.IsMarked());
    node.SculptingRef() = true;
    EXPECT_TRUE(node.IsSculpting());
    node.SculptingRef() = false;
    node.StrokeModeRef() = 7;
    EXPECT_EQ(node.GetStrokeMode(), 7);
    node.ScreenPointRef(2) = KPoint2(3, 4);
    EXPECT_EQ(node.GetScreenPoint(2), KPoint2(3, 4));
    node.BrushCentreRef(1) = KPoint3(1, 0, 0);
    EXPECT_EQ(node.GetBrushCentre(1), KPoint3(1, 0, 0));
    node.PushDirectionRef(1) = KPoint3(0, 1, 0);
    EXPECT_EQ(node.GetPushDirection(1), KPoint3(0, 1, 0));
    node.NormalHistoryRef(4) = KPoint3(0, 0, 1);
    EXPECT_EQ(node.GetNormalHistory(4), KPoint3(0, 0, 1));
    node.AverageNormalRef() = KPoint3(0, 0, -1);
    EXPECT_EQ(node.GetAverageNormal(), KPoint3(0, 0, -1));
    node.LastSnapQueryRef() = KPoint3(5, 5, 5);
    node.LastSnapResultRef() = KPoint3(6, 6, 6);
    EXPECT_EQ(node.LastSnapQuery(), KPoint3(5, 5, 5));
    EXPECT_EQ(node.LastSnapResult(), KPoint3(6, 6, 6));
    KMesh* backup = new KMesh(3, 1);
    node.NeutralBackupRef() = backup;
    EXPECT_EQ(node.GetNeutralBackup(), backup);
    // The pointer is taken back before the mesh is deleted, so the node is not left holding a
    // freed one.
    node.NeutralBackupRef() = nullptr;
    delete backup;
    // The members from here on are only compared and not overwritten, so whatever the node holds
    // in them stays in place.
    EXPECT_EQ(node.NeutralBasesRef(), node.GetBases());
    EXPECT_EQ(node.NeutralBases0Ref(), node.GetCageBases());
    EXPECT_EQ(node.NeutralCBasesRef(), node.GetNeutralCBases());
    EXPECT_EQ(node.NeutralCBases0Ref(), node.GetNeutralCBases0());
    EXPECT_EQ(node.RandomRef(), node.GetRandom());
    EXPECT_EQ(node.RefImagesRef(), node.GetRefImages());
    EXPECT_EQ(node.ThreadsRef(), node.GetThreads());
}

TEST(KNodeEngine, TargetsShareOneIndexSpace)
{
    EngineNode node;
    TestTarget a(&node, 3), b(&node, 3), c(&node, 3);
    // The standard targets take indices 0 and 1, and the extra ones follow from 2.
    node.TargetsRef() = {&a, &b};
    node.ExtraTargetsRef() = {&c};
    EXPECT_EQ(node.GetStandardTargetCount(), 2);
    EXPECT_EQ(node.GetExtraTargetCount(), 1);
    EXPECT_EQ(node.GetTargetCount(), 3);
    EXPECT_EQ(node.GetNumTargetsA(), 2);
    EXPECT_EQ(node.GetNumTargetsB(), 1);
    EXPECT_EQ(node.GetNumTargets(), 3);
    // This target is in the standard list already and still adds one: entries are counted, not
    // distinct targets.
    node.TargetsBRef().push_back(&b);
    EXPECT_EQ(node.GetNumTargets(), 4);
    node.TargetsBRef().pop_back();
    EXPECT_EQ(node.GetTarget(-1), nullptr);
    EXPECT_EQ(node.GetTarget(0), &a);
    EXPECT_EQ(node.GetTarget(2), &c);  // the standard count: the first extra
    EXPECT_EQ(node.GetTarget(3), nullptr);
}

TEST(KNodeEngine, GroupTableHoldsThirtyNineRowsAndShiftsOnRemoval)
{
    EngineNode node;
    std::vector<std::unique_ptr<KMorphGroup>> groups;
    // One group more than the table has rows, so that the last add must be refused. The vector
    // stays the owner of them all.
    for (int i = 0; i < 40; ++i) groups.emplace_back(new KMorphGroup(&node, i, 3));
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(node.AddMorphGroup(groups[i].get()));
    EXPECT_FALSE(node.AddMorphGroup(groups[39].get()));
    EXPECT_EQ(node.GetMorphGroupCount(), 39);
    EXPECT_EQ(node.GetMorphGroup(39), nullptr);

    EXPECT_FALSE(node.RemoveMorphGroup(-1));
    EXPECT_FALSE(node.RemoveMorphGroup(39));
    // The rows above move down by one: row 0 now holds group 1 and row 37 holds group 38. The
    // removed group is not freed, as the vector still does that.
    ASSERT_TRUE(node.RemoveMorphGroup(0));
    EXPECT_EQ(node.GetMorphGroupCount(), 38);
    EXPECT_EQ(node.GetMorphGroup(0), groups[1].get());
    EXPECT_EQ(node.GetMorphGroup(37), groups[38].get());
    EXPECT_EQ(node.GetMorphGroup(38), nullptr);
}

// A read back with fewer groups leaves the objects of the rows above its count
// for the next read. An add into such a row lets go of the group left there
// (the leak checker sees it otherwise), but not of the very group being added
// when the row holds it already (the address checker sees it read after a free).
TEST(KNodeEngine, AnAddFreesTheGroupAReadLeftInItsRowButNotTheGroupAdded)
{
    EngineNode node;
    KMorphGroup* same = new KMorphGroup(&node, 1, 3);
    // These two rows are filled without raising the group count, so the adds below start again at
    // row 0 and meet what is already there.
    node.SetMorphGroupAt(0, new KMorphGroup(&node, 0, 3));
    node.SetMorphGroupAt(1, same);
    KMorphGroup added(&node, 0, 3);
    // This frees the group left in row 0 and puts one from the stack in its place, which the node
    // must not free in turn.
    ASSERT_TRUE(node.AddMorphGroup(&added));
    ASSERT_TRUE(node.AddMorphGroup(same));
    EXPECT_EQ(node.GetMorphGroup(0), &added);
    EXPECT_EQ(node.GetMorphGroup(1), same);
    // Reading through the pointer shows that the group outlived being added to its own row.
    EXPECT_EQ(same->GetBaseVertCount(), 3);
    delete same;
}

TEST(KNodeEngine, RemovingAControlShiftsRowsAndKeepsTheCount)
{
    EngineNode node;
    KMorphGroup g0(&node, 0, 3), g1(&node, 1, 3), g2(&node, 2, 3);
    // Made-up addresses, told apart by value alone; they must never be dereferenced or freed.
    KGroupControl* c[3] = {reinterpret_cast<KGroupControl*>(0x10), reinterpret_cast<KGroupControl*>(0x20),
                           reinterpret_cast<KGroupControl*>(0x30)};
    KMorphGroup* g[3] = {&g0, &g1, &g2};
    for (int i = 0; i < 3; ++i) {
        node.AddMorphGroup(g[i]);
        node.ControlRow(i) = c[i];
    }
    // The controls move down a row and the last row becomes null, but the count stays at 3,
    // because it belongs to the groups as well.
    ASSERT_TRUE(node.RemoveGroupControl(0));
    EXPECT_EQ(node.GetMorphGroupCount(), 3);
    EXPECT_EQ(node.GetGroupControl(0), c[1]);
    EXPECT_EQ(node.GetGroupControl(1), c[2]);
    EXPECT_EQ(node.GetGroupControl(2), nullptr);
    ASSERT_TRUE(node.RemoveMorphGroup(0));
    EXPECT_EQ(node.GetMorphGroup(0), &g1);
    EXPECT_EQ(node.GetMorphGroup(1), &g2);
    EXPECT_EQ(node.GetMorphGroup(2), nullptr);
    // Removing a group lowered the shared count to 2, so row 2 is now out of range for controls
    // too.
    EXPECT_FALSE(node.RemoveGroupControl(2));  // past the shared count
}

// The engine owns its worker pool and the colour delta; destroying it stops
// the workers and frees both (the leak checker of the sanitizer build sees
// anything left behind).
TEST(KNodeEngineParallel, DestructorJoinsThePoolAndFreesTheColourDelta)
{
    // The node is destroyed at the end of each round, so its destructor runs three times on a pool
    // that has done work.
    for (int round = 0; round < 3; ++round) {
        EngineNode node;
        node.ColorDelta() = new KColorDelta(&node, 3, 1);
        KThreadGroup* pool = node.GetThreads();
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->GetCount(), GetProcessorCount());
        // Each worker gets a counter of its own, so the increments need no lock.
        std::vector<int> hits(pool->GetCount(), 0);
        for (int i = 0; i < pool->GetCount(); ++i)
            pool->Run(i, static_cast<KThreadJob>([](void* p) -> int { ++*static_cast<int*>(p); return 0; }), &hits[i]);
        // The counters may be read only after this wait, since until then the workers can still be
        // writing to them.
        pool->WaitAll(-1);
        for (int h : hits) EXPECT_EQ(h, 1);
    }
}

// Every index is visited exactly once, whatever the count.
TEST(KNodeEngineParallel, PassesCoverEveryIndexOnce)
{
    EngineNode node;
    const int workers = node.GetThreads()->GetCount();
    // The counts include none, one, an even 64 per worker and one index left over: with 8 workers
    // the last two are 512 and 513.
    for (int count : {0, 1, 63, workers * 64, workers * 64 + 1, 100003}) {
        std::vector<int> hits(static_cast<size_t>(count), 0);
        // Each call gets a half-open range. The plain increments rely on no two ranges sharing an
        // index, and the counters are read right afterwards, so the pass must be complete when
        // RunPass returns.
        node.RunPass(count, [&hits](int begin, int end) {
            for (int i = begin; i < end; ++i) ++hits[i];
        });
        for (int i = 0; i < count; ++i) ASSERT_EQ(hits[i], 1) << count << " " << i;
    }
}

TEST(KNodeEngine, PoseSkinIsReplacedAndOwned)
{
    EngineNode node;
    // The test keeps no pointer to this first skin, so the node has to free it when the second
    // replaces it; the second is left to the node's destructor.
    node.SetPoseSkin(new KMesh(3, 1));
    KMesh* second = new KMesh(4, 2);
    node.SetPoseSkin(second);
    EXPECT_EQ(node.GetPoseSkin(), second);
}

}  // namespace
