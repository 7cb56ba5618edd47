// The display cells' face lists and the vertices' cell lists, binned on the
// worker pool.
#include "display/core/KDisplayCellGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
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
// boxes are, with four empty slabs on either side. A slab ends where the next
// begins (the same float): a coordinate that rounds between start + g * d and
// the next slab's start would otherwise be in neither, and a face with every
// corner so placed (the points of a sphere on the middle planes) in no cell.
struct Axis {
    float lo = 0.0f, step = 0.0f;
    bool spread = false;  // a step to find a coordinate's slab by; else every slab is tested
    float b0[kGrid + 8], b1[kGrid + 8];

    void Set(float start, float d)
    {
        lo = start;
        step = d;
        spread = d > 0.0f && std::isfinite(d);
        const float inf = std::numeric_limits<float>::infinity();
        for (int g = -4; g < kGrid + 4; ++g) {
            const bool in = g >= 0 && g < kGrid;
            b0[g + 4] = in ? start + g * d : inf;
            b1[g + 4] = in ? start + (g + 1) * d : -inf;
        }
    }
    // The slabs whose closed bounds hold c, as bits (none for a coordinate
    // that is not a number or lies far outside): the two slabs on either
    // side of the one the step finds are tested too.
    uint32_t Slabs(float c) const
    {
        if (!spread) {
            uint32_t hit = 0;
            for (int g = 0; g < kGrid; ++g) hit |= uint32_t(c >= b0[g + 4] && c <= b1[g + 4]) << g;
            return hit;
        }
        const float at = std::floor((c - lo) / step);
        if (!(at >= -2.0f && at <= kGrid + 1.0f)) return 0;
        // Slab at - 2 + i sits at at + 2 + i in the padded bounds and bit.
        const int g = static_cast<int>(at) + 2;
        uint32_t hit = 0;
        for (int i = 0; i < 5; ++i) hit |= uint32_t(c >= b0[g + i] && c <= b1[g + i]) << (g + i);
        return hit >> 4;
    }
};

// The place of the lowest set bit of a non-zero mask.
inline int LowBit(uint32_t mask) { return __builtin_ctz(mask); }

// Adds cell c to a short list kept in order, once.
inline void Add(std::vector<int>& cells, int c)
{
    auto at = std::lower_bound(cells.begin(), cells.end(), c);
    if (at == cells.end() || *at != c) cells.insert(at, c);
}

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
    std::vector<Range>().swap(m_ranges);
    m_perVertex.reset();
    std::vector<Level>().swap(m_levels);
    KeyArray().swap(m_keys);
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

void KDisplayCellGrid::PositionsBox(const KPoint3* positions, int count, KPoint3& lo, KPoint3& hi)
{
    // Each axis spans its finite coordinates only: one infinity or NaN would make every cell's
    // bounds infinite or not a number, and leave every face in no cell.
    const float inf = std::numeric_limits<float>::infinity();
    float low[3] = {inf, inf, inf}, high[3] = {-inf, -inf, -inf};
    for (int i = 0; i < count; ++i) {
        const float c[3] = {positions[i].x, positions[i].y, positions[i].z};
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(c[k])) {
                low[k] = std::min(low[k], c[k]);
                high[k] = std::max(high[k], c[k]);
            }
    }
    for (int k = 0; k < 3; ++k)
        if (low[k] > high[k]) low[k] = high[k] = 0.0f;
    lo = KPoint3(low[0], low[1], low[2]);
    hi = KPoint3(high[0], high[1], high[2]);
}

bool KDisplayCellGrid::Build(const KSubdivMeshI* source, int top, const KPoint3* positions, int vertexCount,
                             bool onWorkers, bool keysLater)
{
    Clear();
    if (!source || !positions || vertexCount <= 0 || top < 0) return false;
    const KSubdivMeshComp* comp = source->IsComposite() ? static_cast<const KSubdivMeshComp*>(source) : nullptr;

    KPoint3 lo, hi;
    PositionsBox(positions, vertexCount, lo, hi);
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

    // Each face is found its cells once, on ranges of faces of every level at once, and recorded
    // in the range's run list as [face, corner 0, 1, 2, cell count, cells in index order] (faces
    // in no cell are left out). The runs give the cells' lists, a stable counting sort by cell
    // over each level's ranges in order (face order within a cell), and the vertices' lists.
    m_levels.resize(static_cast<size_t>(top) + 1);
    std::vector<Range>& ranges = m_ranges;
    for (int L = 0; L <= top; ++L) {
        const int nf = std::max(0, source->GetLevelFaceCount(L));
        const int count = onWorkers ? KParallelRangeCount(nf, kFacesPerRange) : (nf > 0 ? 1 : 0);
        for (int r = 0; r < count; ++r) {
            Range range;
            range.level = L;
            range.begin = static_cast<int>(static_cast<long long>(nf) * r / count);
            range.end = static_cast<int>(static_cast<long long>(nf) * (r + 1) / count);
            ranges.push_back(std::move(range));
        }
    }
    m_perVertex.reset(new std::atomic<int>[static_cast<size_t>(vertexCount)]);
    std::atomic<int>* perVertex = m_perVertex.get();
    m_vertexCount = vertexCount;
    m_onWorkers = onWorkers;
    // A vertex is a corner of several faces on every level: its cells are found once. Its code is
    // its one cell, kNoCell for none, or kSeveral when it lies on a boundary (found again at each
    // face).
    const int kNoCell = -1, kSeveral = -2;
    auto cellsOf = [&](const KPoint3& p, uint32_t slabs[3]) {
        slabs[0] = axes[0].Slabs(p.x);
        slabs[1] = axes[1].Slabs(p.y);
        slabs[2] = axes[2].Slabs(p.z);
    };
    std::unique_ptr<int[]> vertexCell(new int[static_cast<size_t>(vertexCount)]);
    const int vertRanges = onWorkers ? KParallelRangeCount(vertexCount, kVertsPerRange) : 1;
    EachRange(vertRanges, onWorkers, [&](int r) {
        const int begin = static_cast<int>(static_cast<long long>(vertexCount) * r / vertRanges);
        const int end = static_cast<int>(static_cast<long long>(vertexCount) * (r + 1) / vertRanges);
        for (int v = begin; v < end; ++v) {
            perVertex[v].store(0, std::memory_order_relaxed);
            uint32_t slabs[3];
            cellsOf(positions[v], slabs);
            if (!slabs[0] || !slabs[1] || !slabs[2]) vertexCell[v] = kNoCell;
            else if ((slabs[0] & (slabs[0] - 1)) | (slabs[1] & (slabs[1] - 1)) | (slabs[2] & (slabs[2] - 1)))
                vertexCell[v] = kSeveral;
            else vertexCell[v] = LowBit(slabs[0]) * kGrid * kGrid + LowBit(slabs[1]) * kGrid + LowBit(slabs[2]);
        }
    });

    EachRange(static_cast<int>(ranges.size()), onWorkers, [&](int r) {
        Range& part = ranges[static_cast<size_t>(r)];
        const int L = part.level;
        part.place.assign(kCellCount, 0);
        part.runs.reserve(static_cast<size_t>(part.end - part.begin) * 6);
        std::vector<int> found;
        for (int f = part.begin; f < part.end; ++f) {
            const KMeshFace* face = source->GetLevelFace(f, L);
            if (!face) continue;
            int v[3], code[3];
            bool several = false;
            for (int k = 0; k < 3; ++k) {
                v[k] = comp ? comp->GetFaceVertIndex(face->v[k], f, L) : face->v[k];
                if (v[k] < 0 || v[k] >= vertexCount) v[k] = -1;
                code[k] = v[k] < 0 ? kNoCell : vertexCell[v[k]];
                several |= code[k] == kSeveral;
            }
            found.clear();
            for (int k = 0; k < 3; ++k) {
                if (code[k] >= 0) {
                    if (several) Add(found, code[k]);
                    else found.push_back(code[k]);
                } else if (code[k] == kSeveral) {
                    uint32_t slabs[3];
                    cellsOf(positions[v[k]], slabs);
                    for (uint32_t xm = slabs[0]; xm; xm &= xm - 1)
                        for (uint32_t ym = slabs[1]; ym; ym &= ym - 1)
                            for (uint32_t zm = slabs[2]; zm; zm &= zm - 1)
                                Add(found, LowBit(xm) * kGrid * kGrid + LowBit(ym) * kGrid + LowBit(zm));
                }
            }
            if (!several && found.size() > 1) {
                // At most three cells, one a corner.
                if (found[1] < found[0]) std::swap(found[0], found[1]);
                if (found.size() == 3) {
                    if (found[2] < found[1]) std::swap(found[1], found[2]);
                    if (found[1] < found[0]) std::swap(found[0], found[1]);
                }
                found.erase(std::unique(found.begin(), found.end()), found.end());
            }
            if (found.empty()) continue;
            const int n = static_cast<int>(found.size());
            const size_t place = part.runs.size();
            part.runs.resize(place + 5 + static_cast<size_t>(n));
            int* run = part.runs.data() + place;
            run[0] = f;
            run[1] = v[0];
            run[2] = v[1];
            run[3] = v[2];
            run[4] = n;
            for (int i = 0; i < n; ++i) {
                run[5 + i] = found[static_cast<size_t>(i)];
                ++part.place[static_cast<size_t>(found[static_cast<size_t>(i)])];
            }
            for (int k = 0; k < 3; ++k)
                if (v[k] >= 0) perVertex[v[k]].fetch_add(n, std::memory_order_relaxed);
        }
    });

    // Each level's cells one after another, each cell's faces range by range.
    for (int L = 0, r0 = 0; L <= top; ++L) {
        int r1 = r0;
        while (r1 < static_cast<int>(ranges.size()) && ranges[static_cast<size_t>(r1)].level == L) ++r1;
        Level& level = m_levels[static_cast<size_t>(L)];
        level.first.assign(kCellCount + 1, 0);
        int at = 0;
        for (int c = 0; c < kCellCount; ++c) {
            level.first[c] = at;
            for (int r = r0; r < r1; ++r) {
                int& place = ranges[static_cast<size_t>(r)].place[static_cast<size_t>(c)];
                const int n = place;
                place = at;
                at += n;
            }
        }
        level.first[kCellCount] = at;
        level.faces.resize(static_cast<size_t>(at));
        r0 = r1;
    }
    // The faces placed in their cells' lists, range by range.
    EachRange(static_cast<int>(ranges.size()), onWorkers, [&](int r) {
        Range& part = ranges[static_cast<size_t>(r)];
        std::vector<int>& faces = m_levels[static_cast<size_t>(part.level)].faces;
        const int* run = part.runs.data();
        const int* stop = run + part.runs.size();
        while (run < stop) {
            const int f = run[0], n = run[4];
            for (int i = 0; i < n; ++i) faces[static_cast<size_t>(part.place[static_cast<size_t>(run[5 + i])]++)] = f;
            run += 5 + n;
        }
        std::vector<int>().swap(part.place);
    });
    if (!keysLater) BuildKeys();
    return true;
}

void KDisplayCellGrid::BuildKeys()
{
    std::vector<Range>& ranges = m_ranges;
    const int vertexCount = m_vertexCount;
    const bool onWorkers = m_onWorkers;
    std::atomic<int>* perVertex = m_perVertex.get();
    if (!perVertex) return;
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
    EachRange(static_cast<int>(ranges.size()), onWorkers, [&](int r) {
        Range& part = ranges[static_cast<size_t>(r)];
        const int L = part.level;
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
        // No keys at all (every point outside every cell): there is nothing to sort, and no array
        // to point into.
        if (m_keys.empty()) return;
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
    std::vector<Range>().swap(m_ranges);
    m_perVertex.reset();
}

}  // namespace DorvantaSDK
