#pragma once
// One stroke sample as both node classes read it from their stroke plugs: the brush locator's
// translation carried into the node's object space and then through the brush adjustment, the
// brush normal, and the screen position. Every failure is shown with the node's message prefix
// ("MorvekNode: " or "MorvekNode2: ") and the sample goes on with what could be read.
#include <reze/MMatrix.h>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>

struct MorvekBrushPlugs {
    MPlug brush, brushNorm, worldToObj, brushadj, screenx, screeny;
};

// The brush point P (homogeneous, times worldToObj, then times brushadj) and the normal N
// ((1, 0, 0) when brushNorm cannot be read). False, after its error, when "brush" holds no
// matrix: the sample is then dropped.
bool MorvekReadBrushPoint(const MorvekBrushPlugs& plugs, const char* prefix, MPoint& P, MVector& N);
// One screen coordinate ("X" or "Y" names it in the messages); 0 when it cannot be read.
float MorvekReadScreenCoordinate(const MPlug& p, const char* prefix, const char* axis);
// The matrix a matrix-data plug holds (identity when it holds none).
MMatrix MorvekPlugMatrix(const MPlug& p);
