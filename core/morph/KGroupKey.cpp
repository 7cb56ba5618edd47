/*
 * Holds one pad-point key and saves or loads it as a tagged chunk. The shorter constructors pass
 * through the four-argument one, so each field gets a starting value.
 */
#include "core/morph/KGroupKey.h"

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t { kKeyTag = 816, kKeyTime = 817, kKeyX = 818, kKeyY = 819, kKeyValue = 820 };
}

KGroupKey::KGroupKey() : KGroupKey(0, 0.0f, 0.0f, 0) {}

// The second argument is the value, not a coordinate; the point starts at (0, 0).
KGroupKey::KGroupKey(int t, int v) : KGroupKey(t, 0.0f, 0.0f, v) {}

KGroupKey::KGroupKey(int t, float px, float py, int v)
    : time(t), x(px), y(py), value(v), selected(0), marked(0), next(nullptr), prev(nullptr)
{
}

int KGroupKey::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kKeyTag))) return rc;
    // The reader goes by tag, so this order is not binding. The flags and links are not saved.
    if ((rc = s.WriteMemberInt(kKeyValue, value))) return rc;
    if ((rc = s.WriteMemberInt(kKeyTime, time))) return rc;
    if ((rc = s.WriteMemberFloat(kKeyX, x))) return rc;
    if ((rc = s.WriteMemberFloat(kKeyY, y))) return rc;
    return s.EndChunk();
}

int KGroupKey::ReadFrom(KChunkStream& s)
{
    // A member absent from the chunk leaves its field as it was.
    return s.ReadObject(kKeyTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kKeyTime: return s.ReadInt(time);
        case kKeyX: return s.ReadFloat(x);
        case kKeyY: return s.ReadFloat(y);
        case kKeyValue: return s.ReadInt(value);
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
