// Face-selection growth across a multi-mesh sculpt, shared by both node classes.
#include "nodes/common/MorvekFaceSelection.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/subdiv/KSubdivMeshI.h"

using namespace DorvantaSDK;

bool MorvekSpreadFaceSelection(KNode& node, bool grow, const std::function<void(KNode&)>& spreadFollower) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasSelection()) return false;
    if (grow) object->GrowSelection();
    else object->ShrinkSelection();
    KSubdivMeshI* current = object->GetSubdivMeshI();
    if (node.GetFollowerCount() > 0 && current && current->IsComposite()) {
        for (int k = 0; k < node.GetFollowerCount(); ++k)
            if (KNode* follower = node.GetFollower(k)) spreadFollower(*follower);
        MorvekGatherCompositeSelection(node);
    }
    return true;
}

bool MorvekHideSelectedFaces(KNode& node) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasSelection()) return false;
    object->MaskFromSelection();
    node.RebuildOctTrees();
    object->ClearSelection();
    return true;
}

bool MorvekShowHiddenFaces(KNode& node) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasHiddenFaces()) return false;
    object->ClearMask();
    node.RebuildOctTrees();
    return true;
}

bool MorvekInvertHiddenFaces(KNode& node) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasHiddenFaces()) return false;
    object->InvertMask();
    node.RebuildOctTrees();
    return true;
}

void MorvekGatherCompositeSelection(KNode& node) {
    KMeshObject* object = node.GetMeshObject();
    KSubdivMeshComp* composite = object ? object->GetCompMesh() : nullptr;
    if (!composite || composite->GetMeshCount() == 0) return;
    // The owner of every piece: the lead, then the followers in list order.
    std::vector<const KMeshObject*> owners{object};
    for (int k = 0; k < node.GetFollowerCount(); ++k)
        owners.push_back(node.GetFollower(k) ? node.GetFollower(k)->GetMeshObject() : nullptr);
    const int pieces = std::min(composite->GetMeshCount(), static_cast<int>(owners.size()));
    auto place = [&](std::vector<uint8_t>& into, int level, int piece, const std::vector<uint8_t>* own) {
        if (!own) return;
        const int at = composite->GetOffsets(piece).faceOffset[level];
        const int count = std::min(static_cast<int>(own->size()), composite->GetMesh(piece)->GetLevelFaceCount(level));
        for (int f = 0; f < count && at + f < static_cast<int>(into.size()); ++f) into[at + f] = (*own)[f];
    };

    std::vector<uint8_t>& base = object->CompFaceSelRef();
    base.assign(static_cast<size_t>(composite->GetLevelFaceCount(0)), 0);
    for (int m = 0; m < pieces; ++m)
        if (owners[m]) place(base, 0, m, &owners[m]->GetBaseFaceSelection());
    const int levels = composite->GetLevelCount();
    std::vector<std::vector<uint8_t>>& perLevel = object->CompLevelFaceSelRef();
    perLevel.clear();
    if (levels > 1)
        for (int l = 0; l < levels; ++l) {
            perLevel.emplace_back(static_cast<size_t>(composite->GetLevelFaceCount(l)), 0);
            for (int m = 0; m < pieces; ++m)
                if (owners[m]) place(perLevel.back(), l, m, owners[m]->GetLevelFaceSelection(l));
        }

    // A vertex of the finest level may be edited when none of its faces is unselected.
    const int top = levels > 1 ? levels - 1 : 0;
    const std::vector<uint8_t>& faces = top > 0 ? perLevel[top] : base;
    const int n = composite->GetLevelVertCount(top);
    std::vector<uint8_t> mask(static_cast<size_t>(std::max(n, 0)), 1);
    const int faceCount = std::min(composite->GetLevelFaceCount(top), static_cast<int>(faces.size()));
    for (int f = 0; f < faceCount; ++f) {
        if (faces[f]) continue;
        const KMeshFace* face = composite->GetLevelFace(f, top);
        if (!face) continue;
        for (int c = 0; c < 3; ++c) {
            const int v = composite->GetFaceVertIndex(face->v[c], f, top);
            if (v >= 0 && v < n) mask[v] = 0;
        }
    }
    object->CompVertSelRef().swap(mask);
}

