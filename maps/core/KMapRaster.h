#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/KGeometry.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KUVChannel.h"
#include "maps/core/KProgressCallback.h"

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

// The face walk that every map bake shares. Faces are taken in order; each
// visits the texel walk of its snapped box (v outer, u inner, both stepping
// by one texel in floats and including the upper edge), and a texel whose
// samples fall inside the UV triangle (every barycentric weight in 0..1) gets
// the face's value, so the last face to reach a texel decides it.
//
// The map's rows are cut into blocks, and every face is filed, in face
// order, under each block its box reaches. The workers take blocks one at a
// time and walk the faces of a block in that order, writing only the block's
// rows: every texel sees the same faces in the same order as a single walk
// would, so the result does not depend on the worker count. Progress is
// reported on the calling thread while the workers run, with the fractions
// a walk over the faces reports (about 20 per bake). A sample point that
// lies strictly inside two different UV triangles is an overlap; the walk
// finishes and answers kMapBakeOverlappingUVs.
//
// The shader gives, all safe to call from every worker at once:
//   Face, Sum, Scratch                      default-constructible types
//   void BeginFace(int face, Face&) const   per-face values
//   bool AddSample(const Face&, const KPoint3& weights, Sum&, Scratch&) const
//                                           false when the sample must not count
//   void Store(const Face&, const Sum&, int count, size_t texel) const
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

    // Rows per block of the walk.
    enum { kBlockRows = 4 };

private:
    bool Skipped(int face) const { return m_selectedOnly && m_selection && !m_selection[face]; }
    // Face f's UVs and snapped texel box; false when the face is skipped,
    // has a corner that is not finite or its box is empty.
    bool FaceBox(int f, KPoint2 t[3], KPoint2& lo, KPoint2& hi) const;

    // The faces of every block of rows, each block's in face order: block b
    // lists faces[start[b]] up to faces[start[b + 1]].
    struct Bins {
        std::vector<int64_t> start;
        std::vector<int32_t> faces;
        int blocks = 0;
    };
    void FileFaces(Bins& bins) const;

    // Calls work(lane, block) for every block, the blocks dealt out one at
    // a time to the lanes, and reports progress on the calling thread.
    void RunBlocks(const Bins& bins, int lanes, KProgressCallback* progress,
                   const std::function<void(int lane, int block)>& work) const;

    const KUVChannel* m_uvs;
    unsigned m_width, m_height;
    unsigned m_sampleCount;
    KMapSampleTable m_table;
    bool m_selectedOnly;
    const unsigned char* m_selection;
    float m_du, m_dv;
};

template <class Shader>
int KMapRaster::Run(const Shader& shader, KProgressCallback* progress) const
{
    const float du = m_du, dv = m_dv;
    const float rowScale = (float)(m_height - 1);
    const float colScale = (float)(m_width - 1);
    // A sample this far inside every edge is inside for sure; two faces
    // holding one sample point that deep overlap. Shared edges never do.
    const float kDeepInside = 1e-4f;
    KPoint2 probe[kMapMaxSamples];
    const int tracked = GetMapSamples(m_table, m_sampleCount, 0.0f, 0.0f, du, probe);
    Bins bins;
    FileFaces(bins);

    const int minRows = GetMapBakeMinRows();
    int lanes = std::min(KParallelWorkerCount(), (int)m_height / std::max(1, minRows));
    lanes = std::max(1, std::min(lanes, bins.blocks));

    // Per lane: the shader's scratch and, per sample point of the walk
    // positions whose texels lie in the block, the last face that held it
    // deep inside, stamped with the block (so the array needs no clearing
    // between blocks). A texel is not a sample point: walk positions 0 and 1
    // of an axis land on its first texel. Each lane has cache lines of its
    // own: the scratch is written on every sample.
    struct alignas(64) Lane {
        typename Shader::Scratch scratch;
        std::vector<uint64_t> owners;
    };
    std::vector<Lane> laneState((size_t)lanes);
    std::atomic<bool> overlap(false);

    RunBlocks(bins, lanes, progress, [&](int laneIndex, int block) {
        Lane& lane = laneState[laneIndex];
        const size_t slotsPerRow = ((size_t)m_width + 1) * tracked;
        if (lane.owners.empty()) lane.owners.assign((kBlockRows + 2) * slotsPerRow, 0);
        const int rowFirst = block * kBlockRows;
        const int rowLast = rowFirst + kBlockRows - 1;
        const uint64_t stamp = (uint64_t)(block + 1) << 32;
        typename Shader::Face face;
        typename Shader::Sum sum;
        KPoint2 samples[kMapMaxSamples];
        KPoint2 t[3], lo, hi;
        for (int64_t e = bins.start[block]; e < bins.start[block + 1]; ++e) {
            const int f = bins.faces[e];
            if (!FaceBox(f, t, lo, hi)) continue;
            shader.BeginFace(f, face);
            for (float v = lo.v; v <= hi.v; v += dv) {
                const int row = (int)(rowScale * v);
                if (row < rowFirst) continue;
                if (row > rowLast) break;
                // The walk position's index along v, counted from the block.
                const int slotRow = (int)(v * (float)m_height + 0.5f) - rowFirst;
                uint64_t* owners =
                    slotRow >= 0 && slotRow < kBlockRows + 2 ? lane.owners.data() + slotRow * slotsPerRow : nullptr;
                for (float u = lo.u; u <= hi.u; u += du) {
                    sum = typename Shader::Sum();
                    int count = 0;
                    const int col = (int)(colScale * u);
                    const int n = GetMapSamples(m_table, m_sampleCount, u, v, du, samples);
                    for (int s = 0; s < n; ++s) {
                        const KPoint3 b = GetBarycentric2D(t[0], t[1], t[2], samples[s]);
                        if (!(b.x >= 0.0f && b.x <= 1.0f && b.y >= 0.0f && b.y <= 1.0f && b.z >= 0.0f &&
                              b.z <= 1.0f))
                            continue;
                        if (owners && b.x > kDeepInside && b.y > kDeepInside && b.z > kDeepInside) {
                            uint64_t& owner = owners[(size_t)(u * (float)m_width + 0.5f) * tracked + s];
                            if ((owner & ~uint64_t(0xffffffffu)) == stamp && (uint32_t)owner != (uint32_t)f)
                                overlap.store(true, std::memory_order_relaxed);
                            owner = stamp | (uint32_t)f;
                        }
                        if (shader.AddSample(face, b, sum, lane.scratch)) ++count;
                    }
                    if (count > 0) shader.Store(face, sum, count, (size_t)row * m_width + (size_t)col);
                }
            }
        }
    });
    return overlap.load() ? kMapBakeOverlappingUVs : kMapBakeOk;
}

}  // namespace DorvantaSDK
