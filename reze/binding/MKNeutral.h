#pragma once

#include <cstdint>

#include "core/morph/KNeutral.h"

namespace DorvantaSDK {
class KChunkStream;
}

// The neutral shape with the host's saved form: chunk 1666 holding 1667
// holding the core neutral chunk. The writer reports failures; the reader
// answers its code without a report.
class MKNeutral : public DorvantaSDK::KNeutral {
public:
    enum : uint16_t { kTagNeutral = 1666, kTagCore = 1667 };

    MKNeutral() = default;

    virtual int WriteTo(DorvantaSDK::KChunkStream& stream);
    virtual int ReadFrom(DorvantaSDK::KChunkStream& stream);
};
