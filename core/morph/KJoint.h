#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KChunkStream;

// The values of one skinned joint as a pose, a radial-basis joint or a mix
// target keeps them: its name and its rotate, translate and scale values.
// Host-side subclasses add the link to the scene joint.
class KJoint {
public:
    enum {
        kTag = 1622,
        kTagWord = 1623,
        kTagName = 1624,
        kTagRotate = 1625,
        kTagTranslate = 1626,
        kTagScale = 1627,
    };

    KJoint();
    KJoint(const KJoint& other);
    KJoint& operator=(const KJoint&) = delete;
    virtual ~KJoint();

    // Frees the old name and keeps a copy; null leaves the joint unnamed.
    void SetName(const char* text);
    const char* GetName() const { return name; }

    int Write(KChunkStream& stream) const;
    int Read(KChunkStream& stream);

    // A word kept with the joint; only stored, copied and saved.
    uint32_t tag;
    // Heap string (malloc family) or null.
    char* name;
    // Euler angles in radians, as the scene joint's rotate value gives them.
    KPoint3 rotate;
    KPoint3 translate;
    KPoint3 scale;
};

} // namespace DorvantaSDK
