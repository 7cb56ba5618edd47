/*
 * Gathers scene nodes by a test and passes operation codes to them through plug writes.
 * SendToSculptNodes joins the two, sending one code to each node that IsSculptNode accepts.
 */
#include "commands/SceneNodeProtocol.h"

#include <reze/MFn.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MPlug.h>
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"

MObjectArray SceneNodesWhere(bool (*accept)(const MObject&)) {
    MObjectArray nodes;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        MObject node = it.thisNode();
        if (accept(node)) nodes.append(node);
    }
    return nodes;
}

bool SendNodeCode(const MObject& node, int code, const char* trigger, int value, const char* commandPlugError,
                  const char* exePlugError) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    MPlug command = fn.findPlug("commnad", &st);
    if (!st || command.isNull()) {
        if (commandPlugError) MGlobal::displayError(commandPlugError);
        return false;
    }
    // The trigger is looked up before the code is written, so a missing trigger can't leave a new
    // code behind in the node.
    MPlug exe = fn.findPlug(trigger, &st);
    if (!st || exe.isNull()) {
        if (exePlugError) MGlobal::displayError(exePlugError);
        return false;
    }
    command.setValue(code);
    // This write must come last, since the operation it runs takes the code set just above.
    exe.setValue(value);
    return true;
}

void SendToSculptNodes(int code, int trigger, const char* commandPlugError, const char* exePlugError) {
    // The result of each send is ignored, so one node lacking a plug doesn't keep the rest from
    // getting the code.
    MObjectArray nodes = SceneNodesWhere(IsSculptNode);
    for (unsigned int i = 0; i < nodes.length(); ++i)
        SendNodeCode(nodes[i], code, "execute", trigger, commandPlugError, exePlugError);
}
