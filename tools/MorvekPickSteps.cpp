/*
 * Exchanges values with the sculpt node and reads mesh data through plugs looked up by name,
 * keeping nothing between calls.
 */
#include "tools/MorvekPickSteps.h"

#include <reze/MFnDependencyNode.h>
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/sculpt/MorvekNode2Codes.h"

int AskBaseLevelCount(const MObject& node, int code, int value) {
    MFnDependencyNode fn(node);
    MPlug param0 = fn.findPlug("param0"), commnad = fn.findPlug("commnad"), execute0 = fn.findPlug("execute0");
    if (param0.isNull() || commnad.isNull() || execute0.isNull()) return -1;
    const MorvekCodeUndo::OwnSend own;
    param0.setValue(0);
    commnad.setValue(code);
    execute0.setValue(value);
    // "param0" carries the request in and the answer out, so it is read only after the write to
    // "execute0".
    return param0.asInt();
}

MObject SourceMeshData(const MObject& source) {
    MFnDependencyNode fn(source);
    // The order is the preference: "inMesh" is tried only when "outMesh" is missing, unreadable or
    // holds null data.
    for (const char* name : {"outMesh", "inMesh"}) {
        MPlug p = fn.findPlug(name);
        MObject data;
        if (!p.isNull() && p.getValue(data) && !data.isNull()) return data;
    }
    return MObject();
}

int ImportCode(int index, bool toPose) {
    if (index == kImportNeutral) return MorvekCode::eImportNeutral;
    return toPose ? MorvekCode::eImportPose : MorvekCode::eImportTarget;
}
