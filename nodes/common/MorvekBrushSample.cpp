// The stroke-sample reading both node classes share.
#include "nodes/common/MorvekBrushSample.h"

#include <reze/MFnMatrixData.h>
#include <reze/MGlobal.h>
#include <reze/MTransformationMatrix.h>

namespace {

void error(const char* prefix, const char* text) { MGlobal::displayError(MString(prefix) + text); }

}  // namespace

MMatrix MorvekPlugMatrix(const MPlug& p) {
    MObject data;
    p.getValue(data);
    MStatus st;
    MFnMatrixData fn(data, &st);
    return st ? fn.matrix() : MMatrix();
}

bool MorvekReadBrushPoint(const MorvekBrushPlugs& plugs, const char* prefix, MPoint& P, MVector& N) {
    MObject value;
    if (!plugs.brush.getValue(value)) error(prefix, "can not get value from brush plug\n");
    if (!value.hasFn(MFn::kMatrixData)) {
        error(prefix, "object grabbed from brush plug is not matrix\n");
        return false;
    }
    MStatus st;
    MFnMatrixData data(value, &st);
    const MTransformationMatrix transform = data.transformation(&st);
    if (!st) error(prefix, "can not get the fransformation from MFnMatrixData\n");
    const MVector translation = transform.getTranslation(MSpace::kTransform, &st);
    if (!st) MGlobal::displayWarning(MString(prefix) + "can not get translation from MTransformationMarix\n");
    P = MPoint(translation.x, translation.y, translation.z, 1.0);

    N = MVector(1.0, 0.0, 0.0);
    if (plugs.brushNorm.isNull()) {
        error(prefix, "can not find the brushNormal plug\n");
    } else if (!plugs.brushNorm.isCompound()) {
        error(prefix, "brushNormal is not compound attribute\n");
    } else {
        for (unsigned int k = 0; k < 3; ++k) plugs.brushNorm.child(k).getValue(N[k]);
    }
    P = P * MorvekPlugMatrix(plugs.worldToObj);
    P = P * MorvekPlugMatrix(plugs.brushadj);
    return true;
}

float MorvekReadScreenCoordinate(const MPlug& p, const char* prefix, const char* axis) {
    if (p.isNull()) {
        error(prefix, (MString("can not find the screen") + axis + " plug\n").asChar());
        return 0.0f;
    }
    float value = 0.0f;
    if (!p.getValue(value)) {
        error(prefix, (MString("can not get value from scrren") + axis + " plug\n").asChar());
        return 0.0f;
    }
    return value;
}
