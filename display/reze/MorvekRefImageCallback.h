#pragma once
// "MorvekRefImageCallback": what the sculpt node hands from its "refimageCbk" plug to the reference-image locator:
// the node's engine only.
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MorvekEngineHandOff.h"

class MorvekRefImageCallback : public MorvekEngineHandOff {
public:
    explicit MorvekRefImageCallback(DorvantaSDK::KNode* node = nullptr) : MorvekEngineHandOff(node) {}

    MTypeId typeId() const override { return id; }
    MString name() const override { return typeName; }
    static void* creator();
    static const MTypeId id;
    static const MString typeName;
};
