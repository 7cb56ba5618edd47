#pragma once

#include <vector>

#include "core/foundation/KEdgeList.h"

namespace DorvantaSDK {

// An edge list that also keeps each edge's mark bit from its face record
// (1 visible, 0 hidden), for wireframe drawing.
class KEdgeVisList : public KEdgeList {
public:
    KEdgeVisList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    ~KEdgeVisList() override;

    const unsigned char* GetVisibleFlags() const { return visible.data(); }
    bool IsVisible(int e) const { return visible[e] == 1; }

private:
    std::vector<unsigned char> visible;
};

}  // namespace DorvantaSDK
