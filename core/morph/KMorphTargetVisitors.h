#pragma once

// The visitors of the target family: each is made on the caller's stack,
// handed to one KMorphTarget::Traverse and read afterwards. Visitors that
// take a level number count it from 1 for the base; they clamp it to the
// mesh's level count and touch only vertices that exist up to that level.
// Where a visitor has a proxy choice, asking for level 1 of a mesh with finer
// levels walks the base-cage store instead of the finest-level store.
// Visitors do not check their pointers; callers pass valid meshes.

#include "core/foundation/KPoint3.h"
#include "core/morph/KMorphTarget.h"

namespace DorvantaSDK {

class KChunkStream;
class KColorDelta;
class KMesh;
class KSubdivMesh;

namespace morphdetail {
// Vertex count up to level number `level` (from 1, clamped to the mesh's
// levels); the base count when that names no level above the base. With
// proxy given, it receives whether the base-cage store should be walked.
int LevelVertLimit(KSubdivMesh* mesh, int level, bool* proxy);
} // namespace morphdetail

class KMorphTarget::SubstructDeltaCallback : public KMorphTarget::GeometryCallback {
public:
    explicit SubstructDeltaCallback(KMesh* mesh) : mesh(mesh) {}
    // Mesh vertex i -= delta; no range test.
    bool Operate(int i, const KMorphTarget& target) override;
    KMesh* mesh;
};

// Zeroes every vertex of every level, then writes each delta below the
// finest level's vertex count to its global vertex.
class KMorphTarget::CopyToSubdivMeshCallback : public KMorphTarget::GeometryCallback {
public:
    explicit CopyToSubdivMeshCallback(KSubdivMesh* mesh);
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
};

// Adds each delta to its global vertex (ignored past the mesh) and counts.
class KMorphTarget::ApplyToSubdivMeshCallback : public KMorphTarget::GeometryCallback {
public:
    explicit ApplyToSubdivMeshCallback(KSubdivMesh* mesh) : mesh(mesh), count(0) {}
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
};

// Zeroes every vertex of every level, then adds each entry below the level
// limit: a copy of the target into the mesh.
class KMorphTarget::CopyToSubdivMeshProxyCallback : public KMorphTarget::GeometryCallback {
public:
    CopyToSubdivMeshProxyCallback(KSubdivMesh* mesh, int level);
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
    bool proxy;
};

// Clears the colour store's colours, then sets colour and alpha of each
// stored vertex to the target's colour value (past the store: ignored).
class KMorphTarget::CopyToSubdivColorCallback : public KMorphTarget::ColorCallback {
public:
    explicit CopyToSubdivColorCallback(KColorDelta* colors);
    bool Operate(int i, const KMorphTarget& target) override;
    KColorDelta* colors;
};

// Adds each entry of the chosen store to its global vertex and counts; no
// range test.
class KMorphTarget::ApplyToSubdivMeshProxyCallback : public KMorphTarget::GeometryCallback {
public:
    ApplyToSubdivMeshProxyCallback(KSubdivMesh* mesh, bool useProxy) : mesh(mesh), applied(0), proxy(useProxy) {}
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int applied;
    bool proxy;
};

// Zeroes the mesh, then adds the base-cage store below the base count.
class KMorphTarget::CopyProxyCallback : public KMorphTarget::ProxyGeometryCallback {
public:
    explicit CopyProxyCallback(KSubdivMesh* mesh);
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
};

// Mesh vertex i += delta x weight below the mesh's vertex count.
class KMorphTarget::MultAndApplyToMeshClallback : public KMorphTarget::GeometryCallback {
public:
    MultAndApplyToMeshClallback(KMesh* mesh, float weight);
    bool Operate(int i, const KMorphTarget& target) override;
    KMesh* mesh;
    float weight;
    int count;
};

// Global vertex i += delta x weight below the level limit; counts.
class KMorphTarget::MultAndApplyToSudivMeshLvlsCallback : public KMorphTarget::GeometryCallback {
public:
    MultAndApplyToSudivMeshLvlsCallback(KSubdivMesh* mesh, float weight, int level);
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    float weight;
    int count;
    int applied;
};

// Mesh vertex i += delta below the mesh's vertex count; counts.
class KMorphTarget::ApplyToMeshCallback : public KMorphTarget::GeometryCallback {
public:
    explicit ApplyToMeshCallback(KMesh* mesh);
    bool Operate(int i, const KMorphTarget& target) override;
    KMesh* mesh;
    int count;
    int applied;
};

// Global vertex i += the chosen store's value below the level limit.
class KMorphTarget::ApplyToSudivMeshProxyCallback : public KMorphTarget::GeometryCallback {
public:
    ApplyToSudivMeshProxyCallback(KSubdivMesh* mesh, int level);
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
    bool proxy;
};

// Global vertex i += the chosen store's value x weight below the level limit.
class KMorphTarget::MultAndApplyToSudivMeshProxyCallback : public KMorphTarget::GeometryCallback {
public:
    MultAndApplyToSudivMeshProxyCallback(KSubdivMesh* mesh, float weight, int level);
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    float weight;
    int count;
    bool proxy;
};

// Zeroes the mesh's current level, then sets mesh vertex i = delta; no range
// test.
class KMorphTarget::CopyToMeshCallback : public KMorphTarget::GeometryCallback {
public:
    explicit CopyToMeshCallback(KMesh* mesh);
    bool Operate(int i, const KMorphTarget& target) override;
    KMesh* mesh;
};

// Global vertex i += delta below the level limit; counts.
class KMorphTarget::ApplyToSudivMeshLvlsCallback : public KMorphTarget::GeometryCallback {
public:
    ApplyToSudivMeshLvlsCallback(KSubdivMesh* mesh, int level);
    bool Operate(int i, const KMorphTarget& target) override;
    KSubdivMesh* mesh;
    int count;
    int applied;
};

// dest vertex i = source vertex i + delta, for i below both vertex counts.
// Every entry is counted, also those out of range.
class KMorphTarget::ApplyToMeshCallback2 : public KMorphTarget::GeometryCallback {
public:
    ApplyToMeshCallback2(KMesh* source, KMesh* dest);
    bool Operate(int i, const KMorphTarget& target) override;
    KMesh* source;
    KMesh* dest;
    int sourceCount;
    int destCount;
    int visited;
};

// Writes one colour entry per stored colour as part of the target's chunk;
// keeps the first failing stream code and stops the walk there.
class KMorphTarget::WriteColorToBlindDataCallback : public KMorphTarget::ColorCallback {
public:
    explicit WriteColorToBlindDataCallback(KChunkStream& stream) : stream(stream), error(0) {}
    bool Operate(int i, const KMorphTarget& target) override;
    KChunkStream& stream;
    int error;
};

// Adds the target weighted by weight x mask to the destination, the mask
// being the x component of the mask mesh's vertex (1 without a mask mesh).
// The level number counts from 0 here; level 0 of a destination with finer
// levels walks the base-cage store.
class KMorphTarget::KApplyPoseByMaskProxyCbk : public KMorphTarget::GeometryCallback {
public:
    KApplyPoseByMaskProxyCbk(float weight, KSubdivMesh* mask, KSubdivMesh* dest, int level);
    bool UseProxy() const override { return proxy; }
    bool Operate(int i, const KMorphTarget& target) override;
    float weight;
    KSubdivMesh* mask;
    KSubdivMesh* dest;
    int count;
    bool proxy;
};

} // namespace DorvantaSDK
