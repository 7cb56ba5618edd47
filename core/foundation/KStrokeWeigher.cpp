// The stroke weight four vertices at a time. Every lane does what
// KStrokeWeigher::Weigh does for its vertex, operation for operation and in
// the same order (the vector square roots and divisions round as the scalar
// ones do, and nothing is fused), so the weights are the scalar ones to the
// bit. Where Weigh branches, the lanes compute both sides and select.

#include "core/foundation/KStrokeWeigher.h"

#include <xmmintrin.h>
#include <emmintrin.h>

#include <cstdint>

#include "core/foundation/KFalloffCache.h"

namespace DorvantaSDK {

namespace {

struct V3 {
    __m128 x, y, z;
};

inline __m128 Splat(float f) { return _mm_set1_ps(f); }

// v - k and k - v for a point k in every lane.
inline V3 Minus(const V3& v, const KPoint3& k)
{
    return {_mm_sub_ps(v.x, Splat(k.x)), _mm_sub_ps(v.y, Splat(k.y)), _mm_sub_ps(v.z, Splat(k.z))};
}
inline V3 From(const KPoint3& k, const V3& v)
{
    return {_mm_sub_ps(Splat(k.x), v.x), _mm_sub_ps(Splat(k.y), v.y), _mm_sub_ps(Splat(k.z), v.z)};
}
inline __m128 LengthSquared(const V3& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}
inline __m128 Dot(const V3& v, const KPoint3& k)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, Splat(k.x)), _mm_mul_ps(v.y, Splat(k.y))),
                      _mm_mul_ps(v.z, Splat(k.z)));
}
// k.Cross(v).
inline V3 Cross(const KPoint3& k, const V3& v)
{
    return {_mm_sub_ps(_mm_mul_ps(Splat(k.y), v.z), _mm_mul_ps(Splat(k.z), v.y)),
            _mm_sub_ps(_mm_mul_ps(Splat(k.z), v.x), _mm_mul_ps(Splat(k.x), v.z)),
            _mm_sub_ps(_mm_mul_ps(Splat(k.x), v.y), _mm_mul_ps(Splat(k.y), v.x))};
}
// mask ? a : b, per lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// std::max(a, b): a unless a < b.
inline __m128 Max(__m128 a, __m128 b) { return Select(_mm_cmplt_ps(a, b), b, a); }

// FalloffWeight(falloff, d, r) per lane, reading the curve's samples from
// its records (MakeCurveRecords).
inline __attribute__((always_inline)) __m128 Falloff(const KFalloffCache* falloff, const float* records, __m128 d,
                                                     float r)
{
    const __m128 zero = _mm_setzero_ps(), R = Splat(r);
    if (!falloff) return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(d, zero), _mm_cmple_ps(d, R)), Splat(1.0f));
    const int n = falloff->GetSampleCount();
    if (n == 0) return zero;
    const float* values = falloff->values.data();
    const __m128 x = _mm_div_ps(d, R);
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, Splat(1.0f)));
    const __m128i i = _mm_cvttps_epi32(_mm_mul_ps(x, Splat(float(n - 1))));
    // The lanes between two samples read record i; the others read record
    // 0 and are replaced below.
    const __m128i interior = _mm_and_si128(_mm_castps_si128(inRange), _mm_cmplt_epi32(i, _mm_set1_epi32(n - 1)));
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_slli_epi32(_mm_and_si128(interior, i), 2));
    // Loaded, row k is lane k's record (sample position, value, next value,
    // 0); transposed, each row holds one of them for the four lanes.
    __m128 sample = _mm_load_ps(records + at[0]), v0 = _mm_load_ps(records + at[1]),
           v1 = _mm_load_ps(records + at[2]), unused = _mm_load_ps(records + at[3]);
    _MM_TRANSPOSE4_PS(sample, v0, v1, unused);
    const __m128 t = falloff->step > 0.0f ? _mm_div_ps(_mm_sub_ps(x, sample), Splat(falloff->step)) : zero;
    __m128 w = _mm_add_ps(v0, _mm_mul_ps(_mm_sub_ps(v1, v0), t));
    const __m128 end = Splat(values[n - 1]);
    w = Select(_mm_castsi128_ps(interior), w, end);
    w = _mm_and_ps(inRange, w);
    w = Select(_mm_cmpeq_ps(d, R), end, w);
    return Select(_mm_cmpeq_ps(d, zero), Splat(values[0]), w);
}

}  // namespace

inline __attribute__((always_inline)) void KStrokeWeigher::WeighFour(const KPoint3* const p[4], float weights[4],
                                                                     unsigned char near[4]) const
{
    const __m128 zero = _mm_setzero_ps();
    const V3 x = {_mm_setr_ps(p[0]->x, p[1]->x, p[2]->x, p[3]->x), _mm_setr_ps(p[0]->y, p[1]->y, p[2]->y, p[3]->y),
                  _mm_setr_ps(p[0]->z, p[1]->z, p[2]->z, p[3]->z)};
    const V3 ax = From(m_line.a, x);
    __m128 dist;
    if (m_line.len == 0.0f)
        dist = _mm_sqrt_ps(LengthSquared(ax));
    else
        dist = _mm_div_ps(_mm_sqrt_ps(LengthSquared(Cross(m_line.ab, ax))), Splat(m_line.len));
    const __m128 isNear =
        _mm_and_ps(_mm_cmplt_ps(LengthSquared(Minus(x, m_c)), Splat(m_r2)), _mm_cmplt_ps(dist, Splat(m_R)));
    // Four vertices far from the shape (as most are at its edges) weigh 0
    // without the rest.
    const int nearMask = _mm_movemask_ps(isNear);
    if (nearMask == 0) {
        _mm_storeu_ps(weights, zero);
        for (int k = 0; k < 4; ++k) near[k] = 0;
        return;
    }
    const V3 xa = Minus(x, m_line.a), xb = Minus(x, m_line.b);
    const __m128 xa2 = LengthSquared(xa), xb2 = LengthSquared(xb);
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(Dot(xa, m_line.ab), zero), _mm_cmpgt_ps(Dot(xb, m_ba), zero));
    const __m128 nearEnd = _mm_or_ps(_mm_cmplt_ps(xa2, Splat(m_R2)), _mm_cmplt_ps(xb2, Splat(m_R2)));
    const __m128 gate = _mm_or_ps(inside, nearEnd);
    const __m128 wA = _mm_and_ps(gate, Falloff(m_falloff, m_curve, _mm_sqrt_ps(xa2), m_R));
    __m128 weight;
    if (!m_falloff) {
        weight = _mm_and_ps(gate, Splat(1.0f));
    } else {
        const __m128 wLine = _mm_and_ps(inside, Falloff(m_falloff, m_curve, dist, m_R));
        const __m128 wB = Falloff(m_falloff, m_curve, _mm_sqrt_ps(xb2), m_R);
        weight = Max(wB, wLine);
        if (!m_subtract) weight = Max(weight, wA);
        weight = _mm_and_ps(gate, weight);
    }
    if (m_hasPrev) {
        const __m128 ahead = _mm_and_ps(_mm_cmpgt_ps(Dot(xa, m_prevA), zero),
                                        _mm_cmpgt_ps(Dot(Minus(x, m_prev), m_aPrev), zero));
        const __m128 d2 = _mm_div_ps(_mm_sqrt_ps(LengthSquared(Cross(m_aPrev, From(m_prev, x)))), Splat(m_prevLen));
        const __m128 within = _mm_and_ps(_mm_cmplt_ps(d2, Splat(m_R)), _mm_cmpgt_ps(d2, Splat(0.01f)));
        const __m128 takes = _mm_and_ps(ahead, within);
        const __m128 wPrev = _mm_and_ps(takes, Falloff(m_falloff, m_curve, d2, m_R));
        const __m128 less = Max(zero, _mm_sub_ps(weight, Max(wA, wPrev)));
        weight = Select(_mm_cmpgt_ps(weight, zero), less, weight);
    }
    _mm_storeu_ps(weights, _mm_and_ps(isNear, weight));
    for (int k = 0; k < 4; ++k) near[k] = static_cast<unsigned char>((nearMask >> k) & 1);
}

void KStrokeWeigher::MakeCurveRecords(const KFalloffCache* falloff, std::vector<float>& records)
{
    const int n = falloff ? falloff->GetSampleCount() : 0;
    records.assign(size_t(std::max(n - 1, 1)) * 4 + 3, 0.0f);
    if (n == 0) return;
    // Aligned to 16 bytes within the list.
    const size_t skip = (16 - reinterpret_cast<uintptr_t>(records.data()) % 16) % 16 / sizeof(float);
    float* r = records.data() + skip;
    for (int i = 0; i < std::max(n - 1, 1); ++i, r += 4) {
        r[0] = falloff->positions[size_t(i)];
        r[1] = falloff->values[size_t(i)];
        r[2] = falloff->values[size_t(std::min(i + 1, n - 1))];
    }
}

const float* KStrokeWeigher::CurveRecords(const std::vector<float>& records)
{
    const size_t skip = (16 - reinterpret_cast<uintptr_t>(records.data()) % 16) % 16 / sizeof(float);
    return records.data() + skip;
}

void KStrokeWeigher::WeighMany(const KPoint3* pos, const int* verts, size_t n, float* weights,
                               unsigned char* near) const
{
    if (m_falloff && !m_curve) {
        for (size_t i = 0; i < n; ++i) {
            bool in;
            weights[i] = Weigh(pos[verts[i]], in);
            near[i] = in ? 1 : 0;
        }
        return;
    }
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const KPoint3* const p[4] = {pos + verts[i], pos + verts[i + 1], pos + verts[i + 2], pos + verts[i + 3]};
        WeighFour(p, weights + i, near + i);
    }
    if (i == n) return;
    // The last few: the missing lanes repeat the last vertex.
    const KPoint3* p[4];
    for (size_t k = 0; k < 4; ++k) p[k] = pos + verts[std::min(i + k, n - 1)];
    float w[4];
    unsigned char in[4];
    WeighFour(p, w, in);
    for (size_t k = 0; i + k < n; ++k) {
        weights[i + k] = w[k];
        near[i + k] = in[k];
    }
}

}  // namespace DorvantaSDK
