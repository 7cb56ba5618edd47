#include "core/foundation/KOctTree.h"

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/foundation/BboxRecalcCallback3.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivMeshI.h"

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

}  // namespace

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

KOctTree::KOctTree(const KMesh& source) : m_mesh(new KMesh(source))
{
    AllocScratch();
    buildTree();
}

bool KOctTree::OwnerSources(const KSubdivMeshI*& source, const KSubdivMeshI*& delta) const
{
    source = nullptr;
    delta = nullptr;
    if (!m_owner) return false;
    KSubdivMesh* neutralShape = m_owner->GetNeutralSubdivMesh();
    if (m_owner->getNeutralize() && neutralShape)
        source = neutralShape;
    else if (KMeshObject* object = m_owner->GetMeshObject())
        source = object->GetSubdivMeshI();
    if (KMorphDelta* d = m_owner->GetMorphDelta()) delta = d->GetMesh();
    return source != nullptr;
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
        for (int i = 0; i < m_mesh->GetVertCount(); ++i) m_mesh->AddToVert(i, delta->GetGlobalVert(i));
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
        KPoint3* verts = m_mesh->GetVerts();
        for (int i = 0; i < n; ++i) {
            verts[i] = source.GetGlobalVert(i);
            if (delta) verts[i] += delta->GetGlobalVert(i);
        }
    }
    RefitAll();
}

void KOctTree::RefitAll()
{
    {
        BboxRecalcCallback3 refit(m_mesh->GetVerts());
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

template <class Pos>
void KOctTree::RefitFacesFrom(const std::vector<KMeshFace*>& faces, Pos pos)
{
    KPoint3* verts = m_mesh->GetVerts();
    for (const KMeshFace* f : faces)
        for (int c = 0; c < 3; ++c) verts[f->v[c]] = pos(f->v[c]);
    // A tree without splits, or boxes not all from a refit yet: the whole
    // tree, once.
    if (!m_refitted || m_root->IsLeaf()) {
        RefitAll();
        return;
    }
    if (m_refit.nodes.empty()) MakeRefitTable();
    RefitTable& t = m_refit;
    if (++t.call == 0) {
        std::fill(t.stamp.begin(), t.stamp.end(), 0u);
        t.call = 1;
    }
    // The leaves, refitted as the whole refit does, and the splits above
    // them collected once each.
    std::vector<int> splits;
    const KMeshFace* first = m_mesh->GetFaces();
    for (const KMeshFace* f : faces) {
        const size_t fi = size_t(f - first);
        for (int j = t.faceStart[fi]; j < t.faceStart[fi + 1]; ++j) {
            const int leaf = t.leaves[size_t(j)];
            if (t.stamp[size_t(leaf)] == t.call) continue;
            t.stamp[size_t(leaf)] = t.call;
            t.nodes[size_t(leaf)]->Refit(verts);
            t.nodes[size_t(leaf)]->Enlarge(0.01f);
            for (int p = t.parent[size_t(leaf)]; p >= 0 && t.stamp[size_t(p)] != t.call; p = t.parent[size_t(p)]) {
                t.stamp[size_t(p)] = t.call;
                splits.push_back(p);
            }
        }
    }
    // Children before parents: a child's index is above its parent's.
    std::sort(splits.begin(), splits.end(), [](int a, int b) { return a > b; });
    for (int p : splits) t.nodes[size_t(p)]->Refit(verts);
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
    DeleteTree(m_root, m_mesh && m_mesh->GetFaceCount() > GetOctTreeParallelFaces());
    m_root = nullptr;
    m_refitted = false;
    m_refit = RefitTable();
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
    m_vertWeights = static_cast<float*>(std::malloc(sv * sizeof(float)));
    m_vertSlots = static_cast<int*>(std::malloc(sv * sizeof(int)));
    m_shapeWeights = static_cast<ShapeWeight*>(std::calloc(sv, sizeof(ShapeWeight)));
    m_faceSeen = static_cast<unsigned char*>(std::calloc(sf, 1));
    m_shapeStamp = 0;
    if (!m_vertMarks || !m_faceMarks || !m_vertWeights || !m_vertSlots || !m_shapeWeights ||
        !m_faceSeen) {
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
        std::memset(marks, 0, size_t(count));
    } else {
        for (int i : touched) marks[i] = 0;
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
    std::free(m_vertWeights);
    std::free(m_vertSlots);
    std::free(m_shapeWeights);
    std::free(m_faceSeen);
    m_shapeWeights = nullptr;
    m_faceSeen = nullptr;
    m_vertMarks = m_faceMarks = nullptr;
    m_vertWeights = nullptr;
    m_vertSlots = nullptr;
    m_scratchVerts = m_scratchFaces = 0;
}

bool KOctTree::HasScratch() const
{
    return m_vertMarks && m_faceMarks && m_vertWeights && m_vertSlots && m_shapeWeights &&
           m_faceSeen && m_mesh &&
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

}  // namespace

KOctTree::Node* KOctTree::BuildChild(Node* parent, int k, std::vector<int>& pending, std::vector<int>& childFaces)
{
    childFaces.clear();
    KPoint3 omin, omax;
    OctantBox(parent, k, omin, omax);

    const KPoint3* verts = m_mesh->GetVerts();
    const KMeshFace* faces = m_mesh->GetFaces();
    // A face with two corners here is not offered to the octants that follow.
    size_t keep = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        int fi = pending[i];
        const KMeshFace& f = faces[fi];
        int count = 0;
        for (int c = 0; c < 3; ++c)
            if (InOctant(verts[f.v[c]], omin, omax)) ++count;
        if (count >= 1) childFaces.push_back(fi);
        if (count != 2) pending[keep++] = fi;
    }
    pending.resize(keep);

    if (childFaces.empty()) return nullptr;
    return MakeChild(parent, k, omin, omax, childFaces, pending.size());
}

KOctTree::Node* KOctTree::MakeChild(Node* parent, int k, const KPoint3& omin, const KPoint3& omax,
                                    std::vector<int>& childFaces, size_t left)
{
    Node* child;
    int leafSize = GetOctTreeLeafSize();
    if (childFaces.size() > size_t(leafSize) && childFaces.size() < left) {
        child = new Split(omin, omax);
    } else {
        Leaf* leaf = new Leaf(omin, omax);
        leaf->faces.reserve(childFaces.size());
        KMeshFace* all = m_mesh->GetFaces();
        for (int fi : childFaces) leaf->faces.push_back(all + fi);
        childFaces.clear();
        child = leaf;
    }
    static_cast<Split*>(parent)->child[k] = child;
    child->Normalise();
    child->Enlarge(0.1f);
    return child;
}

namespace {
struct CollectNodes : public KOctTree::NodeCallback {
    std::vector<KOctTree::Node*> nodes;
    int GetTraversal() override { return kBreadthFirst; }
    bool Visit(KOctTree::Node* n) override
    {
        nodes.push_back(n);
        return false;
    }
};
}  // namespace

void KOctTree::FitAfterBuild()
{
    // A node's sphere is what the queries cull with. Faces reach out of the
    // octant they were filed under, so the octant's own sphere would miss
    // parts of them: give every node below the root the sphere of what it
    // holds (leaves their exact face bounds, splits the union of their
    // children). The root box already encloses every vertex.
    CollectNodes all;
    TraverseBreadthFirst(&all);
    for (size_t i = all.nodes.size(); i-- > 1;) {
        Node* n = all.nodes[i];
        if (n->IsLeaf())
            n->UpdateSphere();
        else
            n->Refit(nullptr);
    }
}

void KOctTree::buildTree()
{
    if (KTextFile* log = GetLogFile()) TimeLogStep("KOctTree::buildTree\n", log);
    if (!m_mesh) return;
    bool composite = m_mesh->IsComposite();
    m_pool.Clear();
    Clear();

    KPoint3 bmin, bmax;
    if (!HasScratch() || !m_mesh->GetVerts() || !m_mesh->GetBBox(bmin, bmax, nullptr)) return;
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

        std::vector<int> pending;
        if (nf > GetOctTreeParallelFaces()) {
            // The faces taken, found by the workers in ranges and listed in order.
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
            pending.resize(size_t(first[size_t(ranges)]));
            KParallelFor(ranges, 1, [&](int rb, int re) {
                for (int r = rb; r < re; ++r) {
                    int at = first[size_t(r)];
                    for (int i = r * range, e = std::min(nf, i + range); i < e; ++i)
                        if (takes[size_t(i)]) pending[size_t(at++)] = i;
                }
            });
        } else {
            pending.reserve(size_t(nf));
            for (int i = 0; i < nf; ++i)
                if (TakesFace(i, composite)) pending.push_back(i);
        }

        if (pending.size() > size_t(GetOctTreeParallelFaces()))
            BuildOnWorkers(root, pending);
        else
            BuildSubtree(root, pending, m_pool);
        m_pool.Clear();
        FitAfterBuild();
    }
    if (KTextFile* log = GetLogFile()) TimeLogStep("KOctTree::buildTree -- done\n", log);
}

void KOctTree::BuildSubtree(Split* top, std::vector<int>& pending, PendingPool& pool)
{
    std::vector<int> nextList, childFaces;
    const KPoint3* verts = m_mesh->GetVerts();
    Split* current = top;
    while (!pending.empty()) {
        Split* firstSplit = nullptr;
        nextList.clear();
        for (int k = 0; k < 8; ++k) {
            Node* child = BuildChild(current, k, pending, childFaces);
            if (!child) continue;
            if (child->IsLeaf()) {
                static_cast<Leaf*>(child)->FitFaces(verts);
            } else if (!firstSplit) {
                firstSplit = static_cast<Split*>(child);
                nextList.swap(childFaces);
            } else {
                pool.Push(static_cast<Split*>(child), childFaces);
            }
        }
        if (firstSplit) {
            current = firstSplit;
            pending.swap(nextList);
        } else if (!pool.Pop(current, pending)) {
            pending.clear();
        }
    }
}

namespace {

// Where the faces of a node go, as BuildChild takes the octants one after
// another: the octants a face is listed in (bit k), and after which octant
// it is no longer offered (8: never taken out).
struct FaceOctants {
    unsigned char listed;
    unsigned char takenAfter;
};

FaceOctants Classify(const KMeshFace& f, const KPoint3* verts, const KPoint3* omin, const KPoint3* omax)
{
    int count[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const KPoint3& p = verts[f.v[c]];
        for (int k = 0; k < 8; ++k)
            if (InOctant(p, omin[k], omax[k])) ++count[k];
    }
    FaceOctants o{0, 8};
    for (int k = 0; k < 8; ++k) {
        if (count[k] >= 1) o.listed |= static_cast<unsigned char>(1u << k);
        if (count[k] == 2) {
            o.takenAfter = static_cast<unsigned char>(k);
            break;
        }
    }
    return o;
}

// Faces per range of a binning pass.
const int kBinRange = 4096;

}  // namespace

void KOctTree::BuildOnWorkers(Split* root, std::vector<int>& pending)
{
    struct Job {
        Split* node;
        std::vector<int> faces;
    };
    const size_t parallelFaces = size_t(GetOctTreeParallelFaces());
    const KPoint3* verts = m_mesh->GetVerts();
    const KMeshFace* meshFaces = m_mesh->GetFaces();
    std::vector<Job> open, subtrees;
    open.push_back(Job{root, std::move(pending)});
    std::unique_ptr<FaceOctants[]> where;
    size_t whereSize = 0;
    while (!open.empty()) {
        Job job = std::move(open.back());
        open.pop_back();
        if (job.faces.size() <= parallelFaces) {
            subtrees.push_back(std::move(job));
            continue;
        }
        // Every face is placed at once, in ranges over the workers; each
        // octant's list keeps the node's order.
        KPoint3 omin[8], omax[8];
        for (int k = 0; k < 8; ++k) OctantBox(job.node, k, omin[k], omax[k]);
        const std::vector<int>& faces = job.faces;
        const int n = int(faces.size());
        const int ranges = (n + kBinRange - 1) / kBinRange;
        // Written before it is read: left uninitialised rather than cleared
        // on this thread.
        if (whereSize < size_t(n)) {
            where.reset(new FaceOctants[size_t(n)]);
            whereSize = size_t(n);
        }
        // Per range: faces listed in each octant, and taken out after each.
        std::vector<int> listed(size_t(ranges) * 8, 0), taken(size_t(ranges) * 8, 0);
        KParallelFor(ranges, 1, [&](int rb, int re) {
            for (int r = rb; r < re; ++r) {
                int* l = &listed[size_t(r) * 8];
                int* t = &taken[size_t(r) * 8];
                for (int i = r * kBinRange, e = std::min(n, i + kBinRange); i < e; ++i) {
                    const FaceOctants o = Classify(meshFaces[faces[size_t(i)]], verts, omin, omax);
                    where[size_t(i)] = o;
                    for (int k = 0; k < 8; ++k) l[k] += (o.listed >> k) & 1;
                    if (o.takenAfter < 8) ++t[o.takenAfter];
                }
            }
        });
        std::vector<int> lists[8];
        size_t sizes[8], left[8];
        size_t remaining = size_t(n);
        for (int k = 0; k < 8; ++k) {
            int total = 0;
            for (int r = 0; r < ranges; ++r) {
                const int c = listed[size_t(r) * 8 + size_t(k)];
                listed[size_t(r) * 8 + size_t(k)] = total;  // now the range's first slot
                total += c;
                remaining -= size_t(taken[size_t(r) * 8 + size_t(k)]);
            }
            sizes[k] = size_t(total);
            left[k] = remaining;
        }
        KParallelFor(8, 1, [&](int kb, int ke) {
            for (int k = kb; k < ke; ++k) lists[k].resize(sizes[k]);
        });
        KParallelFor(ranges, 1, [&](int rb, int re) {
            for (int r = rb; r < re; ++r) {
                int slot[8];
                for (int k = 0; k < 8; ++k) slot[k] = listed[size_t(r) * 8 + size_t(k)];
                for (int i = r * kBinRange, e = std::min(n, i + kBinRange); i < e; ++i)
                    for (unsigned bits = where[size_t(i)].listed; bits; bits &= bits - 1) {
                        const int k = __builtin_ctz(bits);
                        lists[k][size_t(slot[k]++)] = faces[size_t(i)];
                    }
            }
        });
        for (int k = 0; k < 8; ++k) {
            if (lists[k].empty()) continue;
            Node* child = MakeChild(job.node, k, omin[k], omax[k], lists[k], left[k]);
            if (child->IsLeaf())
                static_cast<Leaf*>(child)->FitFaces(verts);
            else
                open.push_back(Job{static_cast<Split*>(child), std::move(lists[k])});
        }
    }
    std::sort(subtrees.begin(), subtrees.end(),
              [](const Job& a, const Job& b) { return a.faces.size() > b.faces.size(); });
    std::vector<std::unique_ptr<PendingPool>> pools;
    for (int i = 0; i < KParallelWorkerCount(); ++i) pools.emplace_back(new PendingPool);
    RunTasks(int(subtrees.size()), [&](int slot, int i) {
        BuildSubtree(subtrees[size_t(i)].node, subtrees[size_t(i)].faces, *pools[size_t(slot)]);
    });
}

void KOctTree::UpdateBoundsFrom(const KPoint3* verts)
{
    if (!m_root || !verts || !m_mesh || !m_mesh->GetVerts()) return;
    std::memcpy(m_mesh->GetVerts(), verts, size_t(m_mesh->GetVertCount()) * sizeof(KPoint3));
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
