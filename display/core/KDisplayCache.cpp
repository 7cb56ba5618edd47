#include "display/core/KDisplayCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "display/core/KStepPhases.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KFirstPlaces.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KThreadGroup.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"
#include "maps/core/KCalcVertNormalsCallback.h"
#include "display/core/KDisplaySources.h"

namespace DorvantaSDK {

namespace {

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

bool IsZero(const KPoint3& p) { return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f; }

// Grows the box (min, max) by p; an empty box (both corners zero) takes p
// as both corners.
void GrowBox(KPoint3& min, KPoint3& max, const KPoint3& p)
{
    if (IsZero(min) && IsZero(max)) {
        min = max = p;
        return;
    }
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
}

KPoint3 FaceNormal(const KPoint3& p0, const KPoint3& p1, const KPoint3& p2)
{
    KPoint3 n = (p1 - p0).Cross(p2 - p1);
    n.Normalize();
    return n;
}

// Resizes a heap array of n elements: reallocates an existing one, allocates
// a new one otherwise; elements past the old count start at zero.
template <class T>
T* ResizeArray(T* old, int oldCount, int n)
{
    if (n <= 0) {
        std::free(old);
        return nullptr;
    }
    T* a = static_cast<T*>(old && oldCount > 0 ? std::realloc(old, sizeof(T) * n) : std::malloc(sizeof(T) * n));
    if (!a) {
        std::free(old);
        return nullptr;
    }
    const int kept = (old && oldCount > 0) ? (oldCount < n ? oldCount : n) : 0;
    std::memset(static_cast<void*>(a + kept), 0, sizeof(T) * (n - kept));
    return a;
}

template <class T>
T* ZeroArray(int n)
{
    return n > 0 ? static_cast<T*>(std::calloc(n, sizeof(T))) : nullptr;
}

// The box of the display positions one stretch (or one worker's set) of
// vertices placed, and what can make a merged box depend on the order the
// vertices came in.
struct PositionBox {
    KPoint3 min, max;
    bool sawOrigin = false;  // a vertex came out exactly at the origin
    // A NaN compares false, and of +0 and -0 (equal) the one met first stays.
    bool sawNaN = false;
    bool sawPlusZero = false;
    bool sawMinusZero = false;

    void Take(const KPoint3& p)
    {
        GrowBox(min, max, p);
        sawOrigin |= IsZero(p);
        Note(p.x);
        Note(p.y);
        Note(p.z);
    }
    bool IsEmpty() const { return IsZero(min) && IsZero(max); }

private:
    void Note(float c)
    {
        if (c == 0.0f)
            (std::signbit(c) ? sawMinusZero : sawPlusZero) = true;
        else if (c != c)
            sawNaN = true;
    }
};

// Vertex i of the current level, read through the level interface or
// straight from a subdivided mesh's arrays: the same point either way.
struct LevelVerts {
    KSubdivMeshI* mesh;
    const KPoint3& operator()(int i) const { return *mesh->GetVert(i); }
};
struct ArrayVerts {
    KSubdivMesh::LevelArrays level;
    const KPoint3& operator()(int i) const { return level.Vert(i); }
};

// positions[i] = source vertex i + delta vertex i on the current level, the
// point taken into the box. The meshes keep their counts while a pass runs:
// they are read once.
template <class Source, class Delta>
struct PlacePositions {
    Source source;
    Delta delta;
    int sourceCount;
    int deltaCount;
    KPoint3* positions;
    int count;
    void operator()(int i, PositionBox& box) const
    {
        if (i < 0 || i >= count || i >= sourceCount) return;
        KPoint3 p = source(i);
        if (i < deltaCount) p += delta(i);
        positions[i] = p;
        box.Take(p);
    }
};

// The same for one worker's own set of vertices (KIndexCache visits).
class KCalcVertsCallbackMI : public KIndexCache::NodeCallback {
public:
    KCalcVertsCallbackMI(KSubdivMeshI* source, KSubdivMeshI* delta, KPoint3* positions, int count)
        : place{LevelVerts{source}, LevelVerts{delta}, source->GetVertCount(), delta ? delta->GetVertCount() : 0,
                positions, count}
    {
    }
    bool Visit(int* index) override
    {
        place(*index, box);
        return true;
    }
    PositionBox box;

private:
    PlacePositions<LevelVerts, LevelVerts> place;
};

// Normal of face i of the current level, stored at the level index of the
// face's id; read through the level interface or straight from a subdivided
// mesh's arrays, with the same corners and slot either way.
struct LevelFaces {
    KSubdivMeshI* mesh;
    int count;
    const KMeshFace* Face(int i) const { return mesh->GetFace(i); }
    int Vert(int g) const { return mesh->GlobalToLevelVert(g); }
    int Slot(int id) const { return mesh->GlobalToLevelFace(id); }
};
struct ArrayFaces {
    KSubdivMesh::LevelArrays level;
    int count;
    const KMeshFace* Face(int i) const { return level.faces + i; }
    int Vert(int g) const { return g; }
    int Slot(int id) const { return id - level.firstFace; }
};

// FaceNormal of four faces at once, each lane the same operations in the
// same order (the build uses no fused multiply-add), so the same normals
// to the bit: corners[3 j + c] is corner c of face j, out[j] its normal.
void FaceNormals4(const KPoint3* const corners[12], KPoint3* const out[4])
{
    __m128 p[3][3];
    for (int c = 0; c < 3; ++c) {
        p[c][0] = _mm_setr_ps(corners[c]->x, corners[3 + c]->x, corners[6 + c]->x, corners[9 + c]->x);
        p[c][1] = _mm_setr_ps(corners[c]->y, corners[3 + c]->y, corners[6 + c]->y, corners[9 + c]->y);
        p[c][2] = _mm_setr_ps(corners[c]->z, corners[3 + c]->z, corners[6 + c]->z, corners[9 + c]->z);
    }
    __m128 a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = _mm_sub_ps(p[1][k], p[0][k]);
        b[k] = _mm_sub_ps(p[2][k], p[1][k]);
    }
    const __m128 x = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    const __m128 y = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    const __m128 z = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
    const __m128 len =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    // A zero length leaves the cross product as it is.
    const __m128 keep = _mm_cmpeq_ps(len, _mm_setzero_ps());
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), len);
    auto scaled = [&](__m128 c) {
        return _mm_or_ps(_mm_and_ps(keep, c), _mm_andnot_ps(keep, _mm_mul_ps(c, r)));
    };
    alignas(16) float n[3][4];
    _mm_store_ps(n[0], scaled(x));
    _mm_store_ps(n[1], scaled(y));
    _mm_store_ps(n[2], scaled(z));
    for (int j = 0; j < 4; ++j) *out[j] = KPoint3(n[0][j], n[1][j], n[2][j]);
}

template <class Faces>
struct PlaceFaceNormals {
    Faces mesh;
    const KPoint3* positions;
    KPoint3* faceNormals;
    int vertCount;
    int faceCount;
    // The normal's slot for face i and its corners; false for a face that
    // keeps its slot as it is.
    bool Find(int i, const KPoint3* corner[3], KPoint3*& slot) const
    {
        if (i < 0 || i >= faceCount || i >= mesh.count) return false;
        const KMeshFace* f = mesh.Face(i);
        for (int c = 0; c < 3; ++c) {
            const int v = mesh.Vert(f->v[c]);
            if (v < 0 || v >= vertCount) return false;
            corner[c] = positions + v;
        }
        const int s = mesh.Slot(f->id);
        if (s < 0 || s >= faceCount) return false;
        slot = faceNormals + s;
        return true;
    }
    // The normals of the faces items[begin, end), written in list order;
    // four at a time.
    void Run(const int* items, size_t begin, size_t end) const
    {
        const KPoint3* corners[12];
        KPoint3* slots[4];
        int held = 0;
        for (size_t k = begin; k < end; ++k) {
            if (!Find(items[k], corners + 3 * held, slots[held])) continue;
            if (++held == 4) {
                FaceNormals4(corners, slots);
                held = 0;
            }
        }
        for (int j = 0; j < held; ++j)
            *slots[j] = FaceNormal(*corners[3 * j], *corners[3 * j + 1], *corners[3 * j + 2]);
    }
};

// Normal of face i of the composite's current level; the face's local
// vertex indices become composite indices.
struct PlaceCompFaceNormals {
    KSubdivMeshComp* mesh;
    const KPoint3* positions;
    KPoint3* faceNormals;
    int vertCount;
    int faceCount;
    void operator()(int i) const
    {
        if (i < 0 || i >= faceCount || i >= mesh->GetFaceCount()) return;
        const KMeshFace* f = mesh->GetFace(i);
        int v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = mesh->GetFaceVertIndex(f->v[c], i);
            if (v[c] < 0 || v[c] >= vertCount) return;
        }
        faceNormals[i] = FaceNormal(positions[v[0]], positions[v[1]], positions[v[2]]);
    }
};

// Vertex normals of a composite: vertex i is split into (member mesh, local
// vertex) on the level; the member's own face list gives its faces, whose
// composite indices address the face normals.
class KCalcVertNormalsMultiCallback : public KIndexCache::NodeCallback {
public:
    KCalcVertNormalsMultiCallback(const std::vector<KAdjFaceList*>& lists, KPoint3* vertNormals,
                                  const KPoint3* faceNormals, KSubdivMeshComp* mesh, int level, int vertCount,
                                  int faceCount)
        : lists(lists), vertNormals(vertNormals), faceNormals(faceNormals), mesh(mesh), level(level),
          vertCount(vertCount), faceCount(faceCount)
    {
    }
    bool Visit(int* index) override
    {
        Compute(*index);
        return true;
    }
    void Compute(int i) const
    {
        if (i < 0 || i >= vertCount) return;
        const int m = mesh->GetVertMesh(i, level);
        const int local = mesh->GetVertLocalIndex(i, level);
        if (m < 0 || m >= static_cast<int>(lists.size()) || !lists[m]) return;
        const int_array* faces = lists[m]->GetItem(local);
        if (!faces || faces->GetCount() == 0) return;
        KPoint3 sum;
        for (unsigned k = 0; k < faces->GetCount(); ++k) {
            const int f = mesh->GetCompositeFace(faces->Get(k), m, level);
            if (f >= 0 && f < faceCount) sum += faceNormals[f];
        }
        sum.Normalize();
        vertNormals[i] = sum;
    }

private:
    const std::vector<KAdjFaceList*>& lists;
    KPoint3* vertNormals;
    const KPoint3* faceNormals;
    KSubdivMeshComp* mesh;
    int level;
    int vertCount;
    int faceCount;
};

}  // namespace

// ------------------------------------------------------------------ vertex normals

void KCalcVertNormalsCallback::Compute(int i) const
{
    if (!adjacency || i < 0 || i >= vertCount) return;
    if (flat) {
        // The same faces in the same order, so the same sum to the bit.
        if (i >= flat->GetVertCount()) return;
        int n = 0;
        const int* faces = flat->GetFaces(i, n);
        if (n == 0) return;
        KPoint3 sum;
        for (int k = 0; k < n; ++k) {
            const int f = faces[k];
            if (f >= 0 && f < faceCount) sum += faceNormals[f];
        }
        sum.Normalize();
        vertNormals[i] = sum;
        return;
    }
    const int_array* faces = adjacency->GetItem(i);
    if (!faces || faces->GetCount() == 0) return;
    KPoint3 sum;
    for (unsigned k = 0; k < faces->GetCount(); ++k) {
        const int f = faces->Get(k);
        if (f >= 0 && f < faceCount) sum += faceNormals[f];
    }
    sum.Normalize();
    vertNormals[i] = sum;
}

void KCalcVertNormalsCallback::ComputeList(const int* items, size_t begin, size_t end) const
{
    const size_t ahead = 8;
    const int listed = flat ? std::min(vertCount, flat->GetVertCount()) : 0;
    for (size_t k = begin; k < end; ++k) {
        if (listed && k + ahead < end) {
            const int v = items[k + ahead];
            if (v >= 0 && v < listed) {
                int n = 0;
                const int* faces = flat->GetFaces(v, n);
                for (int j = 0; j < n; ++j)
                    if (unsigned(faces[j]) < unsigned(faceCount)) __builtin_prefetch(faceNormals + faces[j]);
            }
        }
        Compute(items[k]);
    }
}

bool KCalcVertNormalsCallback::Visit(int* index)
{
    Compute(*index);
    return true;
}

// ------------------------------------------------------------------ construction

KDisplayCache::KDisplayCache(KNode* o)
{
    Init(o, nullptr, nullptr);
}

KDisplayCache::KDisplayCache(KNode* o, KSubdivMeshI* s, KSubdivMeshI* d, KColorDelta* cd)
{
    Init(o, s, d);
    colorDelta = cd;
    if (source && !source->IsComposite()) {
        if (cd) {
            hasColors = true;
            colors = ZeroArray<KPoint3>(vertexCount);
        }
        values = ZeroArray<float>(vertexCount);
        // Each vertex's colour and stencil are read on their own (the colour delta is only
        // read): the workers take them in ranges.
        KPoint3* const c = colors;
        float* const v = values;
        if (cd && (c || v))
            KParallelFor(vertexCount, 8192, [cd, c, v](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    if (c) c[i] = cd->GetBlendedColor(i);
                    if (v) v[i] = cd->GetStencil(i);
                }
            });
    }
}

KDisplayCache::KDisplayCache(KNode* o, KSubdivMeshI* s, KSubdivMeshI* d, bool withColors)
{
    Init(o, s, d);
    hasColors = withColors;
    if (withColors) colors = ZeroArray<KPoint3>(vertexCount);
    values = ZeroArray<float>(vertexCount);
    if (source) level = source->GetCurrentLevel();
}

void KDisplayCache::Init(KNode* o, KSubdivMeshI* s, KSubdivMeshI* d)
{
    owner = o;
    source = s;
    delta = d;
    if (source) {
        vertexCount = source->GetVertCount();
        faceCount = source->GetFaceCount();
    }
    faceNormals = ZeroArray<KPoint3>(faceCount);
    vertNormals = ZeroArray<KPoint3>(vertexCount);
    workers = new KThreadGroup();
    const int n = workers->GetCount() > 0 ? workers->GetCount() : 1;
    for (int i = 0; i < n; ++i) {
        threadData.push_back(new theThData(this));
        threadData.back()->index = i;
    }
    positions = ZeroArray<KPoint3>(vertexCount);
    if (source) BuildAdjacency();
}

KDisplayCache::~KDisplayCache()
{
    delete workers;
    workers = nullptr;
    for (theThData* t : threadData) delete t;
    threadData.clear();
    FreeAdjacency();
    std::free(vertNormals);
    std::free(faceNormals);
    std::free(positions);
    std::free(colors);
    std::free(values);
    std::free(savedNormals);
}

void KDisplayCache::FreeNeighbours()
{
    for (KAdjVertList* n : neighbours) delete n;
    neighbours.clear();
}

const KAdjVertList* KDisplayCache::GetVertNeighbours(int member)
{
    const KAdjFaceList* faces = nullptr;
    const KMesh* mesh = nullptr;
    if (source && source->IsComposite()) {
        KSubdivMeshComp* comp = dynamic_cast<KSubdivMeshComp*>(source);
        if (!comp || member < 0 || member >= static_cast<int>(meshAdjacency.size())) return nullptr;
        faces = meshAdjacency[member];
        mesh = comp->GetMesh(member);
    } else {
        if (member != 0) return nullptr;
        faces = adjacency;
        mesh = dynamic_cast<const KMesh*>(source);
    }
    if (!faces || !mesh) return nullptr;
    if (static_cast<int>(neighbours.size()) <= member) neighbours.resize(static_cast<size_t>(member) + 1, nullptr);
    if (!neighbours[member]) neighbours[member] = new KAdjVertList(faces, mesh);
    return neighbours[member];
}

void KDisplayCache::FreeAdjacency()
{
    FreeNeighbours();
    delete flatAdjacency;
    flatAdjacency = nullptr;
    delete adjacency;
    adjacency = nullptr;
    for (KAdjFaceList* a : meshAdjacency) delete a;
    meshAdjacency.clear();
}

void KDisplayCache::BuildAdjacency()
{
    if (!source) return;
    if (source->IsComposite()) {
        KSubdivMeshComp* comp = dynamic_cast<KSubdivMeshComp*>(source);
        if (!comp) return;
        const int members = comp->GetMeshCount();
        if (static_cast<int>(meshAdjacency.size()) != members) {
            FreeNeighbours();
            for (KAdjFaceList* a : meshAdjacency) delete a;
            meshAdjacency.assign(members, nullptr);
        }
        for (int m = 0; m < members; ++m) {
            const KSubdivMesh* member = comp->GetMesh(m);
            KAdjFaceList*& a = meshAdjacency[m];
            if (!member) {
                if (a) FreeNeighbours();
                delete a;
                a = nullptr;
                continue;
            }
            if (a && a->GetFaceCount() == member->GetFaceCount() && a->GetVertCount() == member->GetVertCount())
                continue;
            FreeNeighbours();
            delete a;
            a = new KAdjFaceList(static_cast<const KMesh*>(member), nullptr, nullptr);
        }
        return;
    }
    const KMesh* mesh = dynamic_cast<const KMesh*>(source);
    if (!mesh) return;
    if (adjacency && adjacency->GetFaceCount() == mesh->GetFaceCount() &&
        adjacency->GetVertCount() == mesh->GetVertCount())
        return;
    FreeNeighbours();
    delete flatAdjacency;
    flatAdjacency = nullptr;
    delete adjacency;
    adjacency = new KAdjFaceList(mesh, nullptr, nullptr);
    // The stroke passes walk the lists of thousands of vertices per step:
    // read from flat arrays they cost no pointer chase per vertex.
    const KAdjFaceList* lists = adjacency;
    flatAdjacency = new KFlatVertAdjacency(
        KFlatVertAdjacency::FromLists{}, lists->GetVertCount(), lists->GetFaceCount(),
        [lists](int v) {
            const int_array* a = lists->GetItem(v);
            return a ? static_cast<int>(a->GetCount()) : 0;
        },
        [lists](int v, int* out) {
            if (const int_array* a = lists->GetItem(v)) std::copy(a->data, a->data + a->GetCount(), out);
        });
}

void KDisplayCache::SetMesh(KSubdivMeshI* s, KSubdivMeshI* d)
{
    source = s;
    delta = d;
    const int nv = source ? source->GetVertCount() : 0;
    const int nf = source ? source->GetFaceCount() : 0;
    faceNormals = ResizeArray(faceNormals, faceCount, nf);
    vertNormals = ResizeArray(vertNormals, vertexCount, nv);
    positions = ResizeArray(positions, vertexCount, nv);
    if (source && !source->IsComposite()) {
        if (hasColors) colors = ResizeArray(colors, vertexCount, nv);
        values = ResizeArray(values, vertexCount, nv);
    }
    BuildAdjacency();
    vertexCount = nv;
    faceCount = nf;
    std::free(savedNormals);
    savedNormals = nullptr;
}

// ------------------------------------------------------------------ changes

namespace {

// Inserts the entries of list from flushed on that belong to worker k of n.
void Flush(const std::vector<int>& list, size_t& flushed, KIndexCache& set, size_t k, size_t n)
{
    for (; flushed < list.size(); ++flushed)
        if (size_t(list[flushed]) % n == k) set.Insert(list[flushed]);
}

}  // namespace

void KDisplayCache::FlushVerts(int k) const
{
    theThData* t = threadData[size_t(k)];
    Flush(vertChanged, t->flushedVerts, t->changedVerts, size_t(k), threadData.size());
}

void KDisplayCache::FlushFaces(int k) const
{
    theThData* t = threadData[size_t(k)];
    Flush(faceChanged, t->flushedFaces, t->changedFaces, size_t(k), threadData.size());
}

KDisplayCache::theThData* KDisplayCache::GetThreadData(int i) const
{
    if (i < 0 || i >= static_cast<int>(threadData.size())) return nullptr;
    FlushVerts(i);
    FlushFaces(i);
    return threadData[i];
}

void KDisplayCache::AddToBox(const KPoint3& p) { GrowBox(boxMin[0], boxMax[0], p); }

namespace {

// Sets bit i (growing the bits to hold count); false when it was set.
inline bool Record(std::vector<uint64_t>& bits, int i, int count)
{
    const size_t w = static_cast<size_t>(i) >> 6;
    if (w >= bits.size()) bits.resize((static_cast<size_t>(count) + 63) >> 6, 0);
    const uint64_t bit = uint64_t(1) << (i & 63);
    if (bits[w] & bit) return false;
    bits[w] |= bit;
    return true;
}

// Clears the bits of the listed indices, which are all the bits set: one
// by one for a short list, else every word at once (cheaper from about a
// list of a quarter of the words).
inline void Unrecord(std::vector<uint64_t>& bits, const std::vector<int>& list)
{
    if (list.size() * 4 >= bits.size()) {
        std::fill(bits.begin(), bits.end(), 0);
        return;
    }
    for (int i : list) bits[static_cast<size_t>(i) >> 6] &= ~(uint64_t(1) << (i & 63));
}

// Words of a bit set per part of Ascending's walk on the workers.
const size_t kAscendingWords = 1024;

// A bit set read off in increasing order by Ascending: the bits, how many
// are set (the length of the change list they mirror), the list to fill,
// and whether it was filled.
struct AscendingSet {
    const std::vector<uint64_t>* bits;
    size_t count;
    std::vector<int>* out;
    bool ok = false;
};

// The indices whose bits are set, in increasing order, into each set's out;
// a set is ok when its bits hold exactly count indices (else its out is left
// unusable). A large set is walked on the worker pool in parts of words:
// each part's count first, then each part writes its indices from the sum of
// the counts before it; the large sets of one call share the two passes.
void Ascending(AscendingSet* sets, size_t n)
{
    // The indices of the set bits of words [begin, end) from out[at]; false
    // when they would pass the count.
    auto list = [](const AscendingSet& a, size_t begin, size_t end, size_t at) {
        const std::vector<uint64_t>& bits = *a.bits;
        int* out = a.out->data();
        for (size_t w = begin; w < end; ++w) {
            uint64_t b = bits[w];
            while (b) {
                if (at == a.count) return false;
                out[at++] = static_cast<int>((w << 6) + static_cast<size_t>(__builtin_ctzll(b)));
                b &= b - 1;
            }
        }
        return true;
    };
    // The sets walked on the workers, by the first part of each.
    std::vector<size_t> shared, firstPart;
    size_t parts = 0;
    for (size_t i = 0; i < n; ++i) {
        AscendingSet& a = sets[i];
        a.out->resize(a.count);
        const std::vector<uint64_t>& bits = *a.bits;
        const size_t setParts = (bits.size() + kAscendingWords - 1) / kAscendingWords;
        if (setParts < 4 || a.count < kAscendingWords || !StepSharesWork()) {
            size_t m = 0;
            for (size_t w = 0; w < bits.size(); ++w) m += size_t(__builtin_popcountll(bits[w]));
            a.ok = m == a.count && list(a, 0, bits.size(), 0);
            continue;
        }
        shared.push_back(i);
        firstPart.push_back(parts);
        parts += setParts;
    }
    if (shared.empty()) return;
    firstPart.push_back(parts);
    // Part p's set and its words.
    auto partOf = [&](size_t p, size_t& set, size_t& begin, size_t& end) {
        const size_t k = size_t(std::upper_bound(firstPart.begin(), firstPart.end(), p) - firstPart.begin()) - 1;
        set = shared[k];
        const size_t words = sets[set].bits->size();
        begin = (p - firstPart[k]) * kAscendingWords;
        end = std::min(words, begin + kAscendingWords);
    };
    std::vector<size_t> offsets(parts + 1, 0);
    KParallelFor(int(parts), 1, [&](int first, int last) {
        for (int p = first; p < last; ++p) {
            size_t set, begin, end;
            partOf(size_t(p), set, begin, end);
            const std::vector<uint64_t>& bits = *sets[set].bits;
            size_t m = 0;
            for (size_t w = begin; w < end; ++w) m += size_t(__builtin_popcountll(bits[w]));
            offsets[size_t(p) + 1] = m;
        }
    });
    // Each set's offsets from its own first part.
    for (size_t k = 0; k < shared.size(); ++k) {
        size_t sum = 0;
        for (size_t p = firstPart[k]; p < firstPart[k + 1]; ++p) {
            const size_t m = offsets[p + 1];
            offsets[p + 1] = 0;
            offsets[p] = sum;
            sum += m;
        }
        sets[shared[k]].ok = sum == sets[shared[k]].count;
    }
    KParallelFor(int(parts), 1, [&](int first, int last) {
        for (int p = first; p < last; ++p) {
            size_t set, begin, end;
            partOf(size_t(p), set, begin, end);
            if (sets[set].ok) list(sets[set], begin, end, offsets[size_t(p)]);
        }
    });
}

}  // namespace

void KDisplayCache::VertChanged(int i)
{
    if (i < 0 || i >= vertexCount || threadData.empty()) return;
    if (!Record(vertRecorded, i, vertexCount)) return;
    vertChanged.push_back(i);
    if (positions) AddToBox(positions[i]);
}

void KDisplayCache::FaceChanged(int i)
{
    if (i < 0 || i >= faceCount || threadData.empty()) return;
    if (!Record(faceRecorded, i, faceCount)) return;
    faceChanged.push_back(i);
}

void KDisplayCache::ResetChanged()
{
    Unrecord(vertRecorded, vertChanged);
    Unrecord(faceRecorded, faceChanged);
    // The lists go to the spares at their length (a spare emptied here).
    vertChanged.swap(vertSpare);
    faceChanged.swap(faceSpare);
    vertChanged.clear();
    faceChanged.clear();
    for (theThData* t : threadData) {
        t->flushedVerts = t->flushedFaces = 0;
        t->changedVerts.Clear();
        t->changedFaces.Clear();
    }
    if (dirtyDrawn) {
        boxMin[1] = boxMin[0];
        boxMax[1] = boxMax[0];
        boxMin[0] = boxMax[0] = KPoint3();
        dirtyDrawn = false;
    }
}

namespace {

// The box of one stretch of a change list, grown as AddToBox grows the
// dirty box. Merged in stretch order into a box, it gives that box bit for
// bit what growing it by every point in turn gives, unless a point is at
// the origin (an empty box takes the next point as it is) or has a NaN (it
// compares false): min and max keep the first of equal values, so the
// stretches' firsts are the list's firsts.
struct StretchBox {
    KPoint3 min, max;
    bool any = false;
    bool sensitive = false;  // a point at the origin or with a NaN
    void Grow(const KPoint3& p)
    {
        sensitive |= IsZero(p) || p.x != p.x || p.y != p.y || p.z != p.z;
        if (!any) {
            min = max = p;
            any = true;
            return;
        }
        GrowBox(min, max, p);
    }
};

// How many listed vertices ahead VertsChanged asks for a position.
const int kMarkAhead = 16;

// KFirstPlaces (every key taken) on the workers where the list is long
// enough (KFirstPlacesShared). A list recorded while the change list out is
// empty, so that no bit is set, is marked by the quicker KMarkKeysShared: a
// list without repeats then is the list of first places; one with repeats
// is recorded again.
template <class Key>
void FirstPlacesFromNone(size_t n, const Key& keyAt, std::vector<uint64_t>& bits, std::vector<int>& out,
                         std::vector<int>& spare)
{
    auto every = [](int) { return true; };
    auto firstPlaces = [&] {
        if (!KFirstPlacesShared(n, keyAt, every, bits.data(), out)) KFirstPlaces(n, keyAt, every, bits.data(), out);
    };
    if (!out.empty() || KSharedMarkStretches(n) == 0) {
        firstPlaces();
        return;
    }
    // The marking writes every place of the list: room is made from the
    // spare list, whose places need not be cleared first.
    if (spare.size() > out.size()) out.swap(spare);
    out.resize(n);
    KSharedMarks met;
    KMarkKeysShared(n, keyAt, bits.data(), out.data(), met);
    if (met.repeats) {
        out.clear();
        firstPlaces();
        return;
    }
    if (met.skips) out.erase(std::remove_if(out.begin(), out.end(), [](int key) { return key < 0; }), out.end());
}

}  // namespace

void KDisplayCache::VertsChanged(const std::vector<int>& verts)
{
    if (threadData.empty()) return;
    const size_t words = (static_cast<size_t>(vertexCount) + 63) >> 6;
    if (vertRecorded.size() < words) vertRecorded.resize(words, 0);
    const int* list = verts.data();
    const int count = vertexCount;
    const size_t first = vertChanged.size();
    FirstPlacesFromNone(
        verts.size(),
        [list, count](size_t k) {
            const int i = list[k];
            return i >= 0 && i < count ? i : -1;
        },
        vertRecorded, vertChanged, vertSpare);
    if (!positions) return;
    // The box of the new vertices: long lists in stretches on the worker
    // pool, each with a box of its own.
    const size_t added = vertChanged.size() - first;
    const int n = added > size_t(INT_MAX) ? 0 : static_cast<int>(added);
    const int least = GetStepBookkeepingRange();
    const int ranges = KParallelRangeCount(n, least);
    if (ranges <= 1) {
        for (size_t k = first; k < vertChanged.size(); ++k) AddToBox(positions[vertChanged[k]]);
        return;
    }
    std::vector<StretchBox> boxes(static_cast<size_t>(ranges));
    const int* fresh = vertChanged.data() + first;
    const KPoint3* shown = positions;
    KParallelRanges(n, least, [&](int r, int begin, int end) {
        StretchBox box;
        for (int k = begin; k < end; ++k) {
            // The list comes in the order the stroke met the vertices, which
            // is scattered over the positions: asked for some vertices
            // ahead, their loads overlap.
            if (k + kMarkAhead < end) __builtin_prefetch(shown + fresh[k + kMarkAhead]);
            box.Grow(shown[fresh[k]]);
        }
        boxes[size_t(r)] = box;
    });
    bool sensitive = false;
    for (const StretchBox& b : boxes) sensitive |= b.sensitive;
    if (sensitive) {
        for (size_t k = first; k < vertChanged.size(); ++k) AddToBox(positions[vertChanged[k]]);
        return;
    }
    for (const StretchBox& b : boxes) {
        if (!b.any) continue;
        AddToBox(b.min);
        AddToBox(b.max);
    }
}

void KDisplayCache::FacesChanged(const std::vector<KMeshFace*>& faces, const KMeshFace* base, int count)
{
    if (threadData.empty()) return;
    const size_t words = (static_cast<size_t>(faceCount) + 63) >> 6;
    if (faceRecorded.size() < words) faceRecorded.resize(words, 0);
    const KMeshFace* const* list = faces.data();
    const int shown = faceCount;
    FirstPlacesFromNone(
        faces.size(),
        [list, base, count, shown](size_t k) {
            const std::ptrdiff_t i = base ? list[k] - base : -1;
            return i >= 0 && i < count && i < shown ? static_cast<int>(i) : -1;
        },
        faceRecorded, faceChanged, faceSpare);
}

void KDisplayCache::ClearDirtyBoxes()
{
    boxMin[0] = boxMax[0] = boxMin[1] = boxMax[1] = KPoint3();
}

void KDisplayCache::GetDirtyBox(int which, KPoint3& min, KPoint3& max) const
{
    const int k = which == 1 ? 1 : 0;
    min = boxMin[k];
    max = boxMax[k];
}

void KDisplayCache::SetVertColor(int i, const KPoint3& color)
{
    if (colors && i >= 0 && i < vertexCount) colors[i] = color;
}

void KDisplayCache::SetVertValue(int i, float value)
{
    if (values && i >= 0 && i < vertexCount) values[i] = value;
}

void KDisplayCache::Invalidate() {}

void KDisplayCache::SetColorsFromBase()
{
    if (!colors || !colorDelta) return;
    for (int i = 0; i < vertexCount; ++i) colors[i] = colorDelta->GetBaseColor(i);
}

void KDisplayCache::FillColors(const KPoint3& color)
{
    if (!colors || !colorDelta) return;
    for (int i = 0; i < vertexCount; ++i) colors[i] = color;
}

void KDisplayCache::SetHasColors(bool on)
{
    hasColors = on;
    if (on && !colors) colors = ZeroArray<KPoint3>(vertexCount);
}

bool KDisplayCache::SaveNormals()
{
    if (!vertNormals || vertexCount <= 0) return false;
    if (!savedNormals) {
        // Made as the first stroke starts: its fresh pages (megabytes) are populated on the pool first.
        savedNormals = static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * vertexCount));
        if (savedNormals) KPrefault(savedNormals, sizeof(KPoint3) * vertexCount);
    }
    if (!savedNormals) return false;
    std::memcpy(static_cast<void*>(savedNormals), vertNormals, sizeof(KPoint3) * vertexCount);
    return true;
}

KPoint3* KDisplayCache::GetPosition(int i) const
{
    return positions && i >= 0 && i < vertexCount ? positions + i : nullptr;
}

KPoint3* KDisplayCache::GetFaceNormal(int i) const
{
    return faceNormals && i >= 0 && i < faceCount ? faceNormals + i : nullptr;
}

KPoint3* KDisplayCache::GetVertNormal(int i) const
{
    return vertNormals && i >= 0 && i < vertexCount ? vertNormals + i : nullptr;
}

KPoint3* KDisplayCache::GetSavedNormal(int i) const
{
    return savedNormals && i >= 0 && i < vertexCount ? savedNormals + i : nullptr;
}

KPoint3* KDisplayCache::GetColor(int i) const
{
    return colors && i >= 0 && i < vertexCount ? colors + i : nullptr;
}

float KDisplayCache::GetValue(int i) const
{
    return values && i >= 0 && i < vertexCount ? values[i] : 0.0f;
}

// ------------------------------------------------------------------ recomputation

KSubdivMeshI* KDisplayCache::PositionSource() const
{
    if (KSubdivMeshI* n = GetNeutralizeDisplayMesh(owner)) return n;
    return source;
}

void KDisplayCache::RunVertexPass(void* data)
{
    theThData* t = static_cast<theThData*>(data);
    if (!t) return;
    t->owner->FlushVerts(t->index);
    if (t->callback) t->changedVerts.ForEach(t->callback);
}

void KDisplayCache::RunFacePass(void* data)
{
    theThData* t = static_cast<theThData*>(data);
    if (!t) return;
    t->owner->FlushFaces(t->index);
    if (t->callback) t->changedFaces.ForEach(t->callback);
}

void KDisplayCache::RunOnAllWorkers(void (*entry)(void*))
{
    const int n = static_cast<int>(threadData.size());
    if (workers && workers->GetCount() >= n) {
        for (int i = 0; i < n; ++i) workers->Run(i, entry, threadData[i]);
        workers->WaitAll(-1);
    } else {
        for (int i = 0; i < n; ++i) entry(threadData[i]);
    }
}

namespace {

// Below this many items a pass runs on the calling thread: waking the
// workers would cost more than the work.
const size_t kLeastSharedItems = 2048;

// The stretches of a pass whose stretches may be cut anywhere, per worker
// of the cache.
const int kPartsPerStretch = 4;

// Calls body(stretch, begin, end) for the given number of stretches of n
// items (contiguous, equal but the last), on the shared worker pool when n
// is large enough. Callers ask for one stretch per worker of the cache, or
// kPartsPerStretch per worker where the stretches may be cut anywhere. A
// stretch computes the same whichever thread runs it, and a result kept per
// stretch is merged by the caller in stretch order.
template <class Body>
void ForStretches(size_t n, int stretches, const Body& body)
{
    if (n == 0 || stretches <= 0) return;
    const size_t chunk = (n + size_t(stretches) - 1) / size_t(stretches);
    auto run = [&](int first, int last) {
        DORVANTA_WORKER_PHASE(kDisplayUpdate);
        for (int r = first; r < last; ++r) {
            const size_t begin = std::min(n, size_t(r) * chunk);
            body(r, begin, std::min(n, begin + chunk));
        }
    };
    if (n < kLeastSharedItems)
        run(0, stretches);
    else
        KParallelFor(stretches, 1, run);
}

// Calls visit(list[k]) for every entry of the list, in stretches.
template <class Visit>
void VisitList(const std::vector<int>& list, int stretches, const Visit& visit)
{
    const int* items = list.data();
    ForStretches(list.size(), stretches, [&](int, size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) visit(items[k]);
    });
}

}  // namespace

void KDisplayCache::CalcChanged(bool withVertexNormals)
{
    Log("KDisplayCache::CalcChanged\n");
    KSubdivMeshI* pos = PositionSource();
    if (!source || !pos || !positions) return;
    const int remembered = pos->GetCurrentLevel();
    const bool switched = level >= 0 && remembered != level;
    if (switched) {
        pos->SetCurrentLevel(level);
        if (delta) delta->SetCurrentLevel(level);
    }
    const int stretches = static_cast<int>(threadData.size());

    // Positions: a box per stretch of the changes. A box grows from empty,
    // and one still at the origin counts as empty; so unless a vertex comes
    // out at the origin, or with a NaN, or with zeros of both signs among
    // the coordinates, every box is the exact box of what its stretch
    // visited, bit for bit, and the merged box is the same however the
    // vertices were shared out and in whatever order: the stretches then
    // take the changes in increasing index order, which streams through the
    // meshes and the positions. Else the order the boxes saw is the one they
    // always had: stretches of the change list, and, when a vertex comes out
    // exactly at the origin, each worker's own set. Every pass stores the
    // same positions. A subdivided mesh's vertices are read from its arrays.
    KSubdivMesh::LevelArrays posLevel, deltaLevel;
    const bool arrays = KSubdivMesh::GetCurrentLevelArrays(pos, posLevel) &&
                        (!delta || KSubdivMesh::GetCurrentLevelArrays(delta, deltaLevel));
    std::vector<PositionBox> boxes;
    auto placeList = [&](const std::vector<int>& list, int parts) {
        boxes.assign(size_t(parts), PositionBox());
        auto place = [&](const auto& into) {
            const int* items = list.data();
            ForStretches(list.size(), parts, [&](int r, size_t begin, size_t end) {
                PositionBox box;
                for (size_t k = begin; k < end; ++k) into(items[k], box);
                boxes[size_t(r)] = box;
            });
        };
        if (arrays)
            place(PlacePositions<ArrayVerts, ArrayVerts>{ArrayVerts{posLevel}, ArrayVerts{deltaLevel},
                                                         posLevel.vertCount, delta ? deltaLevel.vertCount : 0,
                                                         positions, vertexCount});
        else
            place(PlacePositions<LevelVerts, LevelVerts>{LevelVerts{pos}, LevelVerts{delta}, pos->GetVertCount(),
                                                         delta ? delta->GetVertCount() : 0, positions,
                                                         vertexCount});
    };
    // Both change lists in increasing order, read off their bits together.
    AscendingSet orders[2] = {{&vertRecorded, vertChanged.size(), &vertAscending},
                              {&faceRecorded, faceChanged.size(), &faceAscending}};
    Ascending(orders, 2);
    const bool ascending = orders[0].ok;
    // In increasing order the stretches may be any: they are cut small, so
    // that the workers claim them one at a time and none waits long for
    // another.
    placeList(ascending ? vertAscending : vertChanged, ascending ? kPartsPerStretch * stretches : stretches);
    bool origin = false;
    bool nan = false, plusZero = false, minusZero = false;
    for (const PositionBox& b : boxes) {
        origin |= b.sawOrigin;
        nan |= b.sawNaN;
        plusZero |= b.sawPlusZero;
        minusZero |= b.sawMinusZero;
    }
    const bool sensitive = nan || (plusZero && minusZero);
    if (ascending && sensitive && !origin) placeList(vertChanged, stretches);
    if (origin) {
        std::vector<KCalcVertsCallbackMI*> visitors;
        for (theThData* t : threadData) {
            visitors.push_back(new KCalcVertsCallbackMI(pos, delta, positions, vertexCount));
            t->callback = visitors.back();
        }
        RunOnAllWorkers(&KDisplayCache::RunVertexPass);
        boxes.assign(visitors.size(), PositionBox());
        for (size_t i = 0; i < visitors.size(); ++i) {
            boxes[i] = visitors[i]->box;
            delete visitors[i];
            threadData[i]->callback = nullptr;
        }
    }
    for (const PositionBox& b : boxes) {
        if (b.IsEmpty()) continue;
        if (IsZero(boxMin[0]) && IsZero(boxMax[0])) {
            boxMin[0] = b.min;
            boxMax[0] = b.max;
        } else {
            GrowBox(boxMin[0], boxMax[0], b.min);
            GrowBox(boxMin[0], boxMax[0], b.max);
        }
    }

    // Face normals, then vertex normals. Every element's value depends only
    // on the positions (then the face normals), not on when it is visited,
    // so these passes walk the changes in increasing index order: the
    // workers then stream through the arrays instead of jumping about them
    // in the order the stroke met the elements.
    const std::vector<int>& faceList = orders[1].ok ? faceAscending : faceChanged;
    const std::vector<int>& vertList = ascending ? vertAscending : vertChanged;
    // No result is kept per stretch here: small ones, claimed one at a time.
    const int parts = kPartsPerStretch * stretches;
    KSubdivMeshComp* comp = source->IsComposite() ? dynamic_cast<KSubdivMeshComp*>(source) : nullptr;
    if (faceNormals) {
        KSubdivMesh::LevelArrays faceLevel;
        if (comp) {
            VisitList(faceList, parts, PlaceCompFaceNormals{comp, positions, faceNormals, vertexCount, faceCount});
        } else {
            const int* items = faceList.data();
            auto run = [&](const auto& place) {
                ForStretches(faceList.size(), parts,
                             [&](int, size_t begin, size_t end) { place.Run(items, begin, end); });
            };
            if (KSubdivMesh::GetCurrentLevelArrays(source, faceLevel))
                run(PlaceFaceNormals<ArrayFaces>{ArrayFaces{faceLevel, faceLevel.faceCount}, positions, faceNormals,
                                                 vertexCount, faceCount});
            else if (!source->IsComposite())
                run(PlaceFaceNormals<LevelFaces>{LevelFaces{source, source->GetFaceCount()}, positions, faceNormals,
                                                 vertexCount, faceCount});
        }
    }
    if (withVertexNormals && vertNormals && faceNormals) {
        if (comp && !meshAdjacency.empty()) {
            const KCalcVertNormalsMultiCallback normals(meshAdjacency, vertNormals, faceNormals, comp,
                                                        comp->GetCurrentLevel(), vertexCount, faceCount);
            VisitList(vertList, parts, [&normals](int i) { normals.Compute(i); });
        } else if (adjacency) {
            KCalcVertNormalsCallback normals(adjacency, vertNormals, faceNormals, vertexCount, faceCount);
            normals.UseFlatLists(flatAdjacency);
            const int* items = vertList.data();
            ForStretches(vertList.size(), parts,
                         [&](int, size_t begin, size_t end) { normals.ComputeList(items, begin, end); });
        }
    }

    if (switched) {
        pos->SetCurrentLevel(remembered);
        if (delta) delta->SetCurrentLevel(remembered);
    }
    Log("KDisplayCache::CalcChanged -- done\n");
}

namespace {

// Items per range of CalcAll's passes on the pool; a smaller mesh is
// computed on the calling thread.
const int kCalcAllRange = 8192;

}  // namespace

void KDisplayCache::CalcAll()
{
    Log("KDisplayCache::CalcAll\n");
    KSubdivMeshI* pos = PositionSource();
    if (!pos || !source) return;
    const int lv = level >= 0 ? level : source->GetCurrentLevel();
    // Without the level the positions would be the deltas alone past the levels the source holds:
    // the cache keeps what it held until the level is back.
    if (lv >= pos->GetLevelCount() || lv >= source->GetLevelCount()) {
        outdated = true;
        return;
    }
    outdated = false;

    // Every element of a pass depends only on the arrays the pass reads (the
    // meshes, then the positions, then the face normals), so the passes run
    // on the pool in ranges and store the same values as in one loop.
    if (positions) {
        const int nPos = pos->GetLevelVertCount(lv);
        const int nDelta = delta ? delta->GetLevelVertCount(lv) : 0;
        KParallelFor(vertexCount, kCalcAllRange, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                KPoint3 p;
                if (i < nDelta) p = *delta->GetLevelVert(i, lv);
                if (i < nPos) p += *pos->GetLevelVert(i, lv);
                positions[i] = p;
            }
        });
    }
    KSubdivMeshComp* comp = source->IsComposite() ? dynamic_cast<KSubdivMeshComp*>(source) : nullptr;
    if (faceNormals && positions && (comp || !source->IsComposite())) {
        const int nFaces = std::min(faceCount, source->GetLevelFaceCount(lv));
        KParallelFor(nFaces, kCalcAllRange, [&](int b, int e) {
            for (int f = b; f < e; ++f) {
                const KMeshFace* face = source->GetLevelFace(f, lv);
                int v[3];
                for (int c = 0; c < 3; ++c) v[c] = comp ? comp->GetFaceVertIndex(face->v[c], f, lv) : face->v[c];
                if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[0] >= vertexCount || v[1] >= vertexCount ||
                    v[2] >= vertexCount)
                    continue;
                faceNormals[f] = FaceNormal(positions[v[0]], positions[v[1]], positions[v[2]]);
            }
        });
    }
    if (vertNormals && faceNormals) {
        if (comp && !meshAdjacency.empty()) {
            const KCalcVertNormalsMultiCallback normals(meshAdjacency, vertNormals, faceNormals, comp, lv,
                                                        vertexCount, faceCount);
            KParallelFor(vertexCount, kCalcAllRange, [&normals](int b, int e) {
                for (int i = b; i < e; ++i) normals.Compute(i);
            });
        } else if (adjacency) {
            KCalcVertNormalsCallback normals(adjacency, vertNormals, faceNormals, vertexCount, faceCount);
            normals.UseFlatLists(flatAdjacency);
            KParallelFor(vertexCount, kCalcAllRange, [&normals](int b, int e) {
                for (int i = b; i < e; ++i) normals.Compute(i);
            });
        }
    }
    if (colorDelta && !source->IsComposite()) {
        KParallelFor(vertexCount, kCalcAllRange, [&](int b, int e) {
            for (int i = b; i < e; ++i) {
                if (colors) colors[i] = colorDelta->GetBlendedColorAt(i, lv);
                if (values) values[i] = colorDelta->GetStencilAt(i, lv);
            }
        });
    }
    Log("KDisplayCache::CalcAll -- done\n");
}

}  // namespace DorvantaSDK
