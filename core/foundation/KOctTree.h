#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;
class KFalloffCache;
class KStrokeWeigher;
class KSubdivMeshI;
struct KStrokeSegment;
struct KViewVolume;

// Triangle octree over its own copy of one mesh. Leaves point at face records
// of that copy, so the tree answers for the shape it was built or last
// refitted from. Used for the brush hit test, the gathering of vertices and
// faces under the brush on every stroke step, ray picking and nearest-point
// snapping.
//
// A tree serves one operation at a time: traversals and queries share its
// stack, queue and mark arrays, and nothing is locked.
class KOctTree {
public:
    // ------------------------------------------------------------ nodes
    class Node {
    public:
        enum { kLeaf = 0, kSplit = 1 };

        Node(int kind, const KPoint3& min, const KPoint3& max);
        virtual ~Node();
        // Recomputes the box from the vertex positions (leaf) or from the
        // children (split), then the bounding sphere.
        virtual void Refit(const KPoint3* verts) = 0;

        bool IsLeaf() const { return kind == kLeaf; }
        // Centre, squared radius and radius from the current box.
        void UpdateSphere();
        // Swaps min and max on axes where they are reversed, then
        // UpdateSphere.
        void Normalise();
        // Widens the box by f times its extent on each side. A flat axis takes
        // the larger margin of the other two, and an axis still without
        // thickness is widened by 0.001. The sphere keeps describing the box
        // as it was before.
        void Enlarge(float f);

        int kind;
        KPoint3 min;
        KPoint3 max;
        KPoint3 centre;
        float radius;
        float radiusSq;
    };

    class Leaf : public Node {
    public:
        Leaf(const KPoint3& min, const KPoint3& max);
        ~Leaf() override;
        void Refit(const KPoint3* verts) override;
        // The box becomes the exact bounds of the faces' vertices; false (box
        // unchanged) when the leaf lists no face.
        bool FitFaces(const KPoint3* verts);
        // Refit from two sources summed per vertex: the box becomes the exact
        // bounds of mesh vertex i plus offsets' global vertex i over the
        // faces' corners, then the sphere follows. Nothing when the leaf
        // lists no face or the mesh has no vertex array.
        void RefitWithOffsets(const KMesh& mesh, const KSubdivMeshI& offsets);

        // Faces of the tree's mesh; not owned. A face may be listed in
        // several leaves.
        std::vector<KMeshFace*> faces;
    };

    class Split : public Node {
    public:
        Split(const KPoint3& min, const KPoint3& max);
        ~Split() override;
        void Refit(const KPoint3* verts) override;

        // Octant bits: 1 upper half in x, 2 upper half in y, 4 upper half in
        // z. Null where an octant holds no face. Owned.
        Node* child[8];
    };

    // ------------------------------------------------------------ containers
    // The containers keep a fixed block of entries inside the tree and take
    // further entries one by one from the heap, so that traversals and
    // builds do not allocate while they stay within the block.

    // Last in, first out.
    class NodeStack {
    public:
        enum { kInline = 100 };
        NodeStack();
        ~NodeStack();
        void Push(Node* n);
        // False on an empty stack.
        bool Pop(Node*& n);
        bool IsEmpty() const { return m_top < 0 && !m_heap; }
        void Clear();

    private:
        struct HeapEntry {
            Node* node;
            HeapEntry* next;
        };
        NodeStack(const NodeStack&) = delete;
        NodeStack& operator=(const NodeStack&) = delete;
        Node* m_inline[kInline];
        int m_top;
        HeapEntry* m_heap;  // newest first
    };

    // First in, first out.
    class NodeQueue {
    public:
        enum { kInline = 1000 };
        NodeQueue();
        ~NodeQueue();
        void Enqueue(Node* n);
        // False on an empty queue.
        bool Dequeue(Node*& n);
        bool IsEmpty() const { return m_count == 0 && !m_heapHead; }
        void Clear();

    private:
        struct HeapEntry {
            Node* node;
            HeapEntry* next;
        };
        NodeQueue(const NodeQueue&) = delete;
        NodeQueue& operator=(const NodeQueue&) = delete;
        // Ring of inline entries; once it overflows, newer entries go to
        // the heap list until that has drained, which keeps the order.
        Node* m_inline[kInline];
        int m_head;
        int m_count;
        HeapEntry* m_heapHead;
        HeapEntry* m_heapTail;
    };

    // Split nodes waiting to be divided during a build, with their face
    // lists; last in, first out. Inline records keep their lists' storage
    // from one use to the next.
    class PendingPool {
    public:
        enum { kInline = 100 };
        PendingPool();
        ~PendingPool();
        // Stores the node and takes over the contents of faces (which is
        // left empty).
        void Push(Split* node, std::vector<int>& faces);
        // Takes the most recent record: its node and its face list (swapped
        // into faces). False when the pool is empty.
        bool Pop(Split*& node, std::vector<int>& faces);
        bool IsEmpty() const { return m_top < 0 && !m_heap; }
        void Clear();

    private:
        struct Record {
            Split* node = nullptr;
            std::vector<int> faces;
        };
        struct HeapRecord {
            Record rec;
            HeapRecord* next;
        };
        PendingPool(const PendingPool&) = delete;
        PendingPool& operator=(const PendingPool&) = delete;
        Record m_inline[kInline];
        int m_top;
        HeapRecord* m_heap;
    };

    // ------------------------------------------------------------ visitor
    class NodeCallback {
    public:
        enum { kDepthFirst = 0, kBreadthFirst = 1 };
        virtual int GetTraversal() = 0;
        // True stops the traversal.
        virtual bool Visit(Node* node) = 0;
        virtual ~NodeCallback();
    };

    // ------------------------------------------------------------ tree
    // A tree over a copy of a plain mesh; every face is taken.
    explicit KOctTree(const KMesh& source);
    // A tree over one level of a subdivided mesh (-1: its current level; a
    // level past the finest is lowered to the finest), at the level's
    // positions plus, when delta is given, the delta's values of the same
    // global vertices (the sculpted shape).
    KOctTree(const KSubdivMeshI& source, int level, const KSubdivMeshI* delta = nullptr);
    // The engine's tree of one level (-1: the current level) at the sculpted
    // positions: the owner's sculpt object (or, while neutralisation is on,
    // its neutral-shape mesh) plus the owner's sculpt delta. Faces that the
    // sculpt object masks are left out.
    KOctTree(KNode* owner, int level);
    // The same over the source's current level.
    explicit KOctTree(KNode* owner);
    ~KOctTree();

    // For a topology change of the owner's current level; false without a
    // mesh or an owner.
    bool Rebuild();
    // After vertices moved: takes the owner's sculpted positions when the
    // counts match, then refits; nothing without an owner, root or mesh.
    void UpdateBounds();

    // Rebuilds mesh, scratch and nodes from the current level of source
    // (plus delta), for a topology change. False when the tree has no mesh.
    bool RebuildFrom(const KSubdivMeshI& source, const KSubdivMeshI* delta);
    // After vertices moved without a topology change: when the vertex
    // counts still match, takes source's positions plus delta's values, and
    // in every case refits every box. Nothing without a root or a mesh.
    void UpdateBoundsFrom(const KSubdivMeshI& source, const KSubdivMeshI* delta);

    // Deletes every node; the mesh and the mark arrays stay.
    void Clear();

    // Copies vertex-count positions from verts into the tree's mesh and
    // refits every box. Nothing without a root or with a null array.
    void UpdateBoundsFrom(const KPoint3* verts);

    // After a stroke: takes the new positions of the corners of faces (faces
    // of the tree's mesh, among them every face with a corner that moved)
    // from verts, indexed by vertex, and refits only the leaves that list
    // those faces and the nodes above them. The boxes come out as a whole
    // refit at the same positions leaves them: the first call after a build
    // refits the whole tree once to reach that state, the next makes the
    // table of the leaves that list each face, and from then on a call takes
    // time in the number of faces given. Nothing without a root or with a
    // null array.
    void UpdateBoundsOfFaces(const std::vector<KMeshFace*>& faces, const KPoint3* verts);
    // The same taking source's positions plus delta's values (global
    // vertices), as UpdateBoundsFrom does, when the vertex counts match.
    void UpdateBoundsOfFaces(const std::vector<KMeshFace*>& faces, const KSubdivMeshI& source,
                             const KSubdivMeshI* delta);

    // A stroke notes the vertices it moves, step by step, and the boxes are
    // brought up to date for them once at its end. The notes last until
    // then, or until a build or a whole update of the positions, which
    // covers them. Indices outside the tree's mesh are ignored.
    void NoteMovedVerts(const std::vector<int>& verts);
    // For moves that cannot be listed: the next update of the moved
    // vertices takes every position.
    void NoteAllMoved() { m_allMoved = true; }
    int GetMovedVertCount() const { return int(m_movedVerts.size()); }
    // Takes the owner's sculpted positions of the noted vertices (as
    // UpdateBounds takes them all) and refits only the leaves that list a
    // face with one of them as a corner, and the nodes above those: the
    // boxes come out as UpdateBounds leaves them (the first refit after a
    // build is whole, as for UpdateBoundsOfFaces), in time with the number
    // of vertices noted. The notes are then forgotten. UpdateBounds when
    // everything was noted moved or the counts no longer match; nothing
    // without an owner, root or mesh.
    void UpdateBoundsOfMovedVerts();
    // The same from source's positions plus delta's values.
    void UpdateBoundsOfMovedVerts(const KSubdivMeshI& source, const KSubdivMeshI* delta);

    // Rebuilds the nodes from the tree's mesh. Called by the constructors.
    void buildTree();

    void Traverse(NodeCallback* cb);
    void TraverseDepthFirst(NodeCallback* cb);
    void TraverseBreadthFirst(NodeCallback* cb);

    Node* GetRoot() const { return m_root; }
    KMesh* GetMesh() const { return m_mesh; }
    KNode* GetOwner() const { return m_owner; }

    // Per-vertex and per-face scratch of the queries. A mark says that an
    // item was already examined in the current gather; a weight and a slot
    // keep a gathered vertex's weight and its position in the caller's list.
    // Face marks are indexed by the face's position in the tree's mesh.
    unsigned char GetVertMark(int i) const { return m_vertMarks[i]; }
    unsigned char& VertMark(int i)
    {
        m_allVertMarksDirty = true;
        return m_vertMarks[i];
    }
    unsigned char GetFaceMark(int i) const { return m_faceMarks[i]; }
    unsigned char& FaceMark(int i)
    {
        m_allFaceMarksDirty = true;
        return m_faceMarks[i];
    }
    float GetVertWeight(int i) const { return m_vertTaken[i].weight; }
    float& VertWeight(int i) { return m_vertTaken[i].weight; }
    int GetVertSlot(int i) const { return m_vertTaken[i].slot; }
    int& VertSlot(int i) { return m_vertTaken[i].slot; }

    // ------------------------------------------------------------ queries
    // Every gather appends to lists that the caller owns. A gather clears
    // the vertex marks only when it is given an empty vertex list and the
    // face marks only when it is given an empty face list; a caller that
    // passes non-empty lists continues an earlier gather, and what that
    // gather examined is not examined again, except that the gathers of
    // faces with their vertices (GatherSphere, GatherCapsule) mark only the
    // faces they take: a face one shape passed over is still looked at by
    // the next. Each returns true when it found or gathered anything, false
    // at once when the tree is empty or the shape misses the root. The
    // vertex marks keep a vertex from being listed twice: a gather of faces
    // with their vertices, or a stroke gather, of one shape or several,
    // begun on empty lists lists each vertex at most once (callers that
    // write each listed vertex from its own thread rely on it).

    // First surface hit along a ray, back faces skipped while BackFaceCulling
    // is set. With firstLeaf the search stops after the first leaf that holds
    // a hit. The distance is in units of the direction's length. Outputs are
    // written only on success.
    bool IntersectRay(const KPoint3& origin, const KPoint3& direction, int& faceId, float& distance,
                      KPoint3& point, KPoint3& barycentric, bool firstLeaf);
    // The nearest hit as a read-only query that several threads may run on
    // one tree at once: each caller brings its own traversal stack and says
    // whether back faces are skipped (the process-wide flag is not read).
    // The search starts at the origin for every direction, so nothing
    // behind it is hit. Answers the face's index in the tree's mesh.
    bool IntersectRayNearest(const KPoint3& origin, const KPoint3& direction, bool cullBackFaces,
                             NodeStack& stack, int& faceIndex, float& distance, KPoint3& point,
                             KPoint3& barycentric) const;

    bool GatherVertsInSphere(const KPoint3& centre, float radius, std::vector<int>& verts);
    bool GatherFacesInSphere(const KPoint3& centre, float radius, std::vector<KMeshFace*>& faces);
    // What the weighted face gather records beside each face it lists.
    struct FaceFalloff {
        // 1 when a corner lies inside the sphere, 0 when the face was taken
        // only because its coarse sphere meets the brush.
        int cornerInside;
        // Per corner in face order: the falloff at the corner's distance
        // from the centre (full weight without a falloff curve), 0 for a
        // corner outside the sphere.
        float weight[3];
    };
    // GatherFacesInSphere that also appends one record per listed face to
    // records, which stays parallel to the face list when both start so.
    bool GatherFacesInSphere(const KPoint3& centre, float radius, const KFalloffCache* falloff,
                             std::vector<KMeshFace*>& faces, std::vector<FaceFalloff>& records);
    // Faces with a vertex inside the sphere, and all vertices of those faces.
    // The face marks are cleared on every call, so a face reached by two
    // shapes of one multi-shape call is listed twice.
    bool GatherSphere(const KPoint3& centre, float radius, std::vector<KMeshFace*>& faces,
                      std::vector<int>& verts);
    // Faces with a vertex inside the sphere and within lineRadius of the
    // line through a and b, and all vertices of those faces.
    bool GatherCapsule(const KPoint3& centre, float radius, const KPoint3& a, const KPoint3& b,
                       float lineRadius, std::vector<KMeshFace*>& faces, std::vector<int>& verts);
    // Vertices inside the sphere and within lineRadius of the line a-b.
    bool GatherVertsInCapsule(const KPoint3& centre, float radius, const KPoint3& a, const KPoint3& b,
                              float lineRadius, std::vector<int>& verts);
    // The weighted stroke gather: vertices within falloffRadius of the
    // segment a-b (inside the sphere), each with its falloff weight; with
    // subtract, what the previous segment prev-a already applied is taken
    // away. With accumulate, already examined faces and vertices are looked
    // at again and a vertex keeps the largest weight any shape gave it.
    bool GatherStroke(const KPoint3& centre, float radius, const KPoint3& a, const KPoint3& b,
                      float lineRadius, const KPoint3& prev, bool subtract, const KFalloffCache* falloff,
                      float falloffRadius, bool accumulate, std::vector<KMeshFace*>& faces,
                      std::vector<int>& verts, std::vector<float>& weights);
    bool GatherFacesInSegment(const KStrokeSegment* segment, std::vector<KMeshFace*>& faces);
    // Faces inside the view pyramid (a corner inside all five planes, or
    // else the face's coarse sphere not wholly outside a side plane) that
    // face the viewer.
    bool GatherFacesInPyramid(const KViewVolume* pyramid, std::vector<KMeshFace*>& faces);
    // Nearest surface point within radius: the foot of the perpendicular
    // when it falls inside a face, otherwise that face's nearest corner.
    // Outputs are written only on success.
    bool FindNearestPoint(const KPoint3& centre, float radius, KPoint3& point, float& distance, int& faceId);

    // The same queries for n shapes in order on shared lists; the marks make
    // later shapes skip what earlier ones examined (for GatherCapsules: what
    // earlier ones took, so each face inside any capsule is listed once).
    // True when any shape gave something.
    bool GatherVertsInSpheres(const KPoint3* centres, const float* radii, int n, std::vector<int>& verts);
    bool GatherFacesInSpheres(const KPoint3* centres, const float* radii, int n,
                              std::vector<KMeshFace*>& faces);
    bool GatherSpheres(const KPoint3* centres, const float* radii, int n, std::vector<KMeshFace*>& faces,
                       std::vector<int>& verts);
    bool GatherCapsules(const KPoint3* centres, const float* radii, const KPoint3* as, const KPoint3* bs,
                        const float* lineRadii, int n, std::vector<KMeshFace*>& faces, std::vector<int>& verts);
    // Each shape runs with the accumulate flag set.
    bool GatherStrokes(const KPoint3* centres, const float* radii, const KPoint3* as, const KPoint3* bs,
                       const float* lineRadii, const KPoint3* prevs, bool subtract, const KFalloffCache* falloff,
                       const float* falloffRadii, int n, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                       std::vector<float>& weights);

    // Drops the repeats among faces[from..] (faces of the tree's mesh),
    // keeping each face's first place; for the lists of multi-shape
    // gathers. Takes time in the number of faces looked at.
    void UniqueFaces(std::vector<KMeshFace*>& faces, size_t from);

    // The slab test of a ray against the box min..max: the parameter where
    // the ray from origin enters it (0 when the origin lies inside), in
    // units of the direction's length; false when the ray misses the box or
    // the box lies behind the origin.
    static bool RayBoxEntry(const KPoint3& origin, const KPoint3& direction, const KPoint3& min, const KPoint3& max,
                            float& entry);

    // Root max - root min; zero without a root.
    KPoint3 GetExtent() const;
    // The root box; false (outputs untouched) without a root.
    bool GetBounds(KPoint3& min, KPoint3& max) const;

private:
    KOctTree(const KOctTree&) = delete;
    KOctTree& operator=(const KOctTree&) = delete;

    // Sizes the four scratch arrays for the tree's mesh; on failure the
    // tree is left without mesh-sized scratch and stays empty.
    bool AllocScratch();
    void FreeScratch();
    bool HasScratch() const;
    bool TakesFace(int i, bool composite) const;
    // The owner's source mesh and sculpt delta; false when the owner has
    // neither a sculpt object nor a neutral-shape source.
    bool OwnerSources(const KSubdivMeshI*& source, const KSubdivMeshI*& delta) const;
    // Adopts mesh as the tree's mesh, adds the delta's values, sizes the
    // scratch and builds.
    void TakeMesh(KMesh* mesh, const KSubdivMeshI* delta);
    void RefitAll();
    // Gives parent its child k from the count faces listed there; left: the
    // faces still offered to the octants after k.
    Node* MakeChild(Node* parent, int k, const KPoint3& omin, const KPoint3& omax, const int* faces, size_t count,
                    size_t left);
    // The lists a build on one thread divides nodes with, and the large
    // blocks that a build on the workers files the lists of its levels in.
    struct SubtreeScratch;
    class FaceStore;
    // The subtree below top from its count faces, depth first, splits
    // waiting in pool; on one thread, dividing with scratch's lists. Each
    // node's faces are filed under its octants in one pass.
    void BuildSubtree(Split* top, const int* faces, size_t count, PendingPool& pool, SubtreeScratch& scratch);
    // The same on the worker pool, fitted as FitAfterBuild fits: level by
    // level, the nodes of more faces than the parallel size are divided at
    // once by every worker, their lists going to store; smaller subtrees are
    // built and fitted one per worker. The tree is the one BuildSubtree
    // makes.
    void BuildOnWorkers(Split* root, const int* faces, size_t count, FaceStore& store);
    // The nodes in breadth-first order with their parents, and the leaves
    // that list each face, for the refit of a few leaves.
    struct RefitTable {
        std::vector<Node*> nodes;
        std::vector<int> parent;      // per node, -1 for the root
        std::vector<int> faceStart;   // per face of the mesh, into leaves; one more entry at the end
        std::vector<int> leaves;      // node indices
        // The same per vertex of the mesh (the leaves listing a face with
        // the vertex as a corner, each once), made when first needed.
        std::vector<int> vertStart;
        std::vector<int> vertLeaves;
        std::vector<unsigned> stamp;  // per node: the call that last refitted it
        unsigned call = 0;
    };
    void MakeRefitTable();
    void MakeVertLeaves();
    // Copies the corners of faces from pos(v) into the tree's mesh, then
    // refits what they reach.
    template <class Pos>
    void RefitFacesFrom(const std::vector<KMeshFace*>& faces, Pos pos);
    // The same for the faces around the vertices listed.
    template <class Pos>
    void RefitVertsFrom(const std::vector<int>& verts, Pos pos);
    // False (after a whole refit) when the tree was not refitted yet or has
    // no split; else makes the table for the refit of a few leaves.
    bool ReadyForLeafRefit();
    // Refits the leaves that each(visit) hands to visit (node indices of the
    // table, repeats allowed) as the whole refit does, then the splits above
    // them, children first.
    template <class EachLeaf>
    void RefitLeaves(EachLeaf each);
    void ForgetMoved();
    // After a build, gives every node below the root a box and sphere that
    // enclose the faces it lists.
    void FitAfterBuild();

    int FaceIndex(const KMeshFace* f) const { return int(f - m_mesh->GetFaces()); }
    // fromOrigin: the search starts at the origin also for axis directions
    // (IntersectRay starts those at the root box's face, which may lie
    // behind an origin inside the box).
    bool CastRay(const KPoint3& origin, const KPoint3& direction, bool firstLeaf, bool cullBackFaces, bool fromOrigin,
                 NodeStack& stack, int& faceIndex, float& distance, KPoint3& point, KPoint3& barycentric) const;
    bool ReadyForQuery() const { return m_root && m_mesh && HasScratch(); }
    void BeginGather(const std::vector<int>* verts, const std::vector<KMeshFace*>* faces);
    // Marks are cleared by undoing the ones set since the last clear, so a
    // small gather on a large mesh does not pay for zeroing every mark. A
    // long list, or marks written through the accessors, fall back to
    // zeroing the whole array.
    void SetVertMark(int v)
    {
        m_vertMarks[v] = 1;
        if (!m_allVertMarksDirty) Touch(m_touchedVerts, m_allVertMarksDirty, v, m_scratchVerts);
    }
    void SetFaceMark(int f)
    {
        m_faceMarks[f] = 1;
        if (!m_allFaceMarksDirty) Touch(m_touchedFaces, m_allFaceMarksDirty, f, m_scratchFaces);
    }
    // Undoing marks one by one stays cheaper than zeroing the array until
    // about a quarter of it was marked.
    static void Touch(std::vector<int>& touched, bool& allDirty, int i, int count)
    {
        if (touched.size() * 4 >= size_t(count))
            allDirty = true;
        else
            touched.push_back(i);
    }
    // Touch for items[0..n) in turn, unless allDirty.
    static void TouchAll(std::vector<int>& touched, bool& allDirty, const int* items, size_t n, int count);
    void ClearVertMarks();
    void ClearFaceMarks();
    // Depth first from the root: visit is called on every node and stops
    // the walk by answering true; at a split the first child passing test
    // is taken next and the other passing ones are pushed in octant order,
    // so they come back in reverse octant order.
    template <class NodeTest, class NodeVisit>
    void Walk(NodeTest test, NodeVisit visit)
    {
        WalkFrom(m_root, m_stack, test, visit);
    }
    // The same from top, with the caller's stack (several threads may walk
    // one tree at once, each with its own).
    template <class NodeTest, class NodeVisit>
    static void WalkFrom(Node* top, NodeStack& stack, NodeTest test, NodeVisit visit)
    {
        stack.Clear();
        Node* n = top;
        for (;;) {
            if (visit(n)) {
                stack.Clear();
                return;
            }
            Node* next = nullptr;
            if (!n->IsLeaf()) {
                for (Node* c : static_cast<Split*>(n)->child) {
                    if (!c || !test(c)) continue;
                    if (!next)
                        next = c;
                    else
                        stack.Push(c);
                }
            }
            if (!next && !stack.Pop(next)) return;
            n = next;
        }
    }
    // A node visit that hands the leaves to f and never stops.
    template <class F>
    static auto LeafOnly(F f)
    {
        return [f](Node* n) {
            if (n->IsLeaf()) f(static_cast<Leaf*>(n));
            return false;
        };
    }
    // Visits the leaves in order, loading what a gather reads of them some
    // leaves ahead: the faces of a region lie scattered over the mesh's
    // arrays, and each step of reading them (the leaf, its list of faces,
    // the faces, their corners' positions and per-vertex scratch) waits on
    // the one before. So while a leaf is visited, the leaf five ahead is
    // loaded, the list of the one three ahead, the faces of the one two
    // ahead and the corners of the next (their positions only when
    // positions(leaf)).
    template <class Scratch, class Positions, class Visit>
    void VisitLeaves(Leaf* const* leaves, size_t n, const Scratch* perVertex, Positions positions, Visit visit) const
    {
        VisitLeaves(leaves, n, perVertex, m_faceMarks, positions, visit);
    }
    // The same with the per-face scratch the visit reads.
    template <class Scratch, class FaceScratch, class Positions, class Visit>
    void VisitLeaves(Leaf* const* leaves, size_t n, const Scratch* perVertex, const FaceScratch* perFace,
                     Positions positions, Visit visit) const
    {
        const KPoint3* pos = m_mesh->GetVerts();
        const KMeshFace* faceBase = m_mesh->GetFaces();
        auto listAhead = [](const Leaf* leaf) {
            const char* p = reinterpret_cast<const char*>(leaf->faces.data());
            const size_t bytes = leaf->faces.size() * sizeof(KMeshFace*);
            for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(p + b);
        };
        auto facesAhead = [](const Leaf* leaf) {
            for (const KMeshFace* f : leaf->faces) __builtin_prefetch(f);
        };
        auto cornersAhead = [&](const Leaf* leaf) {
            const bool withPositions = positions(leaf);
            for (const KMeshFace* f : leaf->faces) {
                for (int k = 0; k < 3; ++k) {
                    if (withPositions) __builtin_prefetch(pos + f->v[k]);
                    __builtin_prefetch(perVertex + f->v[k]);
                }
                __builtin_prefetch(perFace + (f - faceBase));
            }
        };
        auto leafAhead = [](const Leaf* leaf) { __builtin_prefetch(&leaf->faces); };
        const size_t kCorners = 1, kFaces = 2, kList = 3, kLeaf = 5;
        for (size_t i = 0; i < n && i < kLeaf; ++i) leafAhead(leaves[i]);
        for (size_t i = 0; i < n && i < kList; ++i) listAhead(leaves[i]);
        for (size_t i = 0; i < n && i < kFaces; ++i) facesAhead(leaves[i]);
        for (size_t i = 0; i < n && i < kCorners; ++i) cornersAhead(leaves[i]);
        for (size_t i = 0; i < n; ++i) {
            if (i + kLeaf < n) leafAhead(leaves[i + kLeaf]);
            if (i + kList < n) listAhead(leaves[i + kList]);
            if (i + kFaces < n) facesAhead(leaves[i + kFaces]);
            if (i + kCorners < n) cornersAhead(leaves[i + kCorners]);
            visit(leaves[i]);
        }
    }
    // The leaves the walk under test visits, in its order, into m_walkLeaves.
    template <class NodeTest>
    const std::vector<Leaf*>& WalkLeaves(NodeTest test)
    {
        m_walkLeaves.clear();
        Walk(test, LeafOnly([&](Leaf* leaf) { m_walkLeaves.push_back(leaf); }));
        return m_walkLeaves;
    }
    template <class NodeTest, class VertInside, class SphereMeets>
    bool GatherFaces(NodeTest test, VertInside inside, SphereMeets meets, std::vector<KMeshFace*>& faces);
    // The same, handing each face taken to take(face, a corner was inside),
    // which appends it to faces.
    template <class NodeTest, class VertInside, class SphereMeets, class Take>
    bool GatherFaces(NodeTest test, VertInside inside, SphereMeets meets, const std::vector<KMeshFace*>& faces,
                     Take take);
    template <class NodeTest, class VertInside>
    bool GatherVerts(NodeTest test, VertInside inside, std::vector<int>& verts);
    // boxInside(node): every point of the node's box passes inside.
    template <class NodeTest, class VertInside, class BoxInside>
    bool GatherHitFaces(NodeTest test, VertInside inside, BoxInside boxInside, std::vector<KMeshFace*>& faces,
                        std::vector<int>& verts);
    static void ClearMarks(unsigned char* marks, int count, std::vector<int>& touched, bool& allDirty);

    KNode* m_owner = nullptr;
    Node* m_root = nullptr;
    // Set by a whole refit, cleared by a build: every box is what a refit
    // gives it, so a refit of a few leaves keeps the whole tree so.
    bool m_refitted = false;
    RefitTable m_refit;
    // The vertices a stroke noted as moved: a flag per vertex of the mesh
    // (sized at the first note) and their list.
    std::vector<unsigned char> m_vertMoved;
    std::vector<int> m_movedVerts;
    bool m_allMoved = false;
    KMesh* m_mesh = nullptr;
    PendingPool m_pool;
    // ---- the build on the worker pool
    // Per worker, the subtrees it built, as (parent, octant): their nodes
    // came from that worker's allocations, and the same worker frees them.
    std::vector<std::vector<std::pair<Split*, int>>> m_builtBy;
    NodeStack m_stack;
    NodeQueue m_queue;
    std::vector<Leaf*> m_walkLeaves;
    // What the weighted gather lists of one leaf on the calling thread.
    std::vector<int> m_leafScratch;
    // The weights of the vertices it meets first in a leaf, and whether each
    // is near the shape.
    std::vector<float> m_leafWeights;
    std::vector<unsigned char> m_leafNear;
    // The falloff curve's samples as the weighing reads them.
    std::vector<float> m_curveRecords;
    unsigned char* m_vertMarks = nullptr;
    unsigned char* m_faceMarks = nullptr;
    // The weighted gather's weight of a vertex for the current shape, valid
    // where its stamp equals m_shapeStamp: a vertex shared by several faces
    // is weighed once per shape. Stamp and weight share a record, so a
    // vertex met for the first time costs one load, not two.
    // Aligned to its size, so that workers load and store a record whole
    // without a lock on every compiler.
    struct alignas(8) ShapeWeight {
        unsigned stamp;
        float weight;
    };
    ShapeWeight* m_shapeWeights = nullptr;
    // For a vertex a gather took, its weight and its place in the caller's
    // list, in one record: a vertex taken then writes one line of scratch,
    // not two.
    struct TakenVert {
        float weight;
        int slot;
    };
    TakenVert* m_vertTaken = nullptr;
    unsigned m_shapeStamp = 0;
    // A fresh weighted gather of one shape on two or three processors
    // gathers the second half of the walk's leaves on another thread, into
    // scratch of its own, as if no leaf came before them, while this thread
    // gathers the first half as the walk on one thread does. What the first
    // half met is then dropped from the second's lists in order: the first
    // leaf that meets a face or vertex is the one that lists it, so the
    // lists are the one-thread walk's, item for item. Made on first use.
    struct SecondHalf {
        std::vector<ShapeWeight> known;  // by vertex, as m_shapeWeights
        std::vector<unsigned> faceStamp;  // by face: the shape that examined it
        unsigned stamp = 0;               // the last shape gathered here
        // The faces examined, as face index * 2 + 1 when listed, * 2 when
        // not; the vertices taken with their weights; all in order.
        std::vector<int> examined;
        std::vector<int> verts;
        std::vector<float> weights;
        // The faces the joining marks, in order.
        std::vector<int> marked;
        // What one leaf lists, as the calling thread's m_leaf* scratch.
        std::vector<int> leafScratch;
        std::vector<float> leafWeights;
        std::vector<unsigned char> leafNear;
    };
    std::unique_ptr<SecondHalf> m_secondHalf;
    // The fresh gather of GatherStroke over leaves in halves, visitFirst
    // being its visit of a leaf on one thread; false (nothing done) where
    // a second thread is not worth it.
    template <class Visit>
    bool GatherStrokeInHalves(const std::vector<Leaf*>& leaves, const KStrokeWeigher& weigh, unsigned stamp,
                              Visit visitFirst, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                              std::vector<float>& weights);
    // Per-face flags of UniqueFaces, all clear between calls.
    unsigned char* m_faceSeen = nullptr;
    int m_scratchVerts = 0;
    int m_scratchFaces = 0;
    std::vector<int> m_touchedVerts;
    std::vector<int> m_touchedFaces;
    bool m_allVertMarksDirty = true;
    bool m_allFaceMarksDirty = true;

    // ---- gathers shared with the worker pool (KOctTreeQueries.cpp)
    // A gather of a large region opens the top of the tree into parts, one
    // range each, lets the workers take what each part holds, and joins the
    // ranges' lists in order; the lists come out as the walk on one thread
    // makes them. Made on first use.
    struct WorkerGather;
    std::shared_ptr<WorkerGather> m_workerGather;
    // The leaves the walk visits under test, in its order, into the worker
    // gather's ranges; the number of ranges, 0 when the region is too small
    // to share (the leaves are listed), -1 when no region of the tree could
    // be shared (nothing is listed). With clearMarks, the listing also
    // clears the marks as BeginGather does for a fresh gather (not at -1).
    template <class NodeTest>
    int PlanWorkerGather(NodeTest test, bool clearMarks = false);
    // Opens the tree below the root (which passes test) into parts in the
    // walk's order, about 16 for each of workers, and lists the leaves of
    // each part that the walk visits into a range of g, on the worker pool
    // (clearing the marks beside, with clearMarks).
    template <class NodeTest>
    void ListLeaves(NodeTest test, WorkerGather& g, int workers, bool clearMarks);
    // Part `part` of `parts` of ClearMarks's work on marks, without the
    // bookkeeping: several threads may each clear a part at once.
    static void ClearMarksPart(unsigned char* marks, int count, const std::vector<int>& touched, bool allDirty,
                               int part, int parts);
    // Runs the planned ranges of a fresh gather: examine(range, id, leaf)
    // lists in range (numbered id, its index + 2) the faces it examines in
    // leaf and the vertices it takes, taking each through the mark bytes.
    // Then appends what each range still holds to faces, verts and weights
    // (when given) in range order, and leaves marks, slots and weights as
    // the walk on one thread does.
    // visitLeaves(leaves, f) hands a range's leaves to f in order (through
    // VisitLeaves, which loads ahead what examine reads).
    template <class Examine, class VisitRange>
    void RunWorkerGather(Examine examine, VisitRange visitLeaves, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                         std::vector<float>* weights);
    // Readies touched to list end marks to undo, for the workers to fill
    // from its old end on; false when the marks are rather zeroed whole
    // (allDirty), as they are once that many would be undone one by one.
    static bool TouchMany(size_t end, std::vector<int>& touched, bool& allDirty, int count);
    // Sizes touched for at most `most` marks to undo, where TouchMany may
    // then keep the list (the zeroing of new items, ahead of it).
    static void SizeTouched(size_t most, std::vector<int>& touched, bool allDirty, int count);
};

}  // namespace DorvantaSDK
