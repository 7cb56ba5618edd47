#pragma once
// The key operations that the three host morph-track classes share: host
// times in, ticks to the core operation of the same purpose, each operation
// with its own rounding rule. Only the find and the unlink-at-time rules
// differ between the tracks, so they are the template's parameters.
#include <reze/MTime.h>

#include "core/morph/KMorphKey.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphKey.h"

// Walks the keys of a track; a true answer stops the walk after that key.
class MKMorphKeyVisitor {
public:
    virtual ~MKMorphKeyVisitor() {}
    virtual bool Test(DorvantaSDK::KMorphKey* key) = 0;
};

template <class Core, MKTimeRule FindRule, MKTimeRule AtTimeRule>
class MKMorphTrack : public Core {
public:
    using Key = DorvantaSDK::KMorphKey;
    using Core::Core;
    // The host tracks own their keys.
    ~MKMorphTrack() override { ClearKeys(); }

    // Deletes every key and forgets the cursor, so a NextKey before the
    // next FirstKey answers null.
    void ClearKeys() { this->Clear(); }

    Key* KeyAt(int index) const { return this->GetKey(index); }
    Key* FindKey(const MTime& time, int toleranceTicks) const
    {
        return Core::FindKey(MKKeyTime::Ticks(time, FindRule), toleranceTicks);
    }
    // The key exactly at the time (the find rule), looked for from the last key back: keys put
    // back in time order (the undo of a cut) each find their place at once.
    Key* KeyAtTime(const MTime& time) const
    {
        const int ticks = MKKeyTime::Ticks(time, FindRule);
        Key* key = this->FindKeyAtOrBefore(ticks);
        return key && key->GetTime() == ticks ? key : nullptr;
    }
    Key* NearestKey(const MTime& time) const { return this->FindNearestKey(MKKeyTime::Ticks(time, FindRule)); }

    Key* UnlinkKey(Key* key) { return this->RemoveKey(key); }
    // The bulk unlinks answer a chain linked by next, for DeleteKeys.
    Key* UnlinkSelected() { return this->RemoveSelectedKeys(); }
    Key* UnlinkMarked() { return this->RemoveMarkedKeys(); }
    Key* UnlinkRange(const MTime& from, const MTime& to)
    {
        return this->RemoveKeysInRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to));
    }
    Key* UnlinkKeyAt(int index) { return this->RemoveKeyAt(index); }
    Key* UnlinkKeyAtTime(const MTime& time) { return this->RemoveKeyAtTime(MKKeyTime::Ticks(time, AtTimeRule)); }

    // A new host key at the time (ceiling rule) with the core's value, linked
    // in time order.
    Key* NewKey(const MTime& time)
    {
        Key* key = new MKMorphKey(time);
        this->InsertKey(key);
        return key;
    }
    Key* CutRange(const MTime& from, const MTime& to, bool closeGap)
    {
        return this->DeleteTimeRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to), closeGap);
    }

    // Visits from the first key forward or from the last backward, up to and
    // including the first key the visitor accepts; answers how many it saw.
    int ForEachKey(MKMorphKeyVisitor& visitor, bool forward)
    {
        int visited = 0;
        for (Key* k = forward ? this->GetFirst() : this->GetLast(); k; k = forward ? k->next : k->prev) {
            ++visited;
            if (visitor.Test(k)) break;
        }
        return visited;
    }
    // Deletes a chain that an unlink answered, following the next links.
    static void DeleteKeys(Key* chain)
    {
        while (chain) {
            Key* next = chain->next;
            delete chain;
            chain = next;
        }
    }
};
