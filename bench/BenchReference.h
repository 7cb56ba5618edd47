#pragma once

// Uniform refinement of a mesh by the reference subdivision library, for the
// side-by-side subdivision benchmarks. Only built when the library is found.

#ifdef DORVANTA_HAVE_OSD

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {
namespace bench {

struct OsdVertex {
    float x, y, z;
    void Clear(void* = nullptr) { x = y = z = 0; }
    void AddWithWeight(const OsdVertex& s, float w)
    {
        x += w * s.x;
        y += w * s.y;
        z += w * s.z;
    }
};

// Refines the faces given as corner counts and corner lists over the mesh's
// vertices `levels` times with `scheme`, moving every vertex position along.
inline void RefineWithReference(const KMesh& base, const std::vector<int>& perFace,
                                const std::vector<OpenSubdiv::Far::Index>& corners, OpenSubdiv::Sdc::SchemeType scheme,
                                int levels)
{
    using namespace OpenSubdiv;
    typedef Far::TopologyDescriptor Descriptor;
    Descriptor desc;
    desc.numVertices = base.GetVertCount();
    desc.numFaces = (int)perFace.size();
    desc.numVertsPerFace = perFace.data();
    desc.vertIndicesPerFace = corners.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Far::TopologyRefinerFactory<Descriptor>::Create(desc, Far::TopologyRefinerFactory<Descriptor>::Options(scheme, options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
    std::vector<OsdVertex> verts((size_t)refiner->GetNumVerticesTotal());
    for (int i = 0; i < base.GetVertCount(); ++i) {
        const KPoint3& p = *base.GetVert(i);
        verts[i] = OsdVertex{p.x, p.y, p.z};
    }
    Far::PrimvarRefiner primvar(*refiner);
    OsdVertex* src = verts.data();
    for (int level = 1; level <= levels; ++level) {
        OsdVertex* dst = src + refiner->GetLevel(level - 1).GetNumVertices();
        primvar.Interpolate(level, src, dst);
        src = dst;
    }
    benchmark::DoNotOptimize(verts.back());
}

}  // namespace bench
}  // namespace DorvantaSDK

#endif
