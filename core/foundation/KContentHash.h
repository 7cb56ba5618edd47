#pragma once
// A 128-bit fingerprint of what a computation reads, for results kept by their inputs' content.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace DorvantaSDK {

// Two 64-bit lanes of independent mixing; equal keys stand for equal input bytes (two inputs
// that differ share a key with a chance of about 2^-128).
struct KContentKey {
    uint64_t a = 0, b = 0;
    bool operator==(const KContentKey& o) const { return a == o.a && b == o.b; }
    bool operator!=(const KContentKey& o) const { return !(*this == o); }
};

// Absorbs values and byte runs in order; the key depends on every byte, on the order and on the
// length of each run (runs of 4-byte aligned data are read four bytes at a time).
class KContentHash {
public:
    KContentHash();
    void Add(uint64_t value);
    void Add(const KContentKey& key) { Add(key.a), Add(key.b); }
    // count 32-bit words (floats, ints) from words, which must be 4-byte aligned.
    void AddWords(const void* words, size_t count);
    // count elements of `size` bytes (a multiple of 4) at `stride` bytes from one another, of which
    // the first `used` bytes (a multiple of 4) are read: one member group of an array of records.
    void AddStrided(const void* first, size_t count, size_t stride, size_t used);
    void AddBytes(const void* bytes, size_t count);
    KContentKey Key() const;

    // The key of count items hashed by part(begin, end, hash) in stretches of `stretch` items on the
    // worker pool: the same key whatever the pool's size, for a part that adds the same for a range
    // whichever thread runs it.
    static KContentKey OfParts(int count, int stretch,
                               const std::function<void(int begin, int end, KContentHash& hash)>& part);

private:
    void Mix(uint64_t w);
    uint64_t a, b, n;
};

}  // namespace DorvantaSDK
