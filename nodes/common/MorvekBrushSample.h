#pragma once
// One stroke sample as both node classes read it from their stroke plugs: the brush locator's
// translation carried into the node's object space and then through the brush adjustment, the
// brush normal, and the screen position; and the start of a stroke as the sculpt tool leaves it. Every failure is shown with the node's message prefix
// ("MorvekNode: " or "MorvekNode2: ") and the sample goes on with what could be read.
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>

struct MorvekBrushPlugs {
    MPlug brush, brushNorm, worldToObj, brushadj, screenx, screeny;
};

// The brush point P (homogeneous, times worldToObj, then times brushadj) and the normal N
// ((1, 0, 0) when brushNorm cannot be read). False, after its error, when "brush" holds no
// matrix, or when P or N is no finite point (a broken matrix upstream would spread NaN through the
// sculpt): the sample is then dropped.
bool MorvekReadBrushPoint(const MorvekBrushPlugs& plugs, const char* prefix, MPoint& P, MVector& N);
// One screen coordinate ("X" or "Y" names it in the messages); 0 when it cannot be read.
float MorvekReadScreenCoordinate(const MPlug& p, const char* prefix, const char* axis);
// The matrix a matrix-data plug holds (identity when it holds none).
MMatrix MorvekPlugMatrix(const MPlug& p);

// The start of a stroke: the point the tool wrote into "startX", "startY" and "startZ" and the two
// points a brush radius `radius` away from it along `side`, all three carried by the matrices of
// `worldToObj` and then `brushadj`. A start coordinate that cannot be read is shown and stays 0.
void MorvekReadStrokeStart(const MObject& node, const MPlug& worldToObj, const MPlug& brushadj, float radius,
                           const MVector& side, const char* prefix, MPoint& start, MPoint& plus, MPoint& minus);
// The rest of a stroke start: the sculpt mode ("sculptMode"), the screen position ("screenx",
// "screeny") and the brush normal (the three children of `brushNorm`; zero when it is no such
// compound). What cannot be read is shown (all but the normal) and stays 0.
void MorvekReadStrokeInputs(const MObject& node, const MPlug& brushNorm, const char* prefix, int& mode,
                            float& screenX, float& screenY, MVector& normal);
