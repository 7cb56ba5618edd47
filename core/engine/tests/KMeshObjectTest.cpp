/*
 * Checks a mesh object that keeps face selection, face masks, material ids, vertex weights and
 * topology caches in step with the levels of a subdivision mesh. Most tests build a flat grid of n
 * x n quads, two triangles each, mark a few base faces and then count what those marks become on
 * finer levels, where each triangle has four children per step. Raw writes to the base arrays, and
 * selections made without propagation, are followed by the matching update call before finer
 * levels or vertices are asked. The remaining tests write an object to a chunk stream and read it
 * back, or rebuild its levels from the base and compare the result with a mesh built separately.
 */
#include <gtest/gtest.h>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KTopoCaches.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// ---------------------------------------------------------------- access

TEST(KMeshObject, QueriesAnswerZeroOrDefaultsOutOfRange)
{
    EngineNode node;
    // Nothing gives this object a mesh, so the level operations below have to refuse by returning
    // false instead of reaching through a null pointer.
    TestMeshObject bare(&node);
    EXPECT_EQ(bare.GetVertCount(), 0);
    EXPECT_EQ(bare.GetSubdivMeshI(), nullptr);
    EXPECT_FALSE(bare.SetCurrentLevel(0));
    EXPECT_FALSE(bare.RemoveTopLevel(false));
    EXPECT_FALSE(bare.Resubdivide(nullptr, &node, -1));
    EXPECT_FALSE(bare.AddQuadLevel(true, true, true));
    EXPECT_TRUE(bare.GetTopoCaches());  // present from construction on

    auto object = GridObject(&node, 2);
    // A 2 x 2 grid has 3 x 3 vertices, numbered 0 to 8 with 4 in the middle, so 9 is the first
    // index past the end.
    EXPECT_EQ(object->GetVert(4), KPoint3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(object->GetVert(9), KPoint3());
    EXPECT_EQ(object->GetVert(-1), KPoint3());
    // Four quads of two triangles give faces 0 to 7. Index 8 is answered with a blank face, whose
    // id of -1 marks it as no face of the grid.
    const KMeshFace& none = object->GetFace(8);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.flags, KMeshFace::kAllEdges);
    EXPECT_EQ(none.v[0], 0);
}

TEST(KMeshObject, WeightsFollowTheCurrentLevel)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 1);
    EXPECT_FALSE(object->HasWeights());
    // A single nonzero weight is enough to turn HasWeights on, with no update call in between.
    object->SetWeight(3, 0.5f);
    EXPECT_TRUE(object->HasWeights());
    ASSERT_TRUE(object->SetCurrentLevel(1));
    // Weights are stored per vertex of the current level only, so a level change resizes them to
    // the new vertex count; a value set on another level does not come back.
    EXPECT_EQ(object->GetWeightCount(), object->GetVertCount());
    EXPECT_FALSE(object->HasWeights());  // cleared by the level change
}

// ----------------------------------------------------------------- levels

TEST(KMeshObject, SetCurrentLevelDerivesArraysAndRefusesMissingLevels)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 2);
    // Two subdivisions over the base give levels 0 to 2, so 3 is the first one missing. The
    // refusal leaves the object usable, as the next call shows.
    EXPECT_FALSE(object->SetCurrentLevel(3));
    ASSERT_TRUE(object->SetCurrentLevel(2));
    ASSERT_EQ(object->LevelFaceSel().size(), 3u);
    // Each level has its own array with one entry per face; at level 2 that is 8 x 16 = 128
    // entries.
    EXPECT_EQ(object->LevelFaceSel()[2].size(), size_t(object->GetFaceCount()));
    ASSERT_EQ(object->LevelFaceMask().size(), 3u);
}

TEST(KMeshObject, RemoveTopLevelKeepsOrDropsThePerLevelArrays)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 2);
    ASSERT_TRUE(object->SetCurrentLevel(2));
    // With true the mesh loses its top level but the arrays keep three entries, so after this call
    // the array count may exceed the level count and must not be used as one.
    ASSERT_TRUE(object->RemoveTopLevel(true));
    EXPECT_EQ(object->GetMesh()->GetLevelCount(), 2);
    EXPECT_EQ(object->LevelFaceSel().size(), 3u);

    auto other = GridObject(&node, 2, 2);
    ASSERT_TRUE(other->SetCurrentLevel(2));
    // With false the arrays shrink together with the mesh. The level removed was the current one,
    // so level 1 becomes current and the weights are resized to its vertices.
    ASSERT_TRUE(other->RemoveTopLevel(false));
    EXPECT_EQ(other->LevelFaceSel().size(), 2u);
    EXPECT_EQ(other->LevelFaceMask().size(), 2u);
    EXPECT_EQ(other->GetMesh()->GetCurrentLevel(), 1);
    EXPECT_EQ(other->GetWeightCount(), other->GetMesh()->GetLevelVertCount(1));
}

// The level count follows the sculpt delta, or the given top level; the
// base is smoothed by the owner's iteration count.
TEST(KMeshObject, ResubdivideRebuildsLevelsFromTheBase)
{
    EngineNode node;
    node.SetMeshObject(GridObject(&node, 2, 2).release());
    // The delta has to be made while the object still has all three levels, because the rebuild
    // below takes its level count from it.
    ASSERT_TRUE(node.CreateMorphDelta());
    TestMeshObject* object = static_cast<TestMeshObject*>(node.GetMeshObject());
    // The object forgets its levels; the delta keeps three.
    while (object->GetMesh()->GetLevelCount() > 1) object->GetMesh()->RemoveTopLevel();

    // Without smoothing the middle vertex must come out of the rebuild exactly where the base has
    // it.
    node.settings.objSmIt = 0;
    // A top level of -1 leaves the choice to the sculpt delta, which still knows three levels
    // although the mesh is down to one.
    ASSERT_TRUE(object->Resubdivide(nullptr, &node, -1));
    EXPECT_EQ(object->GetMesh()->GetLevelCount(), 3);
    EXPECT_EQ(object->GetMesh()->GetGlobalVert(4), KPoint3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(object->progress.begins, 1);
    EXPECT_EQ(object->progress.ends, 1);
    EXPECT_FLOAT_EQ(object->progress.values.back(), 0.99f);
    ASSERT_TRUE(object->GetNeutralShapeMesh());
    ASSERT_TRUE(object->GetNeutralDisp());

    // A top level of 0 or more overrides the delta: 1 gives levels 0 and 1, hence a count of 2.
    ASSERT_TRUE(object->Resubdivide(nullptr, &node, 1));
    EXPECT_EQ(object->GetMesh()->GetLevelCount(), 2);
    EXPECT_EQ(object->progress.begins, 1);  // two levels: no progress

    // New base positions become the rest positions; smoothing moves the
    // base and is kept in the smoothed copy.
    std::vector<KPoint3> base(9);
    // The new base repeats the old one except for the middle vertex, raised to z = 2 above its
    // flat neighbours so that smoothing has something to pull down.
    for (int i = 0; i < 9; ++i) base[i] = *object->GetMesh()->GetLevelVert(i, 0);
    base[4] = KPoint3(1.0f, 1.0f, 2.0f);
    node.settings.objSmIt = 3;
    // With top level 0 only the base is left, so the global position read below is the smoothed
    // base vertex itself and can be compared exactly.
    ASSERT_TRUE(object->Resubdivide(base.data(), &node, 0));
    int restCount = 0;
    // The rest positions take the input as given, before smoothing; the smoothed result is held
    // apart from them, so neither overwrites the other.
    EXPECT_EQ(object->GetRestVerts(restCount)[4], base[4]);
    EXPECT_EQ(restCount, 9);
    ASSERT_TRUE(object->GetSmoothVerts());
    EXPECT_LT(object->GetSmoothVerts()[4].z, 2.0f);
    EXPECT_EQ(object->GetMesh()->GetGlobalVert(4), object->GetSmoothVerts()[4]);
}

// ------------------------------------------------------------ persistence

TEST(KMeshObject, WriteWithoutMeshHoldsOnlyTheCaches)
{
    EngineNode node;
    TestMeshObject object(&node);
    KChunkStream s;
    // The stream is left ready for reading afterwards, which both the byte comparison and the Read
    // further down rely on.
    WriteThenRead(s, [&](KChunkStream& w) { EXPECT_EQ(object.Write(w), 0); });
    KChunkStream caches;
    caches.BeginWrite();
    object.GetTopoCaches()->Write(caches);
    caches.EndWrite();
    std::vector<uint8_t> inner = Written(caches);
    // The caches were written as a stream of their own, which closes with an end byte. Nested in
    // another chunk they carry none, so it is dropped here and the outer stream's end is added
    // once below.
    inner.pop_back();  // stream end
    Bytes expected;
    // The outer chunk 1136 holds just chunk 1143 with the caches; there is no chunk for a mesh,
    // since the object has none.
    expected.Begin(1136).Begin(1143).Raw(inner.data(), inner.size()).End().End().Byte('>');
    EXPECT_EQ(Written(s), expected.b);

    TestMeshObject back(&node);
    // Reading such a stream succeeds and creates no mesh.
    EXPECT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetMesh(), nullptr);
}

TEST(KMeshObject, ReadsItsMeshIntoTheExistingOneAndSizesTheArrays)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 1);
    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) { EXPECT_EQ(object->Write(w), 0); });
    TestMeshObject back(&node);
    // The mesh to be filled is supplied before Read and starts out empty, so the levels counted
    // below can only come from the stream.
    back.SetMesh(new KSubdivMesh());
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.GetMesh()->GetLevelCount(), 2);
    EXPECT_EQ(back.GetMesh()->GetLevelVertCount(0), 9);
    // Read sizes the per-level arrays by itself; no SetCurrentLevel call is needed first.
    EXPECT_EQ(back.LevelFaceSel().size(), 2u);
    // An index out of range counts as masked, so a true answer also shows that the mask array has
    // its entries.
    EXPECT_TRUE(back.IsFaceUnmasked(0));
    EXPECT_EQ(back.GetWeightCount(), back.GetVertCount());
}

// A mesh stored without its position cache gets one on reading, equal to
// the one a fresh build gives.
TEST(KMeshObject, ReadTurnsThePositionCacheOn)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 1);
    // The source must lack the cache, or the check after reading would not show that Read builds
    // it.
    ASSERT_FALSE(object->GetMesh()->HasPositionCache());
    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) { EXPECT_EQ(object->Write(w), 0); });
    TestMeshObject back(&node);
    back.SetMesh(new KSubdivMesh());
    ASSERT_EQ(back.Read(s), 0);
    ASSERT_TRUE(back.GetMesh()->HasPositionCache());
    // The cache is built on a copy, which leaves the source as it was written. At level 1 the
    // comparison covers 5 x 5 = 25 vertices.
    KSubdivMesh reference(*object->GetMesh());
    reference.BuildPositionCache();
    for (int i = 0; i < reference.GetLevelVertCount(1); ++i)
        EXPECT_EQ(back.GetMesh()->GetGlobalBary(i), reference.GetGlobalBary(i)) << i;
}

// Chunks 1139 to 1142 are skipped whatever they contain. An unknown chunk is tolerated only when
// empty: with an int inside, Read meets content where it expects a marker and returns the marker
// error.
TEST(KMeshObject, OlderChunksArePassedOver)
{
    EngineNode node;
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        Bytes body;
        int rc;
    } cases[] = {
        {"topology block", Bytes().Begin(1136).Begin(1139).Data(junk, 5).End().End(), 0},
        {"old blocks", Bytes().Begin(1136).Begin(1140).Data(junk, 5).End().Begin(1141).Data(junk, 1).End()
                           .Begin(1142).Data(junk, 0).End().End(), 0},
        {"unknown with content", Bytes().Begin(1136).Begin(1199).Int(3).End().End(), KChunkStream::kErrMarker},
        {"unknown empty", Bytes().Begin(1136).Begin(1199).End().End(), 0},
    };
    for (Case& c : cases) {
        TestMeshObject object(&node);
        // One cache is in place before reading, so a count of 1 afterwards shows that these chunks
        // neither add caches nor clear the present ones, even when Read fails.
        object.GetTopoCaches()->Append(new KQuadLevelTopoCache(1, true, true));
        KChunkStream s;
        LoadForRead(s, c.body);
        EXPECT_EQ(object.Read(s), c.rc) << c.what;
        EXPECT_EQ(object.GetTopoCaches()->GetCount(), 1) << c.what;
    }
}

// -------------------------------------------------------------- selection

// Face 2q and 2q + 1 form quad q of a 3 x 3 grid (q = 3y + x); the diagonal
// between them is not a polygon edge.
std::vector<int> SelectedFaces(TestMeshObject& object)
{
    // Faces are visited in rising order on the current level, so callers can compare the result
    // with a sorted list.
    std::vector<int> out;
    for (int f = 0; f < object.GetFaceCount(); ++f)
        if (object.IsFaceSelected(f)) out.push_back(f);
    return out;
}

TEST(KMeshObjectSelection, GrowTakesTheRingAndCompletesPolygons)
{
    EngineNode node;
    auto object = GridObject(&node, 3);
    // The grid has 18 faces but 4 x 4 = 16 vertices; the remainder keeps the vertex index in range
    // and asks for 0 and 1 twice.
    for (int f = 0; f < 18; ++f) EXPECT_FALSE(object->IsVertSelected(f % 16));
    // Faces 8 and 9 are quad 4, the middle one. Passing false sets the marks without propagation,
    // so the two update calls have to follow.
    object->SetFaceSelected(8, 1, false);
    object->SetFaceSelected(9, 1, false);
    object->UpdateLevelSelection();
    object->UpdateHasSelection();
    ASSERT_TRUE(object->HasSelection());
    EXPECT_EQ(SelectedFaces(*object), (std::vector<int>{8, 9}));

    // Growth crosses edges, not corners. Each outer edge of quad 4 borders one triangle of quad 1,
    // 3, 5 or 7, and completing the polygon adds its partner. The corner quads 0, 2, 6 and 8 stay
    // out.
    object->GrowSelection();
    EXPECT_EQ(SelectedFaces(*object), (std::vector<int>{2, 3, 6, 7, 8, 9, 10, 11, 14, 15}));
    // Quads 1, 3, 5 and 7 each border an unselected corner quad and fall away, while quad 4 has
    // four selected neighbours and stays.
    object->ShrinkSelection();
    EXPECT_EQ(SelectedFaces(*object), (std::vector<int>{8, 9}));

    // A single triangle shrinks away: its partner across the diagonal is
    // unselected.
    object->ClearSelection();
    EXPECT_FALSE(object->HasSelection());
    object->SetFaceSelected(8, 1, true);
    object->ShrinkSelection();
    EXPECT_TRUE(SelectedFaces(*object).empty());
}

TEST(KMeshObjectSelection, SelectionFollowsEveryLevel)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 2);
    object->SetFaceSelected(0, 1, false);
    object->SetFaceSelected(1, 1, false);
    object->UpdateLevelSelection();
    object->UpdateHasSelection();
    ASSERT_TRUE(object->SetCurrentLevel(2));
    // Base faces 0 and 1 have 16 descendants each at level 2, which gives 32, and 4 each at level
    // 1, which gives 8.
    int selected = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) selected += object->IsFaceSelected(f);
    EXPECT_EQ(selected, 32);
    EXPECT_EQ(int(std::count(object->LevelFaceSel()[1].begin(), object->LevelFaceSel()[1].end(), 1)), 8);
    // The face index comes first and the level second: base faces 1 and 2 are asked for while
    // level 2 is current.
    EXPECT_TRUE(object->IsFaceSelectedAt(1, 0));
    EXPECT_FALSE(object->IsFaceSelectedAt(2, 0));
    // The quad's outer corner lies only on selected faces; the far corner of
    // the grid on none.
    EXPECT_TRUE(object->IsVertSelected(0));
    EXPECT_FALSE(object->IsVertSelected(8));

    // Selecting with propagation at a finer level reaches its descendants.
    object->SetFaceSelected(7, 1, true);
    selected = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) selected += object->IsFaceSelected(f);
    // The 32 from before plus 16 new ones: index 7 names a base face although level 2 is current,
    // and all its descendants are added. No update call is needed, even for the vertex marks.
    EXPECT_EQ(selected, 48);
    EXPECT_TRUE(object->IsVertSelected(8));
}

TEST(KMeshObjectSelection, MaskedBaseFaceMasksItsDescendants)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 2);
    object->GetFaceMask()[0] = 1;
    object->GetFaceMask()[1] = 1;
    // The two writes above went straight into the base array, so this call must come before finer
    // levels or vertices are asked about the mask.
    object->UpdateLevelMask();
    EXPECT_FALSE(object->IsFaceUnmasked(1));
    EXPECT_TRUE(object->IsFaceUnmasked(2));
    ASSERT_TRUE(object->SetCurrentLevel(2));
    int masked = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) masked += !object->IsFaceUnmasked(f);
    // Two base faces with 16 descendants each; the count at level 1 below is 2 x 4 = 8.
    EXPECT_EQ(masked, 32);
    int maskedAt1 = 0;
    for (int f = 0; f < object->GetMesh()->GetLevelFaceCount(1); ++f) maskedAt1 += !object->IsFaceUnmaskedAt(f, 1);
    EXPECT_EQ(maskedAt1, 8);
    // Corner 0 lies only on masked faces; vertex 1 also on unmasked ones.
    EXPECT_TRUE(object->IsVertMasked(0));
    EXPECT_FALSE(object->IsVertMasked(1));
    // One past the last face is reported as not unmasked, so code that works on unmasked faces
    // skips a bad index.
    EXPECT_FALSE(object->IsFaceUnmasked(object->GetFaceCount()));
}

// A grid large enough for the marks to go on the worker pool: on every level made current, each
// face carries its base face's selection and mask, a vertex stays selected only when every face
// around it is selected and stays masked only when every face around it is masked.
TEST(KMeshObjectSelectionParallel, LevelsOfALargeGridFollowTheBaseFaces)
{
    EngineNode node;
    auto object = GridObject(&node, 24, 2);
    const int baseFaces = object->GetMesh()->GetLevelFaceCount(0);
    ASSERT_EQ(baseFaces, 1152);
    // Every third face is selected, 1152 / 3 = 384. Faces 1, 6, 11 and so on up to 1151 are
    // masked, 231 of them. Some, such as face 6, carry both marks, so a mix-up of the two arrays
    // would show.
    for (int f = 0; f < baseFaces; ++f) {
        object->GetFaceSel()[f] = f % 3 == 0;
        object->GetFaceMask()[f] = f % 5 == 1;
    }
    object->UpdateLevelSelection();
    object->UpdateHasSelection();
    object->UpdateLevelMask();
    ASSERT_TRUE(object->HasSelection());
    // The order goes down, up and back to level 2, so that the marks are derived again for a level
    // visited before.
    for (int level : {2, 0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        ASSERT_TRUE(object->SetCurrentLevel(level));
        const int faces = object->GetFaceCount();
        const int perBase = faces / baseFaces;
        ASSERT_EQ(perBase, level == 0 ? 1 : level == 1 ? 4 : 16);
        int selected = 0, masked = 0;
        // The expected vertex marks are worked out here by brute force: each starts as set, and
        // one unmarked face around the vertex clears it.
        std::vector<uint8_t> allSelected(object->GetVertCount(), 1), allMasked(object->GetVertCount(), 1);
        for (int f = 0; f < faces; ++f) {
            const bool sel = object->IsFaceSelected(f), mask = !object->IsFaceUnmasked(f);
            selected += sel;
            masked += mask;
            for (int c = 0; c < 3; ++c) {
                const int v = object->GetMesh()->GetFace(f)->v[c];
                if (!sel) allSelected[v] = 0;
                if (!mask) allMasked[v] = 0;
            }
        }
        EXPECT_EQ(selected, 384 * perBase);
        EXPECT_EQ(masked, 231 * perBase);
        // Level 2 has 97 x 97 = 9409 vertices, so the check stops at the first wrong one instead
        // of reporting each.
        for (int v = 0; v < object->GetVertCount(); ++v) {
            ASSERT_EQ(object->IsVertSelected(v), allSelected[v] != 0) << v;
            ASSERT_EQ(object->IsVertMasked(v), allMasked[v] != 0) << v;
        }
    }
}

TEST(KMeshObjectSelection, MaskFromSelectionInvertAndClear)
{
    EngineNode node;
    auto object = GridObject(&node, 2);
    // With nothing selected there is nothing to mask, and the object still reports no mask.
    object->MaskFromSelection();
    EXPECT_FALSE(object->HasMask());
    object->InvertMask();  // no mask: nothing changes
    for (int f = 0; f < 8; ++f) EXPECT_TRUE(object->IsFaceUnmasked(f));

    object->SetFaceSelected(3, 1, true);
    object->MaskFromSelection();
    ASSERT_TRUE(object->HasMask());
    EXPECT_FALSE(object->IsFaceUnmasked(3));
    EXPECT_TRUE(object->IsFaceUnmasked(2));
    // Inverting swaps the roles on all eight faces: face 3 becomes the only unmasked one.
    object->InvertMask();
    EXPECT_TRUE(object->IsFaceUnmasked(3));
    EXPECT_FALSE(object->IsFaceUnmasked(2));
    // Masked faces no longer count as a selection.
    object->InvertMask();
    // Face 3, the one that was selected, is again the only masked face, so no selected face is
    // left that is open to editing.
    object->UpdateHasSelection();
    EXPECT_FALSE(object->HasSelection());
    object->ClearMask();
    EXPECT_FALSE(object->HasMask());
    for (int f = 0; f < 8; ++f) EXPECT_TRUE(object->IsFaceUnmasked(f));
}

TEST(KMeshObjectSelection, MaterialIdsFollowLevelsOnceRead)
{
    EngineNode node;
    auto object = GridObject(&node, 2, 1);
    EXPECT_EQ(object->GetMtlId(0), -1);
    // One id for each base face, with -1 for a face without a material; each value occurs on two
    // faces.
    const int ids[8] = {0, 0, 1, 1, -1, -1, 2, 2};
    object->SetFaceMtlIds(ids, 8);
    EXPECT_EQ(object->GetMtlId(2), 1);
    ASSERT_TRUE(object->SetCurrentLevel(1));
    // Every base face has four children at level 1, so each id and the faces without one must come
    // to 2 x 4 = 8.
    int perId[3] = {0, 0, 0}, none = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) {
        const int id = object->GetMtlId(f);
        // A negative id must be kept away from perId, which has entries for 0 to 2 only.
        if (id < 0)
            ++none;
        else
            ++perId[id];
    }
    EXPECT_EQ(perId[0], 8);
    EXPECT_EQ(perId[1], 8);
    EXPECT_EQ(perId[2], 8);
    EXPECT_EQ(none, 8);
    EXPECT_EQ(object->GetMtlIdAt(6, 0), 2);

    // The list holds material ids, not face indices: base faces 6 and 7 are cleared through id 2.
    // Both the current level and the base have to lose the ids.
    object->ClearMaterialFaces({0, 1, 2});
    for (int f = 0; f < object->GetFaceCount(); ++f) EXPECT_EQ(object->GetMtlId(f), -1);
    for (int f = 0; f < 8; ++f) EXPECT_EQ(object->GetMtlIdAt(f, 0), -1);
}

}  // namespace

namespace {

// ------------------------------------------------------------ quad levels

std::unique_ptr<TestMeshObject> QuadObject(KNode* owner, int n, int levels)
{
    // The grid starts with its base alone, and each level is added through the object, so that it
    // comes with a topology cache.
    auto object = GridObject(owner, n);
    // A failure is recorded without leaving the function, because the fatal assertions of
    // GoogleTest work only in functions that return void.
    for (int i = 0; i < levels; ++i) EXPECT_TRUE(object->AddQuadLevel(true, true, false));
    return object;
}

TEST(KMeshObjectQuads, AddQuadLevelAppendsALevelWithItsCacheAndArrays)
{
    EngineNode node;
    auto object = QuadObject(&node, 2, 2);
    KSubdivMesh* mesh = object->GetMesh();
    // An added level becomes the current one at once, so two additions end at level 2, with one
    // cache for each level above the base.
    EXPECT_EQ(mesh->GetLevelCount(), 3);
    EXPECT_EQ(mesh->GetCurrentLevel(), 2);
    EXPECT_EQ(object->GetTopoCaches()->GetCount(), 2);
    EXPECT_EQ(object->LevelFaceSel().size(), 3u);
    EXPECT_EQ(object->LevelFaceMask()[2].size(), size_t(mesh->GetLevelFaceCount(2)));
    EXPECT_EQ(object->GetWeightCount(), mesh->GetVertCount());

    // A masked base face masks every descendant on the finest level.
    object->GetFaceMask()[0] = 1;
    object->GetFaceMask()[1] = 1;
    object->UpdateLevelMask();
    int masked = 0;
    for (int f = 0; f < object->GetFaceCount(); ++f) masked += !object->IsFaceUnmasked(f);
    // Faces 0 and 1 are one of the four base quads, so a quarter of the finest faces descend from
    // them.
    EXPECT_EQ(masked, mesh->GetLevelFaceCount(2) / 4);
    EXPECT_TRUE(object->IsVertMasked(0));
}

// A level just added masks every vertex of a masked face; a level made
// current keeps only vertices whose faces are all masked.
TEST(KMeshObjectQuads, AddedLevelMasksWiderThanALevelMadeCurrent)
{
    EngineNode node;
    auto object = GridObject(&node, 2);
    object->GetFaceMask()[0] = 1;
    object->GetFaceMask()[1] = 1;
    object->UpdateLevelMask();
    ASSERT_TRUE(object->AddQuadLevel(true, true, false));
    EXPECT_TRUE(object->IsVertMasked(0));
    EXPECT_TRUE(object->IsVertMasked(1));  // also on unmasked faces
    // Level 1 is current already, yet this call is not without effect: it derives the vertex marks
    // again by the stricter rule, and vertex 1, shared with the unmasked quad beside it, loses its
    // mark.
    ASSERT_TRUE(object->SetCurrentLevel(1));
    EXPECT_TRUE(object->IsVertMasked(0));
    EXPECT_FALSE(object->IsVertMasked(1));
}

TEST(KMeshObjectQuads, ResubdivideRebuildsQuadLevelsFromTheCaches)
{
    EngineNode node;
    node.SetMeshObject(QuadObject(&node, 2, 2).release());
    ASSERT_TRUE(node.CreateMorphDelta());
    KMeshObject* object = node.GetMeshObject();
    // The rebuild works on the object's own mesh, so the positions to compare with have to be
    // copied first.
    KSubdivMesh before(*object->GetMesh());
    ASSERT_TRUE(object->Resubdivide(nullptr, &node, -1));
    KSubdivMesh* after = object->GetMesh();
    ASSERT_EQ(after->GetLevelCount(), 3);
    const int nv = before.GetLevelVertCount(2);
    ASSERT_EQ(after->GetLevelVertCount(2), nv);
    for (int i = 0; i < nv; ++i) {
        // Vertices keep their numbers through the rebuild and are compared index by index, with a
        // small tolerance for float rounding.
        EXPECT_NEAR(after->GetGlobalVert(i).x, before.GetGlobalVert(i).x, 1e-5f) << i;
        EXPECT_NEAR(after->GetGlobalVert(i).y, before.GetGlobalVert(i).y, 1e-5f) << i;
    }
}

TEST(KMeshObjectQuads, RebuildTopoCachesMakesOnePerLevelAboveTheBase)
{
    EngineNode node;
    auto object = QuadObject(&node, 2, 2);
    // The argument counts the levels including the base, so 3 asks for two caches.
    object->RebuildTopoCaches(3);
    EXPECT_EQ(object->GetTopoCaches()->GetCount(), 2);

    // Each rebuilt cache carries the coordinates of its level, as a mesh
    // that keeps the position cache has them.
    std::unique_ptr<KMesh> base(object->GetMesh()->GetLevelMesh(0));
    KSubdivMesh reference(*base);
    // The position cache is built before the first subdivision, so that the reference has
    // coordinates to carry up to each level.
    reference.BuildPositionCache();
    for (int k = 0; k < 2; ++k) {
        // Cache k belongs to the step from level k to k + 1, so the reference is subdivided before
        // each comparison and read at its new top level.
        ASSERT_TRUE(reference.SubdivideQuads(true, true, nullptr));
        auto* cache = dynamic_cast<KQuadLevelTopoCache*>(object->GetTopoCaches()->GetCache(k));
        ASSERT_NE(cache, nullptr);
        const int n = reference.GetLevelVertCount(k + 1);
        ASSERT_NE(cache->GetCoords(), nullptr) << k;
        ASSERT_EQ(cache->GetCoordCount(), n) << k;
        for (int i = 0; i < n; ++i) EXPECT_EQ(*cache->GetCoord(i), reference.GetGlobalBary(i)) << k << " " << i;
    }
    // Dropping the top level takes its cache along, which keeps one cache per level above the
    // base.
    ASSERT_TRUE(object->RemoveTopLevel(false));
    EXPECT_EQ(object->GetTopoCaches()->GetCount(), 1);
}

}  // namespace
