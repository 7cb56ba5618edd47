/*
 * Checks a per-vertex store of colours, alphas and stencils through its painting calls, its
 * whole-store edits, its undo list and its chunk stream. The tests fill a store with values
 * computed from the vertex index, run one operation and compare with the same formula worked out
 * again. Where a whole store must match another, both are written to a stream and the bytes
 * compared; the marks and the frame range are then read separately. The stroke tests keep one
 * order: size the undo buffer, record a vertex, change it, push the entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KColorAlphaSmoother.h"
#include "core/foundation/KColorSmoother.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/foundation/KThreadGroup.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/tests/ColorDeltaLevels.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/UndoStepLists.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/tests/StreamRoundTrip.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::Bytes;
using DorvantaSDK::testing::LeveledColorDelta;

namespace {

// Compares each component within gtest's float tolerance, so results reached by arithmetic pass;
// tests that need the exact stored value compare whole points with EXPECT_EQ instead.
void ExpectPoint(const KPoint3& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// Base: 4 vertices, 2 faces; level 1 adds 5 vertices (8 faces), level 2 adds
// 7 (32 faces). Every channel holds a value distinct per store vertex.
std::unique_ptr<LeveledColorDelta> ThreeLevelStore()
{
    // The order of the two calls matters, as AddLevel splits the finest level so far: 2 faces give
    // 8, then 8 give 32. Vertex totals run 4, 9, 16.
    auto d = std::make_unique<LeveledColorDelta>(nullptr, 4, 2);
    d->AddLevel(5);
    d->AddLevel(7);
    // Level id 2 reaches all 16 store vertices whichever level is current. Vertex 8 gets colour
    // (0.08, 0.16, 0.24), alpha 0.5 and stencil 0.75. Vertex 0 has alpha 0 and stencil 1, which
    // the invert test relies on.
    for (int v = 0; v < 16; ++v) {
        d->SetColorAt(v, 2, KPoint3(v * 0.01f, v * 0.02f, v * 0.03f));
        d->SetBaseColorAt(v, 2, KPoint3(1, v * 0.05f, 0));
        d->SetAlphaAt(v, 2, v / 16.0f);
        d->SetStencilAt(v, 2, 1.0f - v / 32.0f);
    }
    return d;
}

// The bytes stand for the stored content when two stores are compared. Undo entries and the frame
// range are not among them: a copy that drops both still writes the same bytes.
std::vector<uint8_t> WriteBytes(const KColorDelta& d)
{
    return DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return d.WriteTo(s); });
}

// Returns ReadFrom's own code, so a caller can expect 0 or go on with a store whose read failed.
int ReadBytes(KColorDelta& d, const std::vector<uint8_t>& bytes)
{
    return DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return d.ReadFrom(s); });
}

// Takes a body put together by hand, for layouts that WriteTo would not produce: older members, or
// blocks that disagree with the counts.
int ReadBody(KColorDelta& d, const Bytes& body)
{
    KChunkStream s;
    DorvantaSDK::testing::LoadForRead(s, body);
    return d.ReadFrom(s);
}

}  // namespace

// Without a subdivision collection the level id selects nothing: ids such as 1 and 7, which name
// no level here, still read and write the base arrays. Only the vertex index is checked against a
// range.
TEST(ColorDelta, WithoutLevelsEveryLevelIdAnswersTheBase)
{
    KColorDelta d(nullptr, 5, 3);
    for (int level : {0, -1, -2, 1, 7}) {
        EXPECT_EQ(d.GetVertCount(level), 5) << level;
        EXPECT_EQ(d.GetFaceCount(level), 3) << level;
    }
    EXPECT_EQ(d.GetLevelCount(), 1);
    d.SetColorAt(4, 3, KPoint3(0.5f, 0.25f, 1));
    ExpectPoint(d.GetColor(4), 0.5f, 0.25f, 1);
    ExpectPoint(d.GetColorAt(4, -2), 0.5f, 0.25f, 1);
    // Out of range: nothing written, zero answered.
    d.SetColorAt(5, 0, KPoint3(9, 9, 9));
    ExpectPoint(d.GetColorAt(5, 0), 0, 0, 0);

    // A store made without counts has no arrays at all, yet its queries, painting and copying must
    // still work on it.
    KColorDelta owned(nullptr);
    EXPECT_EQ(owned.GetVertCount(-1), 0);
    EXPECT_EQ(owned.GetSubdivCollection(), nullptr);
    EXPECT_EQ(owned.GetLevelCount(), 1);
    owned.PaintColor(0, 1, KPoint3(1, 1, 1));  // no arrays: skipped
    EXPECT_EQ(owned.CopyColors(), nullptr);
}

TEST(ColorDelta, PerVertexOperations)
{
    // The operation runs on vertex 0; the fields after it give the values and marks expected
    // afterwards.
    struct Case {
        const char* name;
        std::function<void(KColorDelta&)> op;
        KPoint3 color;
        float alpha, stencil;
        bool colorsEmpty, stencilEmpty, edited;
    };
    // Every case starts from painted (0.5, 0.5, 0.5), alpha 0.5, stencil 0.5
    // set through the At forms, which leave the flags alone.
    const KPoint3 red(1, 0, 0);
    // Painting fades the old value by 1 - w and adds the new one by w: red at 0.5 over grey 0.5
    // gives 0.5 * 0.5 + 0.5 = 0.75. The weighted form scales only the added part by the colour's
    // own alpha, so with alpha 0.5 red becomes 0.25 + 0.25 = 0.5, and with alpha 0 it merely fades
    // to 0.25. The Add forms mark the store edited but leave both empty marks as they were.
    std::vector<Case> cases = {
        {"PaintColor w=1", [&](KColorDelta& d) { d.PaintColor(0, 1, red); }, red, 1, 0.5f, false, true, true},
        {"PaintColor w=0.5", [&](KColorDelta& d) { d.PaintColor(0, 0.5f, red); }, {0.75f, 0.25f, 0.25f}, 0.75f, 0.5f,
         false, true, true},
        {"PaintColorWeighted a=0", [&](KColorDelta& d) { d.PaintColorWeighted(0, 0.5f, KPoint4(1, 0, 0, 0)); },
         {0.25f, 0.25f, 0.25f}, 0.25f, 0.5f, false, true, true},
        {"PaintColorWeighted a=0.5", [&](KColorDelta& d) { d.PaintColorWeighted(0, 0.5f, KPoint4(1, 0, 0, 0.5f)); },
         {0.5f, 0.25f, 0.25f}, 0.5f, 0.5f, false, true, true},
        {"BlendColor", [&](KColorDelta& d) { d.BlendColor(0, KPoint4(1, 0, 0, 0.5f)); }, {0.75f, 0.25f, 0.25f},
         0.75f, 0.5f, false, true, true},
        {"EraseColor", [&](KColorDelta& d) { d.EraseColor(0, 0.5f); }, {0.25f, 0.25f, 0.25f}, 0.25f, 0.5f, false,
         true, true},
        {"AddColor clamps", [&](KColorDelta& d) { d.AddColor(0, KPoint3(0.75f, -0.75f, 0.25f)); }, {1, 0, 0.75f},
         0.5f, 0.5f, true, true, true},
        {"AddAlpha unclamped", [&](KColorDelta& d) { d.AddAlpha(0, 0.75f); }, {0.5f, 0.5f, 0.5f}, 1.25f, 0.5f, true,
         true, true},
        {"AddStencil unclamped", [&](KColorDelta& d) { d.AddStencil(0, -0.75f); }, {0.5f, 0.5f, 0.5f}, 0.5f, -0.25f,
         true, true, true},
        {"PaintStencil", [&](KColorDelta& d) { d.PaintStencil(0, 0.5f); }, {0.5f, 0.5f, 0.5f}, 0.5f, 0.75f, true,
         false, true},
        {"EraseStencil", [&](KColorDelta& d) { d.EraseStencil(0, 0.5f); }, {0.5f, 0.5f, 0.5f}, 0.5f, 0.25f, true,
         false, true},
        {"SetColorAndAlpha", [&](KColorDelta& d) { d.SetColorAndAlpha(0, KPoint4(0.1f, 0.2f, 0.3f, 0.4f)); },
         {0.1f, 0.2f, 0.3f}, 0.4f, 0.5f, false, true, true},
        {"SetStencil", [&](KColorDelta& d) { d.SetStencil(0, 3); }, {0.5f, 0.5f, 0.5f}, 0.5f, 3, true, false, true},
        {"SetAlphaAt leaves flags", [&](KColorDelta& d) { d.SetAlphaAt(0, 0, 0.125f); }, {0.5f, 0.5f, 0.5f}, 0.125f,
         0.5f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KColorDelta d(nullptr, 2, 1);
        d.SetColorAt(0, 0, KPoint3(0.5f, 0.5f, 0.5f));
        d.SetAlphaAt(0, 0, 0.5f);
        d.SetStencilAt(0, 0, 0.5f);
        // The marks start opposite to what painting leaves, so that an operation which fails to
        // change them shows up. The stencil mark needs no reset: SetStencilAt above left it at
        // empty.
        d.SetColorsEmpty(true);
        d.SetEdited(false);
        c.op(d);
        ExpectPoint(d.GetColor(0), c.color.x, c.color.y, c.color.z);
        EXPECT_FLOAT_EQ(d.GetAlpha(0), c.alpha);
        EXPECT_FLOAT_EQ(d.GetStencil(0), c.stencil);
        EXPECT_EQ(d.IsColorsEmpty(), c.colorsEmpty);
        EXPECT_EQ(d.IsStencilEmpty(), c.stencilEmpty);
        EXPECT_EQ(d.IsEdited(), c.edited);
        // Vertex 1 is never touched.
        ExpectPoint(d.GetColor(1), 0, 0, 0);
    }
}

// The At setters store values past 1 as they are, and the cap comes with the next paint or erase.
// Erasing multiplies by 1 - w: alpha -0.5 at 0.5 becomes -0.25 and stays negative, while stencil 2
// at 0.25 becomes 1.5 and is cut to 1.
TEST(ColorDelta, CapsLimitAboveOnly)
{
    KColorDelta d(nullptr, 1, 1);
    d.SetAlphaAt(0, 0, 1.5f);
    d.PaintColor(0, 0.0f, KPoint3());  // alpha 1.5 stays 1.5 * 1 + 0, then capped
    EXPECT_FLOAT_EQ(d.GetAlpha(0), 1.0f);
    d.SetAlphaAt(0, 0, -0.5f);
    d.EraseColor(0, 0.5f);  // nothing is raised to 0
    EXPECT_FLOAT_EQ(d.GetAlpha(0), -0.25f);
    d.SetStencilAt(0, 0, 2);
    d.EraseStencil(0, 0.25f);
    EXPECT_FLOAT_EQ(d.GetStencil(0), 1.0f);
}

TEST(ColorDelta, PaintingWithWeightOneShowsTheColour)
{
    // The third argument is the base colour under the paint. Stored colours are premultiplied, so
    // the blend is colour + (1 - alpha) * base. An unpainted vertex has alpha 0 and shows the base
    // unchanged.
    KColorDelta d(nullptr, 3, 1, KPoint3(0.2f, 0.4f, 0.6f));
    ExpectPoint(d.GetBlendedColor(1), 0.2f, 0.4f, 0.6f);
    d.PaintColor(1, 1.0f, KPoint3(0.9f, 0.1f, 0.3f));
    ExpectPoint(d.GetBlendedColor(1), 0.9f, 0.1f, 0.3f);
    d.SetAlpha(2, 0.5f);
    d.SetColor(2, KPoint3(0.5f, 0, 0));  // premultiplied red at half alpha
    // Red is 0.5 + 0.5 * 0.2 = 0.6, green 0.5 * 0.4 = 0.2 and blue 0.5 * 0.6 = 0.3. The forms by
    // current level, by level id and by store index must agree on it.
    ExpectPoint(d.GetBlendedColor(2), 0.6f, 0.2f, 0.3f);
    ExpectPoint(d.GetBlendedColorAt(2, 0), 0.6f, 0.2f, 0.3f);
    ExpectPoint(d.GetBlendedColorGlobal(2), 0.6f, 0.2f, 0.3f);
}

TEST(ColorDelta, WholeStoreOperationsCoverEveryLevel)
{
    // The check runs for each store vertex after the operation. rangeEmptied says whether the
    // operation also drops the frame range the store was marked valid for.
    struct Case {
        const char* name;
        std::function<void(KColorDelta&)> op;
        std::function<void(KColorDelta&, int v)> check;
        bool rangeEmptied;
    };
    // Filling or clearing the stencil leaves the frame range alone; the colour edits, the stencil
    // invert and the two conversions between colours and stencil empty it.
    std::vector<Case> cases = {
        {"ClearColors", [](KColorDelta& d) { d.ClearColors(); },
         [](KColorDelta& d, int v) {
             EXPECT_EQ(d.GetColorAt(v, 2), KPoint3());
             EXPECT_EQ(d.GetAlphaAt(v, 2), 0.0f);
             EXPECT_TRUE(d.IsColorsEmpty());
         },
         true},
        {"FillColors", [](KColorDelta& d) { d.FillColors(KPoint3(0.1f, 0.2f, 0.3f)); },
         [](KColorDelta& d, int v) {
             EXPECT_EQ(d.GetColorAt(v, 2), KPoint3(0.1f, 0.2f, 0.3f));
             EXPECT_EQ(d.GetAlphaAt(v, 2), 1.0f);
             EXPECT_FALSE(d.IsColorsEmpty());
         },
         true},
        {"InvertColors", [](KColorDelta& d) { d.InvertColors(); },
         [](KColorDelta& d, int v) {
             KPoint3 before(v * 0.01f, v * 0.02f, v * 0.03f);
             // The invert takes 1 - channel without regard to how large the alpha is, as long as
             // it is not 0: vertex 8, with alpha 0.5, goes from 0.08 to 0.92 in red.
             KPoint3 want = v == 0 ? before : KPoint3(1 - before.x, 1 - before.y, 1 - before.z);
             EXPECT_EQ(d.GetColorAt(v, 2), want);  // vertex 0 has alpha 0
         },
         true},
        {"FillStencil", [](KColorDelta& d) { d.FillStencil(0.75f); },
         [](KColorDelta& d, int v) {
             EXPECT_EQ(d.GetStencilAt(v, 2), 0.75f);
             EXPECT_FALSE(d.IsStencilEmpty());
         },
         false},
        {"ClearStencil", [](KColorDelta& d) { d.ClearStencil(); },
         [](KColorDelta& d, int v) {
             EXPECT_EQ(d.GetStencilAt(v, 2), 0.0f);
             EXPECT_TRUE(d.IsStencilEmpty());
         },
         false},
        {"InvertStencil", [](KColorDelta& d) { d.InvertStencil(); },
         [](KColorDelta& d, int v) { EXPECT_FLOAT_EQ(d.GetStencilAt(v, 2), v / 32.0f); }, true},
        {"StencilFromColors", [](KColorDelta& d) { d.StencilFromColors(); },
         [](KColorDelta& d, int v) {
             // The stencil becomes the mean of the three colour channels and the alpha: for vertex
             // 8, (0.08 + 0.16 + 0.24 + 0.5) / 4 = 0.245.
             EXPECT_FLOAT_EQ(d.GetStencilAt(v, 2), (v * 0.01f + v * 0.02f + v * 0.03f + v / 16.0f) / 4);
         },
         true},
        {"ColorsFromStencil", [](KColorDelta& d) { d.ColorsFromStencil(); },
         [](KColorDelta& d, int v) {
             // The old stencil goes into the three channels and the alpha alike, 0.75 in each for
             // vertex 8.
             float s = 1.0f - v / 32.0f;
             EXPECT_EQ(d.GetColorAt(v, 2), KPoint3(s, s, s));
             EXPECT_EQ(d.GetAlphaAt(v, 2), s);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = ThreeLevelStore();
        // A real range is set first, so that emptying it is visible. An empty range is held as
        // from = INT_MAX and to = INT_MIN, which contains no frame.
        d->SetFrameRange(1, 5);
        d->SetEdited(true);
        c.op(*d);
        for (int v = 0; v < 16; ++v) c.check(*d, v);
        EXPECT_EQ(d->GetValidFrom(), c.rangeEmptied ? INT_MAX : 1);
        EXPECT_EQ(d->GetValidTo(), c.rangeEmptied ? INT_MIN : 5);
    }
}

TEST(ColorDelta, LevelsAddressTheStoreByLevelAndByStoreIndex)
{
    auto d = ThreeLevelStore();
    EXPECT_EQ(d->GetLevelCount(), 3);
    EXPECT_EQ(d->GetVertCount(0), 4);
    EXPECT_EQ(d->GetVertCount(1), 9);
    EXPECT_EQ(d->GetVertCount(-2), 16);
    EXPECT_EQ(d->GetVertCount(-1), 16);  // the last pushed level is current
    EXPECT_EQ(d->GetFaceCount(-1), 32);
    EXPECT_EQ(d->GetFaceCount(1), 2);  // a positive id answers the base faces
    // From here on level 1 is current, so id -1 and the forms without a level see 9 vertices and 8
    // faces, while -2 still means the finest level.
    d->GetSubdivCollection()->SetCurrentLevel(1);
    EXPECT_EQ(d->GetVertCount(-1), 9);
    EXPECT_EQ(d->GetFaceCount(-1), 8);
    EXPECT_EQ(d->GetFaceCount(-2), 32);
    // Vertex 6 of level 1 is store vertex 6, level array entry 2.
    ExpectPoint(d->GetColor(6), 0.06f, 0.12f, 0.18f);
    EXPECT_FLOAT_EQ(d->GetLevelAlphaArray()[2], 6 / 16.0f);
    // Vertex 12 is past level 1: ignored by the current-level forms.
    d->SetColor(12, KPoint3(5, 5, 5));
    ExpectPoint(d->GetColorAt(12, 2), 0.12f, 0.24f, 0.36f);
    // Faces of the current level come through its layer.
    EXPECT_EQ(d->GetCurrentFace(0).v[1], d->GetLevelFaceArray()[0].v[1]);

    // The -1 values show whether the call wrote anything: an index past the total must leave the
    // output as the caller set it.
    KPoint4 out(-1, -1, -1, -1);
    d->GetColorGlobal(16, out);  // past the finest total: untouched
    EXPECT_EQ(out, KPoint4(-1, -1, -1, -1));
    d->GetColorGlobal(15, out);
    EXPECT_FLOAT_EQ(out.w, 15 / 16.0f);
    d->SetColorGlobal(16, KPoint4(1, 1, 1, 1));  // ignored
    d->SetColorGlobal(15, KPoint4(0.5f, 0.5f, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(d->GetAlphaAt(15, -2), 0.25f);
    // Blending with alpha 1 replaces the old colour and alpha entirely, which is why vertex 3 is
    // the exception in the alpha copy checked below.
    d->BlendColorGlobal(3, KPoint4(1, 1, 1, 1));
    ExpectPoint(d->GetColorAt(3, 0), 1, 1, 1);

    int n = 0;
    // The copies come from malloc and belong to the caller. Holding them with std::free as deleter
    // releases them even when an ASSERT leaves the test early.
    std::unique_ptr<float, decltype(&std::free)> alphas(d->CopyLevelAlphas(1, n), &std::free);
    ASSERT_EQ(n, 9);
    for (int v = 0; v < 9; ++v) EXPECT_FLOAT_EQ(alphas.get()[v], v == 3 ? 1.0f : v / 16.0f);
    std::unique_ptr<KPoint3, decltype(&std::free)> colors(d->CopyColors(), &std::free);
    // Vertex 14 lies beyond the 9 vertices of the current level: this copy covers the whole store,
    // not just what the current level shows.
    ExpectPoint(colors.get()[14], 0.14f, 0.28f, 0.42f);
    std::unique_ptr<KMeshFace, decltype(&std::free)> faces(d->CopyLevelFaces(2, n), &std::free);
    ASSERT_EQ(n, 32);
    for (int i = 0; i < n; ++i) EXPECT_EQ(faces.get()[i].id, i);
    // Level 2 faces follow the 8 of level 1 in the shared array, so face 5 of the level is entry
    // 13. The copy's ids count from 0 within the level.
    EXPECT_EQ(faces.get()[5].v[1], d->GetLevelFaceArray()[8 + 5].v[1]);
}

TEST(ColorDelta, CopyTakesEveryArrayAndAFreshUndoList)
{
    auto src = ThreeLevelStore();
    // The source gets an undo entry and a frame range first; the copy must start with neither.
    src->PushEmptyUndo();
    src->SetFrameRange(0, 10);
    KColorDelta copy(nullptr, *src);
    EXPECT_EQ(copy.GetVertCount(-2), 16);
    EXPECT_EQ(copy.GetUndoCount(), 0);
    EXPECT_EQ(copy.GetValidFrom(), INT_MAX);
    // The copy needs a collection of its own, so that changing the current level or the layers of
    // one store leaves the other alone.
    EXPECT_NE(copy.GetSubdivCollection(), src->GetSubdivCollection());
    EXPECT_EQ(WriteBytes(copy), WriteBytes(*src));
}

// Sizing the buffer opens a stroke, and recording has to come before the change, since it takes
// the values the vertex holds at that moment. PushUndo(false) then closes the stroke into one
// entry.
TEST(ColorDelta, UndoKeepsTheTenNewestStrokes)
{
    KColorDelta d(nullptr, 3, 1);
    for (int stroke = 1; stroke <= 11; ++stroke) {
        d.ResizeUndoBuffer();
        d.RecordUndoVertex(1);
        d.RecordUndoVertex(1);  // only the first record counts
        d.SetColorAndAlpha(1, KPoint4(stroke * 0.01f, 0, 0, 1));
        d.SetColorAndAlpha(1, KPoint4(stroke * 0.01f, 0, 0, 1));
        d.SetStencil(1, stroke * 0.1f);
        d.PushUndo(false);
    }
    // The eleventh push drops the oldest entry. Ten undos therefore go back as far as the state
    // before stroke 2, red 0.01, and what stroke 1 painted can no longer be taken back.
    EXPECT_EQ(d.GetUndoCount(), 10);
    for (int stroke = 11; stroke >= 2; --stroke) {
        ASSERT_TRUE(d.Undo());
        // Each undo restores the values from before that stroke.
        EXPECT_FLOAT_EQ(d.GetColor(1).x, (stroke - 1) * 0.01f);
        EXPECT_FLOAT_EQ(d.GetStencil(1), (stroke - 1) * 0.1f);
    }
    EXPECT_FALSE(d.Undo());
    EXPECT_FLOAT_EQ(d.GetColor(1).x, 0.01f);
}

TEST(ColorDelta, StrokeWithoutTouchedVerticesUndoesNothing)
{
    KColorDelta d(nullptr, 3, 1);
    d.ResizeUndoBuffer();
    // The vertex is changed without being recorded. The push still makes an entry, and Undo
    // removes it but returns false and leaves the colour as painted.
    d.SetColor(0, KPoint3(1, 1, 1));
    d.PushUndo(false);
    EXPECT_EQ(d.GetUndoCount(), 1);
    EXPECT_FALSE(d.Undo());
    EXPECT_EQ(d.GetUndoCount(), 0);
    ExpectPoint(d.GetColor(0), 1, 1, 1);

    // A whole-level snapshot restores every vertex.
    d.PushUndo(true);
    // Unlike a stroke's push, PushUndo(true) copies the level itself, so it comes before the edit
    // and needs no recorded vertices.
    d.FillColors(KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(d.Undo());
    ExpectPoint(d.GetColor(0), 1, 1, 1);
    ExpectPoint(d.GetColor(2), 0, 0, 0);

    // A vertex past the undo buffer is not recorded.
    d.ResizeUndoBuffer();
    // With three vertices, index 7 has no place in the buffer, so the stroke ends up as an entry
    // with nothing to restore.
    d.RecordUndoVertex(7);
    d.PushUndo(false);
    EXPECT_FALSE(d.Undo());
}

TEST(ColorDelta, ChunkLayoutOfABaseStore)
{
    KColorDelta d(nullptr, 1, 1);
    d.SetColor(0, KPoint3(0.5f, 0.25f, 1));
    d.SetAlpha(0, 0.5f);
    d.SetStencil(0, 0.75f);
    d.SetBaseColor(0, KPoint3(1, 0, 0));
    // Taken from the store itself, so the 20 expected bytes match whatever id and flags a new face
    // starts with.
    KMeshFace f = d.GetFace(0);

    KChunkStream s;
    ASSERT_EQ(s.BeginWrite(), 0);
    ASSERT_EQ(d.WriteTo(s), 0);
    float color[3] = {0.5f, 0.25f, 1}, alpha = 0.5f, sten = 0.75f, base[3] = {1, 0, 0};
    Bytes want;
    // Pins the order of the members as well as their content: the stencil's 1329 stands between
    // alphas and base colours, out of numeric order. The last two chunks are left open because the
    // collection's content is not spelled out here; only the bytes up to that point are compared.
    want.Begin(1312)
        .Begin(1313).Int(0).End()
        .Begin(1314).Int(1).End()
        .Begin(1315).Data(color, 12).End()
        .Begin(1316).Data(&alpha, 4).End()
        .Begin(1329).Data(&sten, 4).End()
        .Begin(1317).Data(base, 12).End()
        .Begin(1321).Int(1).End()
        .Begin(1327).Data(&f, 20).End()
        .Begin(1324).Begin(1344);
    std::vector<uint8_t> got = DorvantaSDK::testing::Written(s);
    // Must hold before the next line, which would otherwise build a range reaching past the end of
    // the written bytes.
    ASSERT_GE(got.size(), want.b.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + want.b.size()), want.b);
    // The collection's chunk is followed by the ends of 1324 and 1312 only.
    EXPECT_EQ(got[got.size() - 1], '*');
    EXPECT_EQ(got[got.size() - 2], '*');
}

TEST(ColorDelta, RoundTripOfThreeLevelsIsByteExact)
{
    auto d = ThreeLevelStore();
    d->SetColor(0, KPoint3(0.3f, 0.3f, 0.3f));  // colorsEmpty false
    std::vector<uint8_t> bytes = WriteBytes(*d);
    KColorDelta back(nullptr);
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    // Writing the read store again compares all written members at once; the checks after it show
    // that the accessors see the same content.
    EXPECT_EQ(WriteBytes(back), bytes);
    EXPECT_FALSE(back.IsColorsEmpty());
    ASSERT_NE(back.GetLevelChildren(), nullptr);
    // Entry 7 is the last face of level 1 and slot 3 its last child: 2 base faces + 8 level 1
    // faces + 4 * 7 + 3 = 41, the last of the 42 faces.
    EXPECT_EQ(back.GetLevelChildren()[7][3], d->GetLevelChildren()[7][3]);
    EXPECT_EQ(back.GetVertCount(-2), 16);
    ExpectPoint(back.GetColorAt(13, 2), 0.13f, 0.26f, 0.39f);

    // With two levels (base included) no level child table is written.
    LeveledColorDelta two(nullptr, 4, 2);
    two.AddLevel(5);
    std::vector<uint8_t> b2 = WriteBytes(two);
    // A chunk opens with '!' and its id, low byte first: 1326 is written as '!', 0x2e, 0x05.
    // Finding 1325 the same way shows that the search does work on this stream.
    const uint8_t tag1326[3] = {'!', 1326 & 0xff, 1326 >> 8};
    const uint8_t tag1325[3] = {'!', 1325 & 0xff, 1325 >> 8};
    EXPECT_EQ(std::search(b2.begin(), b2.end(), tag1326, tag1326 + 3), b2.end());
    EXPECT_NE(std::search(b2.begin(), b2.end(), tag1325, tag1325 + 3), b2.end());
}

TEST(ColorDelta, OlderStreamsReadWithZeroStencilAndFlaggedFaces)
{
    float colors[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    float alphas[2] = {1, 0.5f};
    // The older face record is four ints, three corners and the id, with no flags; the reader
    // fills the flags in as 7.
    int32_t oldFaces[4] = {0, 1, 1, 0};
    Bytes body;
    body.Begin(1312)
        .Begin(1313).Int(0).End()
        .Begin(1314).Int(2).End()
        .Begin(1315).Data(colors, 24).End()
        .Begin(1316).Data(alphas, 8).End()
        .Begin(1321).Int(1).End()
        .Begin(1322).Data(oldFaces, 16).End()
        .Begin(1999).End()  // an unknown empty member is passed over
        .End();
    KColorDelta d(nullptr);
    ASSERT_EQ(ReadBody(d, body), 0);
    // The body has no stencil member, yet the array must exist, as painting and smoothing read it
    // without regard to where the store came from.
    ASSERT_NE(d.GetStencilArray(), nullptr);
    EXPECT_EQ(d.GetStencil(0), 0.0f);
    EXPECT_EQ(d.GetStencil(1), 0.0f);
    EXPECT_EQ(d.GetFace(0).flags, 7);
    EXPECT_EQ(d.GetFace(0).v[1], 1);
    EXPECT_EQ(d.GetFace(0).id, 0);
    EXPECT_FLOAT_EQ(d.GetColor(1).z, 0.6f);
    EXPECT_EQ(d.GetSubdivCollection(), nullptr);
}

TEST(ColorDelta, ReaderRefusesBlocksThatDoNotFitTheCounts)
{
    float colors[6] = {};
    int32_t face[5] = {0, 1, 5, 0, 7};  // corner 5 is past the two vertices
    struct Case {
        const char* name;
        Bytes body;
        // Refusals by the store's own checks give this value; the one case that fails inside the
        // stream sets another.
        int rc = KChunkStream::kErrValue;
    };
    std::vector<Case> cases(4);
    cases[0].name = "short colours";
    // Three vertices need 36 bytes of colours and the block holds 24.
    cases[0].body.Begin(1312).Begin(1314).Int(3).End().Begin(1315).Data(colors, 24).End().End();
    cases[1].name = "face corner out of range";
    cases[1].body.Begin(1312).Begin(1314).Int(2).End().Begin(1321).Int(1).End().Begin(1327).Data(face, 20).End().End();
    cases[2].name = "level data without levels";
    // Member 1318 belongs to the level arrays, and no collection has been read that could give its
    // size.
    cases[2].body.Begin(1312).Begin(1314).Int(2).End().Begin(1318).Data(colors, 12).End().End();
    cases[3].name = "unknown member with content";
    // The same unknown id is passed over when it is empty; with content inside, the read stops.
    cases[3].body.Begin(1312).Begin(1999).Int(1).End().End();
    cases[3].rc = KChunkStream::kErrMarker;  // the stream's own marker error
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KColorDelta d(nullptr);
        EXPECT_EQ(ReadBody(d, c.body), c.rc);
        // Counts read before the refusal must not survive it: a count of 2 or 3 without arrays
        // behind it would send later calls out of range.
        EXPECT_EQ(d.GetVertCount(-1), 0);
        EXPECT_EQ(d.GetColorArray(), nullptr);
    }
}

namespace {

// The thread group hands a worker a single pointer, so the store and the half-open vertex range
// travel in one struct.
struct PaintArgs {
    KColorDelta* store;
    int begin, end;
};

// Each vertex starts at zero and ends with red 0.5, stencil 0.5 and alpha 0.5 + 0.25 = 0.75. The
// addition comes after the paint; the other way round the paint would halve it, giving 0.625.
void PaintRange(void* p)
{
    PaintArgs* a = static_cast<PaintArgs*>(p);
    for (int i = a->begin; i < a->end; ++i) {
        a->store->PaintColor(i, 0.5f, KPoint3(1, 0, 0));
        a->store->PaintStencil(i, 0.5f);
        a->store->AddAlpha(i, 0.25f);
    }
}

}  // namespace

TEST(ColorDeltaParallel, WorkersPaintDisjointRangesAndSetTheFlags)
{
    const int n = 4000;
    KColorDelta d(nullptr, n, 1);
    KThreadGroup group;
    const int w = group.GetCount();
    // Sized once before any worker starts: the workers keep pointers to the elements, which a
    // growing vector would move.
    std::vector<PaintArgs> args(w);
    for (int i = 0; i < w; ++i) {
        // One range ends where the next begins, so each vertex has exactly one writer: three
        // workers would get 0-1333, 1333-2666 and 2666-4000. Only the store's marks are written by
        // several workers at once.
        args[i] = PaintArgs{&d, n * i / w, n * (i + 1) / w};
        group.Run(i, PaintRange, &args[i]);
    }
    // Must come before the checks, and before args and the store go out of scope, because the
    // workers use both.
    group.WaitAll(-1);
    EXPECT_FALSE(d.IsColorsEmpty());
    EXPECT_FALSE(d.IsStencilEmpty());
    EXPECT_TRUE(d.IsEdited());
    for (int i = 0; i < n; ++i) {
        ASSERT_FLOAT_EQ(d.GetColor(i).x, 0.5f);
        ASSERT_FLOAT_EQ(d.GetAlpha(i), 0.75f);
        ASSERT_FLOAT_EQ(d.GetStencil(i), 0.5f);
    }
}

TEST(ColorDelta, SmoothersReadTheCurrentLevel)
{
    // Base of two triangles: the smoothers read colours, alphas, stencils
    // and faces of the current level straight from the store.
    LeveledColorDelta d(nullptr, 4, 2);
    KMeshFace* faces = d.GetFaceArray();
    // The triangles share the edge 1-2, so vertices 1 and 2 average two faces, while 0 and 3 each
    // see just one.
    faces[0] = KMeshFace(0, 1, 2);
    faces[1] = KMeshFace(1, 3, 2);
    for (int v = 0; v < 4; ++v) {
        d.SetColorAndAlpha(v, KPoint4(v * 0.25f, 0, 0, 1 - v * 0.25f));
        d.SetStencil(v, v * 0.5f);
    }
    KColorAlphaSmoother s(&d);
    s.Smooth(1, true);
    const float third = 0.33333334f;
    // One pass takes the mean of each face, then the mean of the faces around a vertex. The red
    // means are 0.25 and 0.5, so vertex 1 gets 0.375 and vertex 3, with only the second face, gets
    // 0.5.
    float c0 = (0 + 0.25f + 0.5f) * third, c1 = (0.25f + 0.75f + 0.5f) * third;
    EXPECT_FLOAT_EQ(s.GetColorAlpha(1).x, (c0 + c1) / 2);
    EXPECT_FLOAT_EQ(s.GetStencilValue(0), (0 + 0.5f + 1) * third);
    KColorSmoother cs(&d);
    cs.Smooth(1, true);
    EXPECT_FLOAT_EQ(cs.GetValues()[3].x, c1);
    KScalarSmoother ss(2, 4, faces, &d);
    ss.Smooth(1, true);
    EXPECT_FLOAT_EQ(ss.GetValues()[3], (0.5f + 1.5f + 1) * third);
}

// Expects nothing of the values read: it passes when no call crashes or reaches outside an array,
// which a memory checker shows best.
TEST(ColorDelta, DamagedStreamsNeverReachPastTheArrays)
{
    auto d = ThreeLevelStore();
    const std::vector<uint8_t> good = WriteBytes(*d);
    // Walks whatever the read left through the calls that index by counts, faces or levels, since
    // those would follow a wrong number out of the arrays.
    auto use = [](const std::vector<uint8_t>& bytes) {
        KColorDelta back(nullptr);
        ReadBytes(back, bytes);  // a failed read leaves an empty store, which must be usable too
        for (int level : {0, 1, 2, -1, -2})
            for (int i = 0; i < back.GetVertCount(level); ++i) (void)back.GetBlendedColorAt(i, level);
        for (int f = 0; f < back.GetFaceCount(-1); ++f) (void)back.GetCurrentFace(f);
        int n = 0;
        std::free(back.CopyLevelFaces(-2, n));
        std::free(back.CopyColors());
        KColorAlphaSmoother s(&back);
        s.Smooth(1, true);
        back.FillColors(KPoint3(1, 1, 1));
    };
    // Every prefix, and every byte replaced once.
    for (size_t n = 4; n < good.size(); n += 3) use(std::vector<uint8_t>(good.begin(), good.begin() + n));
    for (size_t i = 4; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] = (uint8_t)(bad[i] + 1);
        use(bad);
    }
}

// Recording a list at once keeps what recording it vertex by vertex keeps:
// colour, alpha and stencil from before each vertex's first record in the
// stroke, whatever the stretches the look-up is split into.
TEST(ColorDeltaParallel, RecordingAListKeepsTheValuesBeforeTheFirstRecord)
{
    const int count = 3000;
    // Spreads one number over colour, alpha and stencil in different proportions, so that a mix-up
    // between channels shows.
    auto paint = [](KColorDelta& d, int v, float k) {
        d.SetColorAndAlpha(v, KPoint4(k, k * 0.5f, 1.0f - k, k * 0.25f));
        d.SetStencil(v, k * 0.75f);
    };
    // The widths run from one index per stretch to a stretch wider than the whole store, so the
    // look-up is tried both finely split and undivided.
    for (int range : {1, 5, 64, 512, 1 << 30}) {
        SCOPED_TRACE(range);
        KColorDelta d(nullptr, count, 1);
        for (int v = 0; v < count; ++v) paint(d, v, float(v) / count);
        d.ResizeUndoBuffer();
        // Vertices are painted between the recordings, so a later record of the same vertex would
        // catch a painted value if it replaced the first one.
        DorvantaSDK::testing::RecordStepLists(
            count, range, 3, 3, [&](const std::vector<int>& list) { d.RecordUndoVertices(list); },
            [&](int v, int step) { paint(d, v, 0.5f + 0.1f * step); });
        d.PushUndo(false);
        ASSERT_TRUE(d.Undo());
        // Repeats the starting formula in a store no stroke has touched. The comparison is exact,
        // as undo puts back saved values and computes nothing.
        KColorDelta fresh(nullptr, count, 1);
        for (int v = 0; v < count; ++v) {
            paint(fresh, v, float(v) / count);
            ASSERT_EQ(d.GetColor(v), fresh.GetColor(v)) << v;
            ASSERT_EQ(d.GetAlpha(v), fresh.GetAlpha(v)) << v;
            ASSERT_EQ(d.GetStencil(v), fresh.GetStencil(v)) << v;
        }
    }
}

// An edit's undo gives back the store as it was on every level, with its marks: whether anything
// is painted, whether the stencil holds anything (strokes weigh by it only then), the edits not yet
// pushed to the finer levels and the frames the colours were evaluated for. Whole-store edits are
// taken at the middle of three levels, so that they reach the levels on both sides of it; a stroke
// painting the stencil into an empty one leaves it empty again.
TEST(ColorDelta, UndoGivesBackTheValuesAndMarksOnEveryLevel)
{
    // Holds the state that the byte comparison cannot be relied on to cover, such as the frame
    // range, which is not written.
    struct Marks {
        bool colorsEmpty, stencilEmpty, edited;
        int from, to;
        bool operator==(const Marks& o) const
        {
            return colorsEmpty == o.colorsEmpty && stencilEmpty == o.stencilEmpty && edited == o.edited &&
                   from == o.from && to == o.to;
        }
    };
    auto marksOf = [](const KColorDelta& d) {
        return Marks{d.IsColorsEmpty(), d.IsStencilEmpty(), d.IsEdited(), d.GetValidFrom(), d.GetValidTo()};
    };
    const std::vector<std::pair<const char*, std::function<void(KColorDelta&)>>> edits = {
        {"ClearColors", [](KColorDelta& d) { d.ClearColors(); }},
        {"FillColors", [](KColorDelta& d) { d.FillColors(KPoint3(0.1f, 0.2f, 0.3f)); }},
        {"InvertColors", [](KColorDelta& d) { d.InvertColors(); }},
        {"ClearStencil", [](KColorDelta& d) { d.ClearStencil(); }},
        {"FillStencil", [](KColorDelta& d) { d.FillStencil(0.75f); }},
        {"InvertStencil", [](KColorDelta& d) { d.InvertStencil(); }},
        {"StencilFromColors", [](KColorDelta& d) { d.StencilFromColors(); }},
        {"ColorsFromStencil", [](KColorDelta& d) { d.ColorsFromStencil(); }},
    };
    // A store with nothing painted and an empty stencil, and one painted with a mask in the stencil.
    const Marks starts[] = {{true, true, false, 1, 5}, {false, false, true, INT_MAX, INT_MIN}};
    for (const Marks& start : starts)
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(std::string(name) + (start.stencilEmpty ? " on an empty store" : " on a painted store"));
            auto d = ThreeLevelStore();
            // Clears the values too, so that the empty mark set below agrees with what the stencil
            // holds.
            if (start.stencilEmpty) d->ClearStencil();
            d->GetSubdivCollection()->SetCurrentLevel(1);
            // The marks are set after the clear, which changes some of them itself, and before the
            // bytes are taken and the undo is pushed, so that both see the same state.
            d->SetColorsEmpty(start.colorsEmpty);
            d->SetStencilEmpty(start.stencilEmpty);
            d->SetEdited(start.edited);
            d->SetFrameRange(start.from, start.to);
            const std::vector<uint8_t> before = WriteBytes(*d);
            d->PushUndo(true);
            edit(*d);
            ASSERT_TRUE(d->Undo());
            EXPECT_EQ(WriteBytes(*d), before);
            EXPECT_TRUE(marksOf(*d) == start);
        }

    KColorDelta d(nullptr, 3, 1);
    // The undo buffer is prepared while the stencil is still marked empty, and undo returns to the
    // marks from before the stroke. Restoring only the value 0 would leave the mark saying that a
    // mask exists.
    d.ResizeUndoBuffer();
    d.RecordUndoVertex(1);
    d.SetStencil(1, 0.5f);
    d.PushUndo(false);
    ASSERT_FALSE(d.IsStencilEmpty());
    ASSERT_TRUE(d.Undo());
    EXPECT_EQ(d.GetStencil(1), 0.0f);
    EXPECT_TRUE(d.IsStencilEmpty());
    EXPECT_TRUE(d.IsColorsEmpty());
    EXPECT_FALSE(d.IsEdited());
}

// A store read back holds a mask exactly where its stencil holds a value, on any level: strokes
// weigh by a mask painted before a save (or an undo that reads the store back), and by none where
// the stencil holds nothing.
TEST(ColorDelta, AStencilReadBackHoldsAMaskWhereAValueIsPainted)
{
    // The cases are no value at all, one on a base vertex and one on a vertex of the finest level,
    // whose vertices are 9 to 15.
    for (int painted : {-1, 2, 13}) {
        SCOPED_TRACE(painted);
        auto d = ThreeLevelStore();
        d->ClearStencil();
        // SetStencilAt leaves the mark alone, so the written store still calls its stencil empty.
        // The store read back must therefore find the mask from the values, on the level arrays as
        // well as the base.
        if (painted >= 0) d->SetStencilAt(painted, 2, 0.25f);
        KColorDelta read(nullptr);
        ASSERT_EQ(ReadBytes(read, WriteBytes(*d)), 0);
        EXPECT_EQ(read.IsStencilEmpty(), painted < 0);
    }
}
