// The stencil locator's hand-off value: copying between values and its host identity.
#include "display/reze/MorvekStencilCallback.h"

#include "plugin/MorvekTypeIds.h"

const MTypeId MorvekStencilCallback::id(MorvekTypeIds::kStencilCallback);
const MString MorvekStencilCallback::typeName("MorvekStencilCallback");

void MorvekStencilCallback::copy(const MPxData& other) {
    if (other.typeId() == id) m_node = static_cast<const MorvekStencilCallback&>(other).m_node;
}

MTypeId MorvekStencilCallback::typeId() const { return id; }
MString MorvekStencilCallback::name() const { return typeName; }
void* MorvekStencilCallback::creator() { return new MorvekStencilCallback; }
