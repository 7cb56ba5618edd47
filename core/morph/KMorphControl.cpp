#include "core/morph/KMorphControl.h"

#include "core/foundation/KChunkStream.h"
#include "core/morph/KTrackNotify.h"

namespace DorvantaSDK {

namespace {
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
    for (KMorphKey* k = m_first; k; k = k->next) {
        if ((rc = s.BeginChunk(kKey))) return rc;
        if ((rc = k->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int KMorphControl::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kControlTag, [&](uint16_t tag) -> int {
        int v = 0, rc;
        switch (tag) {
        case kActive:
            rc = s.ReadInt(v);
            if (!rc) active = v != 0;
            return rc;
        case kEnabled:
            rc = s.ReadInt(v);
            if (!rc) enabled = v != 0;
            return rc;
        case kKey: {
            // A key is kept even when its chunk is cut short; the code still
            // ends the read.
            KMorphKey* k = new KMorphKey();
            rc = k->ReadFrom(s);
            InsertKey(k);
            return rc;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
