/*
 * Resolves a command's arguments to one node, then turns an index flag into writes on that node's
 * plugs. The two functions share no state, so the caller carries `named` and the plugs from the
 * first to the second. A false start is not always a failure: after help, `status` is kSuccess.
 */
#include "commands/TransferCommandSteps.h"

#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include <reze/MString.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"
#include "reze/util/NodeFinders.h"

bool StartTransferCommand(const MSyntax& syntax, const MArgList& args, const TransferTexts& texts, MArgDatabase& db,
                          MObject& node, bool& named, MStatus& status) {
    named = false;
    node = MObject();
    if (!ParseFlags(syntax, args, texts.badArguments, db, status)) return false;
    if (db.isFlagSet("-h")) {
        MGlobal::displayInfo(texts.help);
        status = MStatus::kSuccess;
        return false;
    }
    MString name;
    MSelectionList list;
    if (db.getCommandArgument(0, name) && list.add(name) && list.length() == 1) {
        MObject item;
        list.getDependNode(0, item);
        if (IsSculptNode(item)) {
            node = item;
            named = true;
            MGlobal::displayInfo(MString(texts.namedInfo) + MFnDependencyNode(item).name());
        }
    } else if (!FindCommandNode(node)) {
        MGlobal::displayWarning(texts.noCurrentNode);
        status = MStatus::kFailure;
        return false;
    }
    // Still null when the single match was of another type, because that branch never reaches
    // FindCommandNode.
    if (node.isNull()) {
        MGlobal::displayWarning(texts.notSculptNode);
        status = MStatus::kFailure;
        return false;
    }
    status = MStatus::kSuccess;
    return true;
}

MStatus SendIndexOperation(const MArgDatabase& db, const IndexOperation& op, bool named, IndexPlugs& plugs,
                           const MObject& mesh) {
    int index = 0;
    MStatus st = db.getFlagArgument(op.flag, 0, index);
    if (!st) {
        MGlobal::displayError(op.badIndex);
        return st;
    }
    // A default-constructed MPlug is null, so an export, which leaves param2 unset, skips both
    // import steps.
    const bool import = !plugs.param2.isNull();
    if (import && named) MGlobal::executeCommand("MorvekInvalidateSwatchFiles", false, false);
    // The operands and the code go in before execute, so they are already in place when the
    // trigger value is written.
    plugs.param0.setValue(index);
    if (import) plugs.param2.setValue(mesh);
    plugs.commnad.setValue(op.code);
    plugs.execute.setValue(op.trigger);
    if (!named) MGlobal::executeCommand(op.releaseBox, false, false);
    return MStatus::kSuccess;
}
