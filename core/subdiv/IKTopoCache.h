#pragma once

namespace DorvantaSDK {

class KChunkStream;

// A persistent topology cache of one subdivision step.
class IKTopoCache {
public:
    virtual ~IKTopoCache() {}
    virtual int Write(KChunkStream& stream) const = 0;
    virtual int Read(KChunkStream& stream) = 0;
};

}  // namespace DorvantaSDK
