#pragma once

#include "core/morph/KMorphTarget.h"
#include "core/morph/KTargetSpace.h"

namespace DorvantaSDK {

class KChunkStream;
class KMeshBasesUV2;
class KNode;

// A blend-shape-like target driven by its own animated track. It stores its
// offsets in object or tangent space and carries joint values like a pose.
class KMixTarget : public KMorphTarget {
public:
    enum { kTag = 1920, kTagBase = 1921, kTagSpace = 1922, kTagEnabled = 1923, kTagAux = 1924 };

    KMixTarget(KNode* owner, const char* name, int baseVertCount);
    // The base vertex count comes from the owner's sculpt-delta mesh.
    explicit KMixTarget(KNode* owner);
    KMixTarget(const KMixTarget& other);

    KTargetType GetType() const override;
    // A mix target has no swatch.
    const void* GetIconPixels(int& byteCount) override;
    void SetIcon(void* block, int byteCount) override;

    void SetEnabled(bool value) { enabled = value; }
    bool IsEnabled() const { return enabled; }
    // The enabled byte under its other name.
    bool GetStateByte() const { return IsEnabled(); }
    bool& StateByteRef() { return enabled; }
    void SetAuxSwitch(bool value) { auxSwitch = value; }
    bool GetAuxSwitch() const { return auxSwitch; }
    int GetSpace() const { return space; }
    void SetSpace(int value) { space = value; }

    bool SetFromNodeDelta(KMeshBasesUV2* bases);
    // The same through the engine's CopyDeltaToMixEx: the frames of the
    // sculpt object's UV channel uvChannel (-1: its own bases), the space to
    // store in (1 or 2; any other value keeps the target's), and a weight
    // scaling the stored offsets.
    bool SetFromNodeDeltaEx(int uvChannel, int space, float weight);
    // Re-expresses the offsets in newSpace through the frames of the
    // target's rest shape. The space is relabelled only when the offsets
    // were carried over or there were none to carry.
    void ConvertSpace(int newSpace);

    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

protected:
    bool ConvertOffsets(int newSpace);

    int space;
    bool enabled;
    bool auxSwitch;
};

} // namespace DorvantaSDK
