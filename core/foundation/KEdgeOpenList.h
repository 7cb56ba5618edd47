#pragma once

#include <vector>

#include "core/foundation/KEdgeList.h"

namespace DorvantaSDK {

// An edge list that also marks each edge open: a border edge, used by fewer
// than two faces.
class KEdgeOpenList : public KEdgeList {
public:
    KEdgeOpenList(const KMesh* mesh, const unsigned char* include, const unsigned char* exclude);
    ~KEdgeOpenList() override;

    // 1 for an open edge, 0 otherwise; indexed by edge.
    const unsigned char* GetOpenFlags() const { return open.data(); }
    bool IsOpen(int e) const { return open[e] == 1; }

private:
    std::vector<unsigned char> open;
};

}  // namespace DorvantaSDK
