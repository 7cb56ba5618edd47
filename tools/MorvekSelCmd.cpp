/*
 * Settles which node the face tool should work on, then switches the host to that tool. Three
 * finders are tried in turn; when all fail and a single mesh is selected, a node is made through
 * the Morvek command. selCmdRunning is true for the whole run and reset on each way out, because
 * the sculpt tool's clean-up reads it to leave the node sculpting during the switch.
 */
#include "tools/MorvekSelCmd.h"

#include <reze/MGlobal.h>
#include <reze/MItSelectionList.h>
#include <reze/MSelectionList.h>
#include "reze/util/NodeFinders.h"
#include "tools/MorvekSelCtx.h"
#include "tools/MorvekSelCtxCmd.h"
#include "tools/MorvekToolState.h"

namespace {

const char* const kToFaceSelection = "setToolTo MorvekSelectContext1; selectMode -component; selectType -facet true;";

// Whether the active list holds exactly one item, and that item is a mesh.
bool oneMeshSelected() {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    unsigned int meshes = 0;
    for (MItSelectionList it(list, MFn::kMesh); !it.isDone(); it.next()) ++meshes;
    // Both counts are needed: a mesh together with a camera gives one mesh but a length of 2, and
    // is refused.
    return list.length() == 1 && meshes == 1;
}

}  // namespace

void* MorvekSelCmd::creator() { return new MorvekSelCmd; }

MStatus MorvekSelCmd::doIt(const MArgList&) {
    selCmdRunning = true;
    int exists = 0;
    MGlobal::executeCommand("MorvekSelectContext -exists MorvekSelectContext1", exists);
    if (exists == 0) MGlobal::executeCommand("MorvekSelectContext MorvekSelectContext1;");
    MorvekSelCtx* ctx = GetCurrentSelContext();

    MObject node, mesh;
    if (FindNodeAndMesh(node, mesh) || FindNodeAndMeshFromAE(node, mesh) ||
        FindNodeAndMeshFromComponents(node, mesh)) {
        // Handed over before the switch, because the tool's set-up searches for a node only when
        // it has none.
        if (ctx) ctx->setNode(node);
        MGlobal::executeCommand(kToFaceSelection);
    } else if (oneMeshSelected()) {
        int hasUVs = 0;
        MGlobal::executeCommand("Morvek -checkuvs", hasUVs);
        if (hasUVs == 0) {
            MGlobal::executeCommand("confirmDialog -title \"Dorvanta\" -message \"Can not create Morvek Node - no UV "
                                    "set is present\" -button \"Continue\" -defaultButton \"Continue\"");
            selCmdRunning = false;
            return MStatus::kSuccess;
        }
        MGlobal::executeCommand(MString("Morvek -create; ") + kToFaceSelection);
    }
    // Nothing was put into the modifier, so this only supplies the command's status.
    const MStatus st = redoIt();
    selCmdRunning = false;
    return st;
}

MStatus MorvekSelCmd::redoIt() { return m_modifier.doIt(); }

MStatus MorvekSelCmd::undoIt() { return m_modifier.undoIt(); }
