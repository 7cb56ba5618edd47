#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivRegion.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/UndoStepLists.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::LoadForRead;
using DorvantaSDK::testing::WriteThenRead;
using DorvantaSDK::testing::Written;
using DorvantaSDK::testing::Bytes;

namespace {

KPoint3 P(float v) { return KPoint3(v, v, v); }

// A delta over a six-vertex mesh, and a stroke helper that changes vertices
// the way the stroke engine does.
struct DeltaFixture : ::testing::Test {
    DeltaFixture() : delta(nullptr, 6, 2) {}

    void Stroke(const std::vector<int>& vertices, float value)
    {
        delta.PrepareUndo();
        for (int v : vertices) {
            delta.StoreUndoVertex(v);
            delta.SetVertex(v, P(value));
        }
        delta.PushUndo();
    }

    std::vector<KPoint3> Values()
    {
        std::vector<KPoint3> v;
        for (int i = 0; i < 6; ++i) v.push_back(*delta.GetVertex(i));
        return v;
    }

    KMorphDelta delta;
};

} // namespace

using KMorphDeltaUndo = DeltaFixture;

TEST_F(KMorphDeltaUndo, KeepsTheLastTenStrokes)
{
    for (int k = 1; k <= 12; ++k) Stroke({k % 6}, static_cast<float>(k));
    EXPECT_EQ(delta.GetUndoCount(), 10);
    for (int k = 12; k >= 3; --k) {
        ASSERT_TRUE(delta.Undo()) << k;
        // Stroke k wrote vertex k % 6; undoing it brings back stroke k - 6's
        // value there (or zero).
        float before = k - 6 >= 1 ? static_cast<float>(k - 6) : 0.0f;
        EXPECT_EQ(*delta.GetVertex(k % 6), P(before)) << k;
    }
    EXPECT_FALSE(delta.Undo());
    EXPECT_FALSE(delta.Undo());
}

TEST_F(KMorphDeltaUndo, RestoresTheValueFromBeforeTheStroke)
{
    delta.SetVertex(2, P(1));
    delta.PrepareUndo();
    for (float step : {2.0f, 3.0f, 4.0f}) {
        delta.StoreUndoVertex(2);
        delta.AddToVertex(2, P(step));
    }
    delta.PushUndo();
    EXPECT_EQ(*delta.GetVertex(2), P(10));
    ASSERT_TRUE(delta.Undo());
    EXPECT_EQ(*delta.GetVertex(2), P(1));
}

TEST_F(KMorphDeltaUndo, EmptyStrokesStayInStep)
{
    Stroke({1}, 5);
    Stroke({}, 0);        // touched nothing
    delta.PushEmptyUndo(); // affected no geometry
    EXPECT_EQ(delta.GetUndoCount(), 3);
    EXPECT_FALSE(delta.Undo());
    EXPECT_FALSE(delta.Undo());
    EXPECT_EQ(delta.GetUndoCount(), 1);
    EXPECT_TRUE(delta.Undo());
    EXPECT_EQ(*delta.GetVertex(1), P(0));
}

// Work of its own: a stroke that moved a vertex leaves it, a stroke that moved none or one that
// affected no geometry does not; filling the delta (a load, the tracks) takes it away.
TEST_F(KMorphDeltaUndo, AStrokeThatMovedAVertexLeavesUnstoredWorkUntilTheDeltaIsFilled)
{
    EXPECT_FALSE(delta.HoldsUnstoredWork());
    Stroke({}, 0);
    delta.PushEmptyUndo();
    EXPECT_FALSE(delta.HoldsUnstoredWork());
    Stroke({3}, 2);
    EXPECT_TRUE(delta.HoldsUnstoredWork());
    delta.SetEvaluated(false);
    EXPECT_TRUE(delta.HoldsUnstoredWork());
    delta.SetFilled();
    EXPECT_FALSE(delta.HoldsUnstoredWork());
}

TEST_F(KMorphDeltaUndo, IgnoresVerticesTheStrokeWasNotPreparedFor)
{
    delta.PrepareUndo();
    delta.StoreUndoVertex(-1);
    delta.StoreUndoVertex(6);
    delta.PushUndo();
    EXPECT_EQ(delta.GetUndoCount(), 1);
    EXPECT_FALSE(delta.Undo()); // an empty snapshot
}

TEST_F(KMorphDeltaUndo, ClearUndoDropsEverySnapshot)
{
    Stroke({0}, 1);
    Stroke({1}, 2);
    delta.ClearUndo();
    EXPECT_EQ(delta.GetUndoCount(), 0);
    EXPECT_FALSE(delta.Undo());
}

TEST(KMorphDelta, WithoutAMeshNothingHappens)
{
    KMorphDelta delta(nullptr);
    EXPECT_EQ(delta.GetMesh(), nullptr);
    delta.PrepareUndo();
    delta.StoreUndoVertex(0);
    delta.PushUndo();
    EXPECT_EQ(delta.GetUndoCount(), 0);
    EXPECT_FALSE(delta.Undo());
    EXPECT_FALSE(delta.DeleteTopLevel());
    delta.KeepFullRes();
    EXPECT_EQ(delta.GetFullResMesh(), nullptr);
}

TEST(KMorphDelta, ConstructorsStartFresh)
{
    KMesh base(3, 1);
    for (int i = 0; i < 3; ++i) base.SetVert(i, P(7));
    KSubdivMesh source(base);
    KMorphDelta made(nullptr, source);
    ASSERT_NE(made.GetDeltaMesh(), nullptr);
    EXPECT_EQ(*made.GetVertex(2), P(0));
    EXPECT_EQ(made.GetValidFrom(), INT32_MAX);
    EXPECT_EQ(made.GetValidTo(), INT32_MIN);
    EXPECT_TRUE(made.NeedsRefresh());
    EXPECT_FALSE(made.IsEvaluated());

    made.SetVertex(1, P(3));
    made.PrepareUndo();
    made.PushEmptyUndo();
    made.SetFrameRange(0, 10);
    KMorphDelta copy(made);
    EXPECT_EQ(*copy.GetVertex(1), P(3));
    EXPECT_NE(copy.GetDeltaMesh(), made.GetDeltaMesh());
    EXPECT_EQ(copy.GetUndoCount(), 0);
    EXPECT_EQ(copy.GetValidFrom(), INT32_MAX);

    copy.ResetFrameRange();
    made.ResetFrameRange();
    EXPECT_EQ(made.GetValidTo(), INT32_MIN);
}

TEST(KMorphDelta, FullResolutionCopyIsKeptAndPutBack)
{
    KMorphDelta delta(nullptr, 4, 1);
    delta.SetVertex(0, P(1));
    delta.SetEvaluated(true);
    delta.KeepFullRes();
    EXPECT_FALSE(delta.IsEvaluated());
    ASSERT_NE(delta.GetFullResMesh(), nullptr);

    delta.ClearAll();
    EXPECT_EQ(*delta.GetVertex(0), P(0));
    delta.SetEvaluated(true);
    delta.ReleaseFullRes();
    EXPECT_EQ(*delta.GetVertex(0), P(1));
    EXPECT_EQ(delta.GetFullResMesh(), nullptr);
    EXPECT_FALSE(delta.IsEvaluated());

    // Nothing kept: the flag stays as it is.
    delta.SetEvaluated(true);
    delta.ReleaseFullRes();
    EXPECT_TRUE(delta.IsEvaluated());
}

// ----------------------------------------------------------------- chunk 848

TEST(KMorphDeltaChunk, WithoutAMeshTheChunkIsEmpty)
{
    KMorphDelta empty(nullptr);
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(empty.Write(s), 0);
    EXPECT_EQ(Written(s), Bytes().Begin(848).End().b);

    s.EndWrite();
    s.BeginRead();
    KMorphDelta back(nullptr);
    EXPECT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetDeltaMesh(), nullptr);
}

TEST(KMorphDeltaChunk, RoundTripsTheDeltaMesh)
{
    KMorphDelta delta(nullptr, 3, 1);
    delta.SetVertex(1, KPoint3(1, 2, 3));
    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) { ASSERT_EQ(delta.Write(w), 0); });

    // The mesh sits in its own 850 chunk inside 848.
    std::vector<uint8_t> bytes = Written(s);
    Bytes head = Bytes().Begin(848).Begin(850).Begin(1392);
    ASSERT_GE(bytes.size(), head.b.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.b.size()), head.b);

    KMorphDelta back(nullptr);
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_NE(back.GetDeltaMesh(), nullptr);
    EXPECT_EQ(*back.GetVertex(1), KPoint3(1, 2, 3));
    EXPECT_EQ(s.GetDepth(), 0);
}

// Writes the delta, checks that what it writes ends with the work-area mark `value`, and reads it
// back into `back`.
void WriteMarkedAndReadBack(KMorphDelta& delta, int value, KMorphDelta& back)
{
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(delta.Write(s), 0);
    const std::vector<uint8_t> marked = Written(s);
    const std::vector<uint8_t> mark = Bytes().Begin(851).Int(value).End().End().b;
    ASSERT_GT(marked.size(), mark.size());
    EXPECT_EQ(std::vector<uint8_t>(marked.end() - long(mark.size()), marked.end()), mark);
    s.EndWrite();
    s.BeginRead();
    ASSERT_EQ(back.Read(s), 0);
}

// Strokes no shape holds are part of what the delta writes, after its mesh, so that a saved scene
// and a kept content give them back as such; a delta without them writes what it always wrote,
// and reading one without the mark leaves none, whatever the reader held before. A delta without
// a mesh holds no strokes and writes no mark; a mark without a mesh is a damaged chunk, refused
// rather than read as an older delta without one.
TEST(KMorphDeltaChunk, StrokesNoShapeHoldsAreWrittenAsSuch)
{
    KMorphDelta delta(nullptr, 3, 1);
    delta.WorkArea().On(KWorkArea::Event::Stroke);
    KMorphDelta back(nullptr);
    WriteMarkedAndReadBack(delta, 1, back);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(back.HoldsUnstoredWork());
    EXPECT_NE(back.GetDeltaMesh(), nullptr);

    delta.WorkArea().On(KWorkArea::Event::Store);
    KChunkStream plain;
    WriteThenRead(plain, [&](KChunkStream& w) { ASSERT_EQ(delta.Write(w), 0); });
    ASSERT_EQ(back.Read(plain), 0);
    EXPECT_FALSE(back.HoldsUnstoredWork());

    KMorphDelta empty(nullptr);
    empty.WorkArea().On(KWorkArea::Event::Stroke);
    KChunkStream none;
    none.BeginWrite();
    ASSERT_EQ(empty.Write(none), 0);
    EXPECT_EQ(Written(none), Bytes().Begin(848).End().b);

    KChunkStream damaged;
    damaged.BeginWrite();
    ASSERT_EQ(damaged.BeginChunk(848), 0);
    ASSERT_EQ(damaged.WriteMemberInt(851, 1), 0);
    ASSERT_EQ(damaged.EndChunk(), 0);
    EXPECT_EQ(Written(damaged), Bytes().Begin(848).Begin(851).Int(1).End().End().b);
    damaged.EndWrite();
    damaged.BeginRead();
    KMorphDelta reader(nullptr);
    EXPECT_EQ(reader.Read(damaged), KChunkStream::kErrValue);
}

// The work area's rule, event by event from each state: strokes no shape holds are kept, or
// stored, or replaced by a time change that the undo queue keeps, with a warning; nothing else
// takes them away but an operation that fills the work area.
TEST(KWorkAreaRules, StrokesAreKeptStoredOrReplacedThroughAnUndoEntry)
{
    using S = KWorkArea::State;
    using E = KWorkArea::Event;
    using A = KWorkArea::Action;
    const struct {
        S from;
        E event;
        S to;
        A action;
    } rows[] = {
        {S::Filled, E::Stroke, S::Unstored, A::Keep},
        {S::Replaced, E::Stroke, S::Unstored, A::Keep},
        {S::Unstored, E::Stroke, S::Unstored, A::Keep},
        {S::Unstored, E::Edit, S::Unstored, A::Keep},
        {S::Filled, E::Edit, S::Filled, A::Keep},
        {S::Unstored, E::Store, S::Filled, A::Keep},
        {S::Unstored, E::Fill, S::Filled, A::ReplaceWithWarning},
        {S::Unstored, E::Tracks, S::Unstored, A::Keep},
        {S::Filled, E::Tracks, S::Filled, A::Evaluate},
        {S::Replaced, E::Tracks, S::Replaced, A::Evaluate},
        {S::Unstored, E::TimeChange, S::Replaced, A::ReplaceWithWarning},
        {S::Filled, E::TimeChange, S::Filled, A::Evaluate},
        {S::Replaced, E::PutBack, S::Unstored, A::Keep},
        {S::Unstored, E::Replace, S::Replaced, A::EvaluateAnew},
        {S::Filled, E::Fill, S::Filled, A::Keep},
        // A reopened scene evaluates its tracks at its first evaluation, whatever frame it opens
        // at; that evaluation keeps strokes no shape holds.
        {S::Filled, E::Reopen, S::Filled, A::EvaluateAnew},
        {S::Unstored, E::Reopen, S::Unstored, A::EvaluateAnew},
        // An edited curve plays at once over what the tracks gave, and waits for the next time
        // change over strokes no shape holds.
        {S::Filled, E::KeysEdited, S::Filled, A::EvaluateAnew},
        {S::Replaced, E::KeysEdited, S::Replaced, A::EvaluateAnew},
        {S::Unstored, E::KeysEdited, S::Unstored, A::Keep},
        // A load's work at a keyed frame stays through the tracks' evaluations and an edited
        // curve; a time change has the tracks replace it as a fill, with no word; strokes stay
        // strokes through a negate, and a stroke over a load's work is strokes.
        {S::Filled, E::Loaded, S::Loaded, A::Keep},
        {S::Unstored, E::Loaded, S::Unstored, A::Keep},
        {S::Loaded, E::Tracks, S::Loaded, A::Keep},
        {S::Loaded, E::KeysEdited, S::Loaded, A::Keep},
        {S::Loaded, E::ShownAtAnotherTime, S::Loaded, A::Keep},
        {S::Loaded, E::TimeChange, S::Filled, A::EvaluateAnew},
        {S::Loaded, E::Fill, S::Filled, A::Keep},
        {S::Loaded, E::Stroke, S::Unstored, A::Keep},
        // Stored, a load's work is still not what the tracks give there: a reopened scene shows
        // it, as the live one does until the time changes.
        {S::Loaded, E::Store, S::Loaded, A::Keep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(row.from) << " on " << int(row.event));
        KWorkArea area;
        if (row.from == S::Unstored) area.On(E::Stroke);
        if (row.from == S::Replaced) area.On(E::Replace);
        if (row.from == S::Loaded) area.On(E::Loaded);
        ASSERT_EQ(area.Get(), row.from);
        EXPECT_EQ(area.Next(row.event), row.action);
        EXPECT_EQ(area.After(row.event), row.to);
        EXPECT_EQ(area.Get(), row.from);
        EXPECT_EQ(area.On(row.event), row.action);
        EXPECT_EQ(area.Get(), row.to);
    }
}

// A load's work is marked 2 (a reader that knows only strokes keeps it as strokes) and reads back
// as a load's work.
TEST(KMorphDeltaChunk, ALoadsWorkIsWrittenAndReadBackAsSuch)
{
    KMorphDelta delta(nullptr, 3, 1);
    delta.WorkArea().On(KWorkArea::Event::Loaded);
    KMorphDelta back(nullptr);
    WriteMarkedAndReadBack(delta, 2, back);
    if (HasFatalFailure()) return;
    EXPECT_EQ(back.WorkArea().Get(), KWorkArea::State::Loaded);
    EXPECT_FALSE(back.HoldsUnstoredWork());
}

TEST(KMorphDeltaChunk, OlderPlainMeshBecomesASingleLevelDelta)
{
    KMesh plain(2, 1);
    plain.SetVert(0, P(4));
    plain.SetVert(1, P(5));
    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) {
        w.BeginChunk(848);
        w.BeginChunk(849);
        plain.Write(w);
        w.EndChunk();
        w.EndChunk();
    });
    KMorphDelta back(nullptr, 9, 1);
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_NE(back.GetDeltaMesh(), nullptr);
    EXPECT_EQ(back.GetDeltaMesh()->GetLevelCount(), 1);
    EXPECT_EQ(back.GetDeltaMesh()->GetVertCount(), 2);
    EXPECT_EQ(*back.GetVertex(1), P(5));
}

TEST(KMorphDeltaChunk, UnknownMemberWithContentFails)
{
    KChunkStream s;
    LoadForRead(s, Bytes().Begin(848).Begin(899).Int(1).End().End());
    KMorphDelta back(nullptr);
    EXPECT_EQ(back.Read(s), KChunkStream::kErrMarker);

    KChunkStream t;
    LoadForRead(t, Bytes().Begin(848).Begin(899).End().End());
    EXPECT_EQ(back.Read(t), 0);
}

// A new delta over a mesh that was subdivided twice holds no offset on any
// level, whichever level the source had current: a position left behind
// would be added to the mesh a second time when it is shown.
TEST(KMorphDeltaLevels, StartsAtZeroOnEveryLevelOfASubdividedSource)
{
    KSubdivMesh source;
    source.Allocate(3, 1);
    source.SetVert(0, KPoint3(1, 2, 3));
    source.SetVert(1, KPoint3(5, 2, 3));
    source.SetVert(2, KPoint3(1, 6, 5));
    source.SetFace(0, KMeshFace(0, 1, 2, 0, KMeshFace::kAllEdges));
    ASSERT_TRUE(source.Subdivide(false, false));
    ASSERT_TRUE(source.Subdivide(false, false));
    ASSERT_EQ(source.GetLevelCount(), 3);
    const int globalCount = source.GetLevelVertCount(2);

    for (int current = 0; current < 3; ++current) {
        SCOPED_TRACE(current);
        ASSERT_TRUE(source.SetCurrentLevel(current));
        KMorphDelta delta(nullptr, source);
        const KSubdivMesh* mesh = delta.GetDeltaMesh();
        ASSERT_EQ(mesh->GetLevelCount(), 3);
        EXPECT_EQ(mesh->GetCurrentLevel(), current);
        EXPECT_EQ(mesh->GetLevelVertCount(2), globalCount);
        for (int i = 0; i < globalCount; ++i) EXPECT_EQ(mesh->GetGlobalVert(i), P(0)) << "vertex " << i;
        // The source keeps its positions.
        EXPECT_EQ(source.GetGlobalVert(1), KPoint3(5, 2, 3));
    }
}

TEST(KMorphDeltaLevels, ZeroesEveryLevelAndDropsLevels)
{
    auto source = DorvantaSDK::testing::LeveledMesh(2, [](int i) { return KPoint3(1, 1, 1); });
    ASSERT_TRUE(source);
    source->SetCurrentLevel(1);
    KMorphDelta delta(nullptr, *source);
    // Level 1 (six vertices) and the vertices level 2 adds are all zeroed.
    EXPECT_EQ(*delta.GetVertexAtLevel(5, 1), P(0));
    EXPECT_EQ(*delta.GetVertexAtLevel(14, 2), P(0));
    delta.SetVertex(4, P(2));
    EXPECT_EQ(*delta.GetVertexAtLevel(4, 2), P(2));

    delta.PrepareUndo();
    delta.PushEmptyUndo();
    ASSERT_TRUE(delta.DeleteTopLevel());
    EXPECT_EQ(delta.GetUndoCount(), 0);
    EXPECT_EQ(delta.GetDeltaMesh()->GetLevelCount(), 2);
    ASSERT_TRUE(delta.DeleteTopLevel());
    EXPECT_FALSE(delta.DeleteTopLevel());

    // A region step adds a level again and forgets the undo list.
    delta.PrepareUndo();
    delta.PushEmptyUndo();
    ASSERT_TRUE(delta.SubdivideRegion(KSubdivRegion(), true, true));
    EXPECT_EQ(delta.GetUndoCount(), 0);
    EXPECT_EQ(delta.GetDeltaMesh()->GetLevelCount(), 2);
    KMorphDelta empty(nullptr);
    EXPECT_FALSE(empty.SubdivideRegion(KSubdivRegion(), true, true));
}

// ------------------------------------------------------------ composites

TEST(KMorphDeltaComposite, VertexAccessGoesThroughTheAttachedComposite)
{
    KMorphDelta delta(nullptr, 3, 1);
    KSubdivMesh follower(2, 1);
    follower.ZeroAllLevels();
    KSubdivMeshComp composite(delta.GetDeltaMesh());
    ASSERT_TRUE(composite.AddMesh(&follower));

    delta.SetMeshComp(&composite);
    EXPECT_EQ(delta.GetMesh(), &composite);
    delta.SetVertex(4, P(2));      // the follower's second vertex
    delta.AddToVertex(4, P(1));
    EXPECT_EQ(*delta.GetVertex(4), P(3));
    EXPECT_EQ(*composite.GetMesh(1)->GetVert(1), P(3));
    EXPECT_EQ(*delta.GetVertex(9), P(0)); // past the composite: its zero point
    delta.ClearLevel();
    EXPECT_EQ(*composite.GetMesh(1)->GetVert(1), P(0));

    // A composite stroke records the composite's vertices, the followers' too, and its undo
    // restores them there.
    delta.SetVertex(4, P(5));
    delta.PrepareUndo();
    delta.StoreUndoVertex(4);
    delta.SetVertex(4, P(7));
    delta.PushUndo();
    EXPECT_TRUE(delta.Undo());
    EXPECT_EQ(*composite.GetMesh(1)->GetVert(1), P(5));

    delta.SetMeshComp(nullptr);
    EXPECT_EQ(delta.GetMesh(), delta.GetDeltaMesh());
}

// A stroke kept over a composite that ends: its undo still takes the stroke back from every mesh
// it moved, the own mesh by its index and each follower's piece through the share given for it.
TEST(KMorphDeltaComposite, AStrokeKeptPastTheCompositeIsUndoneOnEveryPiece)
{
    KMorphDelta delta(nullptr, 3, 1);
    KSubdivMesh first(2, 1), second(2, 1);
    first.ZeroAllLevels();
    second.ZeroAllLevels();
    KSubdivMeshComp composite(delta.GetDeltaMesh());
    ASSERT_TRUE(composite.AddMesh(&first));
    ASSERT_TRUE(composite.AddMesh(&second));
    delta.SetMeshComp(&composite);
    // One stroke over the own mesh's vertex 1, the first follower's vertex 0 and the second's 1.
    delta.PrepareUndo();
    for (int v : {1, 3, 6}) {
        delta.StoreUndoVertex(v);
        delta.SetVertex(v, P(9));
    }
    delta.PushUndo();
    // The pieces go back to their nodes; the second follower is gone by then.
    std::vector<KMorphDelta::UndoVert> handed;
    delta.SplitUndo([&](int piece) -> KMorphDelta::ShareRestore {
        if (piece != 1) return nullptr;
        return [&](const std::vector<KMorphDelta::UndoVert>& entries) {
            handed = entries;
            return true;
        };
    });
    // The composite holds copies: the own mesh takes piece 0 back as the node's hand-back does.
    for (int v = 0; v < 3; ++v) delta.GetDeltaMesh()->SetVert(v, *composite.GetMesh(0)->GetVert(v));
    delta.SetMeshComp(nullptr);
    ASSERT_EQ(*delta.GetVertex(1), P(9));
    ASSERT_TRUE(delta.Undo());
    EXPECT_EQ(*delta.GetVertex(1), P(0));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].index, 0);
    EXPECT_EQ(handed[0].value, P(0));
    EXPECT_EQ(delta.GetUndoCount(), 0);
}

TEST(KMorphDeltaComposite, FollowerCachesFollowTheMembers)
{
    KMorphDelta delta(nullptr, 3, 1);
    KSubdivMesh a(2, 1), b(2, 1);
    KSubdivMeshComp one(delta.GetDeltaMesh());
    delta.SetMeshComp(&one);
    EXPECT_TRUE(delta.FollowerCaches().empty());

    KSubdivMeshComp three(delta.GetDeltaMesh());
    three.AddMesh(&a);
    three.AddMesh(&b);
    delta.SetMeshComp(&three);
    ASSERT_EQ(delta.FollowerCaches().size(), 2u);
    delta.FollowerCaches()[1] = new KSubdivMesh(b);
    delta.SetMeshComp(&three); // attaching again empties every slot
    EXPECT_EQ(delta.FollowerCaches()[1], nullptr);

    delta.FollowerCaches()[0] = new KSubdivMesh(a);
    delta.SetMeshComp(nullptr); // detaching deletes them
    EXPECT_TRUE(delta.FollowerCaches().empty());
}

// Storing a list at once keeps what storing it vertex by vertex keeps: each
// vertex's value from before its first store in the stroke, whatever the
// stretches the look-up and the copies are split into, with vertices listed twice, out of
// range, or already kept by an earlier step of the stroke.
TEST(KMorphDeltaUndoParallel, StoringAListKeepsTheValuesBeforeTheFirstStore)
{
    const int count = 3000;
    for (int range : {1, 5, 64, 512, 1 << 30}) {
        SCOPED_TRACE(range);
        KMorphDelta delta(nullptr, count, 2);
        for (int v = 0; v < count; ++v) delta.SetVertex(v, P(float(v)));
        delta.PrepareUndo();
        DorvantaSDK::testing::RecordStepLists(
            count, range, 3, 17, [&](const std::vector<int>& list) { delta.StoreUndoVertices(list); },
            [&](int v, int step) { delta.SetVertex(v, P(float(v + 10000 * step))); });
        delta.PushUndo();
        ASSERT_TRUE(delta.Undo());
        for (int v = 0; v < count; ++v) ASSERT_EQ(*delta.GetVertex(v), P(float(v))) << v;
    }
}
