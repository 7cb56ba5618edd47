#pragma once

#include "core/morph/KMorphTarget.h"
#include "core/morph/KTargetSpace.h"

namespace DorvantaSDK {

class KChunkStream;
class KMeshBasesUV2;
class KNode;

// A target sculpted while the skeleton stood in one pose. Besides its offsets
// it keeps the joint values of that pose (owned KJoint objects in `joints`),
// the space its offsets are stored in, an enabled switch and, in
// `baseVerts`, the base-cage rest positions it was taken on: converting the
// offsets to the other space needs the frames of that rest shape.
class KPoseTarget : public KMorphTarget {
public:
    enum {
        kTag = 1590,
        kTagBase = 1591,
        kTagOldJoint = 1592,
        kTagSpace = 1593,
        kTagEnabled = 1594,
    };

    KPoseTarget(KNode* owner, int baseVertCount);
    KPoseTarget(KNode* owner, const char* name, int baseVertCount);
    KPoseTarget(KNode* owner, const char* name, int baseVertCount, int space);
    // The base copy (joints are not copied), then the space and the switch.
    KPoseTarget(const KPoseTarget& other);
    // Deletes the joint objects before the base part goes.
    ~KPoseTarget() override;

    KTargetType GetType() const override;
    // Host-side classes also refresh the pose's swatch.
    virtual void SetEnabled(bool value);
    bool IsEnabled() const { return enabled; }
    // The enabled byte under its other name.
    void SetStateByte(bool value) { SetEnabled(value); }
    bool GetStateByte() const { return IsEnabled(); }
    int GetSpace() const { return space; }
    void SetSpace(int value) { space = value; }

    // Fills the pose from the owner's sculpt state through the bases and
    // keeps the bound object's rest positions; true only when both succeed.
    bool SetFromNodeDelta(KMeshBasesUV2* bases);

    // Re-expresses the offsets in newSpace through frames of the pose's own
    // rest shape with the neutral applied. 0: already there; -1: refused
    // (unknown space, no bases, offsets without rest positions), nothing
    // changed; 1: done.
    int ConvertSpace(int newSpace, KMeshBasesUV2* bases);
    // Whether ConvertSpace would take the pose into newSpace: true when it is
    // there already or holds no offsets to carry (and the space is known and
    // bases are given), or when its rest shape fits the bases to carry them by.
    bool CanConvertSpace(int newSpace, const KMeshBasesUV2* bases) const;
    // Derives the base-cage store of tangent-space offsets from the finest-level store through
    // the frames of the pose's own rest shape with the neutral (those ConvertSpace carries by),
    // so that the base level plays what the finest level plays at its base vertices. False,
    // with nothing changed, without offsets or when the rest shape does not fit the bases.
    bool RebuildCageOverRest(KMeshBasesUV2* bases);

    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

protected:
    // Carries the stored offsets into newSpace (bases and rest positions are
    // present); false when that cannot be done, with the offsets unchanged.
    bool ConvertOffsets(int newSpace, KMeshBasesUV2* bases);
    // The rest positions are there, one for every base vertex of the bases
    // and of the owner's sculpt object, which has a delta mesh to measure by.
    bool RestShapeFits(const KMeshBasesUV2* bases) const;

    int space;
    bool enabled;
};

} // namespace DorvantaSDK
