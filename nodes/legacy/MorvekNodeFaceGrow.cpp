// Growing and shrinking the legacy node's face selection by one ring of faces; a lead of a
// multi-mesh sculpt does the same on every follower and gathers the composite's selection again.
#include "nodes/common/MorvekFaceSelection.h"
#include "nodes/legacy/MorvekNode.h"

using DorvantaSDK::KNode;

namespace {

void spreadFaceSelection(MorvekNode& node, bool grow) {
    const bool spread = MorvekSpreadFaceSelection(node, grow, [grow](KNode& f) {
        if (auto* follower = dynamic_cast<MorvekNode*>(&f)) {
            if (grow) follower->expandSelection();
            else follower->reduceSelection();
        }
    });
    if (spread && node.IsSculpting() && node.GetDisplayCache()) node.faceSelectionChanged();
}

}  // namespace

void MorvekNode::expandSelection() { spreadFaceSelection(*this, true); }

void MorvekNode::reduceSelection() { spreadFaceSelection(*this, false); }
