// Component selections of the host turned into face selections of the sculpt object's levels, and
// the engine hooks that create the node's display caches and its colour delta.
#include <algorithm>
#include <memory>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MItMeshEdge.h>
#include <reze/MItMeshPolygon.h>
#include <reze/MItSelectionList.h>
#include <reze/MFnMesh.h>
#include <reze/MFnSingleIndexedComponent.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KTopoCaches.h"
#include "display/reze/MKDisplayCache.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKMeshObject.h"

using DorvantaSDK::KAdjFaceList;
using DorvantaSDK::KMesh;
using DorvantaSDK::KSubdivMesh;
using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

namespace {

// Turns the host's active component selection into flags on base-level faces, which restrict the
// node's work while the use-selection flag is on. UpdateComponentSelection is the outer entry: it
// runs updateComponentSelection and, in a sculpt session, then restores missing levels,
// invalidates the display caches and refills the sculpt cache. The inner method clears the earlier
// state, goes through the selected mesh components and flags faces directly, through the polygon
// map or through LevelAdjacency. The short hooks at the end create display caches and replace the
// colour delta.
const char* const kSubdividedComponents = "Morvek Selection: only first subdivision level components can be selected";

// A level mesh with its vertex-to-faces adjacency; both deleted together.
struct LevelAdjacency {
    // Has to stay declared before faces: members are built in this order and faces is built from
    // mesh.get(). They are destroyed in reverse, so the adjacency goes before the mesh it was made
    // from.
    std::unique_ptr<KMesh> mesh;
    std::unique_ptr<KAdjFaceList> faces;
    LevelAdjacency(const KSubdivMesh& subdiv, int level)
        : mesh(subdiv.GetLevelMesh(level)), faces(mesh ? new KAdjFaceList(mesh.get(), nullptr, nullptr) : nullptr) {}
    int vertCount() const { return mesh ? mesh->GetVertCount() : 0; }
    // Calls visit with each face index around vertex v. A missing level, or a vertex without an
    // adjacency entry, visits nothing; v goes to GetItem unchecked, so the caller has to bound it.
    template <class Visit>
    void forFacesAround(int v, Visit visit) const {
        const int_array* around = faces ? faces->GetItem(v) : nullptr;
        if (!around) return;
        for (unsigned i = 0; i < around->count; ++i) visit(around->data[i]);
    }
};

}  // namespace

void MorvekNode2::UpdateComponentSelection() {
    MGlobal::displayInfo("MorvekNode2::UpdateComponentSelection");
    updateComponentSelection();
    if (!IsSculpting()) return;

    const MPlugArray targets = displayDestinations();
    const bool oneShape = targets.length() == 1 && !targets[0].isNull();
    // The callback is emptied before the levels and caches below change, and visibility is turned
    // off only if that write fails. The end of the method passes the callback again and turns
    // visibility on in both cases.
    if (oneShape && !plug(aDisplayCbk).setValue(MObject()))
        MFnDependencyNode(targets[0].node()).findPlug("visibility").setValue(false);

    // Levels the sculpt delta has and the sculpt object lost are rebuilt from their quad caches.
    KSubdivMesh* base = meshObject ? meshObject->GetMesh() : nullptr;
    DorvantaSDK::KSubdivMesh* deltaMesh = GetDeltaMesh();
    DorvantaSDK::KTopoCaches* caches = meshObject ? meshObject->GetTopoCaches() : nullptr;
    if (base && deltaMesh && caches) {
        // Each pass adds one level from the cache at the index of the current last level: with 2
        // levels in the object and 4 in the delta, cache 1 gives the third level and cache 2 the
        // fourth. A missing cache, one of another type or a failed resubdivision has to end the
        // loop, since without a new level its condition would stay true.
        while (base->GetLevelCount() < deltaMesh->GetLevelCount()) {
            auto* cache = dynamic_cast<DorvantaSDK::KQuadLevelTopoCache*>(caches->GetCache(base->GetLevelCount() - 1));
            if (!cache || !base->ResubdivideQuads(cache, false)) break;
        }
    }
    for (DorvantaSDK::KDisplayCache* cache : DisplayCachesRef())
        if (cache) cache->Invalidate();
    fillSculptCache();

    if (oneShape) {
        passSurfaceCallback();
        MFnDependencyNode(targets[0].node()).findPlug("visibility").setValue(true);
    }
}

void MorvekNode2::updateComponentSelection() {
    LogStepIfOpen("MorvekNode2::updateComponentSelection()\n");
    auto* object = static_cast<MKMeshObject*>(meshObject);
    if (!object) return;
    // The old faces and the use flag go first, so an empty host selection, or one on other meshes,
    // ends with no restriction.
    object->ClearSelection();
    SetUseSelection(false);

    KSubdivMesh* base = object->GetMesh();
    DorvantaSDK::KSubdivMeshI* current = object->GetSubdivMeshI();
    // Components of a subdivided level restrict nothing; the levels are left as they are.
    auto refuseSubdivided = [this] {
        // The callers return straight after this, past the two level updates that close the
        // method. Faces flagged before the refusal may stay flagged, but the use flag is off.
        SetUseSelection(false);
        MGlobal::displayWarning(kSubdividedComponents);
    };
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    MObject lastNode;
    for (MItSelectionList it(active, MFn::kMeshComponent); !it.isDone(); it.next()) {
        MDagPath path;
        MObject component;
        if (!it.getDagPath(path, component)) continue;
        const MObject node = path.node();
        // An entry on the same mesh as the last accepted one skips the search for the owning node.
        // A rejected mesh is not remembered and is looked up again.
        bool accepted = !lastNode.isNull() && node == lastNode;
        if (!accepted) {
            MObject owner;
            accepted = FindNodeOfMesh(node, owner) && owner == thisMObject();
        }
        if (!accepted) continue;
        lastNode = node;
        if (component.isNull() || !base || !current) continue;

        object->ClearSelection();
        switch (component.apiType()) {
        case MFn::kMeshEdgeComponent: {
            // Host polygons map to their triangles through the polygon map when it is filled.
            const MKPoly2Faces& polys = object->GetPoly2Faces();
            // Without a map the host polygon index is the base face index itself, so the base face
            // count is the limit; with a map the index goes into polys, so its size is. If
            // polys[5] holds 10 and 11, an edge beside polygon 5 flags faces 10 and 11.
            const int levelFaces = current->GetLevelFaceCount(0);
            const int limit = polys.empty() ? levelFaces : static_cast<int>(polys.size());
            for (MItMeshEdge edge(path, component); !edge.isDone(); edge.next()) {
                MIntArray faces;
                if (!edge.getConnectedFaces(faces)) {
                    MGlobal::displayError("MorvekNode2: can not get faces connected to the edge\n");
                    continue;
                }
                for (unsigned int k = 0; k < faces.length(); ++k) {
                    const int face = faces[k];
                    if (face < 0 || face >= limit) {
                        return refuseSubdivided();
                    }
                    if (polys.empty()) {
                        object->SetFaceSelected(face, 1, false);
                    } else {
                        for (int32_t t : polys[face]) object->SetFaceSelected(t, 1, false);
                    }
                }
                SetUseSelection(true);
            }
            break;
        }
        case MFn::kMeshPolygonComponent: {
            // A base face ends selected when all three of its vertices belong to selected faces.
            LevelAdjacency level0(*base, 0);
            const int vertCount = level0.vertCount();
            std::vector<uint8_t> marked(vertCount > 0 ? vertCount : 0, 0);
            for (MItMeshPolygon poly(path, component); !poly.isDone(); poly.next()) {
                MIntArray verts;
                if (!poly.getVertices(verts)) {
                    MGlobal::displayError("MorvekNode2: can not get polygon verts\n");
                    continue;
                }
                // Indices outside the base level are skipped here, where the edge and vertex cases
                // refuse the selection.
                for (unsigned int k = 0; k < verts.length(); ++k)
                    if (verts[k] >= 0 && verts[k] < vertCount) marked[verts[k]] = 1;
                SetUseSelection(true);
            }
            // The order of the two passes matters: the first flags the faces that touch a marked
            // vertex, the second clears those that touch an unmarked one. A face on vertices 4, 7
            // and 9 with only 4 and 7 marked is flagged by the first pass and cleared by the
            // second, through 9; swapped, it would stay flagged.
            for (int v = 0; v < vertCount; ++v)
                if (marked[v]) level0.forFacesAround(v, [&](int f) { object->SetFaceSelected(f, 1, false); });
            for (int v = 0; v < vertCount; ++v)
                if (!marked[v]) level0.forFacesAround(v, [&](int f) { object->SetFaceSelected(f, 0, false); });
            break;
        }
        case MFn::kMeshVertComponent: {
            const int baseVerts = current->GetLevelVertCount(0);
            const int hostVerts = MFnMesh(path).numVertices();
            MFnSingleIndexedComponent fn(component);
            MIntArray selected;
            fn.getElements(selected);
            // Equal vertex counts are taken to mean that the host shows the base level, so its
            // vertex indices serve the base adjacency directly.
            if (hostVerts == baseVerts) {
                LevelAdjacency level0(*base, 0);
                for (unsigned int k = 0; k < selected.length(); ++k) {
                    const int v = selected[k];
                    if (v < 0 || v >= level0.vertCount()) {
                        return refuseSubdivided();
                    }
                    level0.forFacesAround(v, [&](int f) { object->SetFaceSelected(f, 1, false); });
                    SetUseSelection(true);
                }
            } else {
                // The host shows a subdivided level: the faces around the vertex in that level
                // are taken back to the base faces they descend from.
                const int level = std::max(0, std::min(getNumRenderSubdivLvls(), base->GetLevelCount() - 1));
                // The level is held within those that exist: 5 render levels over a mesh of 3
                // levels give level 2, and a negative number gives 0.
                LevelAdjacency shown(*base, level);
                // Maps a face of the shown level to its base face, with -1 where none claims it.
                // If base face 2 has faces 8 to 11 below it, entries 8 to 11 become 2, and a
                // vertex touching face 9 flags base face 2.
                std::vector<int> baseOf(shown.mesh ? shown.mesh->GetFaceCount() : 0, -1);
                const int baseFaces = base->GetLevelFaceCount(0);
                for (int b = 0; b < baseFaces; ++b) {
                    std::vector<int> below;
                    base->GetLevelFacesOf(std::vector<int>{b}, below, level);
                    for (int f : below)
                        if (f >= 0 && f < static_cast<int>(baseOf.size())) baseOf[f] = b;
                }
                for (unsigned int k = 0; k < selected.length(); ++k) {
                    const int v = selected[k];
                    // Bounded by the base count and not by the shown level's: with 100 base
                    // vertices, index 100 or above ends in the refusal.
                    if (v < 0 || v >= baseVerts) {
                        return refuseSubdivided();
                    }
                    shown.forFacesAround(v, [&](int f) {
                        if (f >= 0 && f < static_cast<int>(baseOf.size()) && baseOf[f] >= 0)
                            object->SetFaceSelected(baseOf[f], 1, false);
                    });
                    SetUseSelection(true);
                }
            }
            break;
        }
        default:
            MGlobal::displayWarning("MorvekNode2: this componetn selection is not supported\n");
            break;
        }
    }
    // Reached even when no entry was accepted, so that the clearing at the top is passed on too.
    LogStepIfOpen("update level selection\n");
    object->UpdateLevelSelection();
    object->UpdateHasSelection();
    LogStepIfOpen("MorvekNode2::updateComponentSelection() -- done\n");
}

DorvantaSDK::KDisplayCache* MorvekNode2::createDisplayCache(bool makeCurrent) {
    LogStepIfOpen("MorvekNode2::createDisplayCache");
    DorvantaSDK::KDisplayCache* cache = MorvekNewDisplayCache(*this, makeCurrent);
    LogStepIfOpen("MorvekNode2::createDisplayCache -- done");
    return cache;
}

void MorvekNode2::updateLowerLevelsDisplayCaches() {
    LogStepIfOpen("MorvekNode2::updateLowerLevelsDisplayCaches");
    MorvekRefreshLowerDisplayCaches(*this);
    LogStepIfOpen("MorvekNode2::updateLowerLevelsDisplayCaches -- done");
}

// A colour delta replaced here goes with the node, as display caches may still refer to it.
bool MorvekNode2::CreateColorDelta(MObject& hostMesh, int) {
    // The shared_ptr takes ownership of the old delta before the pointer to it is overwritten
    // below.
    if (colorDelta) retired.emplace_back(std::shared_ptr<DorvantaSDK::KColorDelta>(colorDelta));
    *ColorDeltaRef() = new MKColorDelta(this, hostMesh);
    return true;
}
