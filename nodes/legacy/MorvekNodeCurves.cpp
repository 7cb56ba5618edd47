// The legacy node's track and group-track curves: the host-side copies of the keys of its tracks
// ("subTracks") and of its group controls ("groupTracks"), written from the core key lists and
// emptied by the command codes that rewrite them.
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/legacy/MorvekNode.h"

using namespace MorvekLegacyAttr;

namespace {
const char* const kWho = "MorvekNode: ";
}  // namespace

void MorvekNode::clearSubTrackCurves() { MorvekClearArrayCurves(plug(aSubTracks)); }

void MorvekNode::clearGroupTrackCurves() { MorvekClearArrayCurves(plug(aGroupTracks)); }

int MorvekNode::updateActiveSubTrackCurve() {
    return MorvekRewriteTrackCurves(getControlCollection(), plug(aSubTracks), kWho);
}

void MorvekNode::rewriteCurves() {
    updateActiveSubTrackCurve();
    MorvekRewriteGroupCurves(*this, plug(aGroupTracks), kWho);
}

void MorvekNode::updateGroupTrackCurve(int group) { MorvekRekeyGroupTrack(*this, plug(aGroupTracks), group, kWho); }
