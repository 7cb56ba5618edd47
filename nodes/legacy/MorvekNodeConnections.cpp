// The legacy node's reactions to connections: the sculpt tool starts a stroke by connecting its
// brush locator to "brush" and ends it by disconnecting; the anim curves on the track elements
// get their key-edit callbacks; the stencil and reference-image locators get the node's display
// objects. Only true elements of "subTracks" and "groupTracks" take callbacks: other plugs whose
// short names share the first letters ("sten", "stX") are not tracks.
#include <reze/MGlobal.h>
#include "core/foundation/KLog.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekTrackCurves.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekLegacyAttr;

bool MorvekNode::isElementOf(const MPlug& p, MorvekLegacyAttr::Id a) {
    return p.isElement() && p.array().attribute() == attr(a);
}

MStatus MorvekNode::connectionMade(const MPlug& own, const MPlug& other, bool asSrc) {
    if (DorvantaSDK::GetLogFile()) LogStepIfOpen((MString("connected ") + own.name() + "-->" + other.name()).asChar());
    const MString name = own.partialName();
    if (name == "br") {
        InitTransform();
    } else if (isElementOf(own, aSubTracks)) {
        // Element i is track i's: its curve's key edits go to that track (every track plays, so
        // each curve holds its own track's keys). An element past the tracks goes to none.
        DorvantaSDK::KMorphControl2* control = MorvekTrackOfElement(GetControls(), static_cast<int>(own.logicalIndex()));
        if (control && MorvekNodeServiceSlots().addTrackKeyEditCallback)
            MorvekNodeServiceSlots().addTrackKeyEditCallback(control, own);
    } else if (isElementOf(own, aGroupTracks)) {
        const int group = static_cast<int>(own.logicalIndex());
        DorvantaSDK::KGroupControl* control = group >= 0 ? GetGroupControl(group) : nullptr;
        if (control && MorvekNodeServiceSlots().addGroupKeyEditCallback)
            MorvekNodeServiceSlots().addGroupKeyEditCallback(control, own);
    } else if (name == "scb") {
        MorvekNode2::putData(plug(aStencilCbk), MorvekStencilCallback(this));
    } else if (name == "rcb") {
        MorvekNode2::putData(plug(aRefimageCbk), MorvekRefImageCallback(this));
    }
    return MPxNode::connectionMade(own, other, asSrc);
}

MStatus MorvekNode::connectionBroken(const MPlug& own, const MPlug& other, bool asSrc) {
    if (DorvantaSDK::GetLogFile()) LogStepIfOpen((MString("disconnected ") + own.name() + " X " + other.name()).asChar());
    const MString name = own.partialName();
    if (name == "br") {
        FinishTransform(true);
        // A stroke that painted the stencil switches its use on.
        DorvantaSDK::KColorDelta* colors = GetColorDelta();
        if (getAffectStencil() && colors && !colors->IsStencilEmpty()) {
            plug(aUseStencil).setValue(true);
            MGlobal::executeCommand("morvekUpdateUseStencilBoxes", false, false);
        }
    }
    if (name == "it") MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    return MPxNode::connectionBroken(own, other, asSrc);
}
