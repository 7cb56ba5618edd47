#pragma once

#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KChunkStream;
class KMeshBasesUV2;
class KMixTarget;
class KNode;
class KSubdivMesh;

// The engine's mix targets. Each target i counts with its track value
// (1 when soloed); only enabled targets with a positive weight are added.
class KMixTargetSet {
public:
    enum { kTag = 1942, kTagTarget = 1943 };

    explicit KMixTargetSet(KNode* owner);
    virtual ~KMixTargetSet();
    virtual KMixTarget* CreateMixTarget() = 0;

    // Adds every weighted target into delta; the result is in tangent space.
    void EvalDelta(KSubdivMesh* delta, int levelCount, int solo);
    // The same in the node's mix-target space; the result is in object space.
    void EvalDeltaXfn(KSubdivMesh* delta, int levelCount, int solo);
    void ApplyOneXfn(int index, int levelCount, KSubdivMesh* delta, float weight);
    int AddJointOffsets(std::vector<KPoint3>& values, int solo);
    void GetJointValues(std::vector<KPoint3>& values, int index, float weight);

    int GetCount() const { return static_cast<int>(targets.size()); }
    KMixTarget* GetTarget(int i) const;
    // Takes ownership.
    void Add(KMixTarget* target) { targets.push_back(target); }
    // Takes slot i out of the list without deleting its target; false outside the list.
    bool Remove(int i)
    {
        if (i < 0 || i >= GetCount()) return false;
        targets.erase(targets.begin() + i);
        return true;
    }

    int Write(KChunkStream& stream);
    int Read(KChunkStream& stream);

protected:
    float Weight(int i, int solo) const;
    // values[s] += (target joint s - neutral joint s) x w; joints the neutral
    // lacks are left out.
    void AddTargetJointOffset(std::vector<KPoint3>& values, KMixTarget* target, float w);
    // How the tangent-space offsets of the first A levels of delta are laid: the level (an index)
    // whose frames turn them, the vertices that turn (-1: all of that level), and whether the
    // base of a finer delta reads the base-cage store.
    struct Reach {
        int level;
        int below;
        bool cage;
    };
    // A level's vertices carry the finest-level offsets, stored through the finest frames: a
    // coarser level turns its vertices through those whenever the sculpt object's shape holds the
    // finest level. Without it (outside a session, the output at a coarser level) they turn
    // through level A - 1's own frames, and the base reads the cage store, which is expressed in
    // the cage's own frames.
    Reach ReachOf(const KSubdivMesh* delta, int A) const;
    // Tangent frames of the rest shape with the neutral applied, at the
    // level given; null without a sculpt object and bases.
    KMeshBasesUV2* NeutralFrames(KSubdivMesh* delta, int level);
    // What NeutralFrames does to the object's frames and no more: the neutral's turn through them,
    // whose records the display's tangent and normal draws read.
    void TurnNeutralOnly(KSubdivMesh* delta, int level);
    // Adds the weighted target into delta through frames (direction as given) up to level A - 1,
    // as reach tells (null: the finest store through level A - 1's frames); frames null: the
    // target's own rest frames.
    bool AddThroughFrames(KMixTarget* target, float w, KSubdivMesh* delta, int A, int direction,
                          KMeshBasesUV2* frames, const Reach* reach = nullptr);
    void DeleteFrames(KMeshBasesUV2* frames);

    KNode* owner;
    std::vector<KMixTarget*> targets;
};

} // namespace DorvantaSDK
