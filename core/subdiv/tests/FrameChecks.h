#pragma once

// Deltas to turn through tangent bases, and the bases' records compared value for value.

#include <gtest/gtest.h>

#include <memory>

#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {
namespace testing {

// A delta mesh of the bases' shape holding a varied delta on every vertex.
inline std::unique_ptr<KSubdivMesh> Deltas(const KSubdivMesh& shape)
{
    auto d = std::make_unique<KSubdivMesh>(shape);
    const int n = d->GetLevelVertCount(d->GetLevelCount() - 1);
    for (int i = 0; i < n; ++i)
        d->SetGlobalVert(i, KPoint3(0.1f * (i % 7) - 0.3f, 0.05f * (i % 5), 0.2f - 0.03f * (i % 11)));
    return d;
}

// The normals and tangents two bases recorded, level by level.
inline void ExpectSameRecords(const KMeshBasesUV2& a, const KMeshBasesUV2& b)
{
    EXPECT_EQ(a.GetLastLevel(), b.GetLastLevel());
    EXPECT_EQ(a.GetCornerNormals(), b.GetCornerNormals());
    for (int L = 0; L < a.GetLevelCount(); ++L) {
        EXPECT_EQ(a.GetFaceTangents(L), b.GetFaceTangents(L));
        EXPECT_EQ(a.GetFaceBitangents(L), b.GetFaceBitangents(L));
    }
}

}  // namespace testing
}  // namespace DorvantaSDK
