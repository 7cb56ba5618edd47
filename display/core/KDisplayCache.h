#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KAdjFaceList;
class KAdjVertList;
class KColorDelta;
class KFlatVertAdjacency;
struct KMeshFace;
class KNode;
class KSubdivMeshI;
class KThreadGroup;

// The geometry the viewport draws for one subdivision level: a display
// position per vertex (source plus delta), a normal per face and per vertex,
// and optionally a colour and a value per vertex. Everything is recomputed
// on the calling thread (CalcAll), or only the vertices and faces a stroke
// recorded (CalcChanged) on the shared worker pool (a subdivided mesh's
// levels read straight from their arrays), which also grows the dirty box
// the host display derives its redraw region from. The cache's own workers
// keep the per-worker sets of changes.
class KDisplayCache {
public:
    // One per worker: the pass callback and the changes assigned to the
    // worker (vertex i and face f belong to worker i mod n and f mod n).
    // The cache records changes in one list per kind, in the order they
    // come; a worker's sets take its share of them when they are asked for
    // (GetThreadData, the set passes). The cache's own recomputation reads
    // the lists directly, in one stretch of them per worker.
    class theThData {
    public:
        explicit theThData(KDisplayCache* cache) : owner(cache) {}
        virtual ~theThData() {}
        KDisplayCache* owner;
        int index = 0;  // the worker's position among the cache's workers
        KIndexCache::NodeCallback* callback = nullptr;
        KIndexCache changedVerts;
        KIndexCache changedFaces;
        // How far the sets have taken the cache's lists.
        size_t flushedVerts = 0;
        size_t flushedFaces = 0;
    };

    explicit KDisplayCache(KNode* owner);
    KDisplayCache(KNode* owner, KSubdivMeshI* source, KSubdivMeshI* delta, KColorDelta* colorDelta);
    // The form of the map bakers: zeroed colours when asked for, zeroed
    // values always, and the level of the source.
    KDisplayCache(KNode* owner, KSubdivMeshI* source, KSubdivMeshI* delta, bool hasColors);
    virtual ~KDisplayCache();

    virtual void SetMesh(KSubdivMeshI* source, KSubdivMeshI* delta);
    virtual void ResetChanged();
    virtual void CalcChanged(bool withVertexNormals);
    virtual void CalcAll();
    virtual void VertChanged(int i);
    virtual void FaceChanged(int i);
    // VertChanged for every listed vertex, and FaceChanged for every listed
    // face by its place in base (faces outside base's count faces count as
    // -1), in list order: the same change lists and dirty box as the calls
    // one by one. The new vertices of a long list (see
    // SetStepBookkeepingRange) are boxed on the worker pool, in stretches
    // with a box each, merged in stretch order. A cache whose VertChanged
    // or FaceChanged does more overrides these as well.
    virtual void VertsChanged(const std::vector<int>& verts);
    virtual void FacesChanged(const std::vector<KMeshFace*>& faces, const KMeshFace* base, int count);
    virtual void SetVertColor(int i, const KPoint3& color);
    virtual void SetVertValue(int i, float value);
    virtual void Invalidate();

    void SetColorsFromBase();
    void FillColors(const KPoint3& color);
    void SetHasColors(bool on);
    bool HasColors() const { return hasColors; }
    // Keeps the vertex normals as they are at the start of a stroke.
    bool SaveNormals();

    // Addresses of the elements; null for an index out of range.
    KPoint3* GetPosition(int i) const;
    KPoint3* GetFaceNormal(int i) const;
    KPoint3* GetVertNormal(int i) const;
    KPoint3* GetSavedNormal(int i) const;
    KPoint3* GetColor(int i) const;
    float GetValue(int i) const;

    int GetVertCount() const { return vertexCount; }
    int GetFaceCount() const { return faceCount; }
    int GetLevel() const { return level; }
    void SetLevel(int l) { level = l; }
    // True when the cache does not show its source as it stands: a change was made that it was
    // not computed for (Outdate), or the last CalcAll found its level missing from the source (the
    // sculpt object keeps only the level it evaluates between sessions) and kept what the cache
    // held. The next CalcAll over a source with the level computes it.
    bool Outdated() const { return outdated; }
    void Outdate() { outdated = true; }
    KSubdivMeshI* GetSourceMesh() const { return source; }
    KSubdivMeshI* GetDeltaMesh() const { return delta; }
    KNode* GetOwner() const { return owner; }
    KColorDelta* GetColorDelta() const { return colorDelta; }
    KAdjFaceList* GetAdjacency() const { return adjacency; }
    // The vertex-face lists of GetAdjacency in flat arrays: the same faces in
    // the same order, made with them; null when there are none (a composite).
    const KFlatVertAdjacency* GetFlatAdjacency() const { return flatAdjacency; }
    int GetThreadCount() const { return static_cast<int>(threadData.size()); }
    theThData* GetThreadData(int i) const;
    // Index 0 the current dirty box, 1 the previous one.
    void GetDirtyBox(int which, KPoint3& min, KPoint3& max) const;
    // Empties both dirty boxes (all corners zero); the end of a stroke.
    void ClearDirtyBoxes();
    // The vertex neighbour lists of the level, built from the vertex-face
    // lists on first use and kept until the adjacency changes: of the level
    // mesh, or of member mesh `member` of a composite (local indices). Null
    // when there is no such adjacency. Main thread.
    const KAdjVertList* GetVertNeighbours(int member = 0);
    // The vertices recorded as changed since the last reset, each once.
    const std::vector<int>& GetChangedVerts() const { return vertChanged; }
    bool IsDirtyDrawn() const { return dirtyDrawn; }
    void SetDirtyDrawn(bool drawn) { dirtyDrawn = drawn; }

    // Worker entries: walk the data's changed vertices or faces with its
    // callback.
    static void RunVertexPass(void* data);
    static void RunFacePass(void* data);

protected:
    void Init(KNode* owner, KSubdivMeshI* source, KSubdivMeshI* delta);
    void BuildAdjacency();
    void FreeAdjacency();
    void FreeNeighbours();
    // The mesh whose positions are shown: the node's neutralize mesh while
    // the node neutralizes, else the source.
    KSubdivMeshI* PositionSource() const;
    // Runs one pass entry on every worker and waits for all of them.
    void RunOnAllWorkers(void (*entry)(void*));
    // Puts worker k's share of the change lists into its sets.
    void FlushVerts(int k) const;
    void FlushFaces(int k) const;
    void AddToBox(const KPoint3& p);

    bool dirtyDrawn = false;
    KNode* owner = nullptr;
    KSubdivMeshI* source = nullptr;
    KSubdivMeshI* delta = nullptr;
    int vertexCount = 0;
    int faceCount = 0;
    KAdjFaceList* adjacency = nullptr;
    KFlatVertAdjacency* flatAdjacency = nullptr;
    std::vector<KAdjFaceList*> meshAdjacency;
    // Neighbour lists made from adjacency (index 0) or from meshAdjacency
    // (index m), on demand.
    std::vector<KAdjVertList*> neighbours;
    KThreadGroup* workers = nullptr;
    std::vector<theThData*> threadData;
    KPoint3* vertNormals = nullptr;
    KPoint3* faceNormals = nullptr;
    KPoint3* positions = nullptr;
    bool hasColors = false;
    KPoint3* colors = nullptr;
    KColorDelta* colorDelta = nullptr;
    float* values = nullptr;
    KPoint3* savedNormals = nullptr;
    int level = -1;
    bool outdated = false;
    KPoint3 boxMin[2];
    KPoint3 boxMax[2];
    // The vertices and faces changed since the last reset, each once, in
    // the order they came, with one bit per vertex and per face saying
    // whether it is listed (a reset clears the bits of the listed ones).
    std::vector<int> vertChanged;
    std::vector<int> faceChanged;
    // The lists of the last reset, kept at their length: a list marked on
    // the workers takes one in place of its empty list, so that making room
    // for it writes nothing where the last one reached.
    std::vector<int> vertSpare;
    std::vector<int> faceSpare;
    std::vector<uint64_t> vertRecorded;
    std::vector<uint64_t> faceRecorded;
    // The same changes in increasing index order, read off the bits for the
    // normal passes (kept between recomputations to keep their storage).
    std::vector<int> vertAscending;
    std::vector<int> faceAscending;

private:
    KDisplayCache(const KDisplayCache&) = delete;
    KDisplayCache& operator=(const KDisplayCache&) = delete;
};

}  // namespace DorvantaSDK
