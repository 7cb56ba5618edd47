/*
 * Implements a named sub-track that reaches its node through its master and saves its key list
 * together with an optional name. The name is a heap block owned here, replaced by SetName and
 * made up by BuildName from the slot the sub-track has in the master's array.
 */
#include "core/morph/KMorphSubControl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/KTrackName.h"

namespace DorvantaSDK {

namespace {
enum : uint16_t { kSubTag = 656, kSubList = 657, kSubName = 658 };
}

KMorphSubControl::KMorphSubControl(KMusterMorphControl* m) : master(m), name(nullptr)
{
    active = 0;
}

KMorphSubControl::~KMorphSubControl()
{
    free(name);
}

KNode* KMorphSubControl::GetNode() const
{
    return master ? master->GetNode() : nullptr;
}

void KMorphSubControl::SetName(const char* text)
{
    free(name);
    name = nullptr;
    if (text && text[0]) {
        size_t n = strlen(text);
        name = (char*)calloc(n + 5, 1);
        if (name) memcpy(name, text, n);
    }
}

void KMorphSubControl::BuildName(int kind)
{
    // An existing name wins, so clear it with SetName(nullptr) before asking for a new one. A
    // sub-track that is not found in its master keeps pos at -1 and passes a null prefix.
    if (name) return;
    name = (char*)calloc(50, 1);
    if (!name) return;
    int pos = -1;
    if (master) {
        for (int i = 0; i < master->subCount; ++i) {
            if (master->subs[i] == this) {
                pos = i;
                break;
            }
        }
    }
    const char* prefix = kind == 0 ? "Phonemes " : kind == 1 ? "Poses " : kind == 2 ? "Flexors " : "Undefined ";
    FormatTrackName(name, 50, pos < 0 ? nullptr : prefix, pos);
}

int KMorphSubControl::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kSubTag))) return rc;
    if ((rc = WriteMemberObject(s, kSubList, static_cast<const KMorphControl&>(*this)))) return rc;
    if (name && (rc = s.WriteMemberString(kSubName, name))) return rc;
    return s.EndChunk();
}

int KMorphSubControl::ReadFrom(KChunkStream& s)
{
    return s.ReadObject(kSubTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kSubList: return KMorphControl::ReadFrom(s);
        case kSubName: {
            char* text = nullptr;
            int rc = s.ReadString(text);
            // SetName makes its own copy, so the text is freed here whether or not the read
            // worked. A stream without a name chunk leaves the old name.
            if (!rc) SetName(text);
            free(text);
            return rc;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
