// The reference-image locator's hand-off value: copying between values and its host identity.
#include "display/reze/MorvekRefImageCallback.h"

#include "plugin/MorvekTypeIds.h"

const MTypeId MorvekRefImageCallback::id(MorvekTypeIds::kRefImageCallback);
const MString MorvekRefImageCallback::typeName("MorvekRefImageCallback");

void MorvekRefImageCallback::copy(const MPxData& other) {
    if (other.typeId() == id) m_node = static_cast<const MorvekRefImageCallback&>(other).m_node;
}

MTypeId MorvekRefImageCallback::typeId() const { return id; }
MString MorvekRefImageCallback::name() const { return typeName; }
void* MorvekRefImageCallback::creator() { return new MorvekRefImageCallback; }
