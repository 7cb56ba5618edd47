// The display cells' face lists and the vertices' cell lists, binned on the
// worker pool.
#include "display/core/KDisplayCellGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KSubdivMeshComp.h"

namespace DorvantaSDK {

namespace {

const int kGrid = KDisplayCellGrid::kGrid;
const int kCellCount = KDisplayCellGrid::kCellCount;
const int kFacesPerRange = 16384;
const int kVertsPerRange = 8192;

// One axis of the grid: the slabs' closed bounds, computed as the cells'
// boxes are.
struct Axis {
    float lo = 0.0f, step = 0.0f;
    bool spread = false;  // a step to find a coordinate's slab by; else every slab is tested
    float b0[kGrid], b1[kGrid];

    void Set(float start, float d)
    {
        lo = start;
        step = d;
        spread = d > 0.0f && std::isfinite(d);
        for (int g = 0; g < kGrid; ++g) {
            b0[g] = start + g * d;
            b1[g] = b0[g] + d;
        }
    }
    // The slabs whose closed bounds hold c, as bits (none for a coordinate
    // that is not a number or lies far outside).
    uint32_t Slabs(float c) const
    {
        int first = 0, last = kGrid - 1;
        if (spread) {
            const float at = std::floor((c - lo) / step);
            if (!(at >= -2.0f && at <= kGrid + 1.0f)) return 0;
            first = std::max(0, static_cast<int>(at) - 2);
            last = std::min(kGrid - 1, static_cast<int>(at) + 2);
        }
        uint32_t hit = 0;
        for (int g = first; g <= last; ++g)
            if (c >= b0[g] && c <= b1[g]) hit |= 1u << g;
        return hit;
    }
};

// The place of the lowest set bit of a non-zero mask.
inline int LowBit(uint32_t mask) { return __builtin_ctz(mask); }

// Runs body(r) for r in [0, count), on the pool or on the calling thread.
template <class Body>
void EachRange(int count, bool onWorkers, const Body& body)
{
    if (!onWorkers) {
        for (int r = 0; r < count; ++r) body(r);
        return;
    }
    KParallelFor(count, 1, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) body(r);
    });
}

}  // namespace

void KDisplayCellGrid::Clear()
{
    std::vector<Level>().swap(m_levels);
    std::vector<Key>().swap(m_keys);
    std::vector<int>().swap(m_keyFirst);
}

const int* KDisplayCellGrid::CellFaces(int level, int cell, int& count) const
{
    count = 0;
    if (level < 0 || level >= GetLevelCount() || cell < 0 || cell >= kCellCount) return nullptr;
    const Level& l = m_levels[static_cast<size_t>(level)];
    if (l.first.empty()) return nullptr;
    count = l.first[cell + 1] - l.first[cell];
    return l.faces.data() + l.first[cell];
}

void KDisplayCellGrid::FreeLevel(int level)
{
    if (level < 0 || level >= GetLevelCount()) return;
    Level& l = m_levels[static_cast<size_t>(level)];
    std::vector<int>().swap(l.faces);
    std::vector<int>().swap(l.first);
}

bool KDisplayCellGrid::Build(const KSubdivMeshI* source, int top, const KPoint3* positions, int vertexCount,
                             bool onWorkers)
{
    Clear();
    if (!source || !positions || vertexCount <= 0 || top < 0) return false;
    const KSubdivMeshComp* comp = source->IsComposite() ? static_cast<const KSubdivMeshComp*>(source) : nullptr;

    KPoint3 lo = positions[0], hi = positions[0];
    for (int i = 1; i < vertexCount; ++i) {
        const KPoint3& p = positions[i];
        lo = KPoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = KPoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const KPoint3 diagonal = hi - lo;
    const float margin = 0.06f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    lo = lo - KPoint3(margin, margin, margin);
    hi = hi + KPoint3(margin, margin, margin);
    m_lo = lo;
    m_step = KPoint3((hi.x - lo.x) / kGrid, (hi.y - lo.y) / kGrid, (hi.z - lo.z) / kGrid);
    Axis axes[3];
    axes[0].Set(lo.x, m_step.x);
    axes[1].Set(lo.y, m_step.y);
    axes[2].Set(lo.z, m_step.z);

    // Each face is found its cells once, on ranges of faces, and recorded in the range's run
    // list as [face, corner 0, 1, 2, cell count, cells in index order] (faces in no cell are
    // left out). The runs give the cells' lists, a stable counting sort by cell over the ranges
    // in order (face order within a cell), and then the vertices' lists.
    struct Range {
        std::vector<int> runs;
        std::vector<int> place;  // per cell: the count, then the range's next place in the level's list
    };
    m_levels.resize(static_cast<size_t>(top) + 1);
    std::vector<std::vector<Range>> ranges(static_cast<size_t>(top) + 1);
    std::unique_ptr<std::atomic<int>[]> perVertex(new std::atomic<int>[static_cast<size_t>(vertexCount)]);
    for (int v = 0; v < vertexCount; ++v) perVertex[v].store(0, std::memory_order_relaxed);

    for (int L = 0; L <= top; ++L) {
        const int nf = std::max(0, source->GetLevelFaceCount(L));
        const int count = onWorkers ? KParallelRangeCount(nf, kFacesPerRange) : (nf > 0 ? 1 : 0);
        std::vector<Range>& parts = ranges[static_cast<size_t>(L)];
        parts.resize(static_cast<size_t>(count));
        EachRange(count, onWorkers, [&](int r) {
            Range& part = parts[static_cast<size_t>(r)];
            part.place.assign(kCellCount, 0);
            const int begin = static_cast<int>(static_cast<long long>(nf) * r / count);
            const int end = static_cast<int>(static_cast<long long>(nf) * (r + 1) / count);
            part.runs.reserve(static_cast<size_t>(end - begin) * 6);
            std::vector<int> found;
            for (int f = begin; f < end; ++f) {
                const KMeshFace* face = source->GetLevelFace(f, L);
                if (!face) continue;
                int v[3];
                found.clear();
                for (int k = 0; k < 3; ++k) {
                    v[k] = comp ? comp->GetFaceVertIndex(face->v[k], f, L) : face->v[k];
                    if (v[k] < 0 || v[k] >= vertexCount) {
                        v[k] = -1;
                        continue;
                    }
                    const KPoint3& p = positions[v[k]];
                    const uint32_t xs = axes[0].Slabs(p.x), ys = axes[1].Slabs(p.y), zs = axes[2].Slabs(p.z);
                    if (!xs || !ys || !zs) continue;
                    for (uint32_t xm = xs; xm; xm &= xm - 1)
                        for (uint32_t ym = ys; ym; ym &= ym - 1)
                            for (uint32_t zm = zs; zm; zm &= zm - 1)
                                found.push_back(LowBit(xm) * kGrid * kGrid + LowBit(ym) * kGrid + LowBit(zm));
                }
                if (found.empty()) continue;
                if (found.size() > 1) {
                    std::sort(found.begin(), found.end());
                    found.erase(std::unique(found.begin(), found.end()), found.end());
                }
                const int n = static_cast<int>(found.size());
                part.runs.insert(part.runs.end(), {f, v[0], v[1], v[2], n});
                part.runs.insert(part.runs.end(), found.begin(), found.end());
                for (int c : found) ++part.place[static_cast<size_t>(c)];
                for (int k = 0; k < 3; ++k)
                    if (v[k] >= 0) perVertex[v[k]].fetch_add(n, std::memory_order_relaxed);
            }
        });
        Level& level = m_levels[static_cast<size_t>(L)];
        level.first.assign(kCellCount + 1, 0);
        int at = 0;
        for (int c = 0; c < kCellCount; ++c) {
            level.first[c] = at;
            for (Range& part : parts) {
                const int n = part.place[static_cast<size_t>(c)];
                part.place[static_cast<size_t>(c)] = at;
                at += n;
            }
        }
        level.first[kCellCount] = at;
        level.faces.resize(static_cast<size_t>(at));
        EachRange(count, onWorkers, [&](int r) {
            Range& part = parts[static_cast<size_t>(r)];
            const int* run = part.runs.data();
            const int* stop = run + part.runs.size();
            while (run < stop) {
                const int f = run[0], n = run[4];
                for (int i = 0; i < n; ++i) level.faces[static_cast<size_t>(part.place[run[5 + i]]++)] = f;
                run += 5 + n;
            }
            std::vector<int>().swap(part.place);
        });
    }

    // Each vertex's run holds its place for every face corner's cells; the corners write into
    // it in any order, with their level in the spare byte, and each run is then sorted by level
    // and cell. Keys of one level and cell are alike, so the sorted run is the one a walk in
    // level, cell and face order gives.
    m_keyFirst.resize(static_cast<size_t>(vertexCount) + 1);
    m_keyFirst[0] = 0;
    for (int v = 0; v < vertexCount; ++v) {
        const int n = perVertex[v].load(std::memory_order_relaxed);
        perVertex[v].store(m_keyFirst[v], std::memory_order_relaxed);
        m_keyFirst[v + 1] = m_keyFirst[v] + n;
    }
    m_keys.resize(static_cast<size_t>(m_keyFirst[vertexCount]));
    std::vector<std::pair<int, int>> jobs;  // level, range
    for (int L = 0; L <= top; ++L)
        for (int r = 0; r < static_cast<int>(ranges[static_cast<size_t>(L)].size()); ++r) jobs.emplace_back(L, r);
    EachRange(static_cast<int>(jobs.size()), onWorkers, [&](int j) {
        const int L = jobs[static_cast<size_t>(j)].first;
        Range& part = ranges[static_cast<size_t>(L)][static_cast<size_t>(jobs[static_cast<size_t>(j)].second)];
        const int* run = part.runs.data();
        const int* stop = run + part.runs.size();
        while (run < stop) {
            const int n = run[4];
            for (int k = 1; k <= 3; ++k) {
                if (run[k] < 0) continue;
                Key* out = m_keys.data() + perVertex[run[k]].fetch_add(n, std::memory_order_relaxed);
                for (int i = 0; i < n; ++i) {
                    const int c = run[5 + i];
                    out[i].x = static_cast<uint8_t>(c / (kGrid * kGrid));
                    out[i].y = static_cast<uint8_t>(c / kGrid % kGrid);
                    out[i].z = static_cast<uint8_t>(c % kGrid);
                    out[i].pad = static_cast<uint8_t>(L);
                    out[i].index = c;
                }
            }
            run += 5 + n;
        }
        std::vector<int>().swap(part.runs);
    });
    const int vertRanges = onWorkers ? KParallelRangeCount(vertexCount, kVertsPerRange) : 1;
    EachRange(vertRanges, onWorkers, [&](int r) {
        const int begin = static_cast<int>(static_cast<long long>(vertexCount) * r / vertRanges);
        const int end = static_cast<int>(static_cast<long long>(vertexCount) * (r + 1) / vertRanges);
        auto order = [](const Key& a, const Key& b) { return a.pad != b.pad ? a.pad < b.pad : a.index < b.index; };
        for (int v = begin; v < end; ++v) {
            Key* first = m_keys.data() + m_keyFirst[v];
            Key* last = m_keys.data() + m_keyFirst[v + 1];
            // Runs are short but for coincident points; keys that compare equal are the same.
            if (last - first > 32) {
                std::sort(first, last, order);
            } else {
                for (Key* k = first + 1; k < last; ++k)
                    for (Key* j = k; j > first && order(*j, j[-1]); --j) std::swap(*j, j[-1]);
            }
            for (Key* k = first; k < last; ++k) k->pad = 0;
        }
    });
    return true;
}

}  // namespace DorvantaSDK
