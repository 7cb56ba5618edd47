/*
 * Turns a target's offsets into host geometry, either as a new mesh or in place of an existing
 * shape's geometry. Both functions choose a level, have the target apply itself to a zeroed copy
 * of the rest geometry, take that result through tangent frames where called for, and add it to a
 * second copy that goes to the host. They differ in the rest geometry: one rebuilds it from the
 * target's base positions, the other takes the object's current mesh. Missing levels have to be
 * added before the level is clamped and its vertices counted, and the frames have to be applied
 * before the sum.
 */
#include "reze/binding/MKTargetMesh.h"

#include <algorithm>
#include <memory>

#include <reze/MFloatPointArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPlug.h>
#include <reze/MPointArray.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/MKSwatchGeometry.h"

using namespace DorvantaSDK;

void CreateTargetMesh(KMorphTarget& target, int level, bool throughFrames)
{
    KNode* node = target.GetOwner();
    if (!node) return;
    KMeshObject* object = node->GetMeshObject();
    KSubdivMesh* deltaMesh = node->GetDeltaMesh();
    if (!deltaMesh) return;
    // `current` may refer to this mesh when the node has no object mesh, so it must live as long
    // as that reference.
    KSubdivMesh empty;
    const KSubdivMesh& current = object && object->GetMesh() ? *object->GetMesh() : empty;

    const int levelCount = deltaMesh->GetLevelCount();
    // With 4 levels, 9 becomes 3 and 2 stays 2. The next line lifts negative results to 0, such as
    // the -1 that a delta without levels gives.
    int lvl = level == -1 ? deltaMesh->GetCurrentLevel() : std::min(level, levelCount - 1);
    lvl = std::max(lvl, 0);

    const bool hasVerts = current.GetLevelCount() > 0 && current.GetLevelVertCount(0) > 0;
    // The count is lvl + 1 because lvl is an index: showing level 2 takes levels 0, 1 and 2.
    std::unique_ptr<KSubdivMesh> copy(MakeRestShape(current, hasVerts ? target.GetBaseVerts() : nullptr,
                                                    target.GetBaseVertCount(),
                                                    object ? object->GetTopoCaches() : nullptr, lvl + 1, false));
    // A level the caches could not give again is not shown: the finest built one is.
    if (copy->GetLevelCount() > 0) lvl = std::min(lvl, copy->GetLevelCount() - 1);

    MKSubdivMesh output(*copy);
    MKSubdivMesh delta(*copy);
    const int n = output.GetLevelCount() > 0 ? output.GetLevelVertCount(lvl) : 0;
    if (n > 0) {
        delta.SetCurrentLevel(lvl);
        // Zeroed so that `delta` ends up with offsets alone. Left at rest, a coordinate of 5 with
        // an offset of 1 would come out as 11 instead of 6 after the sum below.
        for (int k = 0; k < n; ++k) delta.SetGlobalVert(k, KPoint3(0, 0, 0));
        target.ApplyToMesh(&delta);
        bool add = true;
        if (throughFrames && object) {
            KMeshBasesUV2* objectBases = object->GetBases();
            if (objectBases) {
                // The frames are built on the rest copy, not taken from the object, whose current
                // shape may differ; only the UV source is borrowed.
                KMeshBasesUV2 frames(copy.get(), objectBases->GetUVSource(), 0);
                frames.SetInverseMode(0);
                delta.ApplyBases(&frames, copy.get(), lvl);
            } else {
                MGlobal::displayWarning(
                    "MKMorphTarget: the sculpt object has no tangent frames; the mesh shows the rest shape\n");
                // Tangent-space offsets added as object-space ones would move vertices in wrong
                // directions, so the sum is skipped and the mesh is still created.
                add = false;
            }
        }
        if (add)
            for (int k = 0; k < n; ++k) output.AddToGlobalVert(k, delta.GetGlobalVert(k));
    }

    MFloatPointArray points;
    MIntArray counts, connects;
    output.GetMeshArrays(points, counts, connects, lvl, true);
    MFnMesh meshFn;
    MStatus st;
    MObject created = meshFn.create(int(points.length()), int(counts.length()), points, counts, connects,
                                    MObject::kNullObj, &st);
    if (!st) MGlobal::displayError("MKMorphTarget: failed to create mesh\n");
    // Without a new mesh the shader would go to whatever is selected.
    if (created.isNull()) return;
    MGlobal::executeCommand("createAndAssignShader lambert " + MFnDependencyNode(created).name(), false, false);
}

void ReplaceTargetMesh(KMorphTarget& target, const MObject& meshShape, const MObject& sourceGeometry, int level)
{
    KNode* node = target.GetOwner();
    // The group-carrying call below needs the host's own object class; any other kind gives null
    // and ends the call.
    MKMeshObject* object = node ? dynamic_cast<MKMeshObject*>(node->GetMeshObject()) : nullptr;
    KSubdivMesh* deltaMesh = node ? node->GetDeltaMesh() : nullptr;
    if (!object || !object->GetMesh() || !deltaMesh) return;

    int lvl = level == -1 ? deltaMesh->GetCurrentLevel() : std::min(level, deltaMesh->GetLevelCount() - 1);
    lvl = std::max(lvl, 0);
    const KSubdivCollection* collection = deltaMesh->GetCollection();
    const ISubdivLayer* last = collection ? collection->GetLast() : nullptr;
    // A missing or empty collection counts as quads.
    const bool triangles = last && last->GetType() == eLayerTriangle;

    MKSubdivMesh output(*object->GetMesh());
    // Each pass builds on the finest level so far: with 2 levels and lvl 3, it adds to level 1,
    // then to level 2. The break keeps a refused level from looping forever.
    while (output.GetLevelCount() > 0 && output.GetLevelCount() <= lvl)
        if (!KMeshBasesUV2::AddLevelAgain(output, object->GetTopoCaches(), output.GetLevelCount() - 1, triangles))
            break;
    // Checked before the clamp, which would otherwise make lvl -1.
    if (output.GetLevelCount() == 0) return;
    lvl = std::min(lvl, output.GetLevelCount() - 1);

    MKSubdivMesh delta(output);
    const int n = output.GetLevelVertCount(lvl);
    delta.SetCurrentLevel(lvl);
    for (int k = 0; k < n; ++k) delta.SetGlobalVert(k, KPoint3(0, 0, 0));
    target.ApplyToMesh(&delta);
    if (KMeshBasesUV2* bases = object->GetBases()) {
        // These bases belong to the object and outlive this call, so their mode is put back after
        // use. Without bases the offsets are added as they are.
        const int mode = bases->GetInverseMode();
        bases->SetInverseMode(0);
        delta.ApplyBases(bases, bases->GetSource(), lvl);
        bases->SetInverseMode(mode);
    }
    for (int k = 0; k < n; ++k) output.AddToGlobalVert(k, delta.GetGlobalVert(k));

    bool created = false;
    // The fourth argument is false only for triangle splits above the base level. Success is read
    // from `created`, not from the returned object.
    MObject data = object->AddObjectGroupsObject(&output, sourceGeometry, lvl, lvl == 0 || !triangles, &created);
    if (!created) {
        MGlobal::displayError("MKMorphTarget: failed to create mesh\n");
        return;
    }
    // Same vertex and polygon counts: the new positions go into the shape itself, which keeps
    // its own groups; else the new geometry goes to the shape's input.
    MStatus st;
    MFnMesh shapeFn(meshShape, &st);
    MFnMesh dataFn(data);
    if (st && shapeFn.numVertices() == dataFn.numVertices() && shapeFn.numPolygons() == dataFn.numPolygons()) {
        MPointArray points;
        dataFn.getPoints(points);
        shapeFn.setPoints(points);
        return;
    }
    // Also reached when the function set could not attach to meshShape, hence the separate status
    // test.
    MPlug inMesh = MFnDependencyNode(meshShape).findPlug("inMesh", &st);
    if (!st || inMesh.isNull()) {
        MGlobal::displayError("MKMorphTarget: can not find 'inMesh' plug\n");
        return;
    }
    inMesh.setValue(data);
}
