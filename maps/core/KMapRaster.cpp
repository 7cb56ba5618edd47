// The texel grid, sample positions and UV checks shared by the map bakes.
#include "maps/core/KMapRaster.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace DorvantaSDK {

namespace {

// Atomic, since one thread may set it while a bake on another reads it. Run divides the map height
// by this value to cap its lanes: at 8, a map of 64 rows gets at most 8 lanes and one of 15 rows
// gets 1.
std::atomic<int> g_minRows(8);

}  // namespace

const char* DescribeMapBakeError(int error)
{
    switch (error) {
    case kMapBakeOk: return "no error";
    case kMapBakeMissingInput: return "the mesh, its UV set or the map arrays are missing";
    case kMapBakeNoFaces: return "the UV set has no faces";
    case kMapBakeFaceCountMismatch: return "the UV set and the mesh differ in face count";
    case kMapBakeMissingUVs: return "the UV set has faces without UVs";
    case kMapBakeOverlappingUVs: return "the UV set has overlapping faces";
    case kMapBakeBadSize: return "the map size must be between 1 and the largest image size";
    }
    return "unknown error";
}

bool IsValidMapSize(unsigned width, unsigned height)
{
    // The product is taken in 64 bits, because 65536 x 65536 would wrap to 0 in 32 bits and pass
    // the limit.
    return width > 0 && height > 0 && (uint64_t)width * height <= kMaxMapTexels;
}

void SetMapBakeMinRows(int rows) { g_minRows.store(rows < 1 ? 1 : rows); }

int GetMapBakeMinRows() { return g_minRows.load(); }

int GetMapSamples(KMapSampleTable table, unsigned count, float u, float v, float du, KPoint2* out)
{
    const float q = 0.25f * du;
    const float e = (table == kMapSamplesWide ? 0.3535f : 0.15f) * du;
    // The three- and five-sample patterns use the wide offset only in the
    // wide table.
    const float d = table == kMapSamplesWide ? e : q;
    switch (count) {
    case 2:
        out[0] = KPoint2(u + e, v + e);
        out[1] = KPoint2(u - e, v - e);
        return 2;
    case 3:
        out[0] = KPoint2(u + d, v + d);
        out[1] = KPoint2(u, v - q);
        out[2] = KPoint2(u - q, v);
        return 3;
    case 4:
        out[0] = KPoint2(u - q, v);
        out[1] = KPoint2(u, v - q);
        out[2] = KPoint2(u + q, v);
        out[3] = KPoint2(u, v + q);
        return 4;
    case 5:
        out[0] = KPoint2(u, v);
        out[1] = KPoint2(u - d, v - d);
        out[2] = KPoint2(u + d, v - d);
        out[3] = KPoint2(u + d, v + d);
        out[4] = KPoint2(u - d, v + d);
        return 5;
    default:
        out[0] = KPoint2(u, v);
        return 1;
    }
}

bool GetTexelBox(const KPoint2& t0, const KPoint2& t1, const KPoint2& t2, float du, float dv, KPoint2& lo,
                 KPoint2& hi)
{
    // Starting from 1 and 0 keeps lo at or below 1 and hi at or above 0, so a triangle wholly
    // outside the unit square gets a box at the border.
    lo = KPoint2(1.0f, 1.0f);
    hi = KPoint2(0.0f, 0.0f);
    for (const KPoint2* t : {&t0, &t1, &t2}) {
        // std::min and std::max would pass over a NaN in silence, so each corner is tested before
        // it enters the bounds.
        if (!std::isfinite(t->u) || !std::isfinite(t->v)) return false;
        lo.u = std::min(lo.u, t->u);
        lo.v = std::min(lo.v, t->v);
        hi.u = std::max(hi.u, t->u);
        hi.v = std::max(hi.v, t->v);
    }
    // With du = 0.25, bounds of 0.30 and 0.60 become 1 * 0.25 = 0.25 and (2 + 1) * 0.25 = 0.75. An
    // upper bound already on a grid line still moves out by one texel.
    lo.u = std::trunc(lo.u / du) * du;
    hi.u = (std::trunc(hi.u / du) + 1.0f) * du;
    lo.v = std::trunc(lo.v / dv) * dv;
    hi.v = (std::trunc(hi.v / dv) + 1.0f) * dv;
    lo.u = std::max(lo.u, 0.0f);
    lo.v = std::max(lo.v, 0.0f);
    hi.u = std::min(hi.u, 1.0f);
    hi.v = std::min(hi.v, 1.0f);
    return true;
}

// Keeps only the pointers, so uvs and selection must outlive the raster. Run reads m_uvs without a
// test; CheckUVs has to come first, as it refuses a null set and sizes that would make m_du or
// m_dv infinite.
KMapRaster::KMapRaster(const KUVChannel* uvs, unsigned width, unsigned height, unsigned sampleCount,
                       KMapSampleTable table, bool selectedOnly, const unsigned char* selection)
    : m_uvs(uvs), m_width(width), m_height(height), m_sampleCount(sampleCount), m_table(table),
      m_selectedOnly(selectedOnly), m_selection(selection), m_du(1.0f / (float)width), m_dv(1.0f / (float)height)
{
}

// FileFaces calls this to choose a face's blocks and Run calls it again in each of them, so the
// answer must depend on nothing that changes during a bake.
bool KMapRaster::FaceBox(int f, KPoint2 t[3], KPoint2& lo, KPoint2& hi) const
{
    if (Skipped(f)) return false;
    m_uvs->GetFaceUVs(f, t[0], t[1], t[2]);
    if (!GetTexelBox(t[0], t[1], t[2], m_du, m_dv, lo, hi)) return false;
    return lo.v <= hi.v && lo.u <= hi.u;
}

void KMapRaster::FileFaces(Bins& bins) const
{
    const int faceCount = (int)m_uvs->GetFaceCount();
    // Rounds up, so a height of 10 gives 3 blocks, the last with 2 rows.
    const int blocks = ((int)m_height + kBlockRows - 1) / kBlockRows;
    // Must match the row formula in Run, or faces would be filed under blocks whose rows they
    // don't write. With 10 rows, v = 1 gives row 9, in block 2.
    const float rowScale = (float)(m_height - 1);
    bins.blocks = blocks;
    // The faces are cut into chunks that are filed side by side: each chunk
    // counts its faces per block, the counts give every chunk its place in
    // every block (chunks in face order), and each chunk then writes its
    // faces there in order.
    const int kFacesPerChunk = 16384;
    const int chunks = std::max(1, std::min(256, faceCount / kFacesPerChunk));
    std::vector<int64_t> counts((size_t)chunks * blocks, 0);
    auto chunkFaces = [&](int c, int& begin, int& end) {
        // The product needs 64 bits for large meshes. One chunk's end equals the next one's begin,
        // so every face falls in exactly one chunk.
        begin = (int)((int64_t)faceCount * c / chunks);
        end = (int)((int64_t)faceCount * (c + 1) / chunks);
    };
    // The first and last block of every face, -1 for a face without a box.
    std::vector<int32_t> firstBlock((size_t)faceCount), lastBlock((size_t)faceCount);
    // No locks are needed: a chunk writes only its own row of counts and the block entries of its
    // own faces.
    KParallelFor(chunks, 1, [&](int cBegin, int cEnd) {
        KPoint2 t[3], lo, hi;
        for (int c = cBegin; c < cEnd; ++c) {
            int64_t* count = counts.data() + (size_t)c * blocks;
            int begin, end;
            chunkFaces(c, begin, end);
            for (int f = begin; f < end; ++f) {
                if (!FaceBox(f, t, lo, hi)) {
                    firstBlock[f] = lastBlock[f] = -1;
                    continue;
                }
                firstBlock[f] = (int)(rowScale * lo.v) / kBlockRows;
                lastBlock[f] = (int)(rowScale * hi.v) / kBlockRows;
                for (int b = firstBlock[f]; b <= lastBlock[f]; ++b) ++count[b];
            }
        }
    });
    bins.start.assign((size_t)blocks + 1, 0);
    int64_t total = 0;
    // Turns counts into write positions. If chunks 0 and 1 count 3 and 2 faces in block 0, then 1
    // and 4 in block 1, start becomes 0, 5, 10; chunk 0 writes from 0 and 5, chunk 1 from 3 and 6.
    for (int b = 0; b < blocks; ++b) {
        bins.start[b] = total;
        for (int c = 0; c < chunks; ++c) {
            int64_t& n = counts[(size_t)c * blocks + b];
            const int64_t here = n;
            n = total;  // the chunk's place in the block
            total += here;
        }
    }
    bins.start[blocks] = total;
    bins.faces.resize((size_t)total);
    KParallelFor(chunks, 1, [&](int cBegin, int cEnd) {
        for (int c = cBegin; c < cEnd; ++c) {
            int64_t* place = counts.data() + (size_t)c * blocks;
            int begin, end;
            chunkFaces(c, begin, end);
            // A face without a box has -1 as both first and last block, so only the b >= 0 test
            // keeps it out of the list.
            for (int f = begin; f < end; ++f)
                for (int b = firstBlock[f]; b <= lastBlock[f] && b >= 0; ++b) bins.faces[place[b]++] = f;
        }
    });
}

void KMapRaster::RunBlocks(const Bins& bins, int lanes, KProgressCallback* progress,
                           const std::function<void(int, int)>& work) const
{
    // The fractions a walk over the faces in order reports: face i / F for
    // every step-th face that is not skipped. They are handed out as the
    // share of filed faces walked passes them.
    const int faceCount = (int)m_uvs->GetFaceCount();
    const int step = std::max(1, faceCount / 20);
    // At least 1, because report divides by it even when no face was filed.
    const int64_t total = std::max<int64_t>(1, bins.start[bins.blocks]);
    int nextReport = 0;
    auto report = [&](int64_t walked) {
        // With 1000 faces and 600 of 3000 filings walked, upTo is 200 and the fractions up to 0.2
        // go out. nextReport persists between calls, so none is sent twice.
        const int64_t upTo = walked >= total ? faceCount : (int64_t)faceCount * walked / total;
        for (; nextReport < faceCount && nextReport <= upTo; nextReport += step)
            if (progress && !Skipped(nextReport)) progress->SetProgress((float)nextReport / (float)faceCount);
    };

    std::atomic<int> nextBlock(0);
    std::atomic<int64_t> walked(0);
    auto lane = [&](int index, bool reports) {
        for (;;) {
            // Each block index is handed out once, so no two lanes write the same rows.
            const int b = nextBlock.fetch_add(1, std::memory_order_relaxed);
            if (b >= bins.blocks) return;
            work(index, b);
            // Added after the work, and a face counts once per block it is filed in, which is how
            // total counts it too.
            walked.fetch_add(bins.start[b + 1] - bins.start[b], std::memory_order_relaxed);
            if (reports) report(walked.load(std::memory_order_relaxed));
        }
    };
    report(0);
    if (lanes <= 1) {
        lane(0, true);
        report(total);
        return;
    }
    // The pass runs from a thread of its own so that this one, which the
    // progress display belongs to, can report while the workers walk.
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::thread runner([&] {
        // If one worker receives several lane indices, the first drains the blocks and the others
        // return at once.
        KParallelFor(lanes, 1, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) lane(i, false);
        });
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
        wake.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!finished) {
            // The wait releases the lock so that runner can set finished, and the timeout lets
            // progress move on without a wake-up.
            wake.wait_for(hold, std::chrono::milliseconds(20));
            report(walked.load(std::memory_order_relaxed));
        }
    }
    // The runner uses this function's locals by reference, so it must end before they go out of
    // scope.
    runner.join();
    report(total);
}

int KMapRaster::CheckUVs(int meshFaces) const
{
    if (!m_uvs || !IsValidMapSize(m_width, m_height)) return kMapBakeMissingInput;
    const int faces = (int)m_uvs->GetFaceCount();
    if (faces == 0) return kMapBakeNoFaces;
    if (meshFaces >= 0 && faces != meshFaces) return kMapBakeFaceCountMismatch;
    const int64_t uvCount = m_uvs->GetUVCount();
    std::atomic<bool> missing(false);
    // Every face is checked, even those the selection would skip. The flag is polled per face so
    // that the other workers stop soon after one finds a bad corner.
    KParallelFor(faces, 65536, [&](int begin, int end) {
        for (int f = begin; f < end && !missing.load(std::memory_order_relaxed); ++f) {
            const int32_t* t = m_uvs->GetFaceUVIndices(f);
            for (int k = 0; k < 3; ++k)
                if (t[k] < 0 || t[k] >= uvCount) missing.store(true, std::memory_order_relaxed);
        }
    });
    return missing.load() ? kMapBakeMissingUVs : kMapBakeOk;
}

}  // namespace DorvantaSDK
