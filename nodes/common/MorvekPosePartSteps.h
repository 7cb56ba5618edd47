#pragma once
// Steps over the pose parts that both node classes share: the joint RBF delta made from the skin
// cluster upstream, the weights of a part filled from it, the parts highlight painted into the
// vertex colours, the joint highlight, and the part selected in the user interface. Messages start
// with the caller's prefix ("MorvekNode: " or "MorvekNode2: "). Main thread only.
#include <reze/MObject.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

namespace DorvantaSDK {
class KJointRBFdelta;
class KNode;
}  // namespace DorvantaSDK

// The items of a comma-separated list with their leading blanks removed.
MStringArray MorvekListItems(const MString& text);

// The engine's joint RBF delta, made from the skin cluster upstream of `self` when missing; null
// after "skin cluster is not connected." or "can not compute mask, null PSD.".
DorvantaSDK::KJointRBFdelta* MorvekPoseRbfDelta(DorvantaSDK::KNode& node, const MObject& self, const char* prefix);

// Gives part `index` its weights when it has none: a weight mesh like the sculpt delta's, filled
// from the RBF delta's joints at the finest level. False only when the RBF delta cannot be had.
bool MorvekFillPartWeights(DorvantaSDK::KNode& node, const MObject& self, int index, const char* prefix);

// Scales the weights of every other part by one minus the weight of part `selected`, vertex by
// vertex at the finest level, filling missing weights first. False when the selected part's
// weights cannot be had.
bool MorvekSubtractPartFromOthers(DorvantaSDK::KNode& node, const MObject& self, int selected, const char* prefix);

// Shows the highlight over the painted colours (kept aside while it shows): clears the colour
// store, then paints the weights of the active parts (summed per vertex; the
// first part of the list replaces instead of adding) at the weight meshes' finest level. With
// `opaque` the first part also sets the alpha to 1. Nothing without a colour delta; without pose
// parts a highlight shown ends, and the painted colours are then the artist's.
void MorvekPaintPartsHighlight(DorvantaSDK::KNode& node, const MObject& self, const char* prefix, bool opaque);

// Ends a highlight shown over the painted colours: the user's colours come back as they were
// before it showed (a warning when the node's levels changed meanwhile); false when none showed.
bool MorvekUncoverPaint(DorvantaSDK::KNode& node);
// Ends the highlight and switches the host's coloured shaded display off.
void MorvekHidePartsHighlight(DorvantaSDK::KNode& node);

// Paints the summed skin weights of the named joints (comma-separated) into the vertex colours;
// true when it painted (false for an empty list and after an error). A joint whose weight count
// differs from the base vertex count is refused with an error when `refuseCountMismatch`
// (the legacy node), else painted over the vertices both have.
bool MorvekShowJointHighlight(DorvantaSDK::KNode& node, const MObject& self, const MString& names,
                              bool refuseCountMismatch = true);

// The part selected in the user interface for the parts-mask operations, or -1 after the warning
// or error that says why none can be used (a multi-mesh composition, no parts, none selected).
int MorvekSelectedPosePart(DorvantaSDK::KNode& node, const char* prefix);
