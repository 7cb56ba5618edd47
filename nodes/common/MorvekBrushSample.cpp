// The stroke-sample reading both node classes share.
#include "nodes/common/MorvekBrushSample.h"

#include <cmath>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MGlobal.h>
#include <reze/MTransformationMatrix.h>

namespace {

void error(const char* prefix, const char* text) { MGlobal::displayError(MString(prefix) + text); }

bool isFinite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

}  // namespace

// The result of getValue is not checked here: attaching the function set to the data decides. Data
// that is no matrix fails the attach and gives the identity, so a caller can multiply by the
// result without testing it.
MMatrix MorvekPlugMatrix(const MPlug& p) {
    MObject data;
    p.getValue(data);
    MStatus st;
    MFnMatrixData fn(data, &st);
    return st ? fn.matrix() : MMatrix();
}

bool MorvekReadBrushPoint(const MorvekBrushPlugs& plugs, const char* prefix, MPoint& P, MVector& N) {
    MObject value;
    // A failed read does not return here. If it leaves the value empty, the type test below fails
    // as well, so two errors appear before the sample is dropped.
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
    // The weight of 1 lets the translation part of the two matrices below move the point.
    P = MPoint(translation.x, translation.y, translation.z, 1.0);

    N = MVector(1.0, 0.0, 0.0);
    if (plugs.brushNorm.isNull()) {
        error(prefix, "can not find the brushNormal plug\n");
    } else if (!plugs.brushNorm.isCompound()) {
        error(prefix, "brushNormal is not compound attribute\n");
    } else {
        for (unsigned int k = 0; k < 3; ++k) plugs.brushNorm.child(k).getValue(N[k]);
    }
    // Points are row vectors, so the matrix multiplied first acts first. With a worldToObj that
    // moves by (1, 0, 0) and a brushadj that scales by 2, the origin ends at (2, 0, 0); swapped,
    // it would end at (1, 0, 0). N is not carried through either matrix.
    P = P * MorvekPlugMatrix(plugs.worldToObj);
    P = P * MorvekPlugMatrix(plugs.brushadj);
    // Tested after both products, so that a NaN from either matrix is caught as well as one from
    // the plugs.
    if (!isFinite(P.x, P.y, P.z) || !isFinite(N.x, N.y, N.z)) {
        error(prefix, "brush sample is not a finite point\n");
        return false;
    }
    return true;
}

float MorvekReadScreenCoordinate(const MPlug& p, const char* prefix, const char* axis) {
    if (p.isNull()) {
        // The joined message is a temporary that lives until the call ends, so its asChar pointer
        // must not be kept beyond it.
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

void MorvekReadStrokeStart(const MObject& node, const MPlug& worldToObj, const MPlug& brushadj, float radius,
                           const MVector& side, const char* prefix, MPoint& start, MPoint& plus, MPoint& minus) {
    MFnDependencyNode fn(node);
    float at[3] = {0.0f, 0.0f, 0.0f};
    const char* axes[3] = {"startX", "startY", "startZ"};
    for (int k = 0; k < 3; ++k) {
        MStatus st;
        MPlug p = fn.findPlug(axes[k], &st);
        if (!st || p.isNull()) {
            error(prefix, (MString("can not grab the ") + axes[k] + " plug\n").asChar());
        } else if (!p.getValue(at[k])) {
            // Clears whatever the failed read may have left; the other coordinates are still read.
            at[k] = 0.0f;
            error(prefix, (MString("can not get value from ") + axes[k] + " plug\n").asChar());
        }
    }
    start = MPoint(at[0], at[1], at[2], 1.0);
    // Offset before the matrices, so their scaling also applies to the radius. A start of (1, 0,
    // 0) with side (0, 1, 0) and radius 2 gives (1, 2, 0) and (1, -2, 0). The length of `side`
    // multiplies the radius.
    plus = start + side * radius;
    minus = start - side * radius;
    const MMatrix toObject = MorvekPlugMatrix(worldToObj);
    const MMatrix adjust = MorvekPlugMatrix(brushadj);
    start = start * toObject * adjust;
    plus = plus * toObject * adjust;
    minus = minus * toObject * adjust;
}

void MorvekReadStrokeInputs(const MObject& node, const MPlug& brushNorm, const char* prefix, int& mode,
                            float& screenX, float& screenY, MVector& normal) {
    MFnDependencyNode fn(node);
    mode = 0;
    MStatus st;
    MPlug p = fn.findPlug("sculptMode", &st);
    if (!st || p.isNull())
        error(prefix, "can not grab the sculptMode plug\n");
    else if (!p.getValue(mode)) {
        mode = 0;
        error(prefix, "can not get value from sculptMode plug\n");
    }
    screenX = MorvekReadScreenCoordinate(fn.findPlug("screenx"), prefix, "X");
    screenY = MorvekReadScreenCoordinate(fn.findPlug("screeny"), prefix, "Y");
    // The fallback differs from the (1, 0, 0) of MorvekReadBrushPoint. The tests below run in
    // order, so children are counted only on a compound plug.
    normal = MVector(0.0, 0.0, 0.0);
    if (!brushNorm.isNull() && brushNorm.isCompound() && brushNorm.numChildren() >= 3)
        normal = MVector(brushNorm.child(0).asFloat(), brushNorm.child(1).asFloat(), brushNorm.child(2).asFloat());
}
