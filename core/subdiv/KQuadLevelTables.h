#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/subdiv/EntireQuadSubdivLayer.h"

namespace DorvantaSDK {

class ISubdivLayer;
class KQuadTriSubdivLevel;
struct KChildRecord;
struct KMeshFace;

// What the cached quad level of a step gives every store that follows the
// mesh's levels face for face and vertex for vertex (the sculpt deltas, the
// colours): the new faces, the child records of the source faces and the
// layer's face pairs. They are read from the pairing the object's own step
// made and written straight into the store's grown tables, with no quad mesh
// built in between; the faces, ids and records are those the quad
// subdivision gives the same store.
class KQuadLevelTables {
public:
    // The level is not owned; its pair and lone indices are built here (the
    // later reads only read).
    explicit KQuadLevelTables(KQuadTriSubdivLevel* level);

    // Whether the level splits a store's finest level of these counts, with
    // its child faces numbered from firstChildFace.
    bool Fits(int sourceVerts, int sourceFaces, int firstChildFace) const;
    int GetAddedVertCount() const { return addedVerts; }
    int GetQuadCount() const { return quadCount; }
    const KQuadTriSubdivLevel* GetLevel() const { return level; }

    // Grows the store's face table (faces of levels 1 and up, nF of them
    // before) by the new level's faces and its child table (the base table
    // when finest is null, else the level table up to the source faces) and
    // fills them; pairs gets the layer's pairs. Each table is taken by the
    // store as soon as it has grown, so a failure (false) leaves the store's
    // levels as they were.
    bool Append(const ISubdivLayer* finest, int baseFaces, KMeshFace*& faces, KChildRecord*& baseChildren,
                KChildRecord*& levelChildren, EntireQuadSubdivLayer::PairList& pairs) const;
    // Append without the faces, for a store that takes the new level's faces from a holder of the
    // same levels (the object's mesh, built from the same pairing).
    bool AppendRecords(const ISubdivLayer* finest, int baseFaces, KChildRecord*& baseChildren,
                       KChildRecord*& levelChildren, EntireQuadSubdivLayer::PairList& pairs) const;

    // The new vertices' values of one channel, the source vertices' values
    // read through value(v) (store numbering): edge e's midpoint as
    // mid(value(a), value(b)) into out[e], lone face k's centroid as
    // centroid(value(c0), value(c1), value(c2)) into out[E + k]. On the
    // worker pool.
    template <class T, class Value, class Mid, class Centroid>
    void FillAdded(T* out, const Value& value, const Mid& mid, const Centroid& centroid) const;

    // Whether every byte of the first n entries of base, then of level, is
    // zero (a missing array with entries to give counts as not zero). On the
    // worker pool.
    static bool AllZero(const void* base, size_t baseBytes, const void* level, size_t levelBytes);

    // Grows a store's level array of one channel from oldCount to newCount
    // entries, its old entries kept. When the channel holds only zero bytes
    // (zeroSource) the new array comes zeroed from the system and is not
    // written (its pages stay unmapped until used); else the grown block's
    // fresh pages are made ready for the fill. False, the array as it was,
    // when memory runs out.
    template <class T>
    static bool GrowChannel(T*& slot, int oldCount, int newCount, bool zeroSource);

private:
    bool Fill(const ISubdivLayer* finest, int baseFaces, KMeshFace** faces, KChildRecord*& baseChildren,
              KChildRecord*& levelChildren, EntireQuadSubdivLayer::PairList& pairs) const;
    static void* GrowBytes(void* slot, size_t oldBytes, size_t newBytes, bool zeroSource);
    void EdgeEnds(int e, int& a, int& b) const;
    const int32_t* LoneCorners(int k) const;
    template <class Body>
    static void Parallel(int n, const Body& body);
    static void ParallelFn(int n, void (*body)(const void*, int, int), const void* context);

    KQuadTriSubdivLevel* level;
    int sourceVerts = 0, sourceFaces = 0, edgeCount = 0, loneCount = 0, addedVerts = 0, quadCount = 0;
};

template <class Body>
void KQuadLevelTables::Parallel(int n, const Body& body)
{
    ParallelFn(
        n, [](const void* c, int b, int e) { (*static_cast<const Body*>(c))(b, e); }, &body);
}

template <class T, class Value, class Mid, class Centroid>
void KQuadLevelTables::FillAdded(T* out, const Value& value, const Mid& mid, const Centroid& centroid) const
{
    if (!out) return;
    Parallel(addedVerts, [&](int b, int e) {
        for (int i = b; i < e; ++i) {
            if (i < edgeCount) {
                int a = 0, c = 0;
                EdgeEnds(i, a, c);
                out[i] = mid(value(a), value(c));
            } else {
                const int32_t* t = LoneCorners(i - edgeCount);
                out[i] = centroid(value(t[0]), value(t[1]), value(t[2]));
            }
        }
    });
}

template <class T>
bool KQuadLevelTables::GrowChannel(T*& slot, int oldCount, int newCount, bool zeroSource)
{
    if (newCount <= 0) return false;
    void* p = GrowBytes(slot, sizeof(T) * (size_t)(oldCount > 0 ? oldCount : 0), sizeof(T) * (size_t)newCount,
                        zeroSource);
    if (!p) return false;
    slot = static_cast<T*>(p);
    return true;
}

}  // namespace DorvantaSDK
