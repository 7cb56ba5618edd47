// The stencil locator's hand-off value: its host identity and creator.
#include "display/reze/MorvekStencilCallback.h"

#include "reze/util/MorvekTypeIds.h"

const MTypeId MorvekStencilCallback::id(MorvekTypeIds::kStencilCallback);
const MString MorvekStencilCallback::typeName("MorvekStencilCallback");
void* MorvekStencilCallback::creator() { return new MorvekStencilCallback; }
