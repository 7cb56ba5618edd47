#pragma once

#include <cstdint>

#include "core/foundation/KPoint3.h"
#include "core/morph/KMorphTarget.h"

namespace DorvantaSDK {

class KChunkStream;
class KColorDelta;
class KMesh;
class KMeshBasesUV2;
class KNode;
class KSubdivMesh;

// A performance group: four member targets driven together by one 2D pad
// point. The pad is turned by 45 degrees, so the members sit on its
// diagonals: member 0 towards (+1, +1), member 3 towards (-1, -1), member 1
// towards (-1, +1) and member 2 towards (+1, -1). A point between two
// diagonals blends the two neighbouring members.
//
// The host-side group creates and deletes the members; this class only
// holds the slots.
class KMorphGroup {
public:
    enum : uint16_t {
        kTag = 784,
        kTagName = 785,
        kTagMember = 786,
        kTagSmoothing = 787,
        kTagTimeOffset = 788,
    };
    static const int kMemberCount = 4;

    // The pad factor, deliberately the single-precision 0.707106 rather
    // than the square root of one half: stored shapes were tuned with it.
    static constexpr float kPadFactor = 0.707106f;

    // Adds delta x weight to each stored vertex of a mesh.
    class ApplyToMeshCallback : public KMorphTarget::GeometryCallback {
    public:
        ApplyToMeshCallback(KMesh* mesh, float weight) : mesh(mesh), weight(weight), count(0) {}
        bool Operate(int i, const KMorphTarget& target) override;
        KMesh* mesh;
        float weight;
        int count;
    };
    // Lays each stored colour over the store at the weight.
    class ApplyToColorCallback : public KMorphTarget::ColorCallback {
    public:
        ApplyToColorCallback(KColorDelta* store, float weight) : store(store), weight(weight), count(0) {}
        bool Operate(int i, const KMorphTarget& target) override;
        KColorDelta* store;
        float weight;
        int count;
    };
    // destination vertex = source vertex + delta x weight.
    class ApplyToMeshCallback2 : public KMorphTarget::GeometryCallback {
    public:
        ApplyToMeshCallback2(KMesh* source, KMesh* dest, float weight)
            : source(source), dest(dest), weight(weight), count(0)
        {
        }
        bool Operate(int i, const KMorphTarget& target) override;
        KMesh* source;
        KMesh* dest;
        float weight;
        int count;
    };

    KMorphGroup(KNode* owner, int baseVertCount);
    // Named "Group" and the number, at least two digits (Group07, Group150).
    KMorphGroup(KNode* owner, int number, int baseVertCount);
    // Same owner and settings, named "<name> (clone)", empty slots.
    KMorphGroup(const KMorphGroup& other);
    KMorphGroup& operator=(const KMorphGroup&) = delete;

    virtual ~KMorphGroup();
    // Sets the swatch colour of every member.
    virtual void SetColor(const KPoint3& color);

    KNode* GetOwner() const { return owner; }
    const char* GetName() const { return name; }
    void SetName(const char* text);
    int GetBaseVertCount() const { return baseVertCount; }
    int GetSmoothing() const { return smoothing; }
    void SetSmoothing(int value) { smoothing = value; }
    int GetTimeOffset() const { return timeOffset; }
    void SetTimeOffset(int value) { timeOffset = value; }

    // Slot 0 to 3.
    KMorphTarget*& TargetAt(int slot) { return members[slot]; }
    KMorphTarget* GetTarget(int slot) const { return slot >= 0 && slot < kMemberCount ? members[slot] : nullptr; }
    // Clears one member, or every member for a negative slot.
    void ClearTarget(int slot);
    bool HasDefaultColor() const;
    KPoint3 GetColor() const;

    // The pad mapping: turns (x, y) by 45 degrees and pulls a point outside
    // the unit circle back onto it.
    static void RotateAndClamp(float& x, float& y);

    // The members a pad point blends, each with its weight: the member of
    // the x diagonal first, then the member of the y diagonal, each only
    // when its axis is not zero and the slot is filled; answers how many.
    int PadMembers(float x, float y, KMorphTarget* members[2], float weights[2]) const;

    int ApplyToMesh(float x, float y, KMesh* mesh);
    int ApplyToMesh2(float x, float y, KMesh* source, KMesh* dest);
    int ApplyToColor(float x, float y, KColorDelta* store);
    // Adds the blend to a subdivided mesh at level number `level` (from 1);
    // answers 0.
    int MultAndApplyToSudivMeshProxy(float x, float y, KSubdivMesh* mesh, int level);
    // The owner's sculpt delta set to the neutral plus the group at (x, y):
    // -1 without an owner, 0 without a delta mesh.
    int EvalAt(float x, float y, int level);
    // The same, then carried from tangent into object space by the sculpt
    // object's neutral-shape frames when it has them.
    int EvalAtXfn(float x, float y, int level);
    // Loads one member (or all for a negative slot) into the owner's delta.
    bool LoadToNode(int slot, KMeshBasesUV2* bases);

    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

private:
    // Walks the member picked by each pad axis with a visitor made for its
    // weight; answers the larger count.
    template <class MakeVisitor>
    int Blend(float x, float y, MakeVisitor make);

    KMorphTarget* members[kMemberCount];
    KNode* owner;
    char* name;
    int baseVertCount;
    int smoothing;
    int timeOffset;
};

}  // namespace DorvantaSDK
