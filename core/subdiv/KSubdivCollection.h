#pragma once

#include <utility>
#include <vector>

#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KQuadPairList.h"

namespace DorvantaSDK {

class KChunkStream;

// The level stack of a subdivided store (mesh, colour delta, UV set): one
// layer per level above the base, linked from the coarsest to the finest.
// The base level (id 0) has no layer.
class KSubdivCollection {
public:
    KSubdivCollection(int baseVertCount, int baseFaceCount);
    virtual ~KSubdivCollection();

    int GetLevelCount() const;
    int GetSubVertCount() const;
    int GetSubFaceCount() const;
    int GetCurrentLevel() const;
    bool SetCurrentLevel(int id);
    ISubdivLayer* GetLayer(int id) const;

    bool PushLayer(int newVertCount);
    bool PushQuadLayer(int newVertCount, int faceCount);
    // The lists are taken by value: a caller done with its lists moves them in.
    bool PushQuadLayer(int newVertCount, int faceCount, KQuadPairList pairs, std::vector<int> extra);
    bool PopLayer();

    KSubdivCollection* Clone() const;

    int WriteTo(KChunkStream& stream) const;
    int ReadFrom(KChunkStream& stream);

    bool StepFiner();
    bool StepCoarser();

    // The ancestor of face (level numbering) of level id on a coarser level,
    // walking the layers towards the base through each one's GetParentFace:
    // a base face index for the first form, a face of lowestLevel in level
    // numbering for the second. The face itself when the two levels are the
    // same; -1 when a level has no layer, lowestLevel lies above level, or
    // the face is outside its level.
    int GetAncestorFace(int face, int level) const { return GetAncestorFace(face, level, 0); }
    int GetAncestorFace(int face, int level, int lowestLevel) const;

    ISubdivLayer* GetFirst() const { return first; }
    ISubdivLayer* GetCurrent() const { return current; }
    ISubdivLayer* GetLast() const { return last; }
    int GetBaseVertCount() const { return baseVertCount; }
    int GetBaseFaceCount() const { return baseFaceCount; }

    // True when every layer follows the one below it exactly (levels 1, 2, ...,
    // parent ranges equal to the ranges of the level below) and no count is
    // negative or too large to index with an int. Readers use it to refuse a
    // stored stack that would send index arithmetic out of bounds later.
    bool IsConsistent() const;

private:
    KSubdivCollection(const KSubdivCollection&) = delete;
    KSubdivCollection& operator=(const KSubdivCollection&) = delete;

    // Parent ranges and level id for a layer pushed on top of the stack.
    struct Placement {
        int level, parentFirstFace, parentLastFace, parentFirstVert, parentLastVert;
    };
    bool PlaceNext(Placement& out) const;
    void Append(ISubdivLayer* layer);
    void DeleteLayers();

    ISubdivLayer* first;
    ISubdivLayer* current;
    ISubdivLayer* last;
    int baseVertCount;
    int baseFaceCount;
};

}  // namespace DorvantaSDK
