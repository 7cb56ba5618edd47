#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace DorvantaSDK {

class KFlatVertAdjacency;
class KSubdivMesh;
struct KMeshFace;

// What the face smoothing of positions reads for each vertex of a level,
// kept for the steps of a stroke: for every usable face of the vertex, in
// the order of its vertex-face list, the face's other two corners (the
// next one round the face, then the previous one), -1 for a corner whose
// edge to the vertex is the diagonal that splits a source quad. A face is
// usable when its index is inside the level and its three corners are
// below the vertex count; a vertex with fewer than three faces in its list
// has no pairs.
//
// A vertex's pairs are found from its face records the first time a step
// of the stroke smooths it, and read in one run by the later steps, which
// then load no face record: at a fine level a vertex's faces lie far apart
// in memory. The table answers only for the lists, faces and vertex count
// it was begun with (IsFor), and only until MarkStale (every press).
class KSmoothFacePairs {
public:
    // Begins the table for the lists and the current level of mesh with
    // vertCount vertices: every vertex unfound. Storage is kept from stroke
    // to stroke. False (and the table answers for nothing) when the
    // level's faces are not stored one after the other.
    bool Begin(const KFlatVertAdjacency* lists, const KSubdivMesh* mesh, int vertCount);
    // The first face of mesh's current level when its faces lie one after
    // the other, else null.
    static const KMeshFace* FaceRun(const KSubdivMesh* mesh);
    // True when the table was begun with exactly these.
    bool IsFor(const KFlatVertAdjacency* lists, const KMeshFace* first, int faceCount, int vertCount) const
    {
        return m_begun && lists == m_lists && first == m_first && faceCount == m_faceCount &&
               vertCount == m_vertCount;
    }
    // The next IsFor is false until the next Begin.
    void MarkStale() { m_begun = false; }

    // The pairs of vertex v (0 <= v < the vertex count): 2 * n entries,
    // found now when no step of the stroke found them yet. Called from the
    // workers: only one thread may ask for a given vertex at a time.
    const int32_t* GetPairs(int v, int& n);

    // Beside the pairs, the same entries as the smoothing's step terms:
    // each corner named by what the caller keeps for it (its stroke slot),
    // found once for the stroke and read by every later step that lists
    // the vertex. They answer while the caller's names stay (until
    // ForgetTerms, or the next Begin).
    // Where the terms of vertex v (whose pairs were found) start, as an
    // index into GetTermBase: the same place as its pairs.
    uint32_t TermStart(int v) const;
    int32_t* GetTermBase() const { return m_terms.get(); }
    // True when v's terms were written since the last ForgetTerms, with
    // their flags; MarkTerms notes them written (one thread per vertex).
    bool HasTerms(int v, int& flags) const
    {
        if (m_termStamp[size_t(v)] != m_termGen) return false;
        flags = m_termFlags[size_t(v)];
        return true;
    }
    void MarkTerms(int v, int flags)
    {
        m_termFlags[size_t(v)] = int8_t(flags);
        m_termStamp[size_t(v)] = m_termGen;
    }
    // Every vertex's terms unwritten (the names they hold are given up).
    void ForgetTerms();

private:
    void Find(int v);

    bool m_begun = false;
    const KFlatVertAdjacency* m_lists = nullptr;
    const KMeshFace* m_first = nullptr;
    int m_faceCount = 0;
    int m_vertCount = 0;
    int m_listed = 0;  // the vertices with an entry in the lists
    const int* m_listBase = nullptr;
    // Per vertex the number of usable faces, -1 while unfound; two entries
    // per slot of the vertex's list, at the list's own offsets.
    std::vector<int32_t> m_count;
    std::vector<int32_t> m_pairs;
    // The terms (as many entries as the pairs; pages the system commits
    // only where a term is written), per vertex the generation that wrote
    // them and their flags.
    struct FreeTerms {
        void operator()(int32_t* p) const { std::free(p); }
    };
    std::unique_ptr<int32_t[], FreeTerms> m_terms;
    size_t m_termCapacity = 0;
    std::vector<uint32_t> m_termStamp;
    std::vector<int8_t> m_termFlags;
    uint32_t m_termGen = 1;
};

}  // namespace DorvantaSDK
