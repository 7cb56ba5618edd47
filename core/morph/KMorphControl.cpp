/*
 * Creates keys for a track and saves or loads its flags and keys as one chunk; a write stops at
 * the first non-zero code from the stream.
 */
#include "core/morph/KMorphControl.h"

#include "core/foundation/KChunkStream.h"
#include "core/morph/KTrackNotify.h"

namespace DorvantaSDK {

namespace {
// 595 marks a key here but the type in the typed track's layout, which shares chunk 592, so a
// chunk must be read by the class that wrote it.
enum : uint16_t { kControlTag = 592, kActive = 593, kEnabled = 594, kKey = 595 };
}

KMorphControl::KMorphControl() : active(0), enabled(1) {}

KMorphControl::~KMorphControl() {}

void KMorphControl::NotifyChange()
{
    NotifyTracksChanged(GetNode());
}

KMorphKey* KMorphControl::NewKey(int t)
{
    KMorphKey* k = new KMorphKey(t);
    InsertKey(k);
    return k;
}

int KMorphControl::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kControlTag))) return rc;
    if ((rc = s.WriteMemberInt(kActive, active ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kEnabled, enabled ? 1 : 0))) return rc;
    if ((rc = WriteKeyMembers(s, kKey))) return rc;
    return s.EndChunk();
}

int KMorphControl::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kControlTag, [&](uint16_t tag) -> int {
        int v = 0, rc;
        switch (tag) {
        case kActive:
            rc = s.ReadInt(v);
            // A failed read leaves the flag as it was; a stored 7 becomes 1.
            if (!rc) active = v != 0;
            return rc;
        case kEnabled:
            rc = s.ReadInt(v);
            if (!rc) enabled = v != 0;
            return rc;
        case kKey: return ReadKeyMember(s);
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
