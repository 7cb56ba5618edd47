#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/foundation/KStrokeWeigher.h"
#include "core/foundation/KFalloffCache.h"

using namespace DorvantaSDK;

namespace {

// A curve of n samples falling from 1 to 0 with a bump, so that
// neighbouring steps differ.
struct Curve : KFalloffCache {
    explicit Curve(int n) : KFalloffCache(n) { Update(); }
    void Update() override
    {
        for (int k = 0; k < GetSampleCount(); ++k) {
            positions[size_t(k)] = float(k) * step;
            values[size_t(k)] = 1.0f - positions[size_t(k)] + ((k % 3) == 1 ? 0.05f : 0.0f);
        }
    }
};

struct Shape {
    const char* name;
    KPoint3 a, b, prev;
    bool subtract;
    int samples;  // 0: no curve
};

// Points round the shape at random, and the ones where Weigh's branches
// turn: the segment's ends, the previous one's start, the exact falloff
// radius from an end, the enclosing sphere's edge.
std::vector<KPoint3> Points(const Shape& s, float R, float r, const KPoint3& c)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<KPoint3> points = {s.a, s.b, s.prev, c, s.a + KPoint3(R, 0.0f, 0.0f), s.b - KPoint3(0.0f, R, 0.0f),
                                   c + KPoint3(0.0f, 0.0f, r), (s.a + s.b) * 0.5f + KPoint3(0.0f, 0.0f, R)};
    for (int i = 0; i < 997; ++i) points.push_back(c + KPoint3(u(random), u(random), u(random)) * (1.2f * r));
    return points;
}

}  // namespace

// Many at once gives what one at a time gives, to the bit, for every kind of
// shape and list length (the last few vertices of a list fill part of a
// vector).
TEST(KStrokeWeigher, ManyAtOnceWeighAsOneAtATime)
{
    const Shape shapes[] = {
        {"segment with curve", KPoint3(0, 0, 0), KPoint3(1, 0.5f, 0), KPoint3(0, 0, 0), false, 40},
        {"going on, subtracting", KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(-1, 0.2f, 0), true, 40},
        {"no curve, subtracting", KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(-1, 0, 0.3f), true, 0},
        {"a point", KPoint3(0.3f, 0.1f, 0), KPoint3(0.3f, 0.1f, 0), KPoint3(0.3f, 0.1f, 0), true, 40},
        {"one sample", KPoint3(0, 0, 0), KPoint3(0, 1, 0), KPoint3(0, -1, 0), true, 1},
        {"two samples", KPoint3(0, 0, 0), KPoint3(0, 0, 1), KPoint3(0.5f, 0, -1), false, 2},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        Curve curve(s.samples > 0 ? s.samples : 1);
        const KFalloffCache* falloff = s.samples > 0 ? &curve : nullptr;
        const float R = 0.75f;
        const KPoint3 c = (s.a + s.b) * 0.5f;
        const float r = R + (s.b - s.a).Length() * 0.5f;
        std::vector<float> records;
        KStrokeWeigher::MakeCurveRecords(falloff, records);
        const KStrokeWeigher weigher(c, r, s.a, s.b, s.prev, s.subtract, falloff, R,
                                     KStrokeWeigher::CurveRecords(records));
        const std::vector<KPoint3> points = Points(s, R, r, c);
        std::vector<int> order(points.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(order.size() - 1 - i);
        int near = 0, weighted = 0;
        for (size_t n : {points.size(), size_t(1), size_t(2), size_t(3), size_t(5), size_t(7)}) {
            std::vector<float> weights(n, -1.0f);
            std::vector<unsigned char> nearFlags(n, 2);
            weigher.WeighMany(points.data(), order.data(), n, weights.data(), nearFlags.data());
            for (size_t i = 0; i < n; ++i) {
                bool in;
                const float want = weigher.Weigh(points[size_t(order[i])], in);
                ASSERT_EQ(std::memcmp(&want, &weights[i], sizeof(float)), 0)
                    << "vertex " << i << " of " << n << ": " << want << " against " << weights[i];
                ASSERT_EQ(nearFlags[i], in ? 1 : 0) << "vertex " << i << " of " << n;
                if (n == points.size()) {
                    near += in;
                    weighted += want > 0.0f;
                }
            }
        }
        // The points reach every side of the shape.
        EXPECT_GT(near, 50);
        EXPECT_GT(weighted, 20);
        EXPECT_LT(near, int(points.size()) - 50);
    }
}
