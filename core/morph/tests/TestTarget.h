#pragma once

// A target with the host-side operations filled the simplest way: joints are
// plain joints, and the icon is whatever a test puts in `icon`.

#include <cstdlib>
#include <vector>

#include "core/morph/KJoint.h"
#include "core/morph/KMorphTarget.h"

namespace DorvantaSDK {
namespace testing {

class TestTarget : public KMorphTarget {
public:
    using KMorphTarget::KMorphTarget;
    ~TestTarget() override { DeleteJoints(); }

    KJoint* CreateJoint() override { return new KJoint(); }
    const void* GetIconPixels(int& byteCount) override
    {
        byteCount = static_cast<int>(icon.size());
        return icon.empty() ? nullptr : icon.data();
    }
    void SetIcon(void* block, int byteCount) override
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        icon.assign(bytes, bytes + (block ? byteCount : 0));
        std::free(block);
        ++iconsSet;
    }

    std::vector<unsigned char> icon;
    int iconsSet = 0;
};

} // namespace testing
} // namespace DorvantaSDK
