#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DorvantaSDK {

class KFlatVertAdjacency;
class KSubdivMesh;
struct KMeshFace;

// What the face smoothing of positions reads for each vertex of a level,
// in flat arrays: for every usable face of the vertex, in the order of its
// vertex-face list, the face's other two corners (the next one round the
// face, then the previous one), -1 for a corner whose edge to the vertex
// is the diagonal that splits a source quad. A face is usable when its
// index is inside the level and its three corners are below the vertex
// count; a vertex with fewer than three faces in its list has no pairs.
//
// A smoothing step reads a vertex's pairs in one run instead of loading
// every face record of the vertex, which at a fine level are far apart in
// memory. The table is made once per stroke for the level's topology on
// the worker pool (Build), and answers only for the lists, faces and
// vertex count it was made from (IsFor).
class KSmoothFacePairs {
public:
    // Makes the table for the flat vertex-face lists of a level whose
    // faceCount faces lie one after the other from first, and vertCount
    // vertices. Storage is kept from build to build.
    void Build(const KFlatVertAdjacency* lists, const KMeshFace* first, int faceCount, int vertCount);
    // Builds the table for the lists and the current level of mesh unless
    // it was made from them; nothing when the level's faces are not stored
    // one after the other. True when the table then answers for them.
    bool Prepare(const KFlatVertAdjacency* lists, const KSubdivMesh* mesh, int vertCount);
    // The first face of mesh's current level when its faces lie one after
    // the other, else null.
    static const KMeshFace* FaceRun(const KSubdivMesh* mesh);
    // True when the table was made from exactly these.
    bool IsFor(const KFlatVertAdjacency* lists, const KMeshFace* first, int faceCount, int vertCount) const
    {
        return m_built && lists == m_lists && first == m_first && faceCount == m_faceCount &&
               vertCount == m_vertCount;
    }
    // Forgets what the table was made from (its storage is kept): the next
    // IsFor is false until the next Build.
    void MarkStale() { m_built = false; }

    // The pairs of vertex v (0 <= v < the vertex count): 2 * n entries.
    const int32_t* GetPairs(int v, int& n) const
    {
        n = m_count[size_t(v)];
        return m_pairs.data() + 2 * size_t(m_start[size_t(v)]);
    }

private:
    bool m_built = false;
    const KFlatVertAdjacency* m_lists = nullptr;
    const KMeshFace* m_first = nullptr;
    int m_faceCount = 0;
    int m_vertCount = 0;
    // Per vertex the first slot (one per face of its list) and the number
    // of usable faces; two entries per slot.
    std::vector<uint32_t> m_start;
    std::vector<int32_t> m_count;
    std::vector<int32_t> m_pairs;
};

}  // namespace DorvantaSDK
