#pragma once

#include <vector>

#include "core/foundation/KPoint3.h"
#include "core/foundation/KSmootherCore.h"

namespace DorvantaSDK {

class KMesh;
class KAdjVertList;
class KAdjFaceList;
class KAdjQuadList;

// Relaxes vertex positions of a triangle mesh by face-centroid averaging
// (see KSmootherCore). The mesh is not owned and never written: callers read
// the results from GetValues() and put them where they belong. The add flag
// of every operation adds the centroids (true, what every caller passes) or
// subtracts them.
class KMeshSmoother : public KSmootherCore<KPoint3> {
public:
    explicit KMeshSmoother(const KMesh* mesh);

    // Takes the positions of a mesh with the same faces again; the arrays
    // are not reallocated, so it must not have more vertices than the first.
    void Reload(const KMesh* mesh);

    void Smooth(int iterations, bool add);
    // The faces with a corner whose mask byte (one per vertex) is not 0.
    void SmoothMasked(int iterations, const unsigned char* mask, bool add);
    void SmoothFaces(int iterations, const std::vector<int>& faces, bool add);
    // The listed faces contribute; only the listed vertices move.
    void SmoothRegion(int iterations, const std::vector<int>& faces, const std::vector<int>& verts, bool add);
    // As SmoothRegion; a listed vertex with entries in both lists stays when
    // it has fewer than 3 faces or fewer faces than neighbours (an open
    // border vertex has one neighbour more than faces).
    void SmoothRegionKeepOpen(int iterations, const std::vector<int>& faces, const std::vector<int>& verts,
                              const KAdjVertList* neighbours, const KAdjFaceList* vertFaces, bool add);
    // As SmoothRegion for meshes made of quads: a listed vertex stays when the
    // quad list gives it fewer than 4 quads, or, without a quad list, when it
    // has fewer than 5 neighbours.
    void SmoothRegionKeepQuadOpen(int iterations, const std::vector<int>& faces, const std::vector<int>& verts,
                                  const KAdjVertList* neighbours, const KAdjQuadList* quads, bool add);
};

}  // namespace DorvantaSDK
