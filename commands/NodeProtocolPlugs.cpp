/*
 * Binds three plugs of one node by name and runs operations through them by plain attribute
 * writes.
 */
#include "commands/NodeProtocolPlugs.h"

#include <reze/MFnDependencyNode.h>

bool NodeProtocolPlugs::find(const MObject& node, const char* triggerName) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (!st) return false;
    // Each lookup has its own status, so a later success can not hide an earlier failure.
    MStatus a, b, c;
    commnad = fn.findPlug("commnad", &a);
    trigger = fn.findPlug(triggerName, &b);
    param0 = fn.findPlug("param0", &c);
    return a && b && c && !commnad.isNull() && !trigger.isNull() && !param0.isNull();
}

void NodeProtocolPlugs::send(int code, int value) {
    commnad.setValue(code);
    trigger.setValue(value);
}

int NodeProtocolPlugs::ask(int code, int value) {
    send(code, value);
    int answer = 0;
    param0.getValue(answer);
    return answer;
}
