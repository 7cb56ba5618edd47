#pragma once
// Steps the import-target picking tools share: the base level's counts asked of the sculpt node,
// a source mesh's vertex count and data, and the import request's code.
#include <reze/MObject.h>
#include <reze/MPlug.h>

// The destination the index means: -1 the neutral, 0 and more a target or pose.
const int kImportNeutral = -1;
// No destination chosen yet (the pick tool only).
const int kImportUnset = -2;
// What the UI scripts pass for the neutral.
const int kImportNeutralArgument = 1000;

// Asks the node for the vertex (code 94) or triangle (code 95) count of its base level: "param0"
// = 0, the code, then `value` into "execute0"; the answer is in "param0". -1 when a plug is missing.
int AskBaseLevelCount(const MObject& node, int code, int value);

// The mesh data a source offers: its "outMesh" value, else its "inMesh" value; null when neither
// gives data.
MObject SourceMeshData(const MObject& source);

// The import code of a destination: the neutral, else a pose when `toPose`, else a target.
int ImportCode(int index, bool toPose);
