#pragma once

#include <climits>
#include <vector>

#include "core/foundation/KOctTree.h"

namespace DorvantaSDK {

// Bounds refresh of an octree: a breadth-first walk collects every node, and
// the destructor refits them from the last to the first, so every child is
// refitted before its parent. Leaves take the exact bounds of their faces'
// vertices (read from the given positions) and a 1 % margin; splits take the
// union of their children. A leaf's box depends on its own faces only, so
// with a leaf range the leaves are refitted on the worker pool, that many to
// a range, before the splits; every box comes out the same.
class BboxRecalcCallback3 : public KOctTree::NodeCallback {
public:
    explicit BboxRecalcCallback3(const KPoint3* verts, int leafRange = INT_MAX);
    ~BboxRecalcCallback3() override;
    int GetTraversal() override { return kBreadthFirst; }
    bool Visit(KOctTree::Node* node) override;

private:
    const KPoint3* m_verts;
    int m_leafRange;
    std::vector<KOctTree::Node*> m_nodes;
};

}  // namespace DorvantaSDK
