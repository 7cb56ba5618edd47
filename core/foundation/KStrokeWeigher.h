#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/foundation/KGeometry.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KFalloffCache;

// The weight the stroke gather gives a vertex for one segment of the stroke:
// the falloff of its distance from the segment a-b (reaching R), inside the
// enclosing sphere (centre c, radius r); with subtract, less what the
// previous segment prev-a already applied there.
class KStrokeWeigher {
public:
    KStrokeWeigher(const KPoint3& c, float r, const KPoint3& a, const KPoint3& b, const KPoint3& prev, bool subtract,
                   const KFalloffCache* falloff, float R, const float* curve = nullptr)
        : m_c(c), m_line(a, b), m_prev(prev), m_ba(a - b), m_prevA(prev - a), m_aPrev(a - prev), m_r2(r * r),
          m_R(R), m_R2(R * R), m_prevLen((a - prev).Length()),
          m_subtract(subtract), m_hasPrev(subtract && !(prev == a)), m_falloff(falloff), m_curve(curve)
    {
    }

    // The weight at x; 0, with near false, when x lies outside the sphere
    // or beyond R from the line through a and b.
    inline float Weigh(const KPoint3& x, bool& near) const __attribute__((always_inline))
    {
        near = false;
        if (!((x - m_c).LengthSquared() < m_r2)) return 0.0f;
        const float dist = m_line.Distance(x);
        if (!(dist < m_R)) return 0.0f;
        near = true;
        const bool inside = (x - m_line.a).Dot(m_line.ab) > 0.0f && (x - m_line.b).Dot(m_ba) > 0.0f;
        const bool nearEnd = m_R2 > (x - m_line.a).LengthSquared() || m_R2 > (x - m_line.b).LengthSquared();
        float weight = 0.0f, wA = 0.0f;
        if (inside || nearEnd) {
            wA = FalloffWeight(m_falloff, (x - m_line.a).Length(), m_R);
            if (!m_falloff) {
                weight = 1.0f;
            } else {
                const float wLine = inside ? FalloffWeight(m_falloff, dist, m_R) : 0.0f;
                const float wB = FalloffWeight(m_falloff, (x - m_line.b).Length(), m_R);
                weight = std::max(wB, wLine);
                if (!m_subtract) weight = std::max(weight, wA);
            }
        }
        if (m_hasPrev && weight > 0.0f) {
            // Take away what the previous segment prev-a already applied
            // here.
            float wPrev = 0.0f;
            if ((x - m_line.a).Dot(m_prevA) > 0.0f && (x - m_prev).Dot(m_aPrev) > 0.0f) {
                const float d2 = m_aPrev.Cross(m_prev - x).Length() / m_prevLen;
                if (d2 < m_R && d2 > 0.01f) wPrev = FalloffWeight(m_falloff, d2, m_R);
            }
            weight = std::max(0.0f, weight - std::max(wA, wPrev));
        }
        return weight;
    }

    // The falloff curve's samples as WeighMany reads them (records of the
    // two samples round each step), into records; CurveRecords(records) is
    // what the constructor then takes as curve, while records lives.
    static void MakeCurveRecords(const KFalloffCache* falloff, std::vector<float>& records);
    static const float* CurveRecords(const std::vector<float>& records);

    // Weigh for the n vertices verts[i] at pos[verts[i]]: weights[i] and
    // near[i] (1 or 0) are what Weigh gives, to the bit. Four vertices at a
    // time in vector registers, every lane doing Weigh's operations in its
    // order (one at a time when a falloff curve came without its records).
    void WeighMany(const KPoint3* pos, const int* verts, size_t n, float* weights, unsigned char* near) const;

private:
    void WeighFour(const KPoint3* const x[4], float weights[4], unsigned char near[4]) const;

    KPoint3 m_c;
    // The line through a and b (with b - a and its length).
    KLine m_line;
    KPoint3 m_prev;
    // a - b, prev - a, a - prev.
    KPoint3 m_ba, m_prevA, m_aPrev;
    float m_r2, m_R, m_R2, m_prevLen;
    bool m_subtract, m_hasPrev;
    const KFalloffCache* m_falloff;
    const float* m_curve;
};

}  // namespace DorvantaSDK
