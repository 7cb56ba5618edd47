/*
 * Keeps a typed, named track of a collection: it takes its name from its type and place there,
 * reaches its node through the owner, and saves or loads its flags, type, name and keys as one
 * chunk. Without an owner, a change is announced with a null node.
 */
#include "core/morph/KMorphControl2.h"

#include <cstdlib>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KTrackName.h"
#include "core/morph/KTrackNotify.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t {
    kControlTag = 592,
    kActive = 593,
    kEnabled = 594,
    kType = 595,
    kName = 596,
    kKey = 597,
    kColorFlag = 598,
};
}

KMorphControl2::KMorphControl2(KControlCollection* o)
    : active(0), enabled(1), colorFlag(0), type(0), name("undefined"), owner(o)
{
}

KMorphControl2::~KMorphControl2() {}

KNode* KMorphControl2::GetNode() const
{
    return owner ? owner->GetNode() : nullptr;
}

void KMorphControl2::NotifyChange()
{
    NotifyTracksChanged(GetNode());
}

// The position is found by pointer and counts from 0. A held track of an unlisted type gets the
// Undefined prefix with its position, while one the owner does not hold passes a null prefix and
// -1.
void KMorphControl2::UpdateName()
{
    int pos = -1;
    if (owner) {
        for (int i = 0; i < owner->GetCount(); ++i) {
            if (owner->GetControl(i) == this) {
                pos = i;
                break;
            }
        }
    }
    const char* prefix = type == eTrackPhonemes ? "Phonemes "
                         : type == eTrackCorrectiveSculpt ? "Corrective Sculpt "
                         : type == eTrackPoses ? "Poses "
                                               : "Undefined ";
    char text[64];
    FormatTrackName(text, sizeof text, pos < 0 ? nullptr : prefix, pos);
    SetName(text);
}

KMorphKey* KMorphControl2::NewKey(int t)
{
    KMorphKey* k = new KMorphKey(t);
    InsertKey(k);
    return k;
}

int KMorphControl2::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kControlTag))) return rc;
    if ((rc = s.WriteMemberInt(kActive, active ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kEnabled, enabled ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kColorFlag, colorFlag ? 1 : 0))) return rc;
    if ((rc = s.WriteMemberInt(kType, type))) return rc;
    if ((rc = s.WriteMemberString(kName, name.c_str()))) return rc;
    if ((rc = WriteKeyMembers(s, kKey))) return rc;
    return s.EndChunk();
}

int KMorphControl2::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kControlTag, [&](uint16_t tag) -> int {
        int v = 0, rc;
        switch (tag) {
        case kActive:
        case kEnabled:
        case kColorFlag:
            rc = s.ReadInt(v);
            // The conditional yields the chosen flag itself, not a copy, so one assignment serves
            // all three tags; any non-zero value is stored as 1, and a failed read changes none of
            // them.
            if (!rc) (tag == kActive ? active : tag == kEnabled ? enabled : colorFlag) = v != 0;
            return rc;
        case kType: return s.ReadInt(type);
        case kName: {
            char* text = nullptr;
            rc = s.ReadString(text);
            if (!rc) SetName(text);
            // The string has its own copy of the text by now, so the buffer can go; free also
            // accepts the null left when nothing was allocated.
            free(text);
            return rc;
        }
        case kKey: return ReadKeyMember(s);
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
