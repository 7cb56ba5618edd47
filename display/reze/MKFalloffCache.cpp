#include "display/reze/MKFalloffCache.h"

#include <reze/MGlobal.h>
#include <reze/MRampAttribute.h>
#include <reze/MStatus.h>

MKFalloffCache::MKFalloffCache(MPlug ramp, int n) : KFalloffCache(n), m_ramp(ramp) { Update(); }

MKFalloffCache::~MKFalloffCache() {}

void MKFalloffCache::SetPlug(const MPlug& ramp)
{
    m_ramp = ramp;
    Update();
}

void MKFalloffCache::Refresh(DorvantaSDK::KFalloffCache*& cache, const MPlug& ramp)
{
    if (auto* own = dynamic_cast<MKFalloffCache*>(cache)) {
        own->SetPlug(ramp);
        return;
    }
    delete cache;
    cache = new MKFalloffCache(ramp, kNodeSamples);
}

void MKFalloffCache::Update()
{
    if (m_ramp.isNull()) {
        MGlobal::displayError("MKFalloffCache: ramp plug is NULL");
        return;
    }
    MStatus st;
    MRampAttribute curve(m_ramp, &st);
    // A ramp without entries (as a new node's ramps are until the tool writes them) has no value
    // to read: its samples hold 1, as a failed read leaves them, without a message each.
    const bool empty = st && curve.getNumEntries() == 0;
    const int n = GetSampleCount();
    for (int i = 0; i < n; ++i) {
        const float position = static_cast<float>(i) * step;
        float value = 1.0f;
        MStatus read = st;
        if (read && !empty) curve.getValueAtPosition(position, value, &read);
        if (!read) {
            MGlobal::displayError("MKFalloffCache: can not grab ramp value\n");
            value = 1.0f;
        }
        values[i] = value;
        positions[i] = position;
    }
}
