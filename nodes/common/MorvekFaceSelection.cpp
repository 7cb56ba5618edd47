// Face-selection growth across a multi-mesh sculpt, shared by both node classes.
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/common/MorvekComposition.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"

using namespace DorvantaSDK;

bool MorvekSpreadFaceSelection(KNode& node, bool grow, const std::function<void(KNode&)>& spreadFollower) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasSelection()) return false;
    if (grow) object->GrowSelection();
    else object->ShrinkSelection();
    KSubdivMeshI* current = object->GetSubdivMeshI();
    // Followers take part only when the lead's current mesh is a composite; spreadFollower is
    // called without a test, so it must then hold a function.
    if (node.GetFollowerCount() > 0 && current && current->IsComposite()) {
        for (int k = 0; k < node.GetFollowerCount(); ++k)
            if (KNode* follower = node.GetFollower(k)) spreadFollower(*follower);
        // Gathered after the loop, so that the composite takes up what the followers' selections
        // have become.
        MorvekGatherCompositeSelection(node);
    }
    return true;
}

bool MorvekHideSelectedFaces(KNode& node) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasSelection()) return false;
    // The mask is made from the selection, so clearing the selection has to come after it; the
    // octrees are rebuilt once the mask has changed.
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
    // With no face hidden the inversion is refused, as it would otherwise hide the whole mesh.
    if (!object || !object->HasHiddenFaces()) return false;
    object->InvertMask();
    node.RebuildOctTrees();
    return true;
}


