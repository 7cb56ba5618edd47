/*
 * Feeds 64-bit words into two running lanes and a word counter, from which Key derives the
 * fingerprint. Each kind of run first mixes a word made of its own tag and its length, then its
 * data packed into words. OfParts hashes stretches independently on the workers and then hashes
 * their keys in order.
 */
#include "core/foundation/KContentHash.h"

#include <vector>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

namespace {

// The 64-bit primes of a well-known fast hash family; lane b runs on other primes and another
// rotation, so that the two lanes are two different functions of the same words.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

// r must be 1 to 63, because a shift by 64 is undefined.
inline uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Every step is reversible, since the multipliers are odd, so different lane states stay different
// while their bits are spread.
inline uint64_t Avalanche(uint64_t h)
{
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

// Read through this type, the words of any 4-byte aligned data may be taken as integers.
typedef uint32_t __attribute__((may_alias)) AliasWord;

}  // namespace

KContentHash::KContentHash() : a(kP1 ^ kP5), b(kP4 ^ kP3), n(0) {}

inline void KContentHash::Mix(uint64_t w)
{
    a += w * kP2;
    a = Rotl(a, 31);
    a *= kP1;
    b ^= (w + kP5) * kP3;
    b = Rotl(b, 27);
    b = b * kP4 + kP1;
    ++n;
}

void KContentHash::Add(uint64_t value) { Mix(value); }

void KContentHash::AddWords(const void* words, size_t count)
{
    // The tag fills the low byte and the count sits above it: three words give 0x357.
    Mix(0x57u ^ (count << 8));
    const AliasWord* p = static_cast<const AliasWord*>(words);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) Mix((uint64_t)p[i] | ((uint64_t)p[i + 1] << 32));
    // Bit 40 lies above the 32 data bits and marks a lone word. A pair whose second word is 256
    // would look the same, but the count mixed first tells them apart.
    if (i < count) Mix((uint64_t)p[i] | (1ull << 40));
}

void KContentHash::AddStrided(const void* first, size_t count, size_t stride, size_t used)
{
    Mix(0x53u ^ (count << 8));
    const unsigned char* at = static_cast<const unsigned char*>(first);
    const size_t words = used / 4;
    // Bytes between used and stride are skipped, so padding or other members do not affect the
    // key.
    for (size_t e = 0; e < count; ++e, at += stride) {
        const AliasWord* p = reinterpret_cast<const AliasWord*>(at);
        size_t i = 0;
        for (; i + 2 <= words; i += 2) Mix((uint64_t)p[i] | ((uint64_t)p[i + 1] << 32));
        if (i < words) Mix((uint64_t)p[i] | (1ull << 40));
    }
}

void KContentHash::AddBytes(const void* bytes, size_t count)
{
    Mix(0x42u ^ (count << 8));
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w = 0;
        // Building the word byte by byte works at any alignment and gives the same value on either
        // byte order.
        for (int k = 0; k < 8; ++k) w |= (uint64_t)p[i + k] << (8 * k);
        Mix(w);
    }
    // The low byte is a marker and up to seven bytes follow above it: 0x0A, 0x0B give 0x0B0A01. A
    // tail is mixed even when no bytes remain.
    uint64_t tail = 1;
    for (int k = 0; i < count; ++i, ++k) tail |= (uint64_t)p[i] << (8 * k + 8);
    Mix(tail);
}

KContentKey KContentHash::Key() const
{
    KContentKey key;
    // Works on copies of the lanes, so more data can be added after a key is taken.
    key.a = Avalanche(a ^ (n * kP5));
    key.b = Avalanche(b + Rotl(n, 17) * kP1);
    return key;
}

KContentKey KContentHash::OfParts(int count, int stretch,
                                  const std::function<void(int begin, int end, KContentHash& hash)>& part)
{
    KContentHash whole;
    whole.Add((uint64_t)(count < 0 ? 0 : count));
    if (count <= 0) return whole.Key();
    if (stretch < 1) stretch = 1;
    // Rounds up without overflowing: 10 items in stretches of 4 give 3, covering 0-4, 4-8 and
    // 8-10.
    const int stretches = (count - 1) / stretch + 1;
    std::vector<KContentKey> keys((size_t)stretches);
    KParallelFor(stretches, 1, [&](int first, int last) {
        for (int s = first; s < last; ++s) {
            KContentHash h;
            const int begin = s * stretch;
            // Comparing the remainder avoids overflow in begin + stretch near the largest int.
            part(begin, count - begin < stretch ? count : begin + stretch, h);
            // Each stretch writes its own slot, so the workers need no lock and finishing order
            // does not matter. The stretch size does shape the key, so keys to be compared need
            // the same one.
            keys[(size_t)s] = h.Key();
        }
    });
    for (const KContentKey& k : keys) whole.Add(k);
    return whole.Key();
}

}  // namespace DorvantaSDK
