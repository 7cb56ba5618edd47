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


struct OsdUV {
    float u, v;
    void Clear(void* = nullptr) { u = v = 0; }
    void AddWithWeight(const OsdUV& s, float w)
    {
        u += w * s.u;
        v += w * s.v;
    }
};

// Refines the faces given as corner counts and corner lists over `points` (x, y, z per vertex)
// `levels` times by Catmull-Clark, moving every vertex position and the face-varying values of
// one UV set (u, v per value, `uvCorners` indexing them per face corner) along.
inline void RefineWithReferenceUV(const std::vector<float>& points, const std::vector<int>& perFace,
                                  const std::vector<int>& corners, const std::vector<float>& uvs,
                                  const std::vector<int>& uvCorners, int levels)
{
    using namespace OpenSubdiv;
    typedef Far::TopologyDescriptor Descriptor;
    Descriptor desc;
    desc.numVertices = (int)points.size() / 3;
    desc.numFaces = (int)perFace.size();
    desc.numVertsPerFace = perFace.data();
    desc.vertIndicesPerFace = corners.data();
    Descriptor::FVarChannel channel;
    channel.numValues = (int)uvs.size() / 2;
    channel.valueIndices = uvCorners.data();
    desc.numFVarChannels = 1;
    desc.fvarChannels = &channel;
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_CORNERS_ONLY);
    std::unique_ptr<Far::TopologyRefiner> refiner(Far::TopologyRefinerFactory<Descriptor>::Create(
        desc, Far::TopologyRefinerFactory<Descriptor>::Options(Sdc::SCHEME_CATMARK, options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
    Far::PrimvarRefiner primvar(*refiner);
    std::vector<OsdVertex> verts((size_t)refiner->GetNumVerticesTotal());
    for (int i = 0; i < desc.numVertices; ++i) verts[i] = OsdVertex{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    std::vector<OsdUV> values((size_t)refiner->GetNumFVarValuesTotal(0));
    for (int i = 0; i < channel.numValues; ++i) values[i] = OsdUV{uvs[2 * i], uvs[2 * i + 1]};
    OsdVertex* src = verts.data();
    OsdUV* uvSrc = values.data();
    for (int level = 1; level <= levels; ++level) {
        OsdVertex* dst = src + refiner->GetLevel(level - 1).GetNumVertices();
        OsdUV* uvDst = uvSrc + refiner->GetLevel(level - 1).GetNumFVarValues(0);
        primvar.Interpolate(level, src, dst);
        primvar.InterpolateFaceVarying(level, uvSrc, uvDst, 0);
        src = dst;
        uvSrc = uvDst;
    }
    benchmark::DoNotOptimize(verts.back());
    benchmark::DoNotOptimize(values.back());
}

}  // namespace bench
}  // namespace DorvantaSDK

#endif
