#pragma once

#include <vector>

#include "core/foundation/KCoreSettings.h"

namespace DorvantaSDK {
namespace testing {

// Runs `steps` steps of a stroke's undo capture: each records a list of
// 2000 vertices (random, with duplicates and a few out of [0, count)) with
// record(list), its look-up and copies split into stretches of `range` as a
// step shares them on any number of processors, then changes the listed
// vertices in range with change(v, step).
template <class Record, class Change>
void RecordStepLists(int count, int range, int steps, unsigned seed, Record record, Change change)
{
    const int oldRange = GetStepBookkeepingRange();
    const int oldSharing = GetStepSharingProcessors();
    for (int step = 1; step <= steps; ++step) {
        std::vector<int> list;
        for (int i = 0; i < 2000; ++i) {
            seed = seed * 1103515245u + 12345u;
            list.push_back(int((seed >> 8) % unsigned(count + 20)) - 10);
        }
        SetStepBookkeepingRange(range);
        SetStepSharingProcessors(1);
        record(list);
        SetStepSharingProcessors(oldSharing);
        SetStepBookkeepingRange(oldRange);
        for (int v : list)
            if (v >= 0 && v < count) change(v, step);
    }
}

}  // namespace testing
}  // namespace DorvantaSDK
