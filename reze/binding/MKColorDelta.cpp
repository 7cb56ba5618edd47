// The vertex-colour store read from host meshes and written back into the
// output meshes' colour set.

#include "reze/binding/MKColorDelta.h"

#include <cstring>

#include <reze/MColorArray.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MItMeshVertex.h>
#include <reze/MString.h>

#include "core/foundation/KMesh.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KSubdivCollection.h"
#include "reze/binding/MKHostTriangles.h"

using DorvantaSDK::KMesh;
using DorvantaSDK::KMeshFace;
using DorvantaSDK::KNode;
using DorvantaSDK::KPoint3;

const char* const MKColorDelta::kColorSetName = "Morvek";
const KPoint3 MKColorDelta::kDefaultBaseColor(0.75f, 0.65f, 0.64f);

namespace {

// Fewest vertices or triangles a worker fills.
const int kFillGrain = 65536;

// The colour comes in by value, so clamping changes only this copy and the store keeps its
// unclamped blend. Alpha is fixed at 1, whatever was read from the host.
MColor Clamped(KPoint3 c)
{
    c.Clamp01();
    return MColor(c.x, c.y, c.z, 1.0f);
}

}  // namespace

MKColorDelta::MKColorDelta(KNode* owner) : KColorDelta(owner) {}

// Read's answer is dropped here. It returns before Resize for an object that is not a mesh, so the
// store then stays as the base constructor left it.
MKColorDelta::MKColorDelta(KNode* owner, const MObject& hostMesh) : KColorDelta(owner) { Read(hostMesh, nullptr); }

MKColorDelta::MKColorDelta(KNode* owner, const MObject& hostMesh, const KPoint3& defaultColor) : KColorDelta(owner)
{
    Read(hostMesh, &defaultColor);
}

MKColorDelta::MKColorDelta(KNode* owner, const KMesh& mesh, const KPoint3& defaultColor)
    : KColorDelta(owner, mesh.GetVertCount(), mesh.GetFaceCount(), defaultColor)
{
    // The records are copied as raw bytes, so KMeshFace must stay a plain value without owned
    // pointers. The copy is skipped when either side has no face array.
    if (faces && mesh.GetFaces())
        std::memcpy(static_cast<void*>(faces), mesh.GetFaces(), sizeof(KMeshFace) * (size_t)baseFaceCount);
}

MKColorDelta::~MKColorDelta() {}

bool MKColorDelta::ReadFromMesh(const MObject& hostMesh) { return Read(hostMesh, nullptr); }

// Refills the store in the order sizes, base colours, faces. The mesh check comes before Resize,
// so a wrong object leaves the present contents untouched. A null defaultColor means that a vertex
// without a colour is passed over in the loop.
bool MKColorDelta::Read(const MObject& hostMesh, const KPoint3* defaultColor)
{
    if (!MKHostTriangles::IsMesh(hostMesh)) return false;
    // Handed to Shared as local storage; it is declared ahead of the reference so that it outlives
    // every use of triangles, including those in the worker lambda below.
    MKHostTriangles own;
    bool read = false;
    const MKHostTriangles& triangles = MKHostTriangles::Shared(hostMesh, own, read);
    triangles.Report("MKColorDelta");
    const int n = triangles.VertexCount();
    const int faceCount = n > 0 ? triangles.TriangleCount() : 0;
    Resize(n, faceCount);
    // A mesh without vertices is a successful read: the store has been resized to zero vertices
    // and zero faces, and there is nothing to fill.
    if (n <= 0) return true;

    const MString set(kColorSetName);
    // Set once a vertex yields a colour other than pure black. A mesh whose colours are all black
    // therefore counts as uncoloured, and the fill below replaces its whole base array, including
    // entries taken from defaultColor.
    bool anyColor = false;
    // Without colour sets no vertex has a colour: every vertex takes the default below.
    if (MFnMesh(hostMesh).numColorSets() > 0) {
        for (MItMeshVertex it(hostMesh); !it.isDone(); it.next()) {
            const int i = it.index();
            // baseColors holds n entries, counted by the triangle reader, while this index comes
            // from the host's iterator, so it is checked before it is used as a subscript.
            if (i < 0 || i >= n) continue;
            if (!it.hasColor()) {
                if (defaultColor) baseColors[i] = *defaultColor;
                continue;
            }
            MColor c;
            it.getColor(c, &set);
            baseColors[i] = KPoint3(c.r, c.g, c.b);
            anyColor = anyColor || c.r != 0.0f || c.g != 0.0f || c.b != 0.0f;
        }
    }
    // Filled on the workers: at a million vertices the arrays are fresh pages, tens of megabytes.
    if (!anyColor)
        DorvantaSDK::KParallelFor(n, kFillGrain, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) baseColors[i] = kDefaultBaseColor;
        });

    if (faces)
        DorvantaSDK::KParallelFor(faceCount, kFillGrain, [&](int begin, int end) {
            for (int t = begin; t < end; ++t) {
                const int* c = triangles.Corners(t);
                // Triangle t goes to slot t, which keeps the store's face numbers equal to the
                // reader's. Each worker writes only its own range of slots, so no lock is needed.
                faces[t] = KMeshFace(c[0], c[1], c[2], t, 0);
            }
        });
    return true;
}

// Unlike Read, this keeps the sizes and faces, leaves the old base colour on a vertex that has
// none, and takes black as it is, without the default fill. A differing vertex count is refused
// before anything is written, since colours are matched by vertex number alone.
bool MKColorDelta::UpdateBaseColors(const MObject& hostMesh)
{
    if (!baseColors) return ReadFromMesh(hostMesh);
    if (!MKHostTriangles::IsMesh(hostMesh)) return false;
    MFnMesh fn(hostMesh);
    if (fn.numVertices() != (int)baseVertexCount) return false;
    for (MItMeshVertex it(hostMesh); !it.isDone(); it.next()) {
        const int i = it.index();
        if (i < 0 || i >= (int)baseVertexCount || !it.hasColor()) continue;
        MColor c;
        it.getColor(c);
        baseColors[i] = KPoint3(c.r, c.g, c.b);
    }
    return true;
}

// Levels count from 0, so a store with 4 levels gives 3; without a level collection the answer is
// 0.
int MKColorDelta::FinestLevel() const { return levels ? levels->GetLevelCount() - 1 : 0; }

bool MKColorDelta::CheckTarget(const MObject& hostMesh, int vertexCount) const
{
    if (!MKHostTriangles::IsMesh(hostMesh)) {
        MGlobal::displayError("MKColorDelta: no Mesh API");
        return false;
    }
    MFnMesh fn(hostMesh);
    if (fn.numVertices() != vertexCount) {
        MGlobal::displayError("MKColorDelta: the number of vertex differs");
        return false;
    }
    return true;
}

bool MKColorDelta::WriteCurrentLevel(MObject& hostMesh)
{
    // Here -1 asks for the current level's count, to match GetBlendedColor below. In the
    // WriteToMesh overloads that take a level, -1 is replaced by the finest level before it gets
    // this far.
    const int n = GetVertCount(-1);
    if (!CheckTarget(hostMesh, n)) return false;
    MFnMesh fn(hostMesh);
    MString set(kColorSetName);
    // Failing to select the set is the normal case on a mesh that lacks it; only then is it
    // created, and an error is shown only if both calls fail.
    if (!fn.setCurrentColorSetName(set) && !fn.createColorSet(set)) {
        MGlobal::displayError("MKColorDelta: can not create Morvek color set");
        return false;
    }
    MColorArray colors;
    MIntArray verts;
    for (int i = 0; i < n; ++i) {
        colors.append(Clamped(GetBlendedColor(i)));
        verts.append(i);
    }
    if (!fn.setVertexColors(colors, verts)) MGlobal::displayError("MKColorDelta: can not set vertex color");
    return true;
}

bool MKColorDelta::WriteLevel(MObject& hostMesh, int level)
{
    const int n = GetVertCount(level);
    if (!CheckTarget(hostMesh, n)) return false;
    MFnMesh fn(hostMesh);
    MString set(kColorSetName);
    if (fn.numColorSets() > 0) {
        if (!fn.setCurrentColorSetName(set) && !fn.createColorSet(set)) {
            MGlobal::displayError("MKColorDelta: can not create Morvek color set");
            return false;
        }
    } else {
        fn.createColorSetWithName(set);
        if (!fn.createColorSet(set)) {
            MGlobal::displayError("MKColorDelta: no color sets, can not create Morvek color set");
            return false;
        }
        fn.setFaceColor(MColor(1.0f, 1.0f, 1.0f, 1.0f), 0);
    }
    MColorArray colors;
    MIntArray verts;
    for (int i = 0; i < n; ++i) {
        colors.append(Clamped(GetBlendedColorAt(i, level)));
        verts.append(i);
    }
    if (!fn.setVertexColors(colors, verts)) MGlobal::displayError("MKColorDelta: can not set vertex color");
    return true;
}

bool MKColorDelta::WriteLevelPerFace(MObject& hostMesh, int level, const MIntArray& polygonCounts,
                                     const MIntArray& polygonVerts)
{
    const int n = GetVertCount(level);
    if (!CheckTarget(hostMesh, n)) return false;
    MFnMesh fn(hostMesh);
    MString set(kColorSetName);
    if (fn.numColorSets() > 0) {
        if (!fn.setCurrentColorSetName(set) && !fn.createColorSetDataMesh(set, true, MFnMesh::kRGB)) {
            MGlobal::displayError("MKColorDelta: can not create Morvek color set");
            return false;
        }
    } else if (!fn.setFaceColor(MColor(1.0f, 1.0f, 1.0f, 1.0f), 0, MFnMesh::kRGBA)) {
        MGlobal::displayError("MKColorDelta: can not create default color set");
        return false;
    }
    MColorArray colors;
    if (!colors.setLength((unsigned)n)) MGlobal::displayWarning("MKColorDelta: can not set vertex color length");
    // Bounded by the real length as well as n: a failed setLength only warns, and the loop must
    // not write past a shorter array.
    for (int j = 0; j < n && j < (int)colors.length(); ++j) colors[j] = Clamped(GetBlendedColorAt(j, level));
    if (!fn.setColors(colors)) MGlobal::displayWarning("MKColorDelta: can not set vertex colors");

    // Corner l of polygon k takes the colour of its own vertex. The corner
    // list is walked only as far as it reaches.
    bool assigned = true;
    // Runs on across polygons and is not reset. With counts 4 and 3, polygon 0 uses entries 0 to 3
    // and polygon 1 starts at entry 4. The vertex number found there doubles as the colour index,
    // because colors holds one entry per vertex in vertex order.
    unsigned corner = 0;
    for (unsigned k = 0; k < polygonCounts.length(); ++k)
        for (int l = 0; l < polygonCounts[k] && corner < polygonVerts.length(); ++l, ++corner)
            assigned = (bool)fn.assignColor((int)k, l, polygonVerts[corner]) && assigned;
    if (!assigned) MGlobal::displayError("MKColorDelta: can not assign face colors");
    return true;
}

bool MKColorDelta::WriteToMesh(MObject& mesh, bool force)
{
    if (!MayWrite(force)) return false;
    // Source and target are the same mesh here, so a failed update ends the call before the write.
    if (!UpdateBaseColors(mesh)) return false;
    return WriteCurrentLevel(mesh);
}

bool MKColorDelta::WriteToMesh(const MObject& source, MObject& target, bool force)
{
    if (!MayWrite(force)) return false;
    // The result is not checked: if the source is not a mesh or its vertex count differs, the
    // write goes on with the base colours already held.
    UpdateBaseColors(source);
    return WriteCurrentLevel(target);
}

bool MKColorDelta::WriteToMesh(const MObject& source, MObject& target, int level, bool force)
{
    if (!MayWrite(force)) return false;
    // Resolved before the writer is called, because the level also decides the vertex count the
    // target must have.
    if (level == -1) level = FinestLevel();
    UpdateBaseColors(source);
    return WriteLevel(target, level);
}

bool MKColorDelta::WriteToMesh(const MObject& source, MObject& target, int level, const MIntArray& polygonCounts,
                               const MIntArray& polygonVerts, bool force)
{
    if (!MayWrite(force)) return false;
    if (level == -1) level = FinestLevel();
    UpdateBaseColors(source);
    return WriteLevelPerFace(target, level, polygonCounts, polygonVerts);
}
