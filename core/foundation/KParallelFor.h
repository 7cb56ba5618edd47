#pragma once

#include <functional>

namespace DorvantaSDK {

// Runs body(begin, end) over [0, count) split into one contiguous range per
// worker of a process-wide worker pool (KThreadGroup), and returns when every
// range is done. Small counts (below minPerWorker per worker), and calls made
// while the pool is busy with another pass (from another thread, or from
// inside a body), run inline on the calling thread instead, so a pass never
// waits for the pool. The bodies must write disjoint data.
void KParallelFor(int count, int minPerWorker, const std::function<void(int begin, int end)>& body);

// The number of ranges KParallelFor splits a large count into.
int KParallelWorkerCount();

}  // namespace DorvantaSDK
