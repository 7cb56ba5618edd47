// Growing and shrinking the face selection by one ring of faces. In a multi-mesh sculpt the lead
// does the same on every follower and gathers the composite's selection from the pieces again.
#include "core/engine/KMeshObject.h"
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;

namespace {

void spreadFaceSelection(MorvekNode2& node, bool grow) {
    const bool spread = MorvekSpreadFaceSelection(node, grow, [grow](KNode& f) {
        if (auto* follower = dynamic_cast<MorvekNode2*>(&f)) {
            if (grow) follower->growFaceSelection();
            else follower->shrinkFaceSelection();
        }
    });
    // Both the shape's draw and the evaluation's hand-off see the change.
    if (spread && node.IsSculpting() && node.GetDisplayCache()) {
        node.selectionChanged();
        node.SetDisplayChanged(true);
    }
}

}  // namespace

void MorvekNode2::growFaceSelection() { spreadFaceSelection(*this, true); }

void MorvekNode2::shrinkFaceSelection() { spreadFaceSelection(*this, false); }
