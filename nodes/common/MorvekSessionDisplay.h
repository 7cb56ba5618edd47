#pragma once
// Display steps of a sculpt session that both node classes take: the visibility of shapes, the
// matrix held by a matrix plug, the display cache's box from the octree, the world matrix of
// the one shape a node output feeds, the search for the mesh shape a node deforms, and putting a
// copy of a data value on a typed plug. Main thread only.
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

namespace DorvantaSDK {
class KDisplayCache;
class KOctTree;
}  // namespace DorvantaSDK
class MPxData;
class MKDisplayStencilObj;

// Sets the node's "visibility"; false when the node has none.
bool MorvekSetVisibility(const MObject& node, bool visible);
// The display cache's bounding box from the octree's bounds, when both exist and the octree has
// bounds.
void MorvekBoxFromTree(DorvantaSDK::KDisplayCache* cache, DorvantaSDK::KOctTree* tree);
// The world matrix (and, when asked, the transform) of the node that `output` feeds; false unless
// it feeds exactly one valid plug whose node has a world transform.
bool MorvekOutputWorld(const MPlug& output, MMatrix& world, MObject* transform);
// Puts the session's display shape where the node's output is: the shape's own `transform` takes
// the matrix of the transformGeometry nodes downstream of `node` (the identity without one) times
// `above` (the identity for a transform under the output's transform, the output's world matrix for
// one at the top), since the output is the node's mesh carried by those nodes. The views then draw
// the shape in full.
void MorvekPlaceSessionShape(const MObject& node, const MObject& transform, const MMatrix& above);
// Sets the visibility of the mesh shape fed by `output`: the node it feeds when that is a shape,
// else the first shape downstream of it. False after an error whose text begins with `prefix`
// ("no outputGeom connections", "single output connection expected", ...). `shape`, when given,
// receives the shape set.
bool MorvekSetFedShapeVisibility(const MPlug& output, bool visible, const MString& prefix, MObject* shape = nullptr);
// Sets a new data object holding a copy of `value` on `target`.
MStatus MorvekPutData(const MPlug& target, const MPxData& value);
// The stencil editing switch ("porjEditMush") of a node now reads `editing`. Switched on, the
// stencil enters warp mode, keeps `sculptMode` and the tool's brush goes to mode 0; switched
// off, the warp is baked into the pattern and, when `restoreMode` (the tool is not itself
// switching editing off), the tool's brush gets the kept mode back.
void MorvekStencilEditingSwitched(MKDisplayStencilObj& stencil, bool editing, int sculptMode, bool restoreMode);
