#pragma once

#include <cstdint>
#include <string>

#include <reze/MMatrix.h>

#include "core/morph/KMorphGroup.h"

namespace DorvantaSDK {
class KChunkStream;
class KMeshBasesUV2;
}  // namespace DorvantaSDK

class MKMorphTarget;

// The host's morph group: four host morph targets that the group makes,
// names after itself ("<group>_0" to "<group>_3") and owns, and the saved
// form (chunk 800 holding 801 holding the core group chunk).
class MKMorphGroup : public DorvantaSDK::KMorphGroup {
public:
    enum : uint16_t { kTagGroup = 800, kTagCore = 801 };

    // Unnamed, with four unnamed members: the form the node's reader fills.
    MKMorphGroup(DorvantaSDK::KNode* owner, int baseVertCount);
    // "Group" and the index (two digits at least); members named after it.
    MKMorphGroup(DorvantaSDK::KNode* owner, int index, int baseVertCount);
    MKMorphGroup(DorvantaSDK::KNode* owner, const char* name, int baseVertCount);
    // "<name> (clone)", with a copy of each non-empty member (swatch
    // included) named after the clone; empty slots stay empty.
    MKMorphGroup(const MKMorphGroup& other);
    ~MKMorphGroup() override;

    // "<group name>_<i>".
    std::string MemberName(int i) const;
    MKMorphTarget* GetTarget(int i) const;
    // Stores a target in slot i; the group owns it (a target held before is
    // deleted).
    void SetTarget(int i, MKMorphTarget* target);
    void RenameTargets();
    // Makes the next swatch update of every member render again.
    void InvalidateSwatches();
    bool SetTargetFromNodeDelta(int i, const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases);

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    MKMorphGroup& operator=(const MKMorphGroup&) = delete;
    void MakeMembers(bool named);
};
