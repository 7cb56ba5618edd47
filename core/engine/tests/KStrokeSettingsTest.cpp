#include <gtest/gtest.h>

#include <vector>

#include "core/engine/tests/BrushTestNode.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// What a capture must hold: 1 everywhere, the value at the listed vertices
// inside the level.
std::vector<float> Expected(int n, const std::vector<int>& verts, float value)
{
    std::vector<float> e(size_t(n), 1.0f);
    for (int v : verts)
        if (v >= 0 && v < n) e[size_t(v)] = value;
    return e;
}

}  // namespace

// Successive captures into one buffer, as successive steps make them: each
// holds only its own vertices, whether the buffer is the record's own or
// the node's kept one, and a level of another size starts afresh.
TEST(KStrokeSettingsDynMask, EachCaptureHoldsOnlyItsOwnVertices)
{
    struct Capture {
        int levelCount;
        std::vector<int> verts;
        float value;
    } steps[] = {
        {10, {1, 2, 3}, 0.5f}, {10, {3, 4, -1, 10}, 0.25f}, {10, {}, 0.0f}, {6, {5, 0}, 0.75f}, {10, {9}, 0.125f},
    };

    KStrokeSettings own;
    own.dynMaskActive = true;
    for (const Capture& c : steps) {
        own.CaptureDynMask(c.levelCount, c.verts, [&](int) { return c.value; });
        EXPECT_EQ(own.dynMaskValues, Expected(c.levelCount, c.verts, c.value)) << c.levelCount;
    }

    BrushNode node;
    const float* kept = nullptr;
    int keptCount = 0;
    for (const Capture& c : steps) {
        KStrokeSettings s;
        node.ReadStrokeSettings(s);
        s.dynMaskActive = true;  // the node has no mask object; the record is what is tested
        s.CaptureDynMask(c.levelCount, c.verts, [&](int) { return c.value; });
        EXPECT_EQ(s.dynMaskValues, Expected(c.levelCount, c.verts, c.value)) << c.levelCount;
        for (int v = -1; v <= c.levelCount; ++v)
            EXPECT_EQ(s.DynMaskAt(v), v >= 0 && v < c.levelCount ? Expected(c.levelCount, c.verts, c.value)[size_t(v)]
                                                                    : 1.0f);
        // A copy reads the same values and does not take the buffer with it.
        KStrokeSettings copy = s;
        EXPECT_EQ(copy.dynMaskValues, s.dynMaskValues);
        // Steps on one level reuse the level-sized buffer.
        if (c.levelCount == keptCount) {
            EXPECT_EQ(s.dynMaskValues.data(), kept);
        }
        kept = s.dynMaskValues.data();
        keptCount = c.levelCount;
    }

    // Without an active mask the record holds nothing, and the next active
    // capture is whole again.
    KStrokeSettings s;
    node.ReadStrokeSettings(s);
    s.dynMaskActive = false;
    s.CaptureDynMask(10, {1}, [](int) { return 0.0f; });
    EXPECT_TRUE(s.dynMaskValues.empty());
    EXPECT_EQ(s.DynMaskAt(1), 1.0f);
    s.dynMaskActive = true;
    s.CaptureDynMask(10, {2}, [](int) { return 0.5f; });
    EXPECT_EQ(s.dynMaskValues, Expected(10, {2}, 0.5f));
}
