// UV channels of the sculpt object rebuilt from the UV sets of the input mesh.
#include "nodes/common/MorvekMeshDataImport.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MGlobal.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;

namespace {
const char* const kMeshMismatch = "Morvek: the mesh on 'inputGeom' does not match the sculpted mesh.";
}

void MorvekImportMeshData(KNode& node, const MObject& data) {
    if (data.isNull()) {
        MGlobal::displayError("Morvek: null mesh data object.");
        return;
    }
    if (!data.hasFn(MFn::kMeshData)) {
        MGlobal::displayError(MString("Morvek: no kMeshData api, apitype:") + data.apiTypeStr() + ".");
        return;
    }
    MStatus st;
    MFnMeshData meshData(data, &st);
    if (!st) {
        MGlobal::displayError("Morvek: can not attach MFnMeshData function set.");
        return;
    }
    // The host's mesh data value is itself the mesh object the mesh function set reads.
    const MObject mesh = data;
    if (mesh.isNull()) {
        MGlobal::displayError("Morvek: can not retrieve mesh object.");
        return;
    }
    MFnMesh fnMesh(mesh, &st);
    if (!st) {
        MGlobal::displayError("Morvek: no MFnMesh function set.");
        return;
    }
    const int sets = fnMesh.numUVSets();
    if (sets <= 0) {
        MGlobal::displayWarning("Brush: no uv sets.");
        return;
    }
    KMeshObject* object = node.GetMeshObject();
    KSubdivMesh* delta = node.GetDeltaMesh();
    if (!object || !object->GetMesh() || !delta) return;
    // UVs of another mesh would index past the sculpt's vertices and faces.
    const int baseVerts = object->GetMesh()->GetLevelVertCount(0), baseFaces = object->GetMesh()->GetLevelFaceCount(0);
    if (fnMesh.numVertices() != baseVerts) {
        MGlobal::displayError(kMeshMismatch);
        return;
    }
    const int levels = delta->GetLevelCount();
    const ISubdivLayer* first = delta->GetCollection() ? delta->GetCollection()->GetFirst() : nullptr;
    const int kind = first ? first->GetType() : eLayerQuad;
    if (kind == eLayerTriangle) {
        MGlobal::displayError("Morvek: this command is not supported for loop subdivsions now.");
        return;
    }
    std::vector<std::unique_ptr<MUVSubdivChannel>> kept;
    for (int i = 0; i < sets; ++i) {
        std::unique_ptr<MUVSubdivChannel> channel(new MUVSubdivChannel(i, mesh));
        if (!channel->HasTrianglesAndUVs()) {
            MGlobal::displayError("Morvek: no uv data.");
        } else if (channel->GetLevelFaceCount(0) != baseFaces) {
            MGlobal::displayError(kMeshMismatch);
            return;
        } else {
            kept.push_back(std::move(channel));
        }
    }
    KTopoCaches* caches = object->GetTopoCaches();
    if (!caches) {
        MGlobal::displayError("Morvek: this command needs topo caches.");
        return;
    }
    for (auto& channel : kept)
        for (int k = 1; k < levels; ++k) {
            auto* cache = dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(k - 1));
            if (cache) channel->SubdivideQuadsCached(cache, false);
            else MGlobal::displayError("Morvek: NULL topo cache.");
        }
    std::vector<const KUVSubdivChannel*> replaced;
    for (int i = 0; i < object->UVChannelCount(); ++i) replaced.push_back(object->GetUVChannel(i));
    if (object->UVChannelCount() > 0) object->ClearUVChannels();
    for (auto& channel : kept) object->AddUVChannel(channel.release());
    // The bases and the neutral's shape bases read the channels just deleted: both are rebuilt over
    // the node's channel in the new list.
    object->RebuildBases();
    // The engine's own bases (the NEUTRAL's, the neutralisation's and the second neutral's) read
    // those channels too; they read the object's new channel from now on, never a deleted one.
    KUVSubdivChannel* current = object->GetBases() ? object->GetBases()->GetUVSource() : nullptr;
    for (KMeshBasesUV2* bases :
         {node.NeutralBasesRef(), node.NeutralBases0Ref(), node.NeutralCBasesRef(), node.NeutralCBases0Ref()})
        if (bases && std::find(replaced.begin(), replaced.end(), bases->GetUVSource()) != replaced.end())
            bases->SetUVSource(current);
}

