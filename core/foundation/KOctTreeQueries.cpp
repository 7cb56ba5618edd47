// The spatial questions asked of a KOctTree: ray hits, gathers of vertices
// and faces inside brush shapes, and nearest-point search.

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KGeometry.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KViewVolume.h"
#include "core/foundation/KStrokeSegment.h"
#include "core/foundation/KUnsetAllocator.h"
#include "core/foundation/KStrokeWeigher.h"

namespace DorvantaSDK {

namespace {

typedef KOctTree::Node Node;

// Sphere against a node: the centre inside the box, or the two spheres
// overlapping (the squared form is a cheap accept of the plain one).
inline bool SphereTest(const Node* n, const KPoint3& c, float r)
{
    if (n->min.x < c.x && c.x < n->max.x && n->min.y < c.y && c.y < n->max.y && n->min.z < c.z &&
        c.z < n->max.z)
        return true;
    float d2 = (c - n->centre).LengthSquared();
    if (d2 < r * r + n->radiusSq) return true;
    return std::sqrt(d2) <= r + n->radius;
}

inline bool LineTest(const Node* n, const KLine& line, float w) { return line.Distance(n->centre) < w + n->radius; }

// Centroid and radius of a face for the coarse face tests: the radius is the
// distance to the first corner only.
inline void FaceSphere(const KPoint3& t0, const KPoint3& t1, const KPoint3& t2, KPoint3& g, float& r)
{
    g = (t0 + t1 + t2) * 0.33333f;
    r = (g - t0).Length();
}

// A sphere against the view pyramid: inside when its centre is inside all
// five planes; otherwise outside only when it lies wholly beyond one of the
// four sides (the eye plane never rejects).
bool PyramidTest(const KViewVolume* v, const KPoint3& c, float r)
{
    bool inner[5];
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        inner[i] = v->planes[i].Value(c) > 0.0f;
        count += inner[i];
    }
    if (count == 5) return true;
    for (int i = 1; i < 5; ++i) {
        if (inner[i]) continue;
        if (r < std::fabs(v->planes[i].Value(c) * v->planes[i].invLength)) return false;
    }
    return true;
}

inline bool InsidePyramid(const KViewVolume* v, const KPoint3& p)
{
    for (const KPlane& pl : v->planes)
        if (!(pl.Value(p) > 0.0f)) return false;
    return true;
}

bool RayEntryFromOrigin(const KPoint3& o, const KPoint3& d, const Node* box, float& entry)
{
    return KOctTree::RayBoxEntry(o, d, box->min, box->max, entry);
}

// Ray against the root box. Axis-parallel rays take the box's face as the
// entry, even behind the origin; other rays use the slab method from the
// origin on.
bool RayEntry(const KPoint3& o, const KPoint3& d, const Node* box, float& entry)
{
    for (int a = 0; a < 3; ++a) {
        if (d[a] != 1.0f && d[a] != -1.0f) continue;
        int b = (a + 1) % 3, c = (a + 2) % 3;
        // Only a true axis direction has no drift on the other two axes.
        if (d[b] != 0.0f || d[c] != 0.0f) break;
        if (o[b] < box->min[b] || o[b] > box->max[b] || o[c] < box->min[c] || o[c] > box->max[c]) return false;
        entry = d[a] == 1.0f ? box->min[a] - o[a] : o[a] - box->max[a];
        return true;
    }
    return RayEntryFromOrigin(o, d, box, entry);
}

// Ray from s along d against a node's bounding sphere; t is where the ray
// enters it (0 when s is inside).
bool RaySphere(const KPoint3& s, const KPoint3& d, const Node* n, float& t)
{
    KPoint3 cs = n->centre - s;
    float dist2 = cs.LengthSquared();
    if (dist2 < n->radiusSq) {
        t = 0.0f;
        return true;
    }
    float qa = d.Dot(d);
    float b = d.Dot(cs);
    // Quick reject on the closest approach; b is scaled by |d|, so it is
    // divided back for directions that are not unit length.
    if (n->radiusSq - dist2 + b * b / qa < 0.0f) return false;
    KPoint3 v = s - n->centre;
    float qb = 2.0f * d.Dot(v);
    float qc = v.Dot(v) - n->radiusSq;
    float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f) return false;
    float root = std::sqrt(disc);
    if ((root - qb) / (2.0f * qa) < 0.0f) return false;
    t = (-qb - root) / (2.0f * qa);
    return true;
}

// Nearest point of a triangle to c within m: the foot of the perpendicular
// when it falls inside, otherwise the nearest corner (edges are not
// searched).
bool NearestOnTriangle(const KPoint3& c, const KPoint3& t0, const KPoint3& t1, const KPoint3& t2, float m,
                       KPoint3& out, float& dist)
{
    KPoint3 p = c - t0, e1 = t1 - t0, e2 = t2 - t0;
    double d00 = p.Dot(e1), d01 = p.Dot(e2);
    double d11 = e1.Dot(e1), d12 = e1.Dot(e2), d22 = e2.Dot(e2);
    double den = d11 * d22 - d12 * d12;
    float m2 = m * m;
    if (den != 0.0) {
        double u = (d22 * d00 - d12 * d01) / den;
        double v = (d11 * d01 - d12 * d00) / den;
        if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) {
            KPoint3 cand = t0 + e1 * u + e2 * v;
            float d2 = (c - cand).LengthSquared();
            if (!(d2 < m2)) return false;
            out = cand;
            dist = std::sqrt(d2);
            return true;
        }
    }
    KPoint3 best = t0;
    float bd2 = (c - t0).LengthSquared();
    float d1 = (c - t1).LengthSquared();
    if (d1 < bd2) {
        best = t1;
        bd2 = d1;
    }
    float d2 = (c - t2).LengthSquared();
    if (d2 < bd2) {
        best = t2;
        bd2 = d2;
    }
    if (!(bd2 < m2)) return false;
    out = best;
    dist = std::sqrt(bd2);
    return true;
}


}  // namespace

// The slab test: the entry parameter of the ray into the box, 0 when the
// origin lies inside; false when the box is missed or lies behind.
bool KOctTree::RayBoxEntry(const KPoint3& o, const KPoint3& d, const KPoint3& min, const KPoint3& max, float& entry)
{
    float tin = 0.0f, tout = FLT_MAX;
    for (int a = 0; a < 3; ++a) {
        float inv = 1.0f / d[a];
        float t1 = (min[a] - o[a]) * inv;
        float t2 = (max[a] - o[a]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t2 < t1) return false;
        if (t1 > tin) tin = t1;
        if (t2 < tout) tout = t2;
    }
    if (tin > tout) return false;
    entry = tin;
    return true;
}

// ============================================================== shared walk

void KOctTree::BeginGather(const std::vector<int>* verts, const std::vector<KMeshFace*>* faces)
{
    if (verts && verts->empty()) ClearVertMarks();
    if (faces && faces->empty()) ClearFaceMarks();
}

// ======================================================= gathers on workers

// A gather over many faces splits the leaves it visits (in the walk's
// order) into contiguous ranges, one task of the worker pool each. Each
// range lists what it takes in its own order, and tells what it took by
// the gather's own mark bytes: 0 is free and r + 2 taken by range r. A
// range takes an item that is free or taken by a later range with a plain
// store, as the walk on one thread sets its marks: a locked update per
// item would stall every load behind it. Two ranges may take one item at
// once, so each range then settles its items with a locked update that
// only ever lowers a byte, which only the items met by several ranges
// need; after that the byte names the first range in the walk's order that
// took the item. Each range keeps what it still holds, and joining the
// ranges in order gives the lists of the walk on one thread, item for
// item, whatever the number of workers or their timing. Keeping an item
// sets its byte to 1, as the walk leaves the items it takes.
struct KOctTree::WorkerGather {
    // Range r is numbered r + 2, up to 255; 1 says kept.
    enum { kMaxRanges = 254 };
    static unsigned char Id(int r) { return static_cast<unsigned char>(r + 2); }
    // Aligned apart: each worker grows its own range's lists, and ranges
    // sharing a cache line would pass it to and fro.
    struct alignas(128) Range {
        // The leaves of the range's part of the tree, in the walk's order,
        // and the faces they list.
        std::vector<Leaf*> leaves;
        size_t faces = 0;
        // The faces taken, as face index * 2 + 1 when listed, * 2 when
        // only examined.
        // Sized for the most a leaf can add, then written item by item.
        std::vector<int, KUnsetAllocator<int>> examined;
        std::vector<int, KUnsetAllocator<int>> verts;
        std::vector<float, KUnsetAllocator<float>> weights;
        size_t listed = 0;
        size_t faceOffset = 0, vertOffset = 0;
        // Where the range's items go in the lists of marks to undo.
        size_t touchedFaceOffset = 0, touchedVertOffset = 0;
    };
    // One range per part of the tree: the top of the tree is opened, in the
    // walk's order, into subtrees, and each range is one of them.
    std::vector<Range> ranges;
    std::vector<Node*> front, next;
    // The next range to claim in each block, a cache line each.
    struct alignas(64) Block {
        std::atomic<int> next{0};
    };
    std::unique_ptr<Block[]> blocks;
    int blockCount = 0;
    // The calling thread's own block, before the modulo: fixed for a
    // thread, so that a pool worker takes the same block in every pass.
    static int HomeBlock()
    {
        static std::atomic<int> threadsSeen{0};
        thread_local const int home = threadsSeen.fetch_add(1, std::memory_order_relaxed);
        return home;
    }

    // Runs task(range number, range) for every range on the worker pool.
    // Ranges next to each other in the walk's order cover neighbouring
    // parts of the mesh, whose marks and records share cache lines: threads
    // working on neighbours at once would pass those lines to and fro. So
    // the ranges are cut into as many blocks of neighbours as there are
    // threads, and each thread claims, one at a time and in order, the
    // ranges of its own block (the same block in every pass of a gather,
    // whose lines its cache then still holds), then those left in the
    // others: a thread that finishes early takes over from one the system
    // runs late. What a range computes does not depend on who runs it.
    template <class Task>
    void Run(Task task)
    {
        Run(task, [] {});
    }
    // The same, with alongside() run by the calling thread before it claims
    // ranges (or after the pass, when the workers took every range): work
    // of its own that the pass's tasks do not touch.
    template <class Task, class Alongside>
    void Run(Task task, Alongside alongside)
    {
        const int n = int(ranges.size());
        const std::thread::id caller = std::this_thread::get_id();
        bool done = false;  // only the calling thread reads or writes it
        const int threads = std::max(1, std::min(n, KParallelProcessorCount()));
        if (blockCount < threads) {
            blocks.reset(new Block[size_t(threads)]);
            blockCount = threads;
        }
        auto blockStart = [&](int b) { return int(int64_t(n) * b / threads); };
        for (int b = 0; b < threads; ++b) blocks[b].next.store(blockStart(b), std::memory_order_relaxed);
        KParallelFor(threads, 1, [&](int, int) {
            if (std::this_thread::get_id() == caller && !done) {
                alongside();
                done = true;
            }
            const int home = HomeBlock() % threads;
            for (int i = 0; i < threads; ++i) {
                const int b = (home + i) % threads;
                const int end = blockStart(b + 1);
                std::atomic<int>& next = blocks[b].next;
                for (int r = next.fetch_add(1, std::memory_order_relaxed); r < end;
                     r = next.fetch_add(1, std::memory_order_relaxed))
                    task(r, ranges[size_t(r)]);
            }
        });
        if (!done) alongside();
    }
};

namespace {

// Mark byte i while a shared gather runs.
inline unsigned char Holder(const unsigned char* marks, int i) { return __atomic_load_n(marks + i, __ATOMIC_RELAXED); }

// Takes mark byte i for the range numbered id when the item is free or
// taken by a later range: true when the range is to list it.
inline bool Take(unsigned char* marks, int i, unsigned char id)
{
    const unsigned char cur = Holder(marks, i);
    if (cur != 0 && cur <= id) return false;
    __atomic_store_n(marks + i, id, __ATOMIC_RELAXED);
    return true;
}

// Lowers mark byte i to id while a later range holds it.
inline void Settle(unsigned char* marks, int i, unsigned char id)
{
    unsigned char cur = Holder(marks, i);
    while (cur > id)
        if (__atomic_compare_exchange_n(marks + i, &cur, id, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) return;
}

// True (once) when range id holds mark byte i; the byte then says kept (1,
// the mark the walk on one thread leaves), so an item the range listed
// twice is kept once.
inline bool Keep(unsigned char* marks, int i, unsigned char id)
{
    if (Holder(marks, i) != id) return false;
    __atomic_store_n(marks + i, static_cast<unsigned char>(1), __ATOMIC_RELAXED);
    return true;
}

// Lists the corners of face f that the current shape (stamp) meets for the
// first time after fresh[0..n), and stamps every corner: the new count.
// Without a branch on the stamp (a vertex is met about six times, first at
// no foreseeable face).
template <class Known>
inline size_t MeetCorners(const KMeshFace* f, Known* known, unsigned stamp, int* fresh, size_t n)
{
    for (int k = 0; k < 3; ++k) {
        const int v = f->v[k];
        fresh[n] = v;
        n += known[v].stamp != stamp;
        known[v].stamp = stamp;
    }
    return n;
}

}  // namespace

template <class NodeTest>
void KOctTree::ListLeaves(NodeTest test, WorkerGather& g, int workers, bool clearMarks)
{
    // The top of the tree is opened here level by level, in the walk's
    // order: at a split the walk takes the first passing child next and the
    // others from its stack, so in reverse octant order. A node is opened
    // only while the parts stay within the range numbers.
    std::vector<Node*>& front = g.front;
    std::vector<Node*>& next = g.next;
    front.assign(1, m_root);
    const size_t cap = WorkerGather::kMaxRanges;
    const size_t want = std::min<size_t>(size_t(workers) * 16, cap);
    for (int depth = 0; depth < 8 && front.size() < want; ++depth) {
        next.clear();
        bool opened = false;
        for (size_t i = 0; i < front.size(); ++i) {
            Node* n = front[i];
            const size_t later = front.size() - i - 1;
            if (n->IsLeaf() || next.size() + 8 + later > cap) {
                next.push_back(n);
                continue;
            }
            opened = true;
            const size_t first = next.size();
            for (Node* c : static_cast<Split*>(n)->child)
                if (c && test(c)) next.push_back(c);
            if (next.size() > first + 2) std::reverse(next.begin() + std::ptrdiff_t(first) + 1, next.end());
        }
        front.swap(next);
        if (!opened) break;
    }
    // The subtrees below are walked as Walk walks, each into its range; the
    // marks to clear are shared out among the ranges.
    g.ranges.resize(front.size());
    const int parts = int(front.size());
    g.Run([&](int r, WorkerGather::Range& range) {
        if (clearMarks) {
            ClearMarksPart(m_faceMarks, m_scratchFaces, m_touchedFaces, m_allFaceMarksDirty, r, parts);
            ClearMarksPart(m_vertMarks, m_scratchVerts, m_touchedVerts, m_allVertMarksDirty, r, parts);
        }
        NodeStack stack;
        range.leaves.clear();
        size_t faces = 0;
        WalkFrom(front[size_t(r)], stack, test, LeafOnly([&](Leaf* leaf) {
                     range.leaves.push_back(leaf);
                     faces += leaf->faces.size();
                 }));
        range.faces = faces;
        range.verts.clear();
        range.weights.clear();
        range.examined.clear();
    });
    if (clearMarks) {
        m_touchedFaces.clear();
        m_touchedVerts.clear();
        m_allFaceMarksDirty = m_allVertMarksDirty = false;
    }
}

void KOctTree::ClearMarksPart(unsigned char* marks, int count, const std::vector<int>& touched, bool allDirty, int part,
                              int parts)
{
    if (allDirty) {
        const size_t begin = size_t(count) * size_t(part) / size_t(parts);
        const size_t end = size_t(count) * size_t(part + 1) / size_t(parts);
        std::memset(marks + begin, 0, end - begin);
        return;
    }
    // An item may be listed twice, so two parts may clear one byte. (The
    // list read through a pointer: the byte stores may alias the vector.)
    const size_t begin = touched.size() * size_t(part) / size_t(parts);
    const size_t end = touched.size() * size_t(part + 1) / size_t(parts);
    const int* const items = touched.data();
    for (size_t k = begin; k < end; ++k) __atomic_store_n(marks + items[k], 0, __ATOMIC_RELAXED);
}

template <class NodeTest>
int KOctTree::PlanWorkerGather(NodeTest test, bool clearMarks)
{
    // No region of this tree is large enough to share: the walk stays as
    // it is.
    const size_t least = size_t(GetOctTreeGatherRangeFaces());
    if (least > size_t(m_scratchFaces) / 2) return -1;
    // The ranges are claimed by as many threads as this one may run on
    // processors.
    const int workers = KParallelProcessorCount();
    if (workers < 4) return -1;
    if (!m_workerGather) m_workerGather = std::make_shared<WorkerGather>();
    WorkerGather& g = *m_workerGather;
    ListLeaves(test, g, workers, clearMarks);
    size_t total = 0;
    for (const WorkerGather::Range& range : g.ranges) total += range.faces;
    // A region of fewer than four times the least range saves too little
    // to pay for the hand-offs between the passes (measured on two
    // workers: no gain).
    if (total / least < 4) return 0;
    return int(g.ranges.size());
}

template <class Examine, class VisitRange>
void KOctTree::RunWorkerGather(Examine examine, VisitRange visitLeaves, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                               std::vector<float>* weights)
{
    WorkerGather& g = *m_workerGather;
    unsigned char* const faceMarks = m_faceMarks;
    unsigned char* const vertMarks = m_vertMarks;
    const size_t faceStart = faces.size(), vertStart = verts.size();
    const size_t touchedFaceStart = m_touchedFaces.size(), touchedVertStart = m_touchedVerts.size();
    // The list of faces, and the list of face marks to undo, take at most
    // every face the ranges list (a face is examined at most once a
    // range): the calling thread sizes them so (the zeroing of their new
    // items) beside the examining, the longest pass, where the other
    // threads take over its share; they are cut to their lengths after.
    size_t listedFaces = 0;
    for (const WorkerGather::Range& range : g.ranges) listedFaces += range.faces;
    auto sizeFaces = [&] {
        faces.resize(std::max(faces.size(), faceStart + listedFaces));
        // No longer than a list of marks to undo is ever kept.
        const size_t most = std::min(touchedFaceStart + listedFaces, size_t(m_scratchFaces - 1) / 4);
        SizeTouched(most, m_touchedFaces, m_allFaceMarksDirty, m_scratchFaces);
    };
    g.Run(
        [&](int r, WorkerGather::Range& range) {
            const unsigned char id = WorkerGather::Id(r);
            visitLeaves(range.leaves, [&](const Leaf* leaf) { examine(range, id, leaf); });
        },
        sizeFaces);
    // The list of vertices and weights, and the list of vertex marks to
    // undo, take at most every vertex examined: sized beside the settling.
    size_t examinedVerts = 0;
    for (const WorkerGather::Range& range : g.ranges) examinedVerts += range.verts.size();
    auto sizeVerts = [&] {
        verts.resize(std::max(verts.size(), vertStart + examinedVerts));
        if (weights) weights->resize(std::max(weights->size(), vertStart + examinedVerts));
        SizeTouched(touchedVertStart + examinedVerts, m_touchedVerts, m_allVertMarksDirty, m_scratchVerts);
    };
    g.Run(
        [&](int r, WorkerGather::Range& range) {
            const unsigned char id = WorkerGather::Id(r);
            for (int e : range.examined) Settle(faceMarks, e >> 1, id);
            for (int v : range.verts) Settle(vertMarks, v, id);
        },
        sizeVerts);
    // Each range keeps what it still holds.
    // (Through pointers: the mark stores may alias the lists' records.)
    const bool weighted = weights != nullptr;
    g.Run([&](int r, WorkerGather::Range& range) {
        const unsigned char id = WorkerGather::Id(r);
        int* const examined = range.examined.data();
        const size_t examinedCount = range.examined.size();
        size_t kept = 0, listed = 0;
        for (size_t i = 0; i < examinedCount; ++i) {
            const int e = examined[i];
            if (!Keep(faceMarks, e >> 1, id)) continue;
            examined[kept++] = e;
            listed += size_t(e & 1);
        }
        range.examined.resize(kept);
        range.listed = listed;
        int* const rangeVerts = range.verts.data();
        float* const rangeWeights = range.weights.data();
        const size_t vertCount = range.verts.size();
        kept = 0;
        for (size_t i = 0; i < vertCount; ++i) {
            const int v = rangeVerts[i];
            if (!Keep(vertMarks, v, id)) continue;
            rangeVerts[kept] = v;
            if (weighted) rangeWeights[kept] = rangeWeights[i];
            ++kept;
        }
        range.verts.resize(kept);
        if (weighted) range.weights.resize(kept);
    });
    size_t faceEnd = faceStart, vertEnd = vertStart;
    size_t touchedFaceEnd = touchedFaceStart, touchedVertEnd = touchedVertStart;
    for (WorkerGather::Range& range : g.ranges) {
        range.faceOffset = faceEnd;
        range.vertOffset = vertEnd;
        range.touchedFaceOffset = touchedFaceEnd;
        range.touchedVertOffset = touchedVertEnd;
        faceEnd += range.listed;
        vertEnd += range.verts.size();
        touchedFaceEnd += range.examined.size();
        touchedVertEnd += range.verts.size();
    }
    faces.resize(faceEnd);
    verts.resize(vertEnd);
    if (weights) weights->resize(vertEnd);
    // The marks taken join the lists of marks to undo, as SetFaceMark and
    // SetVertMark would add them, unless they reach past the share where
    // zeroing the whole array is cheaper.
    const bool touchFaces = TouchMany(touchedFaceEnd, m_touchedFaces, m_allFaceMarksDirty, m_scratchFaces);
    const bool touchVerts = TouchMany(touchedVertEnd, m_touchedVerts, m_allVertMarksDirty, m_scratchVerts);
    // Each range writes its part of the lists (the keeping left the marks
    // as the walk on one thread leaves them) and, for weighted gathers, the
    // slots and weights a gather going on from this one reads.
    KMeshFace* const base = m_mesh->GetFaces();
    g.Run([&](int, WorkerGather::Range& range) {
        KMeshFace** out = faces.data() + range.faceOffset;
        int* touched = touchFaces ? m_touchedFaces.data() + range.touchedFaceOffset : nullptr;
        for (int e : range.examined) {
            if (touched) *touched++ = e >> 1;
            if (e & 1) *out++ = base + (e >> 1);
        }
        std::copy(range.verts.begin(), range.verts.end(), verts.begin() + std::ptrdiff_t(range.vertOffset));
        if (touchVerts)
            std::copy(range.verts.begin(), range.verts.end(),
                      m_touchedVerts.begin() + std::ptrdiff_t(range.touchedVertOffset));
        if (!weights) return;
        std::copy(range.weights.begin(), range.weights.end(), weights->begin() + std::ptrdiff_t(range.vertOffset));
        for (size_t i = 0; i < range.verts.size(); ++i) {
            const int v = range.verts[i];
            m_vertTaken[v] = {range.weights[i], int(range.vertOffset + i)};
        }
    });
}

void KOctTree::SizeTouched(size_t most, std::vector<int>& touched, bool allDirty, int count)
{
    if (!allDirty && most * 4 < size_t(count) && touched.size() < most) touched.resize(most);
}

bool KOctTree::TouchMany(size_t end, std::vector<int>& touched, bool& allDirty, int count)
{
    if (allDirty) return false;
    if (end * 4 >= size_t(count)) {
        allDirty = true;
        return false;
    }
    touched.resize(end);
    return true;
}

// ================================================================== spheres

// Vertices of the leaves' faces that pass inside; each vertex is examined
// once per gather.
template <class NodeTest, class VertInside>
bool KOctTree::GatherVerts(NodeTest test, VertInside inside, std::vector<int>& verts)
{
    if (!ReadyForQuery() || !test(m_root)) return false;
    BeginGather(&verts, nullptr);
    const KPoint3* pos = m_mesh->GetVerts();
    size_t before = verts.size();
    Walk(test, LeafOnly([&](Leaf* leaf) {
             for (const KMeshFace* f : leaf->faces) {
                 for (int k = 0; k < 3; ++k) {
                     int v = f->v[k];
                     if (m_vertMarks[v]) continue;
                     SetVertMark(v);
                     if (inside(pos[v])) verts.push_back(v);
                 }
             }
         }));
    return verts.size() > before;
}

// Faces with a vertex that passes inside, and every vertex of those faces;
// each face and vertex is taken once per gather. Only taken faces are
// marked: a later shape of a multi-shape gather still looks at every face
// the earlier ones passed over.
template <class NodeTest, class VertInside, class BoxInside>
bool KOctTree::GatherHitFaces(NodeTest test, VertInside inside, BoxInside boxInside, std::vector<KMeshFace*>& faces,
                              std::vector<int>& verts)
{
    const KPoint3* pos = m_mesh->GetVerts();
    size_t facesBefore = faces.size(), vertsBefore = verts.size();
    auto hit = [&](const KMeshFace* f) {
        return inside(pos[f->v[0]]) || inside(pos[f->v[1]]) || inside(pos[f->v[2]]);
    };
    // A fresh gather (both lists empty, so no marks from an earlier one)
    // of a large region runs on the workers.
    // (A region too small to share keeps the leaf list the plan made.)
    auto notInside = [&](const Leaf* leaf) { return !boxInside(leaf); };
    const int ranges = faces.empty() && verts.empty() ? PlanWorkerGather(test) : -1;
    if (ranges > 0) {
        RunWorkerGather(
            [&](WorkerGather::Range& range, unsigned char id, const Leaf* leaf) {
                // As the stroke gather's examining: what every face reads in
                // this frame, the lists written through pointers.
                const VertInside insideHere = inside;
                unsigned char* const faceMarks = m_faceMarks;
                unsigned char* const vertMarks = m_vertMarks;
                const KPoint3* const at = pos;
                const KMeshFace* const base = m_mesh->GetFaces();
                const bool all = boxInside(leaf);
                const size_t count = leaf->faces.size();
                const size_t examinedStart = range.examined.size(), vertStart = range.verts.size();
                range.examined.resize(examinedStart + count);
                range.verts.resize(vertStart + 3 * count);
                int* examined = range.examined.data() + examinedStart;
                int* const examinedBegin = range.examined.data();
                int* takenVerts = range.verts.data() + vertStart;
                int* const vertsBegin = range.verts.data();
                for (const KMeshFace* f : leaf->faces) {
                    const int fi = int(f - base);
                    const unsigned char held = Holder(faceMarks, fi);
                    if (held != 0 && held <= id) continue;
                    if (!(all || insideHere(at[f->v[0]]) || insideHere(at[f->v[1]]) || insideHere(at[f->v[2]])))
                        continue;
                    if (!Take(faceMarks, fi, id)) continue;
                    *examined++ = fi * 2 + 1;
                    for (int k = 0; k < 3; ++k) {
                        const int v = f->v[k];
                        if (Take(vertMarks, v, id)) *takenVerts++ = v;
                    }
                }
                range.examined.resize(size_t(examined - examinedBegin));
                range.verts.resize(size_t(takenVerts - vertsBegin));
            },
            [&](const std::vector<Leaf*>& leaves, auto examineLeaf) {
                VisitLeaves(leaves.data(), leaves.size(), m_vertMarks, notInside, examineLeaf);
            },
            faces, verts, nullptr);
        return faces.size() > facesBefore || verts.size() > vertsBefore;
    }
    // A leaf whose box lies inside the shape takes every face it lists
    // without reading a position. A face's corners are taken without a
    // branch on their marks (a vertex is met about six times, first at no
    // foreseeable face): each is written after the list's end, which moves
    // on past the unmarked ones.
    const KMeshFace* const faceBase = m_mesh->GetFaces();
    auto visit = [&](Leaf* leaf, bool all) {
        const size_t listed = verts.size();
        verts.resize(listed + 3 * leaf->faces.size());
        int* const out = verts.data();
        unsigned char* const vertMarks = m_vertMarks;
        size_t end = listed;
        for (KMeshFace* f : leaf->faces) {
            const int fi = int(f - faceBase);
            if (m_faceMarks[fi]) continue;
            if (!all && !hit(f)) continue;
            SetFaceMark(fi);
            faces.push_back(f);
            for (int k = 0; k < 3; ++k) {
                const int v = f->v[k];
                const unsigned char mark = vertMarks[v];
                out[end] = v;
                end += mark == 0;
                vertMarks[v] = mark ? mark : 1;
            }
        }
        verts.resize(end);
        // The marks set join the list of marks to undo as SetVertMark adds
        // them.
        for (size_t i = listed; i < end && !m_allVertMarksDirty; ++i)
            Touch(m_touchedVerts, m_allVertMarksDirty, verts[i], m_scratchVerts);
    };
    auto visitAll = [&](const std::vector<Leaf*>& leaves) {
        VisitLeaves(leaves.data(), leaves.size(), m_vertMarks, notInside,
                    [&](Leaf* leaf) { visit(leaf, boxInside(leaf)); });
    };
    if (ranges == 0)
        for (const WorkerGather::Range& range : m_workerGather->ranges) visitAll(range.leaves);
    else
        visitAll(WalkLeaves(test));
    return faces.size() > facesBefore || verts.size() > vertsBefore;
}

bool KOctTree::GatherVertsInSphere(const KPoint3& c, float r, std::vector<int>& verts)
{
    const float r2 = r * r;
    return GatherVerts([&](const Node* n) { return SphereTest(n, c, r); },
                       [&](const KPoint3& x) { return (x - c).LengthSquared() < r2; }, verts);
}

// Faces with a vertex inside, or else whose coarse sphere (centroid and
// distance to the first corner) meets the shape; each face is examined once
// per gather.
template <class NodeTest, class VertInside, class SphereMeets>
bool KOctTree::GatherFaces(NodeTest test, VertInside inside, SphereMeets meets, std::vector<KMeshFace*>& faces)
{
    return GatherFaces(test, inside, meets, faces, [&](KMeshFace* f, bool) { faces.push_back(f); });
}

template <class NodeTest, class VertInside, class SphereMeets, class Take>
bool KOctTree::GatherFaces(NodeTest test, VertInside inside, SphereMeets meets,
                           const std::vector<KMeshFace*>& faces, Take take)
{
    if (!ReadyForQuery() || !test(m_root)) return false;
    BeginGather(nullptr, &faces);
    const KPoint3* pos = m_mesh->GetVerts();
    size_t before = faces.size();
    Walk(test, LeafOnly([&](Leaf* leaf) {
             for (KMeshFace* f : leaf->faces) {
                 int fi = FaceIndex(f);
                 if (m_faceMarks[fi]) continue;
                 SetFaceMark(fi);
                 const KPoint3 &t0 = pos[f->v[0]], &t1 = pos[f->v[1]], &t2 = pos[f->v[2]];
                 bool byCorner = inside(t0) || inside(t1) || inside(t2);
                 bool in = byCorner;
                 if (!in) {
                     KPoint3 g;
                     float fr;
                     FaceSphere(t0, t1, t2, g, fr);
                     in = meets(g, fr);
                 }
                 if (in) take(f, byCorner);
             }
         }));
    return faces.size() > before;
}

bool KOctTree::GatherFacesInSphere(const KPoint3& c, float r, std::vector<KMeshFace*>& faces)
{
    const float r2 = r * r;
    return GatherFaces([&](const Node* n) { return SphereTest(n, c, r); },
                       [&](const KPoint3& x) { return (x - c).LengthSquared() < r2; },
                       [&](const KPoint3& g, float fr) { return (g - c).Length() < r + fr; }, faces);
}

bool KOctTree::GatherFacesInSphere(const KPoint3& c, float r, const KFalloffCache* falloff,
                                   std::vector<KMeshFace*>& faces, std::vector<FaceFalloff>& records)
{
    const float r2 = r * r;
    auto inside = [&](const KPoint3& x) { return (x - c).LengthSquared() < r2; };
    const KPoint3* pos = m_mesh ? m_mesh->GetVerts() : nullptr;
    return GatherFaces([&](const Node* n) { return SphereTest(n, c, r); }, inside,
                       [&](const KPoint3& g, float fr) { return (g - c).Length() < r + fr; }, faces,
                       [&](KMeshFace* f, bool byCorner) {
                           FaceFalloff rec;
                           rec.cornerInside = byCorner ? 1 : 0;
                           for (int k = 0; k < 3; ++k) {
                               const KPoint3& x = pos[f->v[k]];
                               rec.weight[k] = inside(x) ? FalloffWeight(falloff, (x - c).Length(), r) : 0.0f;
                           }
                           faces.push_back(f);
                           records.push_back(rec);
                       });
}

bool KOctTree::GatherSphere(const KPoint3& c, float r, std::vector<KMeshFace*>& faces, std::vector<int>& verts)
{
    if (!ReadyForQuery() || !SphereTest(m_root, c, r)) return false;
    BeginGather(&verts, nullptr);
    ClearFaceMarks();
    const float r2 = r * r;
    // By value: the shared examining copies it and reads its values from
    // there.
    auto inside = [c, r2](const KPoint3& x) { return (x - c).LengthSquared() < r2; };
    // The box lies inside when its corner farthest from the centre on
    // every axis does: the rounded differences, their squares and sums
    // only grow towards that corner, so no point of the box computes
    // farther.
    auto boxInside = [&](const Node* n) {
        KPoint3 far;
        for (int a = 0; a < 3; ++a)
            far[a] = std::fabs(n->min[a] - c[a]) > std::fabs(n->max[a] - c[a]) ? n->min[a] : n->max[a];
        return inside(far);
    };
    return GatherHitFaces([&](const Node* n) { return SphereTest(n, c, r); }, inside, boxInside, faces, verts);
}

// ================================================================= capsules

bool KOctTree::GatherCapsule(const KPoint3& c, float r, const KPoint3& a, const KPoint3& b, float w,
                             std::vector<KMeshFace*>& faces, std::vector<int>& verts)
{
    KLine line(a, b);
    auto test = [&](const Node* n) { return LineTest(n, line, w) && SphereTest(n, c, r); };
    if (!ReadyForQuery() || !test(m_root)) return false;
    BeginGather(&verts, &faces);
    const float r2 = r * r;
    // The inside test by value, as the sphere's.
    return GatherHitFaces(test,
                          [c, r2, line, w](const KPoint3& x) {
                              return (x - c).LengthSquared() < r2 && line.Distance(x) < w;
                          },
                          [](const Node*) { return false; }, faces, verts);
}

bool KOctTree::GatherVertsInCapsule(const KPoint3& c, float r, const KPoint3& a, const KPoint3& b, float w,
                                    std::vector<int>& verts)
{
    KLine line(a, b);
    const float r2 = r * r;
    return GatherVerts([&](const Node* n) { return LineTest(n, line, w) && SphereTest(n, c, r); },
                       [&](const KPoint3& x) { return (x - c).LengthSquared() < r2 && line.Distance(x) < w; }, verts);
}

// =================================================================== stroke

bool KOctTree::GatherStroke(const KPoint3& c, float r, const KPoint3& a, const KPoint3& b, float w,
                            const KPoint3& prev, bool subtract, const KFalloffCache* falloff, float R,
                            bool accumulate, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                            std::vector<float>& weights)
{
    KLine line(a, b);
    auto test = [&](const Node* n) { return LineTest(n, line, w) && SphereTest(n, c, r); };
    if (!ReadyForQuery() || !test(m_root)) return false;
    // A fresh gather of one shape (nothing listed or marked before) over a
    // large region runs on the workers, whose listing of the leaves clears
    // the marks the gather before left.
    const bool fresh = !accumulate && faces.empty() && verts.empty() && weights.empty();
    if (!fresh) BeginGather(&verts, &faces);
    const KPoint3* pos = m_mesh->GetVerts();
    const KMeshFace* const faceBase = m_mesh->GetFaces();
    size_t facesBefore = faces.size(), vertsBefore = verts.size();

    // The weight of a vertex for this shape (a copy is held in each
    // visit's frame, so that a visit reads the shape's values from there,
    // not through references to this one).
    KStrokeWeigher::MakeCurveRecords(falloff, m_curveRecords);
    const KStrokeWeigher weigh(c, r, a, b, prev, subtract, falloff, R, KStrokeWeigher::CurveRecords(m_curveRecords));

    if (++m_shapeStamp == 0) {
        std::memset(static_cast<void*>(m_shapeWeights), 0, sizeof(ShapeWeight) * size_t(m_scratchVerts));
        m_shapeStamp = 1;
    }
    const unsigned stamp = m_shapeStamp;

    // On the workers every face is examined once, in the first range that
    // meets it, and every vertex weighed in the first.
    auto everyPosition = [](const Leaf*) { return true; };
    const int ranges = fresh ? PlanWorkerGather(test, true) : -1;
    if (fresh && ranges < 0) BeginGather(&verts, &faces);
    if (ranges > 0) {
        // Only vertices of a weight above 0 are taken, so a vertex this
        // range or an earlier one holds makes the face a hit unweighed.
        // Other weights are kept per shape as the walk on one thread keeps
        // them; ranges meeting one vertex store the same record.
        RunWorkerGather(
            [&](WorkerGather::Range& range, unsigned char id, const Leaf* leaf) {
                // What every face reads, held in this frame (the mark stores
                // may alias anything, so values read through references would
                // be loaded again after each), and the range's lists written
                // through pointers, sized for every face and corner first.
                const KStrokeWeigher weighHere = weigh;
                unsigned char* const faceMarks = m_faceMarks;
                unsigned char* const vertMarks = m_vertMarks;
                ShapeWeight* const known = m_shapeWeights;
                const KPoint3* const at = pos;
                const KMeshFace* const base = faceBase;
                const unsigned now = stamp;
                const size_t count = leaf->faces.size();
                const size_t examinedStart = range.examined.size(), vertStart = range.verts.size();
                range.examined.resize(examinedStart + count);
                range.verts.resize(vertStart + 3 * count);
                range.weights.resize(vertStart + 3 * count);
                int* examined = range.examined.data() + examinedStart;
                int* const examinedBegin = range.examined.data();
                int* takenVerts = range.verts.data() + vertStart;
                int* const vertsBegin = range.verts.data();
                float* takenWeights = range.weights.data() + vertStart;
                for (const KMeshFace* f : leaf->faces) {
                    const int fi = int(f - base);
                    if (!Take(faceMarks, fi, id)) continue;
                    bool hit = false;
                    for (int k = 0; k < 3; ++k) {
                        const int v = f->v[k];
                        const unsigned char held = Holder(vertMarks, v);
                        if (held != 0 && held <= id) {
                            hit = true;
                            continue;
                        }
                        ShapeWeight w;
                        __atomic_load(known + v, &w, __ATOMIC_RELAXED);
                        if (w.stamp != now) {
                            bool near;
                            w.stamp = now;
                            w.weight = weighHere.Weigh(at[v], near);
                            __atomic_store(known + v, &w, __ATOMIC_RELAXED);
                        }
                        if (!(w.weight > 0.0f)) continue;
                        hit = true;
                        if (Take(vertMarks, v, id)) {
                            *takenVerts++ = v;
                            *takenWeights++ = w.weight;
                        }
                    }
                    *examined++ = fi * 2 + (hit ? 1 : 0);
                }
                range.examined.resize(size_t(examined - examinedBegin));
                range.verts.resize(size_t(takenVerts - vertsBegin));
                range.weights.resize(size_t(takenVerts - vertsBegin));
            },
            [&](const std::vector<Leaf*>& leaves, auto examineLeaf) {
                VisitLeaves(leaves.data(), leaves.size(), m_shapeWeights, everyPosition, examineLeaf);
            },
            faces, verts, &weights);
        return faces.size() > facesBefore || verts.size() > vertsBefore;
    }

    bool raised = false;

    // The slot of a marked vertex is trusted only while it still points at
    // that vertex in the caller's lists (marks may come from another kind
    // of gather that keeps no slots).
    auto validSlot = [&](int v) {
        int s = m_vertTaken[v].slot;
        return s >= 0 && size_t(s) < verts.size() && size_t(s) < weights.size() && verts[size_t(s)] == v;
    };

    // A leaf is visited in three passes, which take what one pass over its
    // faces takes, in the same order. The first lists the faces it
    // examines and the vertices met for the first time in this shape, in
    // the order they are met, and stamps them, without a branch on the
    // stamp (a vertex is met about six times, first at no foreseeable
    // face). The second weighs those vertices and takes them; the third
    // lists the faces with a corner of weight above 0.
    auto visit = [&](Leaf* leaf) {
        // What every vertex reads, held in this frame: the mark stores
        // below may alias anything, so values read through references
        // would be loaded again after each.
        const KStrokeWeigher weighHere = weigh;
        const bool accumulating = accumulate;
        ShapeWeight* const known = m_shapeWeights;
        TakenVert* const taken = m_vertTaken;
        KMeshFace* const* const leafFaces = leaf->faces.data();
        const size_t count = leaf->faces.size();
        if (m_leafScratch.size() < count * 4) m_leafScratch.resize(count * 4);
        if (m_leafWeights.size() < count * 3) {
            m_leafWeights.resize(count * 3);
            m_leafNear.resize(count * 3);
        }
        int* const examined = m_leafScratch.data();
        int* const fresh = examined + count;
        size_t examinedCount = 0, freshCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const KMeshFace* f = leafFaces[i];
            const int fi = int(f - faceBase);
            if (m_faceMarks[fi]) {
                if (!accumulating) continue;
            } else {
                SetFaceMark(fi);
            }
            examined[examinedCount++] = int(i);
            freshCount = MeetCorners(f, known, stamp, fresh, freshCount);
        }
        float* const freshWeights = m_leafWeights.data();
        unsigned char* const freshNear = m_leafNear.data();
        weighHere.WeighMany(pos, fresh, freshCount, freshWeights, freshNear);
        for (size_t j = 0; j < freshCount; ++j) {
            const int v = fresh[j];
            const float weight = freshWeights[j];
            known[v].weight = weight;
            if (!freshNear[j]) continue;
            const unsigned char vmark = m_vertMarks[v];
            if (weight > 0.0f) {
                if (vmark && !accumulating) continue;
                if (vmark && validSlot(v)) {
                    float& entry = weights[size_t(taken[v].slot)];
                    if (weight > entry) {
                        entry = weight;
                        raised = true;
                    }
                } else {
                    SetVertMark(v);
                    taken[v].weight = weight;
                    taken[v].slot = int(verts.size());
                    verts.push_back(v);
                    weights.push_back(weight);
                }
            } else if (accumulating && vmark && taken[v].weight > 0.0f && validSlot(v)) {
                float& entry = weights[size_t(taken[v].slot)];
                if (taken[v].weight > entry) entry = taken[v].weight;
            }
        }
        // Every corner of an examined face now holds its weight for this
        // shape (a vertex met before without being near holds 0).
        for (size_t e = 0; e < examinedCount; ++e) {
            KMeshFace* f = leafFaces[examined[e]];
            if (known[f->v[0]].weight > 0.0f || known[f->v[1]].weight > 0.0f ||
                known[f->v[2]].weight > 0.0f)
                faces.push_back(f);
        }
    };
    auto visitAll = [&](const std::vector<Leaf*>& leaves) {
        VisitLeaves(leaves.data(), leaves.size(), m_shapeWeights, everyPosition, visit);
    };
    if (ranges == 0) {
        for (const WorkerGather::Range& range : m_workerGather->ranges) visitAll(range.leaves);
    } else {
        const std::vector<Leaf*>& leaves = WalkLeaves(test);
        if (!(fresh && GatherStrokeInHalves(leaves, weigh, stamp, visit, faces, verts, weights))) visitAll(leaves);
    }
    return faces.size() > facesBefore || verts.size() > vertsBefore || raised;
}

namespace {
const size_t kFirstHalfPercent = 46;
}  // namespace

template <class Visit>
bool KOctTree::GatherStrokeInHalves(const std::vector<Leaf*>& leaves, const KStrokeWeigher& weigh, unsigned stamp,
                                    Visit visitFirst, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                                    std::vector<float>& weights)
{
    // Worth a second thread where the gather is not shared with more, and
    // for regions of at least 32 times the least range of a shared one
    // (relax's region at 2%, about 100,000 faces listed, measured no faster
    // in halves: waking the second thread and dropping what both met cost
    // what it saves).
    const int processors = KParallelProcessorCount();
    if (processors < 2 || processors > 3) return false;
    size_t total = 0;
    for (const Leaf* leaf : leaves) total += leaf->faces.size();
    if (total < 32 * size_t(GetOctTreeGatherRangeFaces())) return false;
    // The halves by faces listed. The first, on one thread's scratch, costs
    // about a sixth more a face than the second (measured at 1M vertices),
    // so it takes 46% of the faces.
    size_t half = 0;
    for (size_t listed = 0; half < leaves.size() && listed * 100 < total * kFirstHalfPercent; ++half)
        listed += leaves[half]->faces.size();
    if (half == 0 || half == leaves.size()) return false;

    if (!m_secondHalf) m_secondHalf.reset(new SecondHalf);
    SecondHalf& h = *m_secondHalf;
    if (h.known.size() != size_t(m_scratchVerts) || h.faceStamp.size() != size_t(m_scratchFaces) ||
        stamp <= h.stamp) {
        // Sized for the mesh, or cleared where the stamps began again.
        h.known.assign(size_t(m_scratchVerts), ShapeWeight{0, 0.0f});
        h.faceStamp.assign(size_t(m_scratchFaces), 0u);
    }
    h.stamp = stamp;
    h.examined.clear();
    h.verts.clear();
    h.weights.clear();
    const KPoint3* const pos = m_mesh->GetVerts();
    const KMeshFace* const faceBase = m_mesh->GetFaces();
    auto everyPosition = [](const Leaf*) { return true; };
    // The first half's visit as on one thread; the second's as if it were
    // the whole walk, into its own scratch and lists.
    auto visitSecond = [&](Leaf* leaf) {
        const KStrokeWeigher weighHere = weigh;
        ShapeWeight* const known = h.known.data();
        unsigned* const faceStamp = h.faceStamp.data();
        KMeshFace* const* const leafFaces = leaf->faces.data();
        const size_t count = leaf->faces.size();
        if (h.leafScratch.size() < count * 4) h.leafScratch.resize(count * 4);
        if (h.leafWeights.size() < count * 3) {
            h.leafWeights.resize(count * 3);
            h.leafNear.resize(count * 3);
        }
        int* const examined = h.leafScratch.data();
        int* const fresh = examined + count;
        size_t examinedCount = 0, freshCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const KMeshFace* f = leafFaces[i];
            unsigned& fs = faceStamp[f - faceBase];
            if (fs == stamp) continue;
            fs = stamp;
            examined[examinedCount++] = int(i);
            freshCount = MeetCorners(f, known, stamp, fresh, freshCount);
        }
        float* const freshWeights = h.leafWeights.data();
        unsigned char* const freshNear = h.leafNear.data();
        weighHere.WeighMany(pos, fresh, freshCount, freshWeights, freshNear);
        for (size_t j = 0; j < freshCount; ++j) {
            const int v = fresh[j];
            const float weight = freshWeights[j];
            known[v].weight = weight;
            if (!freshNear[j] || !(weight > 0.0f)) continue;
            h.verts.push_back(v);
            h.weights.push_back(weight);
        }
        for (size_t e = 0; e < examinedCount; ++e) {
            const KMeshFace* f = leafFaces[examined[e]];
            const bool listed =
                known[f->v[0]].weight > 0.0f || known[f->v[1]].weight > 0.0f || known[f->v[2]].weight > 0.0f;
            h.examined.push_back(int(f - faceBase) * 2 + (listed ? 1 : 0));
        }
    };
    KParallelRanges(2, 1, [&](int r, int, int) {
        if (r == 0)
            VisitLeaves(leaves.data(), half, m_shapeWeights, everyPosition, visitFirst);
        else
            VisitLeaves(leaves.data() + half, leaves.size() - half, h.known.data(), h.faceStamp.data(),
                        everyPosition, visitSecond);
    });
    // The second half's items that the first met are its own; the rest
    // follow them, taken and marked as the walk on one thread takes them:
    // the faces on one thread and the vertices on the other, each writing
    // through its own pointers (the lists' and the tree's vector records
    // share cache lines), and the marks to undo joined after.
    KMeshFace* const base = m_mesh->GetFaces();
    const size_t faceStart = faces.size(), vertStart = verts.size();
    size_t faceCount = 0, markedCount = 0, vertCount = 0;
    KParallelRanges(2, 1, [&](int r, int, int) {
        if (r == 0) {
            faces.resize(faceStart + h.examined.size());
            if (h.marked.size() < h.examined.size()) h.marked.resize(h.examined.size());
            KMeshFace** const out = faces.data() + faceStart;
            int* const marked = h.marked.data();
            size_t n = 0, m = 0;
            for (int e : h.examined) {
                const int fi = e >> 1;
                if (m_faceMarks[fi]) continue;
                m_faceMarks[fi] = 1;
                marked[m++] = fi;
                if (e & 1) out[n++] = base + fi;
            }
            faceCount = n;
            markedCount = m;
            return;
        }
        verts.resize(vertStart + h.verts.size());
        weights.resize(vertStart + h.verts.size());
        int* const outVerts = verts.data() + vertStart;
        float* const outWeights = weights.data() + vertStart;
        size_t n = 0;
        for (size_t i = 0; i < h.verts.size(); ++i) {
            const int v = h.verts[i];
            if (m_shapeWeights[v].stamp == stamp) continue;
            m_vertMarks[v] = 1;
            m_vertTaken[v] = {h.weights[i], int(vertStart + n)};
            outVerts[n] = v;
            outWeights[n] = h.weights[i];
            ++n;
        }
        vertCount = n;
    });
    faces.resize(faceStart + faceCount);
    verts.resize(vertStart + vertCount);
    weights.resize(vertStart + vertCount);
    TouchAll(m_touchedFaces, m_allFaceMarksDirty, h.marked.data(), markedCount, m_scratchFaces);
    TouchAll(m_touchedVerts, m_allVertMarksDirty, verts.data() + vertStart, vertCount, m_scratchVerts);
    return true;
}

void KOctTree::TouchAll(std::vector<int>& touched, bool& allDirty, const int* items, size_t n, int count)
{
    if (allDirty || n == 0) return;
    // Touch lists an item while the list holds less than a quarter of count.
    const size_t limit = (size_t(count) + 3) / 4;
    const size_t room = limit > touched.size() ? limit - touched.size() : 0;
    const size_t listed = std::min(n, room);
    touched.insert(touched.end(), items, items + listed);
    if (listed < n) allDirty = true;
}

// ================================================================== segment

bool KOctTree::GatherFacesInSegment(const KStrokeSegment* seg, std::vector<KMeshFace*>& faces)
{
    if (!seg) return false;
    return GatherFaces([&](const Node* n) { return seg->SphereOverlap(n->centre, n->radius); },
                       [&](const KPoint3& x) { return seg->PointInside(x); },
                       [&](const KPoint3& g, float fr) { return seg->SphereOverlap(g, fr); }, faces);
}

bool KOctTree::GatherFacesInPyramid(const KViewVolume* v, std::vector<KMeshFace*>& faces)
{
    if (!v) return false;
    const KPoint3* pos = m_mesh ? m_mesh->GetVerts() : nullptr;
    size_t before = faces.size();
    // Candidates are gathered like any face gather, then only those facing
    // the viewer are kept.
    bool any = GatherFaces([&](const Node* n) { return PyramidTest(v, n->centre, n->radius); },
                           [&](const KPoint3& x) { return InsidePyramid(v, x); },
                           [&](const KPoint3& g, float fr) { return PyramidTest(v, g, fr); }, faces);
    if (!any) return false;
    size_t keep = before;
    for (size_t i = before; i < faces.size(); ++i) {
        const KMeshFace* f = faces[i];
        const KPoint3 &t0 = pos[f->v[0]], &t1 = pos[f->v[1]], &t2 = pos[f->v[2]];
        KPoint3 n = (t1 - t0).Cross(t2 - t1).Normalized();
        KPoint3 g = (t0 + t1 + t2) * 0.33333f;
        if (v->viewDirection.Dot(n) > 0.0f || (g - v->eye).Normalized().Dot(n) > 0.0f) continue;
        faces[keep++] = faces[i];
    }
    faces.resize(keep);
    return keep > before;
}

// ====================================================================== ray

bool KOctTree::IntersectRay(const KPoint3& origin, const KPoint3& dir, int& faceId, float& distance,
                            KPoint3& point, KPoint3& barycentric, bool firstLeaf)
{
    int index;
    if (!CastRay(origin, dir, firstLeaf, BackFaceCulling != 0, false, m_stack, index, distance, point, barycentric))
        return false;
    faceId = m_mesh->GetFaces()[index].id;
    return true;
}

bool KOctTree::IntersectRayNearest(const KPoint3& origin, const KPoint3& dir, bool cullBackFaces,
                                   NodeStack& stack, int& faceIndex, float& distance, KPoint3& point,
                                   KPoint3& barycentric) const
{
    return CastRay(origin, dir, false, cullBackFaces, true, stack, faceIndex, distance, point, barycentric);
}

bool KOctTree::CastRay(const KPoint3& origin, const KPoint3& dir, bool firstLeaf, bool cull, bool fromOrigin,
                       NodeStack& stack, int& faceIndex, float& distance, KPoint3& point, KPoint3& barycentric) const
{
    if (!ReadyForQuery()) return false;
    float entry;
    if (!(fromOrigin ? RayEntryFromOrigin(origin, dir, m_root, entry) : RayEntry(origin, dir, m_root, entry)))
        return false;
    stack.Clear();
    const KPoint3 s = origin + dir * entry;
    const KPoint3* pos = m_mesh->GetVerts();
    float best = 1000000.0f;
    const KMeshFace* bestFace = nullptr;
    KPoint3 bestPoint, bestBary;

    Node* n = m_root;
    for (;;) {
        Node* next = nullptr;
        if (n->IsLeaf()) {
            for (const KMeshFace* f : static_cast<Leaf*>(n)->faces) {
                float t;
                KPoint3 hit, bary;
                if (IntersectRayTriangle(pos[f->v[0]], pos[f->v[1]], pos[f->v[2]], s, dir, t, hit, bary, cull) &&
                    t < best) {
                    best = t;
                    bestFace = f;
                    bestPoint = hit;
                    bestBary = bary;
                }
            }
            if (bestFace && firstLeaf) break;
        } else {
            Split* sp = static_cast<Split*>(n);
            Node* cand[8];
            float candT[8];
            int nc = 0, nearest = -1;
            for (Node* c : sp->child) {
                float t;
                if (!c || !RaySphere(s, dir, c, t) || !(t <= best)) continue;
                cand[nc] = c;
                candT[nc] = t;
                if (nearest < 0 || t < candT[nearest]) nearest = nc;
                ++nc;
            }
            for (int i = 0; i < nc; ++i)
                if (i != nearest) stack.Push(cand[i]);
            if (nearest >= 0) next = cand[nearest];
        }
        // A waiting node was pushed before the best hit so far was found;
        // one that the ray enters beyond it holds nothing nearer.
        while (!next && stack.Pop(next)) {
            float t;
            if (bestFace && !firstLeaf && (!RaySphere(s, dir, next, t) || t > best)) next = nullptr;
            else break;
        }
        if (!next) break;
        n = next;
    }
    stack.Clear();
    if (!bestFace) return false;
    faceIndex = FaceIndex(bestFace);
    distance = best + entry;
    point = bestPoint;
    barycentric = bestBary;
    return true;
}

// ================================================================= nearest

bool KOctTree::FindNearestPoint(const KPoint3& c, float radius, KPoint3& point, float& distance, int& faceId)
{
    if (!ReadyForQuery() || !SphereTest(m_root, c, radius)) return false;
    m_stack.Clear();
    const KPoint3* pos = m_mesh->GetVerts();
    float best = FLT_MAX;
    float m = radius;
    const KMeshFace* bestFace = nullptr;
    KPoint3 bestPoint;

    Node* n = m_root;
    for (;;) {
        Node* next = nullptr;
        if (n->IsLeaf()) {
            for (const KMeshFace* f : static_cast<Leaf*>(n)->faces) {
                const KPoint3 &t0 = pos[f->v[0]], &t1 = pos[f->v[1]], &t2 = pos[f->v[2]];
                KPoint3 g = (t0 + t1 + t2) * 0.33333334f;
                float fr = (t0 - g).Length();
                if ((g - c).Length() > m + fr) continue;
                KPoint3 p;
                float t;
                if (NearestOnTriangle(c, t0, t1, t2, m, p, t) && best > t) {
                    best = t;
                    bestPoint = p;
                    bestFace = f;
                    m = std::min(radius, best);
                }
            }
        } else {
            // Passing children nearest first (ties in octant order); the
            // nearest is searched next, the rest wait on the stack.
            Node* cand[8];
            float candD[8];
            int nc = 0;
            for (Node* ch : static_cast<Split*>(n)->child) {
                if (!ch || !SphereTest(ch, c, m)) continue;
                float d2 = (ch->centre - c).LengthSquared();
                int i = nc++;
                while (i > 0 && candD[i - 1] > d2) {
                    cand[i] = cand[i - 1];
                    candD[i] = candD[i - 1];
                    --i;
                }
                cand[i] = ch;
                candD[i] = d2;
            }
            for (int i = 1; i < nc; ++i) m_stack.Push(cand[i]);
            if (nc > 0) next = cand[0];
        }
        if (!next && !m_stack.Pop(next)) break;
        n = next;
    }
    if (!bestFace) return false;
    point = bestPoint;
    distance = best;
    faceId = bestFace->id;
    return true;
}

// ============================================================= multi-shape

bool KOctTree::GatherVertsInSpheres(const KPoint3* centres, const float* radii, int n, std::vector<int>& verts)
{
    bool any = false;
    for (int i = 0; i < n; ++i) any |= GatherVertsInSphere(centres[i], radii[i], verts);
    return any;
}

bool KOctTree::GatherFacesInSpheres(const KPoint3* centres, const float* radii, int n,
                                    std::vector<KMeshFace*>& faces)
{
    bool any = false;
    for (int i = 0; i < n; ++i) any |= GatherFacesInSphere(centres[i], radii[i], faces);
    return any;
}

bool KOctTree::GatherSpheres(const KPoint3* centres, const float* radii, int n, std::vector<KMeshFace*>& faces,
                             std::vector<int>& verts)
{
    bool any = false;
    for (int i = 0; i < n; ++i) any |= GatherSphere(centres[i], radii[i], faces, verts);
    return any;
}

void KOctTree::UniqueFaces(std::vector<KMeshFace*>& faces, size_t from)
{
    if (faces.size() < from + 2 || !m_mesh || !HasScratch()) return;
    const KMeshFace* base = m_mesh->GetFaces();
    size_t out = from;
    for (size_t i = from; i < faces.size(); ++i) {
        const size_t k = size_t(faces[i] - base);
        if (k < size_t(m_scratchFaces)) {
            if (m_faceSeen[k]) continue;
            m_faceSeen[k] = 1;
        }
        faces[out++] = faces[i];
    }
    faces.resize(out);
    // The kept faces are exactly the flags set.
    for (size_t i = from; i < out; ++i) {
        const size_t k = size_t(faces[i] - base);
        if (k < size_t(m_scratchFaces)) m_faceSeen[k] = 0;
    }
}

bool KOctTree::GatherCapsules(const KPoint3* centres, const float* radii, const KPoint3* as, const KPoint3* bs,
                              const float* lineRadii, int n, std::vector<KMeshFace*>& faces, std::vector<int>& verts)
{
    bool any = false;
    for (int i = 0; i < n; ++i) any |= GatherCapsule(centres[i], radii[i], as[i], bs[i], lineRadii[i], faces, verts);
    return any;
}

bool KOctTree::GatherStrokes(const KPoint3* centres, const float* radii, const KPoint3* as, const KPoint3* bs,
                             const float* lineRadii, const KPoint3* prevs, bool subtract, const KFalloffCache* falloff,
                             const float* falloffRadii, int n, std::vector<KMeshFace*>& faces,
                             std::vector<int>& verts, std::vector<float>& weights)
{
    bool any = false;
    for (int i = 0; i < n; ++i)
        any |= GatherStroke(centres[i], radii[i], as[i], bs[i], lineRadii[i], prevs[i], subtract, falloff,
                            falloffRadii[i], true, faces, verts, weights);
    return any;
}

// ================================================================== bounds

KPoint3 KOctTree::GetExtent() const
{
    if (!m_root) return KPoint3();
    return m_root->max - m_root->min;
}

bool KOctTree::GetBounds(KPoint3& min, KPoint3& max) const
{
    if (!m_root) return false;
    min = m_root->min;
    max = m_root->max;
    return true;
}

}  // namespace DorvantaSDK
