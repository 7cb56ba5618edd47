/*
 * Keeps a master key list with an ordered set of sub-tracks and routes keys, flags and saved data
 * to the right one. Index -1 means the master and 0 upwards the sub-tracks. Held sub-tracks fill
 * the slots from 0 without gaps and the slots after them stay null; adding, removing and lookup
 * all rely on this.
 */
#include "core/morph/KMusterMorphControl.h"

#include "core/foundation/KChunkStream.h"
#include "core/morph/KMorphSubControl.h"

namespace DorvantaSDK {

namespace {
// These numbers are part of the saved form; changing one makes existing saved state unreadable.
enum : uint16_t { kMasterTag = 624, kMasterList = 625, kMasterSub = 626 };
}

KMusterMorphControl::KMusterMorphControl(KNode* n) : node(n), subCount(0)
{
    active = 1;
    for (int i = 0; i < kSlotCount; ++i) subs[i] = nullptr;
}

KMusterMorphControl::~KMusterMorphControl()
{
    // The sub-tracks held here were made for this master (most by its
    // reader); they go with it, keys included.
    for (int i = 0; i < subCount; ++i) {
        subs[i]->Clear();
        delete subs[i];
    }
}

bool KMusterMorphControl::AddSubControl(KMorphSubControl* sub)
{
    // On refusal the caller still owns the sub-track. The limit is one below the slot count, so
    // the last slot stays null.
    if (!sub || subCount >= kMaxSubControls) return false;
    subs[subCount++] = sub;
    NotifyChange();
    return true;
}

bool KMusterMorphControl::RemoveSubControl(KMorphSubControl* sub)
{
    for (int i = 0; i < subCount; ++i) {
        if (subs[i] == sub) {
            // The sub-track is unlinked, not deleted; the caller owns it from here on.
            RemoveSubControlAt(i);
            NotifyChange();
            return true;
        }
    }
    return false;
}

KMorphSubControl* KMusterMorphControl::RemoveSubControlAt(int i)
{
    if (i < 0 || i >= subCount) return nullptr;
    KMorphSubControl* removed = subs[i];
    KMorphSubControl* kept[kSlotCount];
    int n = 0;
    for (int j = 0; j < subCount; ++j) {
        if (j != i) kept[n++] = subs[j];
    }
    // Closes the gap and nulls the rest: removing slot 1 from A, B, C leaves A, C and then nulls.
    for (int j = 0; j < kSlotCount; ++j) subs[j] = j < n ? kept[j] : nullptr;
    subCount = n;
    NotifyChange();
    return removed;
}

KMorphSubControl* KMusterMorphControl::GetSubControl(int i) const
{
    return i >= 0 && i < kSlotCount ? subs[i] : nullptr;
}

int KMusterMorphControl::GetActive()
{
    // The master's flag wins, even if a sub-track is flagged too.
    if (active) return -1;
    for (int i = 0; i < subCount; ++i) {
        if (subs[i] && subs[i]->active) return i;
    }
    // This fallback writes state, which is why the method is not const, and it sends no change
    // notice.
    active = 1;
    return -1;
}

KMorphControl* KMusterMorphControl::GetActiveControl()
{
    int i = GetActive();
    return i < 0 ? static_cast<KMorphControl*>(this) : subs[i];
}

const KMorphControl* KMusterMorphControl::TrackAt(int i) const
{
    if (i == -1) return this;
    return i >= 0 && i < subCount ? subs[i] : nullptr;
}

bool KMusterMorphControl::IsActive(int i) const
{
    const KMorphControl* c = TrackAt(i);
    return c && c->active;
}

bool KMusterMorphControl::IsEnabled(int i) const
{
    const KMorphControl* c = TrackAt(i);
    return c && c->enabled;
}

void KMusterMorphControl::SetActive(int i)
{
    // All flags are cleared first so that at most one track ends up active. An index that names no
    // track leaves none active, and the next GetActive falls back to the master.
    active = 0;
    for (int j = 0; j < subCount; ++j) {
        if (subs[j]) subs[j]->active = 0;
    }
    if (KMorphControl* c = const_cast<KMorphControl*>(TrackAt(i))) c->active = 1;
    NotifyChange();
}

void KMusterMorphControl::SetEnabled(int i, bool value)
{
    if (KMorphControl* c = const_cast<KMorphControl*>(TrackAt(i))) c->enabled = value ? 1 : 0;
    NotifyChange();
}

void KMusterMorphControl::InsertKeyToActive(KMorphKey* key)
{
    NotifyChange();
    if (!active) {
        for (int i = 0; i < subCount; ++i) {
            if (subs[i] && subs[i]->active) {
                subs[i]->InsertKey(key);
                return;
            }
        }
    }
    // Reached when the master is active or no track is; unlike GetActive, this leaves the master's
    // flag as it was.
    InsertKey(key);
}

bool KMusterMorphControl::HasKeys() const
{
    if (m_first) return true;
    for (int i = 0; i < subCount; ++i) {
        if (subs[i] && subs[i]->KMorphControl::HasKeys()) return true;
    }
    return false;
}

int KMusterMorphControl::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kMasterTag))) return rc;
    if ((rc = WriteMemberObject(s, kMasterList, static_cast<const KMorphControl&>(*this)))) return rc;
    for (int i = 0; i < subCount; ++i) {
        if ((rc = WriteMemberObject(s, kMasterSub, *subs[i]))) return rc;
    }
    return s.EndChunk();
}

int KMusterMorphControl::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kMasterTag, [&](uint16_t tag) -> int {
        switch (tag) {
        // The qualified call reads the base list; a plain ReadFrom would enter this method again
        // and expect the outer chunk.
        case kMasterList: return KMorphControl::ReadFrom(s);
        case kMasterSub: {
            KMorphSubControl* sub = new KMorphSubControl(this);
            int rc = sub->ReadFrom(s);
            // The sub-track is added even if its read failed, so the master's destructor frees it;
            // rc still reports the failure. Tracks already held stay, and the read ones go after
            // them.
            if (!AddSubControl(sub)) {
                // No slot left: the sub-track cannot be kept.
                sub->Clear();
                delete sub;
            }
            return rc;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
