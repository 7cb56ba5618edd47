#pragma once
// "MorvekRefImageCallback": what the sculpt node hands from its "refimageCbk" plug to the reference-image locator:
// the node's engine only, may be null, not owned.
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "display/reze/MorvekTransientData.h"

namespace DorvantaSDK { class KNode; }

class MorvekRefImageCallback : public MorvekTransientData {
public:
    MorvekRefImageCallback() = default;
    explicit MorvekRefImageCallback(DorvantaSDK::KNode* node) : m_node(node) {}

    // Takes the node of a value of this type; a value of another type changes nothing.
    void copy(const MPxData& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    DorvantaSDK::KNode* m_node = nullptr;
};
