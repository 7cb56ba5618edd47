#include "commands/MorvekStrokeCmd.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPxNode.h>
#include "commands/MorvekToolContextLink.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKNode.h"
#include "reze/util/NodeQueries.h"

namespace {

// The engine of a sculpt node of either kind.
MKNode* engineOf(const MObject& node) {
    if (node.isNull()) return nullptr;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st ? dynamic_cast<MKNode*>(fn.userNode()) : nullptr;
}

}  // namespace

void* MorvekStrokeCmd::creator() { return new MorvekStrokeCmd; }

MorvekStrokeCmd::~MorvekStrokeCmd() = default;

MStatus MorvekStrokeCmd::doIt(const MArgList& args) {
    const bool filled = args.length() == 2 && args.asString(0) == "-filled";
    if (filled || (args.length() == 2 && args.asString(0) == "-replaced")) {
        MKNode* engine = FindNodeByName(args.asString(1), m_node) ? engineOf(m_node) : nullptr;
        if (engine) m_replaced = MorvekCopyWorkArea(*engine);
        m_fill = filled;
        if (!m_replaced) {
            MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) + " is no sculpt node with a work area");
            return MStatus::kFailure;
        }
        return MStatus::kSuccess;
    }
    // A stroke's entry is made by the sculpt tool as the stroke begins, with the node it works on;
    // given by hand with words, or with no such node, it would be an entry whose undo fails.
    if (args.length() != 0) {
        MGlobal::displayError(kArgumentsRefused);
        return MStatus::kFailure;
    }
    if (MorvekToolContextLink* context = GetCurrentToolContext()) m_node = context->getNode();
    if (m_node.isNull()) {
        MGlobal::displayError(kNoToolNode);
        return MStatus::kFailure;
    }
    return MorvekModifierCmd::redoIt();
}

MStatus MorvekStrokeCmd::redoIt() {
    if (m_fill) {
        MKNode* engine = engineOf(m_node);
        if (!engine || !m_filled || !MorvekPutFilledWorkArea(*engine, m_node, *m_filled)) {
            MGlobal::displayError(kFillLost);
            return MStatus::kFailure;
        }
        return MStatus::kSuccess;
    }
    if (m_replaced) {
        if (MKNode* engine = engineOf(m_node)) MorvekReplaceWorkAreaByTracks(*engine, m_node);
        return MStatus::kSuccess;
    }
    // The host reports the redo as done; the user must learn that the stroke stays undone.
    MGlobal::displayWarning(kRedoWarning);
    return MorvekModifierCmd::redoIt();
}

MStatus MorvekStrokeCmd::undoIt() {
    if (m_replaced) {
        MKNode* engine = engineOf(m_node);
        // A fill's entry takes what the work area holds then, for its redo.
        if (!engine || !MorvekPutBackWorkArea(*engine, m_node, *m_replaced, m_fill ? &m_filled : nullptr)) {
            MGlobal::displayError(m_fill ? kFilledSculptLost : kReplacedLost);
            return MStatus::kFailure;
        }
        return MStatus::kSuccess;
    }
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
