#pragma once

#include <vector>

#include "core/foundation/KOctTree.h"

namespace DorvantaSDK {

// Bounds refresh of an octree: a breadth-first walk collects every node, and
// the destructor refits them from the last to the first, so every child is
// refitted before its parent. Leaves take the exact bounds of their faces'
// vertices (read from the given positions) and a 1 % margin; splits take the
// union of their children.
class BboxRecalcCallback3 : public KOctTree::NodeCallback {
public:
    explicit BboxRecalcCallback3(const KPoint3* verts);
    ~BboxRecalcCallback3() override;
    int GetTraversal() override { return kBreadthFirst; }
    bool Visit(KOctTree::Node* node) override;

private:
    const KPoint3* m_verts;
    std::vector<KOctTree::Node*> m_nodes;
};

}  // namespace DorvantaSDK
