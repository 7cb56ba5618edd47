/*
 * Looks up a plug by name; a failed status and a null plug both count as missing and show the
 * caller's text.
 */
#include "tools/MorvekNodePlug.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>

MPlug ToolNodePlug(const MObject& node, const char* name, const char* missing) {
    MStatus st;
    MPlug p = MFnDependencyNode(node).findPlug(name, true, &st);
    if (!st || p.isNull()) {
        MGlobal::displayError(missing);
        return MPlug();
    }
    return p;
}
