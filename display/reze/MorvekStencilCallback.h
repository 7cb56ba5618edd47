#pragma once
// "MorvekStencilCallback": what the sculpt node hands from its "stencilCbk" plug to the stencil locator:
// the node's engine only.
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MorvekEngineHandOff.h"

class MorvekStencilCallback : public MorvekEngineHandOff {
public:
    explicit MorvekStencilCallback(DorvantaSDK::KNode* node = nullptr) : MorvekEngineHandOff(node) {}

    MTypeId typeId() const override { return id; }
    MString name() const override { return typeName; }
    static void* creator();
    static const MTypeId id;
    static const MString typeName;
};
