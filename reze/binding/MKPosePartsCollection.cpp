// The host factory of the node's pose parts.
#include "reze/binding/MKPosePartsCollection.h"

#include "reze/binding/MKPoseParts.h"

using namespace DorvantaSDK;

KPoseParts* MKPosePartsCollection::CreateParts() { return new MKPoseParts(); }
