#pragma once
// Base of the hand-off values that carry a node's engine only (the stencil and reference-image
// values): the pointer, not owned and possibly null, and the copy between values of one type.
#include "display/reze/MorvekTransientData.h"

namespace DorvantaSDK { class KNode; }

class MorvekEngineHandOff : public MorvekTransientData {
public:
    explicit MorvekEngineHandOff(DorvantaSDK::KNode* node = nullptr) : m_node(node) {}

    // Takes the node of a value of the same type; a value of another type changes nothing.
    void copy(const MPxData& other) override {
        if (other.typeId() == typeId()) m_node = static_cast<const MorvekEngineHandOff&>(other).m_node;
    }

    DorvantaSDK::KNode* m_node;
};
