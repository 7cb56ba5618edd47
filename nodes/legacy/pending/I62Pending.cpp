// Members other branches supply, defined here only so that this branch links; this file goes when
// those branches land.
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"

using namespace MorvekLegacyAttr;

// Every key of the curves on the connected "subTracks" elements removed.
void MorvekNode::clearSubTrackCurves() { morvekcodes::clearArrayCurves(plug(aSubTracks)); }

// Keying the active track's curve from its key list comes with the track-curve branch.
void MorvekNode::rekeyActiveSubTrack() {}

// The mesh-data import comes with the mesh-data branch.
void MorvekNode::importMeshData() {}
