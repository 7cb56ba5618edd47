#pragma once
// The core's tagged byte stream on the host side. It adds nothing: it exists so that the host's
// data types (the saved-state value) can take the stream as a base under a host-side name.
#include "core/foundation/KChunkStream.h"

class MKBlindData : public DorvantaSDK::KChunkStream {
public:
    MKBlindData() = default;
};
