/*
 * Passes the set's own owner on to each mix target it creates.
 */
#include "reze/binding/MKMixTargetSet.h"

#include "reze/binding/MKMixTarget.h"

MKMixTargetSet::MKMixTargetSet(DorvantaSDK::KNode* owner) : KMixTargetSet(owner) {}

DorvantaSDK::KMixTarget* MKMixTargetSet::CreateMixTarget() { return new MKMixTarget(owner); }
