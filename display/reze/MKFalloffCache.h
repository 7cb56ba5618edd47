#pragma once
// The brush falloff curve of a sculpt node, sampled from one of its curve-ramp attributes into the
// table the engine's falloff lookup reads. The node makes one per falloff ramp and resamples it
// when the artist edits the ramp. Main thread only; lookups from the workers only read the table.
#include <reze/MPlug.h>
#include "display/core/KFalloffCache.h"

class MKFalloffCache : public DorvantaSDK::KFalloffCache {
public:
    // n samples at i / n, filled from the ramp at once.
    MKFalloffCache(MPlug ramp, int n);
    ~MKFalloffCache() override;

    // Samples the ramp again. A ramp value that cannot be read keeps 1 for its sample.
    void Update() override;
    // Binds the cache to another ramp plug and samples it.
    void Update(const MPlug& ramp);
    const MPlug& GetRamp() const { return m_ramp; }

private:
    MPlug m_ramp;
};
