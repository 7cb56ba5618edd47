#pragma once

// The meshes one stroke brushes, each measured on its own. A lone mesh is one
// piece; a lead sculpting its followers' meshes with its own brushes a
// composite of one piece per mesh, whose vertices are one run of the
// composite's level. The brushes whose strength follows the size of the mesh
// take each vertex's from its own piece, so that a mesh is brushed as it
// would be alone, whatever other meshes share the tool and wherever they are.

#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KOctTree;
class KSubdivMeshComp;

class KMeshExtents {
public:
    // Measures the tree's mesh as it is now: one piece per mesh of `comp`
    // when the tree's mesh is the composite's current level, else one piece.
    // Main thread.
    void Measure(const KOctTree& tree, const KSubdivMeshComp* comp);

    // The piece of vertex v (0 before any measure). Any thread.
    int PieceOf(int v) const
    {
        int k = static_cast<int>(pieces.size()) - 1;
        while (k > 0 && v < pieces[static_cast<size_t>(k)].first) --k;
        return k > 0 ? k : 0;
    }
    int Count() const { return pieces.empty() ? 1 : static_cast<int>(pieces.size()); }
    // Vertex v's entry of one value per piece (Count() of them). Any thread.
    float ValueOf(const std::vector<float>& perPiece, int v) const
    {
        return perPiece.size() == 1 ? perPiece[0] : perPiece[static_cast<size_t>(PieceOf(v))];
    }
    // One value per piece, fn(k) for piece k.
    template <class Fn>
    std::vector<float> PerPiece(Fn fn) const
    {
        std::vector<float> values(static_cast<size_t>(Count()));
        for (int k = 0; k < Count(); ++k) values[static_cast<size_t>(k)] = fn(k);
        return values;
    }

    // Piece k's box diagonal against the box of a radius-1 sphere, the size
    // attract's pull and sharpen's amount were set for; 0 for a piece with no
    // finite extent.
    float Scale(int k) const;
    // The size push, pull and restore take their depth from: piece k's box,
    // its flat sides widened and, past a tree leaf's worth of faces, a margin
    // added as a new tree's root is.
    float Extent(int k) const;

private:
    struct Piece {
        int first = 0;       // the piece's first vertex in the tree's mesh
        int faceCount = 0;
        bool boxed = false;  // false: no vertices, the tree's extent stands in
        KPoint3 lo, hi;
    };
    std::vector<Piece> pieces;
    float treeExtent = 0.0f;
};

}  // namespace DorvantaSDK
