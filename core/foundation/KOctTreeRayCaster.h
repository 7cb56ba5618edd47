#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KMesh;
class KOctTree;

// Nearest-hit ray casts against a built KOctTree, for callers that cast
// very many rays from several threads at once. The tree's nodes are copied
// into flat arrays of boxes, and a ray visits only nodes whose box it
// crosses before the nearest hit found so far (and before a distance limit),
// nearest box first, and tests only faces in small groups whose box it
// crosses; the nodes' bounding spheres, which the tree's own ray queries cull with, reach far
// past the thin boxes of a surface.
//
// A cast answers what KOctTree::IntersectRayNearest answers for the same
// ray: the search starts where the ray enters the root box (at the origin
// when it lies inside), hits nearer than 1,000,000 direction lengths count,
// and each face is tested with the same ray-triangle test, so the nearest
// hit's face, distance, point and weights are the same. Where several faces
// share the nearest distance the one with the lowest index is answered,
// whatever the order the boxes were visited in.
//
// The caster keeps pointers into the tree's mesh: the tree must outlive it
// and must not be rebuilt or refitted meanwhile.
class KOctTreeRayCaster {
public:
    explicit KOctTreeRayCaster(const KOctTree& tree);

    struct Hit {
        int face = -1;  // index in the tree's mesh
        float distance = 0.0f;
        KPoint3 point;
        KPoint3 barycentric;
    };
    // Nodes waiting during one cast; one per thread, reused across casts.
    struct Stack {
        struct Entry {
            int node;
            float entry;
        };
        std::vector<Entry> entries;
    };

    // The nearest hit whose distance from the origin (in direction lengths)
    // is below maxDistance; back faces are skipped when cullBackFaces is
    // set. False, hit untouched, when there is none or the tree is empty.
    bool Nearest(const KPoint3& origin, const KPoint3& direction, bool cullBackFaces, float maxDistance, Stack& stack,
                 Hit& hit) const;

    bool IsEmpty() const { return m_nodes.empty(); }

private:
    struct Node {
        KPoint3 min, max;  // widened a little, see the constructor
        int32_t first;     // first child node, or first of m_groups
        int32_t count;     // children, or groups
        bool leaf;
    };

    // A run of up to kGroupSize faces of one leaf, in the leaf's order, with
    // the widened box around them: a leaf's faces are tested group by group,
    // and the ray-triangle test runs only for the groups the ray crosses.
    // (The faces of a leaf lie close together; boxes per face would cost
    // more memory than the tests they save.)
    struct Group {
        KPoint3 min, max;
        int32_t first, count;  // entries of m_faces
    };
    enum { kGroupSize = 4 };

    const KMesh* m_mesh = nullptr;
    KPoint3 m_rootMin, m_rootMax;  // the root box as the tree has it
    float m_pad = 0.0f;            // how far every box is widened
    std::vector<Node> m_nodes;     // the root first; a split's children side by side
    std::vector<Group> m_groups;   // each leaf's side by side
    std::vector<int32_t> m_faces;  // the leaves' faces, each leaf's side by side
};

}  // namespace DorvantaSDK
