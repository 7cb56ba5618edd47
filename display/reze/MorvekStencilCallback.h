#pragma once
// "MorvekStencilCallback": what the sculpt node hands from its "stencilCbk" plug to the stencil locator:
// the node's engine only, may be null, not owned.
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MorvekTransientData.h"

namespace DorvantaSDK { class KNode; }

class MorvekStencilCallback : public MorvekTransientData {
public:
    MorvekStencilCallback() = default;
    explicit MorvekStencilCallback(DorvantaSDK::KNode* node) : m_node(node) {}

    // Takes the node of a value of this type; a value of another type changes nothing.
    void copy(const MPxData& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    DorvantaSDK::KNode* m_node = nullptr;
};
