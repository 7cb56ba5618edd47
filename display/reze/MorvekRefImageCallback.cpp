// The reference-image locator's hand-off value: its host identity and creator.
#include "display/reze/MorvekRefImageCallback.h"

#include "reze/util/MorvekTypeIds.h"

const MTypeId MorvekRefImageCallback::id(MorvekTypeIds::kRefImageCallback);
const MString MorvekRefImageCallback::typeName("MorvekRefImageCallback");
void* MorvekRefImageCallback::creator() { return new MorvekRefImageCallback; }
