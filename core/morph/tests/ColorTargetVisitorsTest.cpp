/*
 * Checks the visitors that carry a color morph target into a color store: two that copy, one that
 * blends by the delta's alpha and one that blends by a given weight. The tests fill a ColorTarget
 * with a few per-vertex deltas, build a visitor over a grey three-level store, and let Traverse
 * feed the deltas to it. The store's current level is set before the visitor is built, and it
 * decides how many vertices can be reached. Results are read back per global vertex.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/subdiv/KColorDelta.h"
#include "core/morph/KColorTargetVisitors.h"
#include "core/morph/tests/ColorDeltaLevels.h"
#include "core/morph/tests/TrackTestHelpers.h"
#include "core/subdiv/KSubdivCollection.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::ColorTarget;

namespace {

// Four base vertices, then levels of 5 and 7 new vertices (16 in all); the
// finest level is current. Every vertex starts painted grey at alpha 0.5.
std::unique_ptr<DorvantaSDK::testing::LeveledColorDelta> Store()
{
    // Global indices run level by level: 0 to 3 are the base, 4 to 8 the next level and 9 to 15
    // the finest. The tests pick their vertices by this split, so at level 1 vertex 9 is the first
    // one out of reach.
    auto d = std::make_unique<DorvantaSDK::testing::LeveledColorDelta>(nullptr, 4, 2);
    d->AddLevel(5);
    d->AddLevel(7);
    for (int v = 0; v < 16; ++v) {
        d->SetColorAt(v, 2, KPoint3(0.5f, 0.5f, 0.5f));
        d->SetAlphaAt(v, 2, 0.5f);
    }
    return d;
}

void ExpectColor(const KColorDelta& d, int v, const KPoint3& c, float alpha)
{
    // Starts at -1, which no test expects, so a read that writes nothing fails the comparisons.
    KPoint4 got(-1, -1, -1, -1);
    d.GetColorGlobal(v, got);
    EXPECT_FLOAT_EQ(got.x, c.x) << "vertex " << v;
    EXPECT_FLOAT_EQ(got.y, c.y) << "vertex " << v;
    EXPECT_FLOAT_EQ(got.z, c.z) << "vertex " << v;
    EXPECT_FLOAT_EQ(got.w, alpha) << "vertex " << v;
}

TEST(ColorTargetVisitors, CopiesReplaceEverythingPainted)
{
    ColorTarget t;
    t.SetColorDelta(1, KPoint4(0.2f, 0.4f, 0.6f, 0.5f));
    t.SetColorDelta(10, KPoint4(1, 0, 0, 1));
    t.SetColorDelta(15, KPoint4(0, 1, 0, 1));

    auto d = Store();
    d->GetSubdivCollection()->SetCurrentLevel(1);  // 9 vertices
    KMorphTarget::CopyToColorCallback copy(d.get());
    EXPECT_EQ(copy.GetType(), KMorphTarget::eColorVisitor);
    // The store is already empty before the traversal: building the visitor wipes the grey paint.
    // That is why vertex 0, which has no delta, reads as zero below.
    EXPECT_TRUE(d->IsColorsEmpty());
    t.Traverse(copy, 0, -1);
    ExpectColor(*d, 1, KPoint3(0.2f, 0.4f, 0.6f), 0.5f);
    ExpectColor(*d, 0, KPoint3(0, 0, 0), 0);
    ExpectColor(*d, 10, KPoint3(0, 0, 0), 0);  // past the current level
    EXPECT_FALSE(d->IsColorsEmpty());

    struct Case {
        int levelCount, current;
        bool reaches10, reaches15;
    } cases[] = {
        {3, 2, true, true},
        {2, 2, false, false},   // up to level 1: 9 vertices
        {1, 2, true, true},     // the base or less: the current level
        {1, 1, false, false},
        {0, 2, true, true},
        {7, 1, true, true},     // more levels than the store has
    };
    for (const Case& c : cases) {
        auto s = Store();
        s->SetFrameRange(3, 4);
        s->GetSubdivCollection()->SetCurrentLevel(c.current);
        KMorphTarget::CopyToSubdivColorLvlsCallback lv(s.get(), c.levelCount);
        EXPECT_EQ(s->GetValidFrom(), INT_MAX);  // cleared
        t.Traverse(lv, 0, -1);
        ExpectColor(*s, 1, KPoint3(0.2f, 0.4f, 0.6f), 0.5f);
        ExpectColor(*s, 2, KPoint3(0, 0, 0), 0);
        ExpectColor(*s, 10, c.reaches10 ? KPoint3(1, 0, 0) : KPoint3(0, 0, 0), c.reaches10 ? 1.0f : 0.0f);
        ExpectColor(*s, 15, c.reaches15 ? KPoint3(0, 1, 0) : KPoint3(0, 0, 0), c.reaches15 ? 1.0f : 0.0f);
    }
}

TEST(ColorTargetVisitors, ApplyBlendsByTheDeltasAlpha)
{
    ColorTarget t;
    t.SetColorDelta(2, KPoint4(1, 0, 0, 0.5f));
    t.SetColorDelta(3, KPoint4(0, 0, 1, 0));
    t.SetColorDelta(12, KPoint4(1, 1, 1, 1));
    auto d = Store();
    d->GetSubdivCollection()->SetCurrentLevel(1);
    KMorphTarget::ApplyToColorCallback apply(d.get());
    t.Traverse(apply, 0, -1);
    // Vertices 2 and 3 are counted, 3 even though its zero alpha changes nothing; vertex 12 lies
    // past the level and is not.
    EXPECT_EQ(apply.count, 2);
    // Red is 0.5 * (1 - 0.5) + 1 * 0.5 = 0.75, green and blue 0.5 * 0.5 = 0.25, and alpha rises
    // from 0.5 to 0.75.
    ExpectColor(*d, 2, KPoint3(0.75f, 0.25f, 0.25f), 0.75f);
    ExpectColor(*d, 3, KPoint3(0.5f, 0.5f, 0.5f), 0.5f);  // alpha 0 leaves it
    ExpectColor(*d, 12, KPoint3(0.5f, 0.5f, 0.5f), 0.5f);  // past the level
}

TEST(ColorTargetVisitors, WeightedApplyMovesTowardTheDelta)
{
    ColorTarget t;
    t.SetColorDelta(0, KPoint4(1, 0, 0, 1));
    t.SetColorDelta(1, KPoint4(3, -2, 0.5f, 3));  // out-of-range values
    t.SetColorDelta(9, KPoint4(1, 1, 1, 1));
    struct Case {
        float w;
        KPoint3 c0, c1;
        float a0, a1;
    } cases[] = {
        {1.0f, KPoint3(1, 0, 0), KPoint3(1, 0, 0.5f), 1.0f, 3.0f},
        {0.0f, KPoint3(0.5f, 0.5f, 0.5f), KPoint3(0.5f, 0.5f, 0.5f), 0.5f, 0.5f},
        {0.25f, KPoint3(0.625f, 0.375f, 0.375f), KPoint3(1, 0, 0.5f), 0.625f, 1.125f},
    };
    for (const Case& c : cases) {
        auto d = Store();
        d->GetSubdivCollection()->SetCurrentLevel(1);
        KMorphTarget::MultAndApplyToColorClallback mult(d.get(), c.w);
        t.Traverse(mult, 0, -1);
        ExpectColor(*d, 0, c.c0, c.a0);
        // Color is clamped to 0..1 after the blend, alpha is not. At weight 0.25 red is 0.5 + 0.25
        // * (3 - 0.5) = 1.125, held at 1, and green is 0.5 + 0.25 * (-2 - 0.5) = -0.125, held at
        // 0, while alpha stays at 1.125.
        ExpectColor(*d, 1, c.c1, c.a1);
        ExpectColor(*d, 9, KPoint3(0.5f, 0.5f, 0.5f), 0.5f);  // past the level
    }
}

}  // namespace
