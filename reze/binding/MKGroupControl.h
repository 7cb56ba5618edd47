#pragma once
// A performance group's track on the host side: host times in, ticks to the
// core. Finds and the key-at queries use the ceiling rule, edits truncate.
#include <reze/MTime.h>

#include "core/morph/KGroupControl.h"
#include "reze/binding/MKKeyTime.h"

class MKGroupControl : public DorvantaSDK::KGroupControl {
public:
    using Key = DorvantaSDK::KGroupKey;

    explicit MKGroupControl(DorvantaSDK::KNode* node) : KGroupControl(node) {}
    // Copies every key.
    MKGroupControl(const MKGroupControl& other) : KGroupControl(other) {}

    Key* KeyAt(int index) const { return GetKey(index); }
    Key* FindKey(const MTime& time, int toleranceTicks) const
    {
        return KGroupControl::FindKey(MKKeyTime::Ceiling(time), toleranceTicks);
    }
    Key* NearestKey(const MTime& time) const { return FindNearestKey(MKKeyTime::Ceiling(time)); }
    Key* KeyAtOrAfter(const MTime& time) const { return FindKeyAtOrAfter(MKKeyTime::Ceiling(time)); }
    Key* KeyAtOrBefore(const MTime& time) const { return FindKeyAtOrBefore(MKKeyTime::Ceiling(time)); }
    // Key i's time in seconds; past the end the core's -1 tick (-0.00025).
    float TimeAt(int index) const { return MKKeyTime::Seconds(GetKeyTime(index)); }

    Key* UnlinkRange(const MTime& from, const MTime& to)
    {
        return RemoveKeysInRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to));
    }
    Key* UnlinkKeyAt(int index) { return RemoveKeyAt(index); }
    Key* UnlinkKeyAtTime(const MTime& time) { return RemoveKeyAtTime(MKKeyTime::Truncation(time)); }
    // The gap is always closed on a group track, whatever the caller asks.
    Key* CutRange(const MTime& from, const MTime& to, bool /*closeGap*/)
    {
        return DeleteTimeRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to), true);
    }
    void ReverseRange(const MTime& from, const MTime& to)
    {
        ReverseTimeRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to));
    }
    void ScaleRange(const MTime& from, const MTime& to, float factor)
    {
        ScaleTimeRange(MKKeyTime::Truncation(from), MKKeyTime::Truncation(to), factor);
    }
    void ShiftAfter(const MTime& time, const MTime& offset)
    {
        ShiftKeys(MKKeyTime::Truncation(time), MKKeyTime::Truncation(offset));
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
