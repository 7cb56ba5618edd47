#pragma once

// The host-side input of the binding benchmarks: a gently waved grid of side x side quads as host
// mesh data (the same surface as MakeGrid in BenchGrid.h). Needs a host session.

#include <cmath>

#include <reze/MFloatPointArray.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MIntArray.h>

namespace DorvantaSDK {
namespace bench {

inline MObject MakeHostGrid(int side)
{
    MFloatPointArray points;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            points.append(MFloatPoint(float(x), float(y), 0.2f * std::sin(0.3f * x) * std::cos(0.2f * y)));
    MIntArray counts, loops;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = y * (side + 1) + x;
            counts.append(4);
            for (int c : {v, v + 1, v + side + 2, v + side + 1}) loops.append(c);
        }
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFnMesh().create(static_cast<int>(points.length()), static_cast<int>(counts.length()), points, counts, loops, data);
    return data;
}

}  // namespace bench
}  // namespace DorvantaSDK
