// Steps shared by the sculpt node's level, track and group operations: the saved-state refresh,
// the follower protocol, the anim curves of "subTracks" and "groupTracks", and MEL.
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekTrackCurves.h"

#include <reze/MDGModifier.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MTime.h>
#include "core/morph/KGroupControl.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"

using namespace MorvekAttr;

namespace morvekcodes {

namespace {
const char* const kWho = "MorvekNode2: ";
}  // namespace

void sendToFollowers(MorvekNode2& node, int code, const char* trigger, int value,
                     const std::function<void(MFnDependencyNode&)>& operands) {
    // The followers have finished when this call returns, so `operands` may capture the caller's
    // locals by reference.
    MorvekSendToFollowers(node.plug(aFollowers), code, trigger, value, operands);
}

MObject createTrackCurve(const MPlug& element, MStatus* status, MDGModifier* modifier) {
    return MorvekCreateTrackCurve(element, status, modifier);
}

void clearArrayCurves(const MPlug& arrayPlug) { MorvekClearArrayCurves(arrayPlug); }

int rewriteTrackCurves(MorvekNode2& node) {
    return MorvekRewriteTrackCurves(node.getControlCollection(), node.plug(aSubTracks), kWho);
}

void rewriteCurves(MorvekNode2& node) {
    // The returned -1 is dropped on purpose of order: group curves are rewritten even when no
    // track is active.
    rewriteTrackCurves(node);
    MorvekRewriteGroupCurves(node, node.plug(aGroupTracks), kWho);
}

// For (1.0, 2.0) the halves are 0x3F800000 and 0x40000000, giving the bits 0x400000003F800000,
// which read as a double just over 2. Only the bits carry meaning, so arithmetic on the value
// destroys the point.
double packPadPoint(float x, float y) { return MorvekPackPadPoint(x, y); }

void rekeyGroupTrack(MorvekNode2& node, int group) {
    MorvekRekeyGroupTrack(node, node.plug(aGroupTracks), group, kWho);
}

MStatus runMel(const MString& command) { return MGlobal::executeCommand(command, false, false); }

// The amount is relative and calls add up: from 24, applyAnimState's 100 gives 124 and
// setGroupSetting's -1000 gives -976.
void moveEvalTime(MorvekNode2& node, double amount) { node.changeStamp += amount; }

bool keyPhonemeTrack(MorvekNode2& node, const MTime& time, int keyValue, bool phonemesOnly) {
    // The collection is dereferenced before the helper runs, so callers must have a non-null one,
    // which ZeroWork tests for itself.
    return MorvekKeyActiveTrack(*node.getControlCollection(), node.plug(aSubTracks), node.thisMObject(), time,
                                keyValue, phonemesOnly, kWho);
}

}  // namespace morvekcodes
