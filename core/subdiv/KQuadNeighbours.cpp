#include "core/subdiv/KQuadNeighbours.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DorvantaSDK {

#if defined(__GNUC__) && defined(__x86_64__)
// The quads' sixteen corners (a missing quad's as v) fill one register in
// the order the listing meets them. A lane is kept when no lane before it
// holds the same vertex (its conflict bits are clear) and it is not v; the
// kept lanes, packed in lane order, are the list. The packing goes to a
// register and is stored whole: packing straight to memory is slow on some
// processors.
__attribute__((target("avx512f,avx512cd"))) int ListQuadNeighboursOfFour(int v, const int* around, int n,
                                                                        const KQuad* quads, int* nb)
{
    const __m128i self = _mm_set1_epi32(v);
    auto corners = [&](int k) {
        return k < n ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(quads[around[k]].corner)) : self;
    };
    __m512i all = _mm512_castsi128_si512(corners(0));
    all = _mm512_inserti32x4(all, corners(1), 1);
    all = _mm512_inserti32x4(all, corners(2), 2);
    all = _mm512_inserti32x4(all, corners(3), 3);
    const __m512i earlier = _mm512_conflict_epi32(all);
    const __mmask16 keep =
        _mm512_testn_epi32_mask(earlier, earlier) & _mm512_cmpneq_epi32_mask(all, _mm512_set1_epi32(v));
    _mm512_storeu_si512(nb, _mm512_maskz_compress_epi32(keep, all));
    return __builtin_popcount((unsigned)keep);
}

bool HasQuadConflictListing()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd");
    return has;
}
#else
int ListQuadNeighboursOfFour(int v, const int* around, int n, const KQuad* quads, int* nb)
{
    return ListQuadNeighbours<false>(v, v + 1, around, n, quads, nb);
}

bool HasQuadConflictListing() { return false; }
#endif

}  // namespace DorvantaSDK
