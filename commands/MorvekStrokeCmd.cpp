#include "commands/MorvekStrokeCmd.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include "commands/MorvekToolContextLink.h"
#include "nodes/sculpt/MorvekNode2Codes.h"

void* MorvekStrokeCmd::creator() { return new MorvekStrokeCmd; }

MStatus MorvekStrokeCmd::doIt(const MArgList&) {
    if (MorvekToolContextLink* context = GetCurrentToolContext()) m_node = context->getNode();
    return MorvekModifierCmd::redoIt();
}

MStatus MorvekStrokeCmd::redoIt() {
    // The host reports the redo as done; the user must learn that the stroke stays undone.
    MGlobal::displayWarning(kRedoWarning);
    return MorvekModifierCmd::redoIt();
}

MStatus MorvekStrokeCmd::undoIt() {
    if (m_node.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: can not undo - null node\n");
        return MStatus::kFailure;
    }
    MFnDependencyNode fn(m_node);
    MStatus st;
    MPlug commnad = fn.findPlug("commnad", &st);
    if (!st || commnad.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: (undo) can not find command plug\n");
        return MStatus::kFailure;
    }
    MPlug execute = fn.findPlug("execute", &st);
    if (!st || execute.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: (undo) can not find exe plug\n");
        return MStatus::kFailure;
    }
    commnad.setValue(static_cast<int>(MorvekCode::eUndo));
    execute.setValue(kUndoChange);
    return m_modifier.undoIt();
}
