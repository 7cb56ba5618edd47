#pragma once

#include <string>

namespace DorvantaSDK {

class KChunkStream;

// The name of one skinned joint listed in a pose part.
class KPartJoint {
public:
    enum { kTag = 1792, kTagName = 1793 };

    KPartJoint() {}
    virtual ~KPartJoint() {}
    virtual void SetName(const char* text) { name = text ? text : ""; }
    virtual int Write(KChunkStream& stream);
    virtual int Read(KChunkStream& stream);

    const std::string& GetName() const { return name; }

    std::string name;
};

} // namespace DorvantaSDK
