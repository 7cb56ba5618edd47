#pragma once

#include <string>
#include <vector>

namespace DorvantaSDK {

class KChunkStream;
class KColorDelta;
class KJointRBF;
class KPartJoint;
class KSubdivMesh;

// A region of the body for pose correctives: a named set of skinned joints
// whose radial-basis weights drive the poses there, and a mask (the summed
// skin weights of those joints, in x of each global vertex) through which the
// poses are applied.
class KPoseParts {
public:
    enum { kTag = 1813, kTagName = 1814, kTagJoint = 1815, kTagEnabled = 1816, kTagMask = 1817 };

    KPoseParts();
    // Deletes the joints and the mask.
    virtual ~KPoseParts();
    virtual int Write(KChunkStream& stream);
    virtual int Read(KChunkStream& stream);
    virtual KPartJoint* CreateJoint() = 0;

    const char* GetName() const { return name.c_str(); }
    void SetName(const char* text) { name = text ? text : ""; }
    int GetJointCount() const { return static_cast<int>(joints.size()); }
    KPartJoint* GetJoint(int i) const;
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    KSubdivMesh* GetWeightMesh() const { return weightMesh; }
    // Stores the pointer only; the caller deletes any old mask first.
    void SetWeightMeshPtr(KSubdivMesh* mesh) { weightMesh = mesh; }

    bool AddJointObject(KPartJoint* joint);
    bool AddJoint(const char* name);
    bool HasJoint(const char* name) const;
    void Clear();

    // A zeroed copy of mesh becomes the mask (null: nothing happens).
    void SetWeightMesh(KSubdivMesh* mesh);
    // Adds the skin weights of the listed joints into the zeroed mask and
    // caps sums just above 1; false for an empty joint list or no mask.
    bool FillWeights(const std::vector<KJointRBF*>& jointList, int level);
    // Copy the mask from and to the per-vertex scalar of a colour delta of
    // the same levels and vertex count.
    bool LoadWeightsFromColorDelta(KColorDelta* cd);
    bool StoreWeightsToColorDelta(KColorDelta* cd);

protected:
    // The mask's vertex count through its finest level when cd matches it;
    // -1 otherwise.
    int MatchingCount(KColorDelta* cd) const;

    bool enabled;
    std::string name;
    std::vector<KPartJoint*> joints;
    KSubdivMesh* weightMesh;
};

} // namespace DorvantaSDK
