// Growing and shrinking the face selection by one ring of faces. In a multi-mesh sculpt the lead
// does the same on every follower and gathers the composite's selection from the pieces again.
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMeshI.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;

namespace {

void spreadFaceSelection(MorvekNode2& node, bool grow) {
    KMeshObject* object = node.GetMeshObject();
    if (!object || !object->HasSelection()) return;
    if (grow) object->GrowSelection();
    else object->ShrinkSelection();
    KSubdivMeshI* current = object->GetSubdivMeshI();
    if (node.GetFollowerCount() > 0 && current && current->IsComposite()) {
        for (int k = 0; k < node.GetFollowerCount(); ++k)
            if (auto* follower = dynamic_cast<MorvekNode2*>(node.GetFollower(k))) {
                if (grow) follower->growFaceSelection();
                else follower->shrinkFaceSelection();
            }
        node.gatherCompositeSelection();
    }
    // Both the shape's draw and the evaluation's hand-off see the change.
    if (node.IsSculpting() && node.GetDisplayCache()) {
        node.selectionChanged();
        node.SetDisplayChanged(true);
    }
}

}  // namespace

void MorvekNode2::growFaceSelection() { spreadFaceSelection(*this, true); }

void MorvekNode2::shrinkFaceSelection() { spreadFaceSelection(*this, false); }
