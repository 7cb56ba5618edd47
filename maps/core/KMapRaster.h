#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/KGeometry.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KUVChannel.h"
#include "core/engine/KProgressCallback.h"

namespace DorvantaSDK {

// Why a map bake did not run or stopped. The bakes answer false and keep the
// reason; the host maps turn it into a message.
enum KMapBakeError {
    kMapBakeOk = 0,
    kMapBakeMissingInput,       // a mesh, UV set, array or colour store is missing
    kMapBakeNoFaces,            // the UV set has no faces
    kMapBakeFaceCountMismatch,  // the UV set and the mesh differ in face count
    kMapBakeMissingUVs,         // a face corner has no UV
    kMapBakeOverlappingUVs,     // two UV triangles cover the same texel
    kMapBakeBadSize,            // a map side of 0, or more texels than a map may hold
};

// One sentence per reason, for the host's messages.
const char* DescribeMapBakeError(int error);

// The largest map, in texels: the host image holds no more.
const uint64_t kMaxMapTexels = uint64_t(1) << 28;
// True for sizes a map can be allocated with.
bool IsValidMapSize(unsigned width, unsigned height);

// Texel rows per worker of a bake, at the least: a map with fewer rows than
// twice this runs on the calling thread. Process-wide; the benchmarks set it
// to the map height to measure one worker.
void SetMapBakeMinRows(int rows);
int GetMapBakeMinRows();

// Where the samples of a texel lie: the displacement and vertex-colour maps
// offset them by 0.3535 and 0.25 texel widths, the normal map by 0.15 and 0.25.
enum KMapSampleTable { kMapSamplesWide = 0, kMapSamplesNarrow = 1 };
enum { kMapMaxSamples = 20 };
// Writes the sample positions of texel (u, v) into out (room for
// kMapMaxSamples) and answers how many there are. Both axes use the texel
// width du. Counts other than 2 to 5 take the texel position alone.
int GetMapSamples(KMapSampleTable table, unsigned count, float u, float v, float du, KPoint2* out);

// The texel box of a UV triangle: its bounds snapped outward to the texel
// grid of each axis and clamped to 0..1. False when a bound is not finite.
bool GetTexelBox(const KPoint2& t0, const KPoint2& t1, const KPoint2& t2, float du, float dv, KPoint2& min,
                 KPoint2& max);

// The face walk that every map bake shares. Faces are taken in order; each
// visits the texel walk of its snapped box (v outer, u inner, both stepping
// by one texel in floats and including the upper edge), and a texel whose
// samples fall inside the UV triangle (every barycentric weight in 0..1) gets
// the face's value, so the last face to reach a texel decides it.
//
// The walk runs on the worker pool with the map's rows dealt among the
// workers in blocks: each worker takes every face in order but only the
// texels of its own rows, so every texel sees the same faces in the same
// order as a single walk would, and the result does not depend on the
// worker count. Progress
// is reported on the calling thread between slices of faces (about 20 per
// bake). A texel that lies strictly inside two different UV triangles is an
// overlap; the walk finishes and answers kMapBakeOverlappingUVs.
//
// The shader gives, all safe to call from every worker at once:
//   Face, Sum, Scratch                      default-constructible types
//   void BeginFace(int face, Face&) const   per-face values
//   bool AddSample(const Face&, const KPoint3& weights, Sum&, Scratch&) const
//                                           false when the sample must not count
//   void Store(const Face&, const Sum&, int count, size_t texel) const
// One bake's progress display and outcome: Begin at construction (the
// display comes from the map's CreateProgress and is deleted here), End and
// the stored error at Finish, which answers whether the bake succeeded.
class KMapBakeRun {
public:
    KMapBakeRun(KProgressCallback* progress, int& error) : m_progress(progress), m_error(error)
    {
        if (m_progress) m_progress->Begin();
    }
    ~KMapBakeRun() { delete m_progress; }
    KMapBakeRun(const KMapBakeRun&) = delete;
    KMapBakeRun& operator=(const KMapBakeRun&) = delete;

    bool Finish(int error)
    {
        if (m_progress) m_progress->End();
        m_error = error;
        return error == kMapBakeOk;
    }
    KProgressCallback* Progress() const { return m_progress; }

private:
    KProgressCallback* m_progress;
    int& m_error;
};

class KMapRaster {
public:
    // selection: one byte per face (non-zero selected) or null; it is only
    // read when selectedOnly is set.
    KMapRaster(const KUVChannel* uvs, unsigned width, unsigned height, unsigned sampleCount, KMapSampleTable table,
               bool selectedOnly, const unsigned char* selection);

    // kMapBakeOk, or why the UV set cannot be baked: no faces, a face count
    // other than meshFaces (not compared when negative), a corner without a
    // UV.
    int CheckUVs(int meshFaces) const;

    template <class Shader>
    int Run(const Shader& shader, KProgressCallback* progress) const;

private:
    bool Skipped(int face) const { return m_selectedOnly && m_selection && !m_selection[face]; }

    const KUVChannel* m_uvs;
    unsigned m_width, m_height;
    unsigned m_sampleCount;
    KMapSampleTable m_table;
    bool m_selectedOnly;
    const unsigned char* m_selection;
};

template <class Shader>
int KMapRaster::Run(const Shader& shader, KProgressCallback* progress) const
{
    const int faceCount = (int)m_uvs->GetFaceCount();
    const float du = 1.0f / (float)m_width;
    const float dv = 1.0f / (float)m_height;
    const float rowScale = (float)(m_height - 1);
    const float colScale = (float)(m_width - 1);
    // A sample this far inside every edge is inside for sure; two faces
    // holding one texel's sample that deep overlap. Shared edges never do.
    const float kDeepInside = 1e-4f;
    std::vector<int32_t> owner((size_t)m_width * m_height, -1);
    std::atomic<bool> overlap(false);

    // Every face's UVs and texel box, found once so that the workers, which
    // each look at every face, only compare rows. A face without a box (it
    // is skipped, lies outside 0..1 or has a corner that is not finite) gets
    // an empty row range.
    struct FaceBox {
        KPoint2 t[3];
        KPoint2 lo, hi;
        int rowLo, rowHi;
    };
    std::vector<FaceBox> boxes((size_t)faceCount);
    KParallelFor(faceCount, 4096, [&](int begin, int end) {
        for (int f = begin; f < end; ++f) {
            FaceBox& b = boxes[f];
            b.rowLo = 0;
            b.rowHi = -1;
            if (Skipped(f)) continue;
            m_uvs->GetFaceUVs(f, b.t[0], b.t[1], b.t[2]);
            if (!GetTexelBox(b.t[0], b.t[1], b.t[2], du, dv, b.lo, b.hi)) continue;
            if (b.lo.v > b.hi.v || b.lo.u > b.hi.u) continue;
            b.rowLo = (int)(rowScale * b.lo.v);
            b.rowHi = (int)(rowScale * b.hi.v);
        }
    });

    // Rows are dealt to the lanes (one per worker) in blocks, round robin:
    // faces come in an order that follows the layout closely, so contiguous
    // row ranges would leave all but one worker idle in each slice of faces.
    const int kBlockRows = 8;
    const int minRows = GetMapBakeMinRows();
    int lanes = std::min(KParallelWorkerCount(), (int)m_height / std::max(1, minRows));
    lanes = std::max(1, lanes);
    auto owns = [lanes, kBlockRows](int row, int lane) { return (row / kBlockRows) % lanes == lane; };
    auto touches = [&](const FaceBox& box, int lane) {
        if (box.rowHi < box.rowLo) return false;
        if (lanes == 1 || box.rowHi - box.rowLo >= lanes * kBlockRows) return true;
        for (int b = box.rowLo / kBlockRows; b <= box.rowHi / kBlockRows; ++b)
            if (b % lanes == lane) return true;
        return false;
    };

    auto walk = [&](int firstFace, int endFace, int lane) {
        typename Shader::Scratch scratch;
        typename Shader::Face face;
        typename Shader::Sum sum;
        KPoint2 samples[kMapMaxSamples];
        for (int f = firstFace; f < endFace; ++f) {
            const FaceBox& box = boxes[f];
            if (!touches(box, lane)) continue;
            const KPoint2 &t0 = box.t[0], &t1 = box.t[1], &t2 = box.t[2], &lo = box.lo, &hi = box.hi;
            shader.BeginFace(f, face);
            for (float v = lo.v; v <= hi.v; v += dv) {
                const int row = (int)(rowScale * v);
                if (!owns(row, lane)) continue;
                for (float u = lo.u; u <= hi.u; u += du) {
                    sum = typename Shader::Sum();
                    int count = 0;
                    bool deep = false;
                    const int n = GetMapSamples(m_table, m_sampleCount, u, v, du, samples);
                    for (int s = 0; s < n; ++s) {
                        const KPoint3 b = GetBarycentric2D(t0, t1, t2, samples[s]);
                        if (!(b.x >= 0.0f && b.x <= 1.0f && b.y >= 0.0f && b.y <= 1.0f && b.z >= 0.0f &&
                              b.z <= 1.0f))
                            continue;
                        if (b.x > kDeepInside && b.y > kDeepInside && b.z > kDeepInside) deep = true;
                        if (shader.AddSample(face, b, sum, scratch)) ++count;
                    }
                    const size_t texel = (size_t)row * m_width + (size_t)(int)(colScale * u);
                    if (deep) {
                        if (owner[texel] >= 0 && owner[texel] != f) overlap.store(true, std::memory_order_relaxed);
                        owner[texel] = f;
                    }
                    if (count > 0) shader.Store(face, sum, count, texel);
                }
            }
        }
    };

    const int step = std::max(1, faceCount / 20);
    for (int first = 0; first < faceCount; first += step) {
        if (progress && !Skipped(first)) progress->SetProgress((float)first / (float)faceCount);
        const int end = std::min(faceCount, first + step);
        KParallelFor(lanes, 1, [&](int laneBegin, int laneEnd) {
            for (int lane = laneBegin; lane < laneEnd; ++lane) walk(first, end, lane);
        });
    }
    return overlap.load() ? kMapBakeOverlappingUVs : kMapBakeOk;
}

}  // namespace DorvantaSDK
