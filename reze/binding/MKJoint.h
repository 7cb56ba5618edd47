#pragma once

#include <cstdint>

#include <reze/MObject.h>

#include "core/morph/KJoint.h"

namespace DorvantaSDK {
class KChunkStream;
}

// A joint record tied to the scene: captured from a joint node's own
// translate, rotate and scale plugs (local values; rotations in radians)
// and written back into a joint of the same name. The record keeps no
// reference to the node; every operation is given the node again.
class MKJoint : public DorvantaSDK::KJoint {
public:
    enum : uint16_t { kTagJoint = 1637, kTagCore = 1638 };

    MKJoint();
    explicit MKJoint(const DorvantaSDK::KJoint& other);
    // Captures the node. Never fails as a whole: what cannot be read keeps
    // its default and is reported.
    explicit MKJoint(const MObject& jointNode);
    ~MKJoint() override = default;

    // Writes the stored values into the node. A rotation driven by an aim
    // constraint is left alone (true, nothing written). With driveControls,
    // a curve control upstream whose rotation equals the joint's current
    // rotation takes the stored rotation instead of the joint. False for a
    // node that is not a joint and for a missing plug (the other channels
    // are still written).
    bool Set(const MObject& jointNode, bool setTranslate, bool setRotate, bool setScale, bool driveControls);
    // Reads the node's values again; the stored name is kept.
    bool Get(const MObject& jointNode);
    // Keys the stored values at the current time, making curves where a
    // channel has none.
    bool SetKeys(const MObject& jointNode, bool translate, bool rotate, bool scale);

    int WriteTo(DorvantaSDK::KChunkStream& stream) const;
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    MKJoint(const MKJoint&) = delete;
    // The kind and function-set checks and the name warning shared by Set,
    // Get and SetKeys; false when the node cannot be used.
    bool CheckNode(const MObject& jointNode) const;
    // The three plug reads of the capture; false when a plug is missing.
    bool ReadChannels(const MObject& jointNode);
};
