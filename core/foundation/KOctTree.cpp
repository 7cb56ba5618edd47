#include "core/foundation/KOctTree.h"

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "core/foundation/BboxRecalcCallback3.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KSubdivMeshI.h"

namespace DorvantaSDK {

namespace {

// Runs task(worker slot, i) for every i below n on the worker pool, each
// worker taking the next task when it is done with one, the longest first
// when the tasks come sorted so.
void RunTasks(int n, const std::function<void(int, int)>& task)
{
    std::atomic<int> next(0);
    KParallelFor(KParallelWorkerCount(), 1, [&](int begin, int end) {
        for (int slot = begin; slot < end; ++slot)
            for (int i = next++; i < n; i = next++) task(slot, i);
    });
}

// Deletes a tree; a large one hands the subtrees two levels down to the
// workers, which free their nodes at once.
void DeleteTree(KOctTree::Node* root, bool large)
{
    std::vector<KOctTree::Node*> subtrees;
    if (large && root && !root->IsLeaf())
        for (KOctTree::Node*& c : static_cast<KOctTree::Split*>(root)->child)
            if (c && !c->IsLeaf())
                for (KOctTree::Node*& g : static_cast<KOctTree::Split*>(c)->child)
                    if (g) {
                        subtrees.push_back(g);
                        g = nullptr;
                    }
    if (!subtrees.empty()) RunTasks(int(subtrees.size()), [&subtrees](int, int i) { delete subtrees[size_t(i)]; });
    delete root;
}

// A block for a large array of a build, in ordinary pages. Asking for 2 MB
// pages here made the first writes wait on the system finding whole free
// 2 MB stretches: on a machine whose memory is broken up by the page cache
// that wait took from milliseconds to most of a second for the same block.
// Freed with std::free.
void* AllocLarge(size_t bytes)
{
    return std::malloc(bytes > 0 ? bytes : 1);
}

// A block that a build writes before it reads, kept from one use to the
// next and replaced only when a use needs more.
class LargeBlock {
public:
    LargeBlock() = default;
    ~LargeBlock() { std::free(m_data); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    // At least bytes of storage (contents undefined); null when it cannot
    // be had.
    void* Reserve(size_t bytes)
    {
        if (bytes > m_size || !m_data) {
            // With room to spare: the next levels of a build need a little more.
            std::free(m_data);
            const size_t size = bytes + bytes / 4;
            m_data = AllocLarge(size);
            m_size = m_data ? size : 0;
        }
        return m_data;
    }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

// Bytes per piece when the workers copy a mesh.
const size_t kCopyPiece = size_t(1) << 16;

// The least marks a worker undoes after a gather.
const int kClearMarksRange = 16384;

// The least vertices a worker copies, and the least leaves it refits, in a
// whole refit of a large mesh.
const int kRefitRange = 16384;
const int kRefitLeaves = 256;

// Copies the vertex and face arrays of a mesh, each of n[i] bytes from
// src[i] to dst[i]; when workers is set, the workers take pieces of both in
// one pass.
void CopyOnWorkers(void* const dst[2], const void* const src[2], const size_t n[2], bool workers)
{
    if (!workers) {
        for (int i = 0; i < 2; ++i) std::memcpy(dst[i], src[i], n[i]);
        return;
    }
    const int first = int((n[0] + kCopyPiece - 1) / kCopyPiece);
    const int pieces = first + int((n[1] + kCopyPiece - 1) / kCopyPiece);
    KParallelFor(pieces, 1, [&](int pb, int pe) {
        for (int p = pb; p < pe; ++p) {
            const int i = p < first ? 0 : 1;
            const size_t b = size_t(i == 0 ? p : p - first) * kCopyPiece, e = std::min(n[i], b + kCopyPiece);
            std::memcpy(static_cast<char*>(dst[i]) + b, static_cast<const char*>(src[i]) + b, e - b);
        }
    });
}

// The box KMesh::GetBBox gives n > 0 points, found by the workers in
// ranges. Each range starts from the first point, as the one-thread loop
// does, and the ranges are merged in order with the same strict tests, so
// the box is the same to the bit (the first of equal values is kept, and a
// first point that compares with nothing stays).
void BoundsOnWorkers(const KPoint3* p, int n, KPoint3& lo, KPoint3& hi)
{
    const int range = 16384, ranges = (n + range - 1) / range;
    std::vector<KPoint3> los(size_t(ranges), p[0]), his(size_t(ranges), p[0]);
    KParallelFor(ranges, 1, [&](int rb, int re) {
        for (int r = rb; r < re; ++r) {
            KPoint3 l = p[0], h = p[0];
            for (int i = r * range, e = std::min(n, i + range); i < e; ++i)
                for (int a = 0; a < 3; ++a) {
                    if (p[i][a] < l[a]) l[a] = p[i][a];
                    if (p[i][a] > h[a]) h[a] = p[i][a];
                }
            los[size_t(r)] = l;
            his[size_t(r)] = h;
        }
    });
    lo = hi = p[0];
    for (int r = 0; r < ranges; ++r)
        for (int a = 0; a < 3; ++a) {
            if (los[size_t(r)][a] < lo[a]) lo[a] = los[size_t(r)][a];
            if (his[size_t(r)][a] > hi[a]) hi[a] = his[size_t(r)][a];
        }
}

// A mesh over arrays from AllocLarge.
class LargeMesh : public KMesh {
public:
    LargeMesh(int vertCount, KPoint3* verts, int faceCount, KMeshFace* faces)
    {
        Adopt(vertCount, verts, faceCount, faces);
    }
};

// The copy KMesh's copy constructor makes (its vertices and faces). A large
// one goes to large blocks; for a mesh the build divides on the workers, it
// is written by the workers.
KMesh* CopyMesh(const KMesh& source)
{
    const int nv = source.GetVertCount(), nf = source.GetFaceCount();
    const size_t vb = size_t(nv > 0 ? nv : 0) * sizeof(KPoint3), fb = size_t(nf > 0 ? nf : 0) * sizeof(KMeshFace);
    if (vb + fb < 2 * kCopyPiece || !source.GetVerts() || !source.GetFaces()) return new KMesh(source);
    KPoint3* v = static_cast<KPoint3*>(AllocLarge(vb));
    KMeshFace* f = static_cast<KMeshFace*>(AllocLarge(fb));
    if (!v || !f) {
        std::free(v);
        std::free(f);
        return new KMesh(source);
    }
    void* const dst[2] = {v, f};
    const void* const src[2] = {source.GetVerts(), source.GetFaces()};
    const size_t bytes[2] = {vb, fb};
    CopyOnWorkers(dst, src, bytes, nf > GetOctTreeParallelFaces());
    return new LargeMesh(nv, v, nf, f);
}

}  // namespace

// The face lists of a build on the workers: each level's lists go one after
// another into large blocks, which last until the build ends (the small
// subtrees read theirs at the end).
class KOctTree::FaceStore {
public:
    explicit FaceStore(size_t blockInts) : m_blockInts(blockInts) {}
    ~FaceStore()
    {
        for (Block& b : m_blocks) std::free(b.data);
    }
    FaceStore(const FaceStore&) = delete;
    FaceStore& operator=(const FaceStore&) = delete;
    // Room for n entries, written before they are read; null when it cannot
    // be had.
    int* Take(size_t n)
    {
        if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < n) {
            const size_t size = std::max(n, m_blockInts);
            int* data = static_cast<int*>(AllocLarge(size * sizeof(int)));
            if (!data) return nullptr;
            m_blocks.push_back(Block{data, size, 0});
        }
        Block& b = m_blocks.back();
        int* p = b.data + b.used;
        b.used += n;
        return p;
    }

private:
    struct Block {
        int* data;
        size_t size, used;
    };
    std::vector<Block> m_blocks;
    size_t m_blockInts;
};

// ====================================================================== nodes

KOctTree::Node::Node(int kind_, const KPoint3& min_, const KPoint3& max_) : kind(kind_), min(min_), max(max_)
{
    UpdateSphere();
}

KOctTree::Node::~Node() {}

void KOctTree::Node::UpdateSphere()
{
    centre = (min + max) * 0.5f;
    radiusSq = (centre - min).LengthSquared();
    radius = std::sqrt(radiusSq);
}

void KOctTree::Node::Normalise()
{
    for (int a = 0; a < 3; ++a)
        if (max[a] < min[a]) std::swap(min[a], max[a]);
    UpdateSphere();
}

void KOctTree::Node::Enlarge(float f)
{
    KPoint3 e = (max - min) * f;
    KPoint3 margin;
    for (int a = 0; a < 3; ++a) {
        if (e[a] != 0.0f) {
            margin[a] = e[a];
        } else {
            float o1 = e[(a + 1) % 3], o2 = e[(a + 2) % 3];
            margin[a] = o1 > o2 ? o1 : o2;
        }
    }
    min -= margin;
    max += margin;
    for (int a = 0; a < 3; ++a) {
        if (min[a] == max[a]) {
            min[a] -= 0.001f;
            max[a] += 0.001f;
        }
    }
}

KOctTree::Leaf::Leaf(const KPoint3& min_, const KPoint3& max_) : Node(kLeaf, min_, max_) {}

KOctTree::Leaf::~Leaf() { faces.clear(); }

namespace {

// The exact bounds of pos(v) over the corners of faces (not empty).
template <class Pos>
void FaceCornerBounds(const std::vector<KMeshFace*>& faces, Pos pos, KPoint3& lo, KPoint3& hi)
{
    lo = hi = pos(faces[0]->v[0]);
    for (const KMeshFace* f : faces) {
        for (int c = 0; c < 3; ++c) {
            const KPoint3 p = pos(f->v[c]);
            for (int a = 0; a < 3; ++a) {
                if (p[a] < lo[a]) lo[a] = p[a];
                if (p[a] > hi[a]) hi[a] = p[a];
            }
        }
    }
}

}  // namespace

bool KOctTree::Leaf::FitFaces(const KPoint3* verts)
{
    if (faces.empty() || !verts) return false;
    FaceCornerBounds(faces, [verts](int v) { return verts[v]; }, min, max);
    return true;
}

void KOctTree::Leaf::RefitWithOffsets(const KMesh& mesh, const KSubdivMeshI& offsets)
{
    const KPoint3* verts = mesh.GetVerts();
    if (faces.empty() || !verts) return;
    FaceCornerBounds(faces, [&](int v) { return verts[v] + offsets.GetGlobalVert(v); }, min, max);
    UpdateSphere();
}

void KOctTree::Leaf::Refit(const KPoint3* verts)
{
    if (FitFaces(verts)) UpdateSphere();
}

KOctTree::Split::Split(const KPoint3& min_, const KPoint3& max_) : Node(kSplit, min_, max_)
{
    for (Node*& c : child) c = nullptr;
}

KOctTree::Split::~Split()
{
    for (Node*& c : child) {
        delete c;
        c = nullptr;
    }
}

void KOctTree::Split::Refit(const KPoint3*)
{
    bool first = true;
    for (Node* c : child) {
        if (!c) continue;
        if (first) {
            min = c->min;
            max = c->max;
            first = false;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            if (c->min[a] < min[a]) min[a] = c->min[a];
            if (c->max[a] > max[a]) max[a] = c->max[a];
        }
    }
    if (!first) UpdateSphere();
}

// ================================================================= containers

namespace {
// Frees a chain of heap entries linked through next.
template <class E>
void FreeChain(E*& head)
{
    while (head) {
        E* e = head;
        head = e->next;
        delete e;
    }
}
}  // namespace

KOctTree::NodeStack::NodeStack() : m_top(-1), m_heap(nullptr) {}

KOctTree::NodeStack::~NodeStack() { Clear(); }

void KOctTree::NodeStack::Push(Node* n)
{
    if (m_top + 1 < kInline) {
        m_inline[++m_top] = n;
        return;
    }
    m_heap = new HeapEntry{n, m_heap};
}

bool KOctTree::NodeStack::Pop(Node*& n)
{
    if (m_heap) {
        HeapEntry* e = m_heap;
        n = e->node;
        m_heap = e->next;
        delete e;
        return true;
    }
    if (m_top < 0) return false;
    n = m_inline[m_top--];
    return true;
}

void KOctTree::NodeStack::Clear()
{
    FreeChain(m_heap);
    m_top = -1;
}

KOctTree::NodeQueue::NodeQueue() : m_head(0), m_count(0), m_heapHead(nullptr), m_heapTail(nullptr) {}

KOctTree::NodeQueue::~NodeQueue() { Clear(); }

void KOctTree::NodeQueue::Enqueue(Node* n)
{
    if (!m_heapHead && m_count < kInline) {
        m_inline[(m_head + m_count) % kInline] = n;
        ++m_count;
        return;
    }
    HeapEntry* e = new HeapEntry{n, nullptr};
    if (m_heapTail)
        m_heapTail->next = e;
    else
        m_heapHead = e;
    m_heapTail = e;
}

bool KOctTree::NodeQueue::Dequeue(Node*& n)
{
    // Inline entries are always older than heap entries: nothing enters the
    // ring while the heap list holds entries.
    if (m_count > 0) {
        n = m_inline[m_head];
        m_head = (m_head + 1) % kInline;
        --m_count;
        return true;
    }
    if (!m_heapHead) return false;
    HeapEntry* e = m_heapHead;
    n = e->node;
    m_heapHead = e->next;
    if (!m_heapHead) m_heapTail = nullptr;
    delete e;
    return true;
}

void KOctTree::NodeQueue::Clear()
{
    FreeChain(m_heapHead);
    m_heapTail = nullptr;
    m_head = 0;
    m_count = 0;
}

KOctTree::PendingPool::PendingPool() : m_top(-1), m_heap(nullptr) {}

KOctTree::PendingPool::~PendingPool() { Clear(); }

void KOctTree::PendingPool::Push(Split* node, std::vector<int>& faces)
{
    Record* r;
    if (m_top + 1 < kInline) {
        r = &m_inline[++m_top];
    } else {
        HeapRecord* h = new HeapRecord;
        h->next = m_heap;
        m_heap = h;
        r = &h->rec;
    }
    r->node = node;
    r->faces.clear();
    r->faces.swap(faces);
}

bool KOctTree::PendingPool::Pop(Split*& node, std::vector<int>& faces)
{
    if (m_heap) {
        HeapRecord* h = m_heap;
        m_heap = h->next;
        node = h->rec.node;
        faces.swap(h->rec.faces);
        delete h;
        return true;
    }
    if (m_top < 0) return false;
    Record& r = m_inline[m_top--];
    node = r.node;
    faces.swap(r.faces);
    r.faces.clear();
    r.node = nullptr;
    return true;
}

void KOctTree::PendingPool::Clear()
{
    FreeChain(m_heap);
    for (int i = 0; i <= m_top; ++i) {
        m_inline[i].faces.clear();
        m_inline[i].node = nullptr;
    }
    m_top = -1;
}

KOctTree::NodeCallback::~NodeCallback() {}

// ======================================================================= tree

KOctTree::KOctTree(const KMesh& source)
{
    m_mesh = CopyMesh(source);
    AllocScratch();
    buildTree();
}

KOctTree::KOctTree(KNode* owner, int level) : m_owner(owner)
{
    const KSubdivMeshI* source;
    const KSubdivMeshI* delta;
    if (!OwnerSources(source, delta)) return;
    int count = source->GetLevelCount();
    if (level == -1)
        level = source->GetCurrentLevel();
    else if (level > count - 1)
        level = count - 1;
    if (level < 0) level = 0;
    TakeMesh(source->GetLevelMesh(level), delta);
}

KOctTree::KOctTree(KNode* owner) : m_owner(owner)
{
    const KSubdivMeshI* source;
    const KSubdivMeshI* delta;
    if (OwnerSources(source, delta)) TakeMesh(source->GetCurrentLevelMesh(), delta);
}

bool KOctTree::Rebuild()
{
    const KSubdivMeshI* source;
    const KSubdivMeshI* delta;
    if (!m_mesh || !OwnerSources(source, delta)) return false;
    return RebuildFrom(*source, delta);
}

void KOctTree::UpdateBounds()
{
    const KSubdivMeshI* source;
    const KSubdivMeshI* delta;
    if (!m_root || !m_mesh || !OwnerSources(source, delta)) return;
    UpdateBoundsFrom(*source, delta);
}

KOctTree::KOctTree(const KSubdivMeshI& source, int level, const KSubdivMeshI* delta)
{
    int count = source.GetLevelCount();
    if (level == -1)
        level = source.GetCurrentLevel();
    else if (level > count - 1)
        level = count - 1;
    if (level < 0) level = 0;
    TakeMesh(source.GetLevelMesh(level), delta);
}

void KOctTree::TakeMesh(KMesh* mesh, const KSubdivMeshI* delta)
{
    delete m_mesh;
    m_mesh = mesh;
    if (!m_mesh) {
        FreeScratch();
        return;
    }
    if (delta) {
        // The level meshes are plain vertex arrays: the workers add the
        // delta in ranges.
        KPoint3* verts = m_mesh->GetVerts();
        const int n = m_mesh->GetVertCount();
        if (verts)
            KParallelFor(n, m_mesh->GetFaceCount() > GetOctTreeParallelFaces() ? 16384 : INT_MAX,
                         [verts, delta](int b, int e) {
                for (int i = b; i < e; ++i) verts[i] += delta->GetGlobalVert(i);
            });
    }
    AllocScratch();
    buildTree();
}

bool KOctTree::RebuildFrom(const KSubdivMeshI& source, const KSubdivMeshI* delta)
{
    if (!m_mesh) return false;
    m_stack.Clear();
    m_pool.Clear();
    Clear();
    TakeMesh(source.GetCurrentLevelMesh(), delta);
    return true;
}

void KOctTree::UpdateBoundsFrom(const KSubdivMeshI& source, const KSubdivMeshI* delta)
{
    if (!m_root || !m_mesh || !m_mesh->GetVerts()) return;
    int n = m_mesh->GetVertCount();
    if (n == source.GetVertCount()) {
        // Each vertex on its own: the workers take ranges of a large mesh.
        KPoint3* verts = m_mesh->GetVerts();
        KParallelFor(n, m_mesh->GetFaceCount() > GetOctTreeParallelFaces() ? kRefitRange : INT_MAX,
                     [verts, &source, delta](int b, int e) {
            for (int i = b; i < e; ++i) {
                verts[i] = source.GetGlobalVert(i);
                if (delta) verts[i] += delta->GetGlobalVert(i);
            }
        });
        ForgetMoved();
    }
    RefitAll();
}

void KOctTree::RefitAll()
{
    {
        // The leaves of a large mesh are refitted on the workers.
        BboxRecalcCallback3 refit(m_mesh->GetVerts(),
                                  m_mesh->GetFaceCount() > GetOctTreeParallelFaces() ? kRefitLeaves : INT_MAX);
        TraverseBreadthFirst(&refit);
    }
    m_refitted = true;
}

void KOctTree::MakeRefitTable()
{
    RefitTable& t = m_refit;
    t = RefitTable();
    // Breadth first, so that every node comes after its parent.
    t.nodes.push_back(m_root);
    t.parent.push_back(-1);
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        if (t.nodes[i]->IsLeaf()) continue;
        for (Node* c : static_cast<Split*>(t.nodes[i])->child) {
            if (!c) continue;
            t.nodes.push_back(c);
            t.parent.push_back(int(i));
        }
    }
    const KMeshFace* first = m_mesh->GetFaces();
    const int nf = m_mesh->GetFaceCount();
    t.faceStart.assign(size_t(nf) + 1, 0);
    for (Node* n : t.nodes)
        if (n->IsLeaf())
            for (const KMeshFace* f : static_cast<Leaf*>(n)->faces) ++t.faceStart[size_t(f - first) + 1];
    for (int i = 0; i < nf; ++i) t.faceStart[size_t(i) + 1] += t.faceStart[size_t(i)];
    t.leaves.resize(size_t(t.faceStart[size_t(nf)]));
    std::vector<int> fill(t.faceStart.begin(), t.faceStart.end() - 1);
    for (size_t i = 0; i < t.nodes.size(); ++i)
        if (t.nodes[i]->IsLeaf())
            for (const KMeshFace* f : static_cast<Leaf*>(t.nodes[i])->faces)
                t.leaves[size_t(fill[size_t(f - first)]++)] = int(i);
    t.stamp.assign(t.nodes.size(), 0);
}

void KOctTree::MakeVertLeaves()
{
    RefitTable& t = m_refit;
    const int nv = m_mesh->GetVertCount();
    t.vertStart.assign(size_t(nv) + 1, 0);
    // The last leaf counted for each vertex: a leaf listing several faces
    // round a vertex is entered once.
    std::vector<int> last(size_t(nv), -1);
    auto eachCorner = [&](auto enter) {
        for (size_t i = 0; i < t.nodes.size(); ++i) {
            if (!t.nodes[i]->IsLeaf()) continue;
            for (const KMeshFace* f : static_cast<Leaf*>(t.nodes[i])->faces)
                for (int c = 0; c < 3; ++c) {
                    const size_t v = size_t(f->v[c]);
                    if (last[v] == int(i)) continue;
                    last[v] = int(i);
                    enter(v, int(i));
                }
        }
    };
    eachCorner([&](size_t v, int) { ++t.vertStart[v + 1]; });
    for (int i = 0; i < nv; ++i) t.vertStart[size_t(i) + 1] += t.vertStart[size_t(i)];
    t.vertLeaves.resize(size_t(t.vertStart[size_t(nv)]));
    std::vector<int> fill(t.vertStart.begin(), t.vertStart.end() - 1);
    std::fill(last.begin(), last.end(), -1);
    eachCorner([&](size_t v, int leaf) { t.vertLeaves[size_t(fill[v]++)] = leaf; });
}

bool KOctTree::ReadyForLeafRefit()
{
    // A tree without splits, or boxes not all from a refit yet: the whole
    // tree, once.
    if (!m_refitted || m_root->IsLeaf()) {
        RefitAll();
        return false;
    }
    if (m_refit.nodes.empty()) MakeRefitTable();
    return true;
}

template <class EachLeaf>
void KOctTree::RefitLeaves(EachLeaf each)
{
    RefitTable& t = m_refit;
    if (++t.call == 0) {
        std::fill(t.stamp.begin(), t.stamp.end(), 0u);
        t.call = 1;
    }
    // The leaves, refitted as the whole refit does, and the splits above
    // them collected once each.
    const KPoint3* verts = m_mesh->GetVerts();
    std::vector<int> splits;
    each([&](int leaf) {
        if (t.stamp[size_t(leaf)] == t.call) return;
        t.stamp[size_t(leaf)] = t.call;
        t.nodes[size_t(leaf)]->Refit(verts);
        t.nodes[size_t(leaf)]->Enlarge(0.01f);
        for (int p = t.parent[size_t(leaf)]; p >= 0 && t.stamp[size_t(p)] != t.call; p = t.parent[size_t(p)]) {
            t.stamp[size_t(p)] = t.call;
            splits.push_back(p);
        }
    });
    // Children before parents: a child's index is above its parent's.
    std::sort(splits.begin(), splits.end(), [](int a, int b) { return a > b; });
    for (int p : splits) t.nodes[size_t(p)]->Refit(nullptr);
}

template <class Pos>
void KOctTree::RefitFacesFrom(const std::vector<KMeshFace*>& faces, Pos pos)
{
    KPoint3* verts = m_mesh->GetVerts();
    for (const KMeshFace* f : faces)
        for (int c = 0; c < 3; ++c) verts[f->v[c]] = pos(f->v[c]);
    if (!ReadyForLeafRefit()) return;
    const RefitTable& t = m_refit;
    const KMeshFace* first = m_mesh->GetFaces();
    RefitLeaves([&](auto visit) {
        for (const KMeshFace* f : faces) {
            const size_t fi = size_t(f - first);
            for (int j = t.faceStart[fi]; j < t.faceStart[fi + 1]; ++j) visit(t.leaves[size_t(j)]);
        }
    });
}

template <class Pos>
void KOctTree::RefitVertsFrom(const std::vector<int>& moved, Pos pos)
{
    KPoint3* verts = m_mesh->GetVerts();
    for (int v : moved) verts[v] = pos(v);
    if (!ReadyForLeafRefit()) return;
    if (m_refit.vertStart.empty()) MakeVertLeaves();
    const RefitTable& t = m_refit;
    RefitLeaves([&](auto visit) {
        for (int v : moved)
            for (int j = t.vertStart[size_t(v)]; j < t.vertStart[size_t(v) + 1]; ++j) visit(t.vertLeaves[size_t(j)]);
    });
}

void KOctTree::UpdateBoundsOfFaces(const std::vector<KMeshFace*>& faces, const KPoint3* verts)
{
    if (!m_root || !verts || !m_mesh || !m_mesh->GetVerts()) return;
    RefitFacesFrom(faces, [verts](int v) { return verts[v]; });
}

void KOctTree::UpdateBoundsOfFaces(const std::vector<KMeshFace*>& faces, const KSubdivMeshI& source,
                                   const KSubdivMeshI* delta)
{
    if (!m_root || !m_mesh || !m_mesh->GetVerts()) return;
    if (m_mesh->GetVertCount() != source.GetVertCount()) {
        RefitAll();
        return;
    }
    RefitFacesFrom(faces, [&source, delta](int v) {
        return delta ? source.GetGlobalVert(v) + delta->GetGlobalVert(v) : source.GetGlobalVert(v);
    });
}

void KOctTree::NoteMovedVerts(const std::vector<int>& verts)
{
    if (!m_mesh || m_allMoved) return;
    const int nv = m_mesh->GetVertCount();
    if (m_vertMoved.size() != size_t(nv)) {
        m_vertMoved.assign(size_t(nv), 0);
        m_movedVerts.clear();
    }
    // A long list is looked through on the workers for the vertices not
    // noted yet (most of a stroke's list was noted at its earlier steps);
    // only those are noted here, in list order.
    const unsigned char* moved = m_vertMoved.data();
    auto unnoted = [moved, nv](int v) { return v >= 0 && v < nv && !moved[size_t(v)]; };
    const int least = std::max(GetStepBookkeepingRange(), 1);
    const int n = verts.size() > size_t(INT_MAX) ? 0 : int(verts.size());
    auto note = [this, &unnoted](int v) {
        if (!unnoted(v)) return;
        m_vertMoved[size_t(v)] = 1;
        m_movedVerts.push_back(v);
    };
    if (least > n / 4 || !StepSharesWork()) {
        for (int v : verts) note(v);
        return;
    }
    std::vector<int> fresh;
    KParallelList(
        n, least,
        [&verts, &unnoted](int k, std::vector<int>& part) {
            if (unnoted(verts[size_t(k)])) part.push_back(verts[size_t(k)]);
        },
        fresh);
    // A vertex listed twice is noted once.
    for (int v : fresh) note(v);
}

void KOctTree::ForgetMoved()
{
    if (m_vertMoved.size() == size_t(m_mesh ? m_mesh->GetVertCount() : -1))
        for (int v : m_movedVerts) m_vertMoved[size_t(v)] = 0;
    else
        m_vertMoved.clear();
    m_movedVerts.clear();
    m_allMoved = false;
}

void KOctTree::UpdateBoundsOfMovedVerts()
{
    const KSubdivMeshI* source;
    const KSubdivMeshI* delta;
    if (!m_root || !m_mesh || !OwnerSources(source, delta)) return;
    UpdateBoundsOfMovedVerts(*source, delta);
}

void KOctTree::UpdateBoundsOfMovedVerts(const KSubdivMeshI& source, const KSubdivMeshI* delta)
{
    if (!m_root || !m_mesh || !m_mesh->GetVerts()) return;
    if (m_allMoved || m_mesh->GetVertCount() != source.GetVertCount()) {
        UpdateBoundsFrom(source, delta);
        ForgetMoved();
        return;
    }
    RefitVertsFrom(m_movedVerts, [&source, delta](int v) {
        return delta ? source.GetGlobalVert(v) + delta->GetGlobalVert(v) : source.GetGlobalVert(v);
    });
    ForgetMoved();
}

KOctTree::~KOctTree()
{
    m_stack.Clear();
    m_pool.Clear();
    m_queue.Clear();
    Clear();
    delete m_mesh;
    m_mesh = nullptr;
    FreeScratch();
}

void KOctTree::Clear()
{
    // Entries left on the containers would point into the deleted nodes.
    m_stack.Clear();
    m_queue.Clear();
    bool large = m_mesh && m_mesh->GetFaceCount() > GetOctTreeParallelFaces();
    if (!m_builtBy.empty()) {
        // The pool gives range i to worker i, which built the subtrees
        // listed under i: a free then goes back where its block came from,
        // instead of every worker waiting on the others' allocators. The
        // nodes above those subtrees are few.
        KParallelFor(int(m_builtBy.size()), 1, [this](int begin, int end) {
            for (int w = begin; w < end; ++w)
                for (const std::pair<Split*, int>& at : m_builtBy[size_t(w)]) {
                    delete at.first->child[at.second];
                    at.first->child[at.second] = nullptr;
                }
        });
        m_builtBy.clear();
        large = false;
    }
    DeleteTree(m_root, large);
    m_root = nullptr;
    m_refitted = false;
    m_refit = RefitTable();
    ForgetMoved();
}

bool KOctTree::AllocScratch()
{
    FreeScratch();
    if (!m_mesh) return false;
    int nv = m_mesh->GetVertCount(), nf = m_mesh->GetFaceCount();
    if (nv < 0 || nf < 0) return false;
    size_t sv = size_t(nv > 0 ? nv : 1), sf = size_t(nf > 0 ? nf : 1);
    m_vertMarks = static_cast<unsigned char*>(std::malloc(sv));
    m_faceMarks = static_cast<unsigned char*>(std::malloc(sf));
    m_vertTaken = static_cast<TakenVert*>(std::malloc(sv * sizeof(TakenVert)));
    m_shapeWeights = static_cast<ShapeWeight*>(std::calloc(sv, sizeof(ShapeWeight)));
    m_faceSeen = static_cast<unsigned char*>(std::calloc(sf, 1));
    m_shapeStamp = 0;
    if (!m_vertMarks || !m_faceMarks || !m_vertTaken || !m_shapeWeights || !m_faceSeen) {
        FreeScratch();
        return false;
    }
    m_scratchVerts = nv;
    m_scratchFaces = nf;
    // Fresh blocks hold anything.
    m_touchedVerts.clear();
    m_touchedFaces.clear();
    m_allVertMarksDirty = m_allFaceMarksDirty = true;
    return true;
}

void KOctTree::ClearMarks(unsigned char* marks, int count, std::vector<int>& touched, bool& allDirty)
{
    if (allDirty) {
        // A large array is zeroed on the workers, a slice each.
        if (count > 0) KParallelZero(marks, size_t(count));
    } else {
        // A long list (a gather of a large region) is undone on the
        // workers; an item may be listed twice.
        const int* list = touched.data();
        KParallelFor(int(touched.size()), kClearMarksRange, [list, marks](int begin, int end) {
            for (int k = begin; k < end; ++k) __atomic_store_n(marks + list[k], 0, __ATOMIC_RELAXED);
        });
    }
    touched.clear();
    allDirty = false;
}

void KOctTree::ClearVertMarks() { ClearMarks(m_vertMarks, m_scratchVerts, m_touchedVerts, m_allVertMarksDirty); }

void KOctTree::ClearFaceMarks() { ClearMarks(m_faceMarks, m_scratchFaces, m_touchedFaces, m_allFaceMarksDirty); }

void KOctTree::FreeScratch()
{
    std::free(m_vertMarks);
    std::free(m_faceMarks);
    std::free(m_vertTaken);
    std::free(m_shapeWeights);
    std::free(m_faceSeen);
    m_vertTaken = nullptr;
    m_shapeWeights = nullptr;
    m_faceSeen = nullptr;
    m_vertMarks = m_faceMarks = nullptr;
    m_scratchVerts = m_scratchFaces = 0;
}

bool KOctTree::HasScratch() const
{
    return m_vertMarks && m_faceMarks && m_vertTaken && m_shapeWeights && m_faceSeen && m_mesh &&
           m_scratchVerts == m_mesh->GetVertCount() && m_scratchFaces == m_mesh->GetFaceCount();
}

bool KOctTree::TakesFace(int i, bool composite) const
{
    // A face whose corners lie outside the vertex array cannot be indexed;
    // it is left out rather than read out of bounds.
    const KMeshFace& f = m_mesh->GetFaces()[i];
    int nv = m_mesh->GetVertCount();
    for (int c = 0; c < 3; ++c)
        if (f.v[c] < 0 || f.v[c] >= nv) return false;
    // The engine's trees leave out what the sculpt object masks.
    if (composite || !m_owner) return true;
    KMeshObject* object = m_owner->GetMeshObject();
    return !object || object->IsFaceUnmasked(i);
}

namespace {

// The box of octant k of a node, as the build has always cut it: the corner
// octants from the node's centre, the others between the box's corners.
void OctantBox(const KOctTree::Node* parent, int k, KPoint3& omin, KPoint3& omax)
{
    if (k == 0) {
        omin = parent->min;
        omax = parent->centre;
    } else if (k == 7) {
        omin = parent->centre;
        omax = parent->max;
    } else {
        KPoint3 corner((k & 1) ? parent->max.x : parent->min.x, (k & 2) ? parent->max.y : parent->min.y,
                       (k & 4) ? parent->max.z : parent->min.z);
        omin = (parent->min + corner) * 0.5f;
        omax = (corner + parent->max) * 0.5f;
    }
}

// A vertex on a dividing plane belongs to the lower octant.
bool InOctant(const KPoint3& p, const KPoint3& omin, const KPoint3& omax)
{
    return omin.x < p.x && p.x <= omax.x && omin.y < p.y && p.y <= omax.y && omin.z < p.z && p.z <= omax.z;
}

// The eight octant boxes of a node, with a quicker way to place a point in
// them. Octants 0 and 7 are cut at the node's centre, which a split's margin
// left where the box was before; octants 1 to 6 are cut at the middle of the
// present box. Those six normally share one division per axis, (lo, mid] below
// and (mid, hi] above, so a point finds its octant among them from one test
// per axis instead of six box tests. Where they do not (a box so large that
// its halves overflow), every box is tested.
struct OctantCut {
    KPoint3 omin[8], omax[8];
    bool shared = true;
    float lo[3], mid[3], hi[3];

    explicit OctantCut(const KOctTree::Node* node)
    {
        for (int k = 0; k < 8; ++k) OctantBox(node, k, omin[k], omax[k]);
        for (int a = 0; a < 3; ++a) {
            const int below = a == 0 ? 2 : 1, above = 1 << a;  // among octants 1 to 6
            lo[a] = omin[below][a];
            mid[a] = omax[below][a];
            hi[a] = omax[above][a];
            for (int k = 1; k < 7; ++k) {
                const bool up = (k >> a) & 1;
                if (omin[k][a] != (up ? mid[a] : lo[a]) || omax[k][a] != (up ? hi[a] : mid[a])) shared = false;
            }
        }
    }

    // Bit k: the point lies in octant k.
    unsigned Octants(const KPoint3& p) const
    {
        unsigned m = (InOctant(p, omin[0], omax[0]) ? 1u : 0u) | (InOctant(p, omin[7], omax[7]) ? 0x80u : 0u);
        if (shared) {
            unsigned k = 0;
            bool in = true;
            for (int a = 0; a < 3; ++a) {
                const bool below = lo[a] < p[a] && p[a] <= mid[a];
                const bool above = mid[a] < p[a] && p[a] <= hi[a];
                in = in && (below || above);
                k |= unsigned(above) << a;
            }
            if (in && k != 0 && k != 7) m |= 1u << k;
        } else {
            for (int k = 1; k < 7; ++k)
                if (InOctant(p, omin[k], omax[k])) m |= 1u << k;
        }
        return m;
    }
};

// Where a face of a node goes when the octants are taken one after another:
// the octants it is listed in (bit k), and after which octant it is no longer
// offered (8: never taken out). A face with two corners in an octant is
// taken out after it; one with one or three corners there is offered to the
// octants that follow too.
struct FaceOctants {
    unsigned char listed;
    unsigned char takenAfter;
};

}  // namespace

// What a build on one thread divides its nodes with; a worker keeps one for
// all the subtrees it builds.
struct KOctTree::SubtreeScratch {
    std::vector<int> lists[8], pending;
    std::vector<FaceOctants> where;
};

KOctTree::Node* KOctTree::MakeChild(Node* parent, int k, const KPoint3& omin, const KPoint3& omax, const int* faces,
                                    size_t count, size_t left)
{
    Node* child;
    int leafSize = GetOctTreeLeafSize();
    if (count > size_t(leafSize) && count < left) {
        child = new Split(omin, omax);
    } else {
        Leaf* leaf = new Leaf(omin, omax);
        leaf->faces.resize(count);
        KMeshFace* all = m_mesh->GetFaces();
        for (size_t i = 0; i < count; ++i) leaf->faces[i] = all + faces[i];
        child = leaf;
    }
    static_cast<Split*>(parent)->child[k] = child;
    child->Normalise();
    child->Enlarge(0.1f);
    return child;
}

namespace {

// Gives every node of the subtree below and including top, children first,
// a box and sphere that enclose the faces it lists: a leaf the sphere of its
// box (already fitted to its faces), a split the union of its children.
// Children before parents: the nodes in reverse depth-first order.
void FitSubtree(KOctTree::Node* top, std::vector<KOctTree::Node*>& order)
{
    order.clear();
    order.push_back(top);
    for (size_t i = 0; i < order.size(); ++i)
        if (!order[i]->IsLeaf())
            for (KOctTree::Node* c : static_cast<KOctTree::Split*>(order[i])->child)
                if (c) order.push_back(c);
    for (size_t i = order.size(); i-- > 0;) {
        KOctTree::Node* n = order[i];
        if (n->IsLeaf())
            n->UpdateSphere();
        else
            n->Refit(nullptr);
    }
}

}  // namespace

void KOctTree::FitAfterBuild()
{
    // A node's sphere is what the queries cull with. Faces reach out of the
    // octant they were filed under, so the octant's own sphere would miss
    // parts of them: give every node below the root the sphere of what it
    // holds. The root box already encloses every vertex.
    if (!m_root || m_root->IsLeaf()) return;
    std::vector<Node*> order;
    for (Node* c : static_cast<Split*>(m_root)->child)
        if (c) FitSubtree(c, order);
}

void KOctTree::buildTree()
{
    if (KTextFile* log = GetLogFile()) TimeLogStep("KOctTree::buildTree\n", log);
    if (!m_mesh) return;
    bool composite = m_mesh->IsComposite();
    m_pool.Clear();
    Clear();

    KPoint3 bmin, bmax;
    if (!HasScratch() || !m_mesh->GetVerts()) return;
    // A mesh the workers divide has its box found by them too.
    const int nv = m_mesh->GetVertCount();
    if (m_mesh->GetFaceCount() > GetOctTreeParallelFaces() && nv > 0 && !m_mesh->IsComposite())
        BoundsOnWorkers(m_mesh->GetVerts(), nv, bmin, bmax);
    else if (!m_mesh->GetBBox(bmin, bmax, nullptr))
        return;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(bmin[a] - bmax[a]) < 0.0001f) {
            bmin[a] -= 0.001f;
            bmax[a] += 0.001f;
        }
    }

    int nf = m_mesh->GetFaceCount();
    KMeshFace* faces = m_mesh->GetFaces();
    if (nf > 0 && !faces) nf = 0;
    if (nf <= GetOctTreeLeafSize()) {
        Leaf* leaf = new Leaf(bmin, bmax);
        for (int i = 0; i < nf; ++i)
            if (TakesFace(i, composite)) leaf->faces.push_back(faces + i);
        m_root = leaf;
    } else {
        Split* root = new Split(bmin, bmax);
        root->Enlarge(0.01f);
        m_root = root;

        // The faces taken, in order.
        std::vector<int> pending;
        std::unique_ptr<FaceStore> store;
        const int* taken = nullptr;
        size_t count = 0;
        if (nf > GetOctTreeParallelFaces()) {
            // Found by the workers in ranges, listed in the store that the
            // division on the workers writes its lists to.
            const int range = 4096, ranges = (nf + range - 1) / range;
            std::unique_ptr<unsigned char[]> takes(new unsigned char[size_t(nf)]);
            std::vector<int> first(size_t(ranges) + 1, 0);
            KParallelFor(ranges, 1, [&](int rb, int re) {
                for (int r = rb; r < re; ++r) {
                    int n = 0;
                    for (int i = r * range, e = std::min(nf, i + range); i < e; ++i)
                        n += takes[size_t(i)] = TakesFace(i, composite) ? 1 : 0;
                    first[size_t(r) + 1] = n;
                }
            });
            for (int r = 0; r < ranges; ++r) first[size_t(r) + 1] += first[size_t(r)];
            count = size_t(first[size_t(ranges)]);
            store.reset(new FaceStore(2 * size_t(nf)));
            int* list = store->Take(count);
            if (!list) throw std::bad_alloc();
            KParallelFor(ranges, 1, [&](int rb, int re) {
                for (int r = rb; r < re; ++r) {
                    int at = first[size_t(r)];
                    for (int i = r * range, e = std::min(nf, i + range); i < e; ++i)
                        if (takes[size_t(i)]) list[at++] = i;
                }
            });
            taken = list;
        } else {
            pending.reserve(size_t(nf));
            for (int i = 0; i < nf; ++i)
                if (TakesFace(i, composite)) pending.push_back(i);
            taken = pending.data();
            count = pending.size();
        }

        if (count > size_t(GetOctTreeParallelFaces())) {
            BuildOnWorkers(root, taken, count, *store);
        } else {
            SubtreeScratch scratch;
            BuildSubtree(root, taken, count, m_pool, scratch);
            FitAfterBuild();
        }
        m_pool.Clear();
    }
    if (KTextFile* log = GetLogFile()) TimeLogStep("KOctTree::buildTree -- done\n", log);
}

namespace {

FaceOctants Classify(const KMeshFace& f, const KPoint3* verts, const OctantCut& cut)
{
    const unsigned a = cut.Octants(verts[f.v[0]]), b = cut.Octants(verts[f.v[1]]), c = cut.Octants(verts[f.v[2]]);
    const unsigned any = a | b | c;
    const unsigned two = (a & b & ~c) | (a & ~b & c) | (~a & b & c);
    if (!two) return FaceOctants{static_cast<unsigned char>(any), 8};
    const unsigned k = unsigned(__builtin_ctz(two));
    return FaceOctants{static_cast<unsigned char>(any & ((2u << k) - 1u)), static_cast<unsigned char>(k)};
}

// Classifies faces[b..e) into where[b..e), adding to listed[k] the faces
// listed in octant k and to taken[k] those taken out after octant k (k = 8:
// never).
template <class Count>
void ClassifyFaces(const OctantCut& cut, const KPoint3* verts, const KMeshFace* meshFaces, const int* faces, size_t b,
                   size_t e, FaceOctants* where, Count listed[8], Count taken[9])
{
    for (size_t i = b; i < e; ++i) {
        const FaceOctants o = Classify(meshFaces[faces[i]], verts, cut);
        where[i] = o;
        for (int k = 0; k < 8; ++k) listed[k] += (o.listed >> k) & 1u;
        ++taken[o.takenAfter];
    }
}

// Files the faces of a node under its octants: lists[k] gets the faces
// listed in octant k in the node's order, left[k] the number of faces still
// offered once octant k has taken its own out. One pass places the faces
// (in where) and counts them, so that each list is sized once.
void SplitFaces(const OctantCut& cut, const KPoint3* verts, const KMeshFace* meshFaces, const int* faces, size_t n,
                std::vector<FaceOctants>& where, std::vector<int> lists[8], size_t left[8])
{
    size_t taken[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, count[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    where.resize(n);
    ClassifyFaces(cut, verts, meshFaces, faces, 0, n, where.data(), count, taken);
    int* out[8];
    for (int k = 0; k < 8; ++k) {
        lists[k].clear();
        lists[k].resize(count[k]);
        out[k] = lists[k].data();
    }
    for (size_t i = 0; i < n; ++i)
        for (unsigned bits = where[i].listed; bits; bits &= bits - 1) *out[__builtin_ctz(bits)]++ = faces[i];
    size_t remaining = n;
    for (int k = 0; k < 8; ++k) {
        remaining -= taken[k];
        left[k] = remaining;
    }
}

}  // namespace

void KOctTree::BuildSubtree(Split* top, const int* topFaces, size_t topCount, PendingPool& pool,
                            SubtreeScratch& scratch)
{
    std::vector<int>* lists = scratch.lists;
    std::vector<int>& pending = scratch.pending;
    std::vector<FaceOctants>& where = scratch.where;
    const KPoint3* verts = m_mesh->GetVerts();
    const KMeshFace* meshFaces = m_mesh->GetFaces();
    Split* current = top;
    const int* faces = topFaces;
    size_t count = topCount;
    while (count > 0) {
        const OctantCut cut(current);
        size_t left[8];
        SplitFaces(cut, verts, meshFaces, faces, count, where, lists, left);
        Split* firstSplit = nullptr;
        int firstOctant = 0;
        for (int k = 0; k < 8; ++k) {
            if (lists[k].empty()) continue;
            Node* child = MakeChild(current, k, cut.omin[k], cut.omax[k], lists[k].data(), lists[k].size(), left[k]);
            if (child->IsLeaf()) {
                static_cast<Leaf*>(child)->FitFaces(verts);
            } else if (!firstSplit) {
                firstSplit = static_cast<Split*>(child);
                firstOctant = k;
            } else {
                pool.Push(static_cast<Split*>(child), lists[k]);
            }
        }
        if (firstSplit) {
            current = firstSplit;
            pending.swap(lists[firstOctant]);
        } else if (!pool.Pop(current, pending)) {
            pending.clear();
        }
        faces = pending.data();
        count = pending.size();
    }
}

namespace {

// Faces per range of a binning pass.
const int kBinRange = 4096;

}  // namespace

void KOctTree::BuildOnWorkers(Split* root, const int* rootFaces, size_t rootCount, FaceStore& store)
{
    // A node waiting to be divided, with its faces (in store).
    struct Job {
        Split* node;
        const int* faces;
        size_t count;
        Split* parent;  // null for the root
        int octant;
    };
    const size_t parallelFaces = size_t(GetOctTreeParallelFaces());
    const KPoint3* verts = m_mesh->GetVerts();
    const KMeshFace* meshFaces = m_mesh->GetFaces();
    std::vector<Job> open, level, subtrees;
    open.push_back(Job{root, rootFaces, rootCount, nullptr, 0});
    // The nodes made here below the root, every one after its parent.
    std::vector<Node*> made;
    LargeBlock whereBlock;
    // Level by level, every node of more faces than the parallel size is
    // divided at once by all workers, in ranges over all of their faces;
    // each octant's list keeps its node's order and goes to the store, where
    // the next level reads it. Smaller nodes wait to be built one per worker.
    while (!open.empty()) {
        level.clear();
        for (const Job& job : open) (job.count <= parallelFaces ? subtrees : level).push_back(job);
        open.clear();
        if (level.empty()) break;
        const size_t jobs = level.size();
        std::vector<OctantCut> cuts;
        cuts.reserve(jobs);
        // Per job: its first range and the offset of its faces among all.
        std::vector<int> firstRange(jobs + 1, 0);
        std::vector<size_t> firstFace(jobs + 1, 0);
        for (size_t j = 0; j < jobs; ++j) {
            cuts.emplace_back(level[j].node);
            const int n = int(level[j].count);
            firstRange[j + 1] = firstRange[j] + (n + kBinRange - 1) / kBinRange;
            firstFace[j + 1] = firstFace[j] + level[j].count;
        }
        const int ranges = firstRange[jobs];
        std::vector<int> rangeJob(static_cast<size_t>(ranges));
        for (size_t j = 0; j < jobs; ++j)
            for (int r = firstRange[j]; r < firstRange[j + 1]; ++r) rangeJob[size_t(r)] = int(j);
        FaceOctants* where = static_cast<FaceOctants*>(whereBlock.Reserve(firstFace[jobs] * sizeof(FaceOctants)));
        if (!where) throw std::bad_alloc();
        // Per range: faces listed in each octant, and taken out after each.
        std::vector<int> listed(size_t(ranges) * 8, 0), taken(size_t(ranges) * 8, 0);
        auto faceSpan = [&](int r, int& job, int& begin, int& end) {
            job = rangeJob[size_t(r)];
            begin = (r - firstRange[size_t(job)]) * kBinRange;
            end = std::min(int(level[size_t(job)].count), begin + kBinRange);
        };
        // Ranges go to the workers one at a time, so that a worker the
        // machine holds back does not hold the level up.
        RunTasks(ranges, [&](int, int r) {
            int j, b, e;
            faceSpan(r, j, b, e);
            const int* faces = level[size_t(j)].faces;
            const OctantCut& cut = cuts[size_t(j)];
            FaceOctants* w = where + firstFace[size_t(j)];
            int l[8] = {0, 0, 0, 0, 0, 0, 0, 0}, t[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
            ClassifyFaces(cut, verts, meshFaces, faces, size_t(b), size_t(e), w, l, t);
            std::memcpy(&listed[size_t(r) * 8], l, sizeof(l));
            std::memcpy(&taken[size_t(r) * 8], t, 8 * sizeof(int));
        });
        // Each list's place in the store and each range's first slot in it.
        std::vector<size_t> start(jobs * 8), sizes(jobs * 8), left(jobs * 8);
        size_t total = 0;
        for (size_t j = 0; j < jobs; ++j) {
            size_t remaining = level[j].count;
            for (int k = 0; k < 8; ++k) {
                int count = 0;
                for (int r = firstRange[j]; r < firstRange[j + 1]; ++r) {
                    const int c = listed[size_t(r) * 8 + size_t(k)];
                    listed[size_t(r) * 8 + size_t(k)] = count;
                    count += c;
                    remaining -= size_t(taken[size_t(r) * 8 + size_t(k)]);
                }
                start[j * 8 + size_t(k)] = total;
                sizes[j * 8 + size_t(k)] = size_t(count);
                left[j * 8 + size_t(k)] = remaining;
                total += size_t(count);
            }
        }
        int* out = store.Take(total);
        if (!out) throw std::bad_alloc();
        RunTasks(ranges, [&](int, int r) {
            int j, b, e;
            faceSpan(r, j, b, e);
            const int* faces = level[size_t(j)].faces;
            const FaceOctants* w = where + firstFace[size_t(j)];
            int* slot[8];
            for (int k = 0; k < 8; ++k)
                slot[k] = out + start[size_t(j) * 8 + size_t(k)] + listed[size_t(r) * 8 + size_t(k)];
            for (int i = b; i < e; ++i)
                for (unsigned bits = w[i].listed; bits; bits &= bits - 1) *slot[__builtin_ctz(bits)]++ = faces[i];
        });
        for (size_t j = 0; j < jobs; ++j) {
            const OctantCut& cut = cuts[j];
            for (int k = 0; k < 8; ++k) {
                const size_t at = j * 8 + size_t(k);
                if (sizes[at] == 0) continue;
                Node* child = MakeChild(level[j].node, k, cut.omin[k], cut.omax[k], out + start[at], sizes[at], left[at]);
                made.push_back(child);
                if (child->IsLeaf())
                    static_cast<Leaf*>(child)->FitFaces(verts);
                else
                    open.push_back(Job{static_cast<Split*>(child), out + start[at], sizes[at], level[j].node, k});
            }
        }
    }
    // The small subtrees, the largest first, each built and fitted by one
    // worker; then the nodes made above them, children before parents (a
    // subtree's top is fitted again, to the same box).
    std::sort(subtrees.begin(), subtrees.end(), [](const Job& a, const Job& b) { return a.count > b.count; });
    std::vector<std::unique_ptr<PendingPool>> pools;
    std::vector<std::vector<Node*>> orders(static_cast<size_t>(KParallelWorkerCount()));
    std::vector<SubtreeScratch> scratch(static_cast<size_t>(KParallelWorkerCount()));
    for (int i = 0; i < KParallelWorkerCount(); ++i) pools.emplace_back(new PendingPool);
    m_builtBy.assign(size_t(KParallelWorkerCount()), {});
    RunTasks(int(subtrees.size()), [&](int slot, int i) {
        const Job& job = subtrees[size_t(i)];
        BuildSubtree(job.node, job.faces, job.count, *pools[size_t(slot)], scratch[size_t(slot)]);
        FitSubtree(job.node, orders[size_t(slot)]);
        if (job.parent) m_builtBy[size_t(slot)].push_back({job.parent, job.octant});
    });
    for (size_t i = made.size(); i-- > 0;) {
        Node* n = made[i];
        if (n->IsLeaf())
            n->UpdateSphere();
        else
            n->Refit(nullptr);
    }
}

void KOctTree::UpdateBoundsFrom(const KPoint3* verts)
{
    if (!m_root || !verts || !m_mesh || !m_mesh->GetVerts()) return;
    std::memcpy(m_mesh->GetVerts(), verts, size_t(m_mesh->GetVertCount()) * sizeof(KPoint3));
    ForgetMoved();
    RefitAll();
}

// ================================================================= traversals

void KOctTree::Traverse(NodeCallback* cb)
{
    if (!m_root || !cb) return;
    int how = cb->GetTraversal();
    if (how == NodeCallback::kDepthFirst)
        TraverseDepthFirst(cb);
    else if (how == NodeCallback::kBreadthFirst)
        TraverseBreadthFirst(cb);
}

void KOctTree::TraverseDepthFirst(NodeCallback* cb)
{
    if (!m_root || !cb) return;
    Walk([](const Node*) { return true; }, [cb](Node* n) { return cb->Visit(n); });
}

void KOctTree::TraverseBreadthFirst(NodeCallback* cb)
{
    if (!m_root || !cb) return;
    m_queue.Clear();
    Node* n = m_root;
    for (;;) {
        if (cb->Visit(n)) {
            m_queue.Clear();
            return;
        }
        if (!n->IsLeaf()) {
            for (Node* c : static_cast<Split*>(n)->child)
                if (c) m_queue.Enqueue(c);
        }
        if (!m_queue.Dequeue(n)) return;
    }
}

}  // namespace DorvantaSDK
