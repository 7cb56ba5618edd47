// The sculpt delta's base level as host points.
#include "nodes/common/MorvekDeltaPoints.h"

#include <reze/MFnPointArrayData.h>
#include <reze/MGlobal.h>
#include <reze/MPointArray.h>
#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMesh.h"

using namespace DorvantaSDK;

void MorvekPutBaseDeltaPoints(KNode& node, MPlug answer) {
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    if (!deltaMesh) return;
    KSubdivMesh base(*deltaMesh);
    while (base.GetLevelCount() > 1 && base.RemoveTopLevel()) {
    }
    // The points are the offsets the evaluation adds to the output as they stand: in a session the
    // strokes write object space, and outside one the work area holds the evaluated (object-space)
    // delta too, loaded through the bases. Putting them through the bases again would turn them
    // away from the surface that the user sees.
    const int n = base.GetLevelVertCount(0);
    MPointArray points(static_cast<unsigned int>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        const KPoint3* v = base.GetLevelVert(i, 0);
        if (v) points[static_cast<unsigned int>(i)] = MPoint(v->x, v->y, v->z);
    }
    MStatus st;
    MFnPointArrayData fn;
    MObject data = fn.create(points, &st);
    if (!st || data.isNull()) {
        MGlobal::displayError("Morvek: can not create point array object.");
        answer.setValue(MObject());
        return;
    }
    if (!answer.setValue(data)) MGlobal::displayError("Morvek: can not create point array object.");
}
