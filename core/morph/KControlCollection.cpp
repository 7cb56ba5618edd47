/*
 * Keeps a node's list of animation tracks and sends a change notice for the node when the list or
 * a track's state is altered through it. Tracks in the list belong to the collection, which
 * deletes them on Clear or destruction, while the two remove calls hand them back to the caller
 * undeleted. Lookups by index go through GetControl, which answers null outside the list, so the
 * queries built on it need no range test of their own.
 */
#include "core/morph/KControlCollection.h"

#include <algorithm>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KKeyList.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphSubControl.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/KTrackNotify.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t { kCollectionTag = 624, kCollectionControl = 625 };

// Hands the keys themselves over, without copying or freeing any, by taking the first key until
// the source list is empty.
template <class From>
void MoveKeys(From& from, KMorphControl2& to)
{
    while (KMorphKey* k = from.FirstKey()) {
        // The key must leave its old list first: it carries a single pair of prev and next links
        // and can sit in only one list.
        from.RemoveKey(k);
        to.InsertKey(k);
    }
}
}  // namespace

KControlCollection::KControlCollection(KNode* n) : node(n) {}

KControlCollection::~KControlCollection()
{
    for (KMorphControl2* c : controls) {
        // Clear runs before the delete so that the track's keys go with it.
        c->Clear();
        delete c;
    }
}

void KControlCollection::NotifyChange()
{
    NotifyTracksChanged(node);
}

bool KControlCollection::AddControl(KMorphControl2* control)
{
    // A duplicate is refused because a track listed twice would be deleted twice. When this
    // answers false the caller still has the track.
    if (!control || std::find(controls.begin(), controls.end(), control) != controls.end()) return false;
    controls.push_back(control);
    NotifyChange();
    return true;
}

bool KControlCollection::RemoveControl(KMorphControl2* control)
{
    auto it = std::find(controls.begin(), controls.end(), control);
    if (it == controls.end()) return false;
    controls.erase(it);
    NotifyChange();
    return true;
}

KMorphControl2* KControlCollection::RemoveControlAt(int i)
{
    if (i < 0 || i >= GetCount()) return nullptr;
    KMorphControl2* c = controls[i];
    controls.erase(controls.begin() + i);
    NotifyChange();
    return c;
}

int KControlCollection::Clear()
{
    int n = GetCount();
    for (KMorphControl2* c : controls) {
        c->Clear();
        delete c;
    }
    controls.clear();
    NotifyChange();
    return n;
}

KMorphControl2* KControlCollection::GetControl(int i) const
{
    return i >= 0 && i < GetCount() ? controls[i] : nullptr;
}

int KControlCollection::GetActive() const
{
    // If several tracks are flagged active, the lowest index wins.
    for (int i = 0; i < GetCount(); ++i) {
        if (controls[i]->active) return i;
    }
    return -1;
}

KMorphControl2* KControlCollection::GetActiveControl() const
{
    // Without an active track the index is -1, which GetControl turns into null.
    return GetControl(GetActive());
}

bool KControlCollection::IsActive(int i) const
{
    KMorphControl2* c = GetControl(i);
    return c && c->active;
}

bool KControlCollection::IsEnabled(int i) const
{
    KMorphControl2* c = GetControl(i);
    return c && c->enabled;
}

void KControlCollection::Activate(int i)
{
    bool none = i == 888 || i == 999 || i == 1000 || i == 1001;
    // Checked before any flag is cleared, so a bad index leaves the present active track as it is.
    if (!none && (i < 0 || i >= GetCount())) return;
    for (KMorphControl2* c : controls) c->active = 0;
    if (!none) controls[i]->active = 1;
    NotifyChange();
}

void KControlCollection::Enable(int i, bool value)
{
    KMorphControl2* c = GetControl(i);
    if (!c) return;
    c->enabled = value ? 1 : 0;
    NotifyChange();
}

int KControlCollection::GetType(int i) const
{
    KMorphControl2* c = GetControl(i);
    return c ? c->GetType() : 0;
}

bool KControlCollection::InsertKeyToActive(KMorphKey* key)
{
    NotifyChange();
    KMorphControl2* c = GetActiveControl();
    if (!c) return false;
    c->InsertKey(key);
    return true;
}

bool KControlCollection::HasKeys() const
{
    for (KMorphControl2* c : controls) {
        if (c->HasKeys()) return true;
    }
    return false;
}

int KControlCollection::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kCollectionTag))) return rc;
    for (KMorphControl2* c : controls) {
        // A nonzero code ends the write at once and goes back to the caller with the collection's
        // chunk still open.
        if ((rc = WriteMemberObject(s, kCollectionControl, *c))) return rc;
    }
    return s.EndChunk();
}

int KControlCollection::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kCollectionTag, [&](uint16_t tag) -> int {
        if (tag != kCollectionControl) return KChunkStream::kUnknownMember;
        // Tracks are appended as they are read; those already held stay in front of them.
        KMorphControl2* c = CreateControl();
        if (!c) return KChunkStream::kErrNoMemory;
        int rc = c->ReadFrom(s);
        // The track joins the list before rc is returned, so one whose read failed part way stays
        // in the collection.
        if (!AddControl(c)) {
            c->Clear();
            delete c;
        }
        return rc;
    });
}

// A master with 2 sub-tracks yields 3 tracks: its own first, then one for each sub-track in order.
// The master and its sub-tracks lose their keys but are not deleted. If CreateControl fails part
// way, the tracks already added remain.
void KControlCollection::ImportMaster(KMusterMorphControl* master, int type)
{
    if (!master) return;
    KMorphControl2* c = CreateControl();
    if (!c) return;
    c->SetType(type);
    MoveKeys(*master, *c);
    AddControl(c);
    c->UpdateName();
    for (int i = 0; i < master->GetCount(); ++i) {
        KMorphSubControl* sub = master->GetSubControl(i);
        if (!sub) continue;
        KMorphControl2* t = CreateControl();
        if (!t) return;
        t->SetType(type);
        MoveKeys(*sub, *t);
        AddControl(t);
        // A sub-track's own name is carried over; an unnamed one gets its name from UpdateName.
        if (sub->GetName())
            t->SetName(sub->GetName());
        else
            t->UpdateName();
    }
}

}  // namespace DorvantaSDK
