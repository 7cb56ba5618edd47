/*
 * Forwards construction to the core mix target and makes MKJoint objects for it. The destructor
 * calls DeleteJoints while the object is still an MKMixTarget.
 */
#include "reze/binding/MKMixTarget.h"

#include "reze/binding/MKJoint.h"

MKMixTarget::MKMixTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount)
    : KMixTarget(owner, name, baseVertCount)
{
}

MKMixTarget::MKMixTarget(DorvantaSDK::KNode* owner) : KMixTarget(owner) {}

MKMixTarget::MKMixTarget(const DorvantaSDK::KMixTarget& other) : KMixTarget(other) {}

MKMixTarget::~MKMixTarget() { DeleteJoints(); }

DorvantaSDK::KJoint* MKMixTarget::CreateJoint() { return new MKJoint(); }
