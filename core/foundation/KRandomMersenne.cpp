/*
 * Generates pseudo-random numbers with a Mersenne Twister. Seeding fills the state array and
 * discards some outputs; BRandom then hands out one scrambled word at a time and calls Generate
 * when the array is used up. The floating-point and integer draws are built on BRandom, so they
 * all advance the same sequence, and a repeatable run needs the same seed and the same order of
 * calls.
 */
#include "core/foundation/KRandomMersenne.h"

#include <climits>
#include <cstring>

#include "core/foundation/KRandomMother.h"

namespace DorvantaSDK {

namespace {
const uint32_t kMatrixA = 0x9908B0DFu;
const uint32_t kUpperMask = 0x80000000u;
const uint32_t kLowerMask = 0x7FFFFFFFu;
const int kShift = 397;
}  // namespace

// An interval of 0 never occurs in IRandomX, so its first real draw computes the reject limit.
KRandomMersenne::KRandomMersenne(int seed)
    : m_index(kStateSize), m_lastInterval(0), m_rejectLimit(0)
{
    Seed(seed);
}

void KRandomMersenne::InitState(uint32_t seed)
{
    m_state[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + (uint32_t)i;
    // Marks the array as used up, so the next BRandom runs Generate first.
    m_index = kStateSize;
}

void KRandomMersenne::Seed(int seed)
{
    InitState((uint32_t)seed);
    for (int i = 0; i < 37; ++i)
        BRandom();
}

void KRandomMersenne::SeedByArray(const uint32_t* seeds, int length)
{
    InitState(19650218u);
    if (seeds && length > 0) {
        int i = 1, j = 0;
        // Runs for the longer of the two lengths, so every seed is mixed in and a short seed array
        // is reused from its start.
        for (int k = (kStateSize > length ? kStateSize : length); k; --k) {
            m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1664525u)) +
                         seeds[j] + (uint32_t)j;
            ++i;
            ++j;
            if (i >= kStateSize) {
                m_state[0] = m_state[kStateSize - 1];
                i = 1;
            }
            if (j >= length)
                j = 0;
        }
        for (int k = kStateSize - 1; k; --k) {
            m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1566083941u)) -
                         (uint32_t)i;
            ++i;
            if (i >= kStateSize) {
                m_state[0] = m_state[kStateSize - 1];
                i = 1;
            }
        }
    }
    // A nonzero word guarantees that the state is not all zero, from which the generator would
    // only yield zeros.
    m_state[0] = 0x80000000u;
    m_index = kStateSize;
    for (int i = 0; i <= kStateSize; ++i)
        BRandom();
}

void KRandomMersenne::Generate()
{
    // Works in place: once k + kShift wraps, the words read are ones this pass has already
    // renewed.
    for (int k = 0; k < kStateSize; ++k) {
        uint32_t y = (m_state[k] & kUpperMask) | (m_state[(k + 1) % kStateSize] & kLowerMask);
        m_state[k] = m_state[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    m_index = 0;
}

uint32_t KRandomMersenne::BRandom()
{
    if (m_index >= kStateSize)
        Generate();
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double KRandomMersenne::Random()
{
    // The 32 random bits become the top of the mantissa of a double in [1, 2); subtracting 1 gives
    // multiples of 2^-32 in [0, 1).
    uint64_t bits = 0x3FF0000000000000ull | ((uint64_t)BRandom() << 20);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d - 1.0;
}

int KRandomMersenne::IRandom(int a, int b)
{
    if (b < a)
        return INT_MIN;
    if (a == b)
        return a;
    return RandomIntFromUnit(Random(), a, b);
}

int KRandomMersenne::IRandomX(int a, int b)
{
    if (b < a)
        return INT_MIN;
    if (a == b)
        return a;
    uint64_t n = (uint64_t)((int64_t)b - (int64_t)a + 1);
    if (n > 0xFFFFFFFFull)  // the whole int range: every output is fair
        return (int)((int64_t)a + (int64_t)BRandom());
    uint32_t interval = (uint32_t)n;
    if (interval != m_lastInterval) {
        // For an interval of 6 the limit is 4294967291, so the four highest low words are redrawn
        // and each result keeps equally many products.
        m_rejectLimit = (uint32_t)((0x100000000ull / interval) * interval - 1);
        m_lastInterval = interval;
    }
    uint64_t t;
    do {
        t = (uint64_t)BRandom() * interval;
    } while ((uint32_t)t > m_rejectLimit);
    // The high word of the product lies in 0 to interval - 1.
    return (int)((int64_t)a + (int64_t)(t >> 32));
}

}  // namespace DorvantaSDK
