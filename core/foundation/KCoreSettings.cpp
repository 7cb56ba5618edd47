/*
 * Keeps the core's tuning values in plain variables behind setters and getters. The range and
 * threshold setters raise anything below 1 to 1, so readers need no check for zero or negative
 * sizes. Two functions combine settings: one compares the processor count with its threshold, and
 * the copy range builds on that answer.
 */
#include "core/foundation/KCoreSettings.h"

#include <algorithm>

#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

unsigned char BackFaceCulling = 1;

namespace {
int g_octTreeLeafSize = 70;
int g_octTreeParallelFaces = 16384;
int g_octTreeGatherRangeFaces = 4096;
}

void SetBackFaceCulling(bool on) { BackFaceCulling = on ? 1 : 0; }

bool GetBackFaceCulling() { return BackFaceCulling != 0; }

void SetOctTreeLeafSize(int size)
{
    // A size below 10 leaves the previous value in place instead of being clamped.
    if (size < 10) return;
    g_octTreeLeafSize = size;
}

int GetOctTreeLeafSize() { return g_octTreeLeafSize; }

void SetOctTreeParallelFaces(int faces) { g_octTreeParallelFaces = faces > 0 ? faces : 1; }

int GetOctTreeParallelFaces() { return g_octTreeParallelFaces; }

void SetOctTreeGatherRangeFaces(int faces) { g_octTreeGatherRangeFaces = faces > 0 ? faces : 1; }

int GetOctTreeGatherRangeFaces() { return g_octTreeGatherRangeFaces; }

namespace {
int g_stepBookkeepingRange = 4096;
}

void SetStepBookkeepingRange(int items) { g_stepBookkeepingRange = items > 0 ? items : 1; }

namespace {
int g_stepSharingProcessors = 4;
}

void SetStepSharingProcessors(int processors) { g_stepSharingProcessors = processors > 0 ? processors : 1; }

int GetStepSharingProcessors() { return g_stepSharingProcessors; }

bool StepSharesWork() { return KParallelProcessorCount() >= g_stepSharingProcessors; }

int GetStepBookkeepingRange() { return g_stepBookkeepingRange; }

int GetStepCopyRange(size_t items)
{
    const int least = g_stepBookkeepingRange;
    // The doubling is done in size_t, so a very large range cannot overflow int. At the initial
    // 4096, 8191 items give 4096, while 8192 items on four processors give 512.
    if (items < 2 * size_t(least) || !StepSharesWork()) return least;
    // A range below 8 would divide to 0, hence the floor of 1.
    return std::max(1, least / 8);
}

namespace {
int g_strokeRangeItems = 512;
}

void SetStrokeRangeItems(int items) { g_strokeRangeItems = items > 0 ? items : 1; }

int GetStrokeRangeItems() { return g_strokeRangeItems; }

namespace {
int g_quadLevelParallelItems = 1 << 18;
}

void SetQuadLevelParallelItems(int items) { g_quadLevelParallelItems = items > 0 ? items : 1; }

int GetQuadLevelParallelItems() { return g_quadLevelParallelItems; }

}  // namespace DorvantaSDK
