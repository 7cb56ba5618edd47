#pragma once
// The brush falloff curve of a sculpt node, sampled from one of its curve-ramp attributes into the
// table the engine's falloff lookup reads. The node makes one per falloff ramp and resamples it
// when the artist edits the ramp. Main thread only; lookups from the workers only read the table.
#include <reze/MPlug.h>
#include "core/foundation/KFalloffCache.h"

class MKFalloffCache : public DorvantaSDK::KFalloffCache {
public:
    // n samples at i / n, filled from the ramp at once.
    MKFalloffCache(MPlug ramp, int n);
    ~MKFalloffCache() override;

    // The sample count of the two caches every sculpt node keeps (step 0.025).
    static constexpr int kNodeSamples = 40;

    // Samples the ramp again. A ramp value that cannot be read keeps 1 for its sample.
    void Update() override;
    // Binds the cache to another ramp plug and samples it.
    void SetPlug(const MPlug& ramp);
    const MPlug& GetRamp() const { return m_ramp; }

    // A node's falloff cache after its ramp attribute changed: a cache of this kind takes the
    // ramp again (SetPlug); any other cache, or none, is replaced by a new one over the ramp
    // with kNodeSamples samples.
    static void Refresh(DorvantaSDK::KFalloffCache*& cache, const MPlug& ramp);

private:
    MPlug m_ramp;
};
