/*
 * Readies a protocol command and sends its operations. StartCommand() finds the node, resolves its
 * four plugs and parses the arguments, stopping at the first step that fails. The caller then
 * holds the plugs and runs operations on the node through send(), which is nothing but two
 * attribute writes.
 */
#include "commands/NodeProtocol.h"

#include <reze/MGlobal.h>
#include "commands/MorvekCommandSteps.h"

bool FindCommandNode(MObject& node) {
    MObject mesh;
    return FindCurrentNode(node, mesh);
}

MPlug FindNodePlug(const MFnDependencyNode& node, const char* name, const char* missing, MStatus& status) {
    MPlug p = node.findPlug(name, true, &status);
    if (!status || p.isNull()) {
        // A null plug can come with a success status; it is turned into a failure so that callers
        // need to test only the status.
        if (status) status = MStatus::kFailure;
        MGlobal::displayError(missing);
        return MPlug();
    }
    return p;
}

MStatus ProtocolPlugs::find(const MFnDependencyNode& node, const char* const missing[4]) {
    MPlug* plugs[4] = {&commnad, &execute, &execute0, &param0};
    const char* names[4] = {"commnad", "execute", "execute0", "param0"};
    // The three arrays share one order: i = 2 looks up "execute0", stores it in execute0 and
    // reports its absence with missing[2].
    for (int i = 0; i < 4; ++i) {
        MStatus st;
        *plugs[i] = FindNodePlug(node, names[i], missing[i], st);
        if (!st) return st;
    }
    return MStatus::kSuccess;
}

bool ProtocolPlugs::find(const MObject& node) {
    MFnDependencyNode fn(node);
    commnad = fn.findPlug("commnad");
    execute = fn.findPlug("execute");
    execute0 = fn.findPlug("execute0");
    param0 = fn.findPlug("param0");
    return !commnad.isNull() && !execute.isNull() && !execute0.isNull() && !param0.isNull();
}

void ProtocolPlugs::send(int code, MPlug& trigger, int value) {
    commnad.setValue(code);
    trigger.setValue(value);
}

bool StartCommand(const CommandTexts& texts, const MSyntax& syntax, const MArgList& args, MObject& node,
                  ProtocolPlugs& plugs, MArgDatabase& db, MStatus& status) {
    if (!FindCommandNode(node)) {
        MGlobal::displayWarning(texts.noNode);
        status = MStatus::kSuccess;
        return false;
    }
    status = plugs.find(MFnDependencyNode(node), texts.missingPlug);
    if (!status) return false;
    db = MArgDatabase(syntax, args, &status);
    if (!status) {
        MGlobal::displayError(texts.badArguments);
        return false;
    }
    return true;
}
