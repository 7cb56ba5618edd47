/*
 * Lets pose, part and mix-target code run without a host: the factory overrides return plain heap
 * objects and the icon hooks have no pixels to offer. PoseNode holds the poses, parts and mix
 * targets that a test hands to the engine and frees them when it goes out of scope. AddJoint puts
 * joints straight into a target's list.
 */
#pragma once

// Host-side stand-ins for the pose classes: joints, parts and mix targets
// made the simplest way, and an engine whose mix tracks answer per index.

#include <cstdlib>
#include <map>

#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJoint.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/morph/KPoseTarget.h"

namespace DorvantaSDK {
namespace testing {

template <class Base>
class NoIconTarget : public Base {
public:
    using Base::Base;
    KJoint* CreateJoint() override { return new KJoint(); }
    const void* GetIconPixels(int& byteCount) override
    {
        byteCount = 0;
        return nullptr;
    }
    // Takes over the block and frees it at once, so it has to come from malloc or be null.
    void SetIcon(void* block, int) override { std::free(block); }
};

using TestPose = NoIconTarget<KPoseTarget>;
using TestFlexor = NoIconTarget<KFlexorTarget>;

class TestMix : public KMixTarget {
public:
    using KMixTarget::KMixTarget;
    // Called here, while the object is still a TestMix, because virtual calls made from a base
    // destructor no longer reach this class's overrides.
    ~TestMix() override { DeleteJoints(); }
    KJoint* CreateJoint() override { return new KJoint(); }
};

class TestParts : public KPoseParts {
public:
    KPartJoint* CreateJoint() override { return new KPartJoint(); }
};

class TestPartsCollection : public KPosePartsCollection {
public:
    KPoseParts* CreateParts() override { return new TestParts(); }
};

class TestMixSet : public KMixTargetSet {
public:
    using KMixTargetSet::KMixTargetSet;
    KMixTarget* CreateMixTarget() override { return new TestMix(owner); }
};

class PoseNode : public EngineNode {
public:
    // The pointers are nulled because the base destructor still runs afterwards. posesC is cleared
    // without deleting, since one pose may sit in both lists; a pose is freed here only if it is
    // in poses.
    ~PoseNode() override
    {
        delete rbfDelta;
        rbfDelta = nullptr;
        delete poseParts;
        poseParts = nullptr;
        delete mixTargets;
        mixTargets = nullptr;
        for (KPoseTarget* p : poses) delete p;
        poses.clear();
        posesC.clear();
    }
    float getMixTracks(int index) override
    {
        // An index without an entry answers 0, so with tracks {{0, 1.0f}} index 1 gives 0.
        auto it = tracks.find(index);
        return it == tracks.end() ? 0.0f : it->second;
    }
    std::map<int, float> tracks;
};

// A joint named `name` with the given rotation, added to target.
inline KJoint* AddJoint(KMorphTarget& target, const char* name, const KPoint3& rotate)
{
    KJoint* j = new KJoint();
    j->SetName(name);
    j->rotate = rotate;
    target.Joints().push_back(j);
    return j;
}

} // namespace testing
} // namespace DorvantaSDK
