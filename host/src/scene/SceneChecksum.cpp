// The binary scene's checksum, 32-bit FNV-1a: h = (h ^ byte) * p for every byte, p = 16777619.
//
// Taken byte after byte the sum is one chain of an xor and a multiply per byte (about a byte a
// nanosecond, most of a large save or open). It can be taken in parts because the xor only ever
// changes the low byte of h:
//
//   h' = (h ^ b) * p = p * (h + d),  d = (s ^ b) - s,  s = h & 255,
//
// so after n bytes h = p^n * h0 + sum of p^(n-i) * d_i, a sum whose terms are independent once
// the low bytes s_i are known. The low bytes follow s' = ((s ^ b) * 0x93) & 255 on their own
// (0x93 = p & 255), and bit k of s' is bit k of (s ^ b) flipped by a function of the lower bits
// only (p is odd). Bit k of every s_i is therefore a running xor of terms made from the lower
// bits, which are known by then: the low bytes are found a bit at a time for a run of bytes,
// each bit as a running xor over 64 bytes in one 64-bit word, eight words side by side.
#include "scene/SceneChecksum.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define REZE_CHECKSUM_WIDE 1
#endif

namespace reze {

namespace {

const uint32_t kPrime = 16777619u;

uint32_t bytewise(const unsigned char* p, size_t n, uint32_t h) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kPrime;
    return h;
}

uint32_t power(uint32_t b, uint64_t e) {
    uint32_t r = 1;
    for (; e; e >>= 1, b *= b)
        if (e & 1) r *= b;
    return r;
}

#if REZE_CHECKSUM_WIDE

// The vector headers leave the unused lanes of some operations undefined on purpose, which the
// compiler's flow analysis reports as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Bytes are taken in blocks of 64, eight blocks to a group, eight groups to a run.
constexpr int kGroups = 8;
constexpr int kBlocks = 8 * kGroups;

// The sum over whole runs of blocks (the count a multiple of kBlocks).
__attribute__((target("avx512f,avx512bw"))) uint32_t wide(const unsigned char* p, size_t blocks, uint32_t h) {
    // Bit j of b[k][m] is bit k of byte j of block m; x likewise for the bytes s ^ b.
    alignas(64) uint64_t b[8][kBlocks];
    alignas(64) uint64_t x[8][kBlocks];
    // The carries of s ^ b times 0x93 (= x + 2x + 16x + 128x, three additions) into the next bit.
    __m512i carryA[kGroups], carryB[kGroups], carryC[kGroups];
    unsigned s = h & 0xFF;   // the low byte of h before the run
    const __m512i zero = _mm512_setzero_si512();
    // Lane j of sums[g] gathers the terms d of byte 16g + j of every block, each block's times p^64.
    __m512i sums[4] = {zero, zero, zero, zero};
    const __m512i p64 = _mm512_set1_epi32(static_cast<int>(power(kPrime, 64)));
    const __m512i topBit = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    for (size_t at = 0; at < blocks; at += kBlocks) {
        const unsigned char* q = p + 64 * at;
        for (int m = 0; m < kBlocks; ++m) {
            const __m512i v = _mm512_loadu_si512(q + 64 * m);
            for (int k = 0; k < 8; ++k) b[k][m] = _mm512_test_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(1 << k)));
        }
        for (int g = 0; g < kGroups; ++g) carryA[g] = carryB[g] = carryC[g] = zero;
        for (int k = 0; k < 8; ++k) {
            unsigned c = (s >> k) & 1;   // bit k of the low byte before the next block
            for (int g = 0; g < kGroups; ++g) {
                const __m512i bk = _mm512_load_si512(b[k] + 8 * g);
                const __m512i x1 = k >= 1 ? _mm512_load_si512(x[k - 1] + 8 * g) : zero;
                const __m512i x4 = k >= 4 ? _mm512_load_si512(x[k - 4] + 8 * g) : zero;
                const __m512i x7 = k >= 7 ? _mm512_load_si512(x[k - 7] + 8 * g) : zero;
                // Bit k of s_(i+1) is bit k of s_i flipped by t_i (0x96: a three-way xor).
                __m512i t = _mm512_ternarylogic_epi64(carryA[g], carryB[g], carryC[g], 0x96);
                t = _mm512_ternarylogic_epi64(t, x1, x4, 0x96);
                t = _mm512_ternarylogic_epi64(t, x7, bk, 0x96);
                // The running xor within each block's word.
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 1));
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 2));
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 4));
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 8));
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 16));
                t = _mm512_xor_si512(t, _mm512_slli_epi64(t, 32));
                // Each block starts from c flipped by the blocks before it in the group.
                unsigned e = (static_cast<unsigned>(_mm512_test_epi64_mask(t, topBit)) << 1) | c;
                e ^= e << 1;
                e ^= e << 2;
                e ^= e << 4;
                e ^= e << 8;
                c = (e >> 8) & 1;
                const __m512i start = _mm512_maskz_set1_epi64(static_cast<__mmask8>(e), -1);
                const __m512i xk = _mm512_xor_si512(bk, _mm512_xor_si512(_mm512_slli_epi64(t, 1), start));
                _mm512_store_si512(x[k] + 8 * g, xk);
                if (k < 7) {
                    // 0xE8: the majority of three, the carry of a one-bit addition.
                    const __m512i a = _mm512_ternarylogic_epi64(xk, x1, carryA[g], 0x96);
                    carryA[g] = _mm512_ternarylogic_epi64(xk, x1, carryA[g], 0xE8);
                    const __m512i ab = _mm512_ternarylogic_epi64(a, x4, carryB[g], 0x96);
                    carryB[g] = _mm512_ternarylogic_epi64(a, x4, carryB[g], 0xE8);
                    carryC[g] = _mm512_ternarylogic_epi64(ab, x7, carryC[g], 0xE8);
                }
            }
            s = (s & ~(1u << k)) | (c << k);
        }
        // d = (s ^ b) - s for every byte, added into the sums.
        for (int m = 0; m < kBlocks; ++m) {
            __m512i xs = zero;
            for (int k = 0; k < 8; ++k)
                xs = _mm512_mask_add_epi8(xs, x[k][m], xs, _mm512_set1_epi8(static_cast<char>(1 << k)));
            const __m512i ss = _mm512_xor_si512(xs, _mm512_loadu_si512(q + 64 * m));
            const __m512i d0 = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(xs)),
                                                _mm512_cvtepu8_epi32(_mm512_castsi512_si128(ss)));
            const __m512i d1 = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(xs, 1)),
                                                _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(ss, 1)));
            const __m512i d2 = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(xs, 2)),
                                                _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(ss, 2)));
            const __m512i d3 = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(xs, 3)),
                                                _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(ss, 3)));
            sums[0] = _mm512_add_epi32(_mm512_mullo_epi32(sums[0], p64), d0);
            sums[1] = _mm512_add_epi32(_mm512_mullo_epi32(sums[1], p64), d1);
            sums[2] = _mm512_add_epi32(_mm512_mullo_epi32(sums[2], p64), d2);
            sums[3] = _mm512_add_epi32(_mm512_mullo_epi32(sums[3], p64), d3);
        }
    }
    alignas(64) uint32_t lanes[64];
    for (int g = 0; g < 4; ++g) _mm512_store_si512(lanes + 16 * g, sums[g]);
    // Byte j of the last block stands p^(64 - j) before the end.
    uint32_t sum = power(kPrime, 64 * static_cast<uint64_t>(blocks)) * h;
    uint32_t w = kPrime;
    for (int j = 63; j >= 0; --j, w *= kPrime) sum += w * lanes[j];
    return sum;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool hasWide() {
    static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return yes;
}

#endif

}  // namespace

uint32_t sceneChecksum(const char* bytes, size_t count, uint32_t h) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
#if REZE_CHECKSUM_WIDE
    const size_t blocks = count / 64 / kBlocks * kBlocks;
    if (blocks > 0 && hasWide()) {
        h = wide(p, blocks, h);
        p += 64 * blocks;
        count -= 64 * blocks;
    }
#endif
    return bytewise(p, count, h);
}

uint32_t sceneChecksumBytewise(const char* bytes, size_t count, uint32_t h) {
    return bytewise(reinterpret_cast<const unsigned char*>(bytes), count, h);
}

}  // namespace reze
