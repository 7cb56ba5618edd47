// The legacy node's import codes: a displacement map into the sculpt delta, its preview at a
// subdivision level, and UVs or topology from a host mesh data object. The operations read their
// settings from the node's attributes; codes 126 and 127 have no operation.
#include <reze/MGlobal.h>
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"

using namespace MorvekLegacyAttr;

void MorvekNode::addImportCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eImportDisplacement] = &MorvekNode::ImportDisplacement;
    table[eImportDisplacementAt] = &MorvekNode::ImportDisplacementAt;
    table[eImportMeshData] = &MorvekNode::ImportMeshData;
}

// A picture or setting that can not be used fails the write, the work area as it was.
void MorvekNode::ImportDisplacement(MPlugArray&) {
    if (!importDisplacement()) failCode(MStatus::kFailure);
}

void MorvekNode::ImportDisplacementAt(MPlugArray&) { importDisplacementAt(morvekplugs::intOf(plug(aParam0))); }

void MorvekNode::ImportMeshData(MPlugArray&) { importMeshData(); }

void MorvekNode::importDisplacementAt(int level) {
    // Without a delta the preview ends after reading its settings, drawing nothing.
    if (DorvantaSDK::KSubdivMesh* delta = GetDeltaMesh()) {
        const int levels = delta->GetLevelCount();
        if (level == -1) level = levels - 1;
        if (level < 0 || level >= levels) {
            MGlobal::displayError(MString("MorvekNode: can not preview displacement - no subdivision level ") + level +
                                  ".");
            return;
        }
    }
    previewDisplacement(level);
}
