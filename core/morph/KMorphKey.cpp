/*
 * Gives new morph keys their starting values and moves a key's value, time and two weights to and
 * from a chunk. Keys made with a time alone draw their value from a random state shared by the
 * whole process, so the draws depend on the order in which keys are made. The constructors leave a
 * key unlinked and unselected.
 */
#include "core/morph/KMorphKey.h"

#include <atomic>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {
std::atomic<unsigned int> g_keyRandState{1u};
}

int KMorphKey::NextRandomValue()
{
    unsigned int s = g_keyRandState.load(std::memory_order_relaxed);
    unsigned int n;
    do {
        // Unsigned arithmetic wraps by design. From state 1 the sum is 2745024, whose bits above
        // 16 give 41, so a key made with a time alone gets 41 % 18 = 5. A failed exchange reloads
        // s, and n is worked out again.
        n = s * 214013u + 2531011u;
    } while (!g_keyRandState.compare_exchange_weak(s, n, std::memory_order_relaxed));
    return (int)((n >> 16) & 0x7FFFu);
}

void KMorphKey::SeedRandomValues(unsigned int seed)
{
    g_keyRandState.store(seed, std::memory_order_relaxed);
}

KMorphKey::KMorphKey()
    : value(0), time(-1), weightIn(1.0f), weightOut(1.0f), selected(0), marked(0), next(nullptr), prev(nullptr)
{
}

KMorphKey::KMorphKey(int t)
    : value(NextRandomValue() % 18), time(t), weightIn(1.0f), weightOut(1.0f), selected(0), marked(0),
      next(nullptr), prev(nullptr)
{
}

KMorphKey::KMorphKey(int t, int v)
    : value(v), time(t), weightIn(1.0f), weightOut(1.0f), selected(0), marked(0), next(nullptr), prev(nullptr)
{
}

KMorphKey::KMorphKey(int t, int v, float wIn, float wOut)
    : value(v), time(t), weightIn(wIn), weightOut(wOut), selected(0), marked(0), next(nullptr), prev(nullptr)
{
}

KMorphKey::~KMorphKey() {}

namespace {
enum : uint16_t { kKeyTag = 576, kKeyValue = 577, kKeyTime = 578, kKeyWeightIn = 579, kKeyWeightOut = 580 };
}

int KMorphKey::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kKeyTag))) return rc;
    if ((rc = s.WriteMemberInt(kKeyValue, value))) return rc;
    if ((rc = s.WriteMemberInt(kKeyTime, time))) return rc;
    if ((rc = s.WriteMemberFloat(kKeyWeightIn, weightIn))) return rc;
    if ((rc = s.WriteMemberFloat(kKeyWeightOut, weightOut))) return rc;
    return s.EndChunk();
}

int KMorphKey::ReadFrom(KChunkStream& s)
{
    // Members absent from the chunk keep their current values, and the links and flags are not
    // touched.
    return s.ReadObject(kKeyTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kKeyValue: return s.ReadInt(value);
        case kKeyTime: return s.ReadInt(time);
        case kKeyWeightIn: return s.ReadFloat(weightIn);
        case kKeyWeightOut: return s.ReadFloat(weightOut);
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
