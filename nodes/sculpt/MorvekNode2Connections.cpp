// The node's reactions to connections: the sculpt tool starts a stroke by connecting its cursor
// locator to "brush" and ends it by disconnecting; anim curves on the track elements get their
// key-edit callbacks; the stencil and reference-image locators get their display objects.
#include <reze/MGlobal.h>
#include "core/foundation/KLog.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekTrackCurves.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

namespace {
// An element of the array attribute, whatever its index.
bool isElementOf(const MPlug& p, MorvekAttr::Id a) {
    return p.isElement() && p.array().attribute() == MorvekNode2::attr(a);
}
}  // namespace

MStatus MorvekNode2::connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc) {
    LogStepIfOpen((MString("connected ") + plug.name() + "-->" + otherPlug.name()).asChar());
    const MString name = plug.partialName();
    if (name == "br") {
        try {
            InitTransform();
        } catch (...) {
            LogStepIfOpen("!!! exception in InitTransform !!!");
        }
    } else if (isElementOf(plug, aSubTracks)) {
        // Element i is track i's: its curve's key edits go to that track (every track plays, so
        // each curve holds its own track's keys). An element past the tracks goes to none.
        DorvantaSDK::KMorphControl2* track = MorvekTrackOfElement(GetControls(), static_cast<int>(plug.logicalIndex()));
        if (track && MorvekNodeServiceSlots().addTrackKeyEditCallback)
            MorvekNodeServiceSlots().addTrackKeyEditCallback(track, plug);
    } else if (isElementOf(plug, aGroupTracks)) {
        const int group = static_cast<int>(plug.logicalIndex());
        DorvantaSDK::KGroupControl* control = group >= 0 ? GetGroupControl(group) : nullptr;
        if (control && MorvekNodeServiceSlots().addGroupKeyEditCallback)
            MorvekNodeServiceSlots().addGroupKeyEditCallback(control, plug);
    } else if (name == "scb") {
        putData(this->plug(aStencilCbk), MorvekStencilCallback(this));
    } else if (name == "rcb") {
        putData(this->plug(aRefimageCbk), MorvekRefImageCallback(this));
    }
    return MPxNode::connectionMade(plug, otherPlug, asSrc);
}

MStatus MorvekNode2::connectionBroken(const MPlug& plug, const MPlug& otherPlug, bool asSrc) {
    LogStepIfOpen((MString("disconnected ") + plug.name() + " X " + otherPlug.name()).asChar());
    const MString name = plug.partialName();
    if (name == "br") {
        try {
            FinishTransform(true);   // the node's own stroke end
            if (!this->plug(aDisplayCbk).isNull()) passSurfaceCallback();
        } catch (...) {
            LogStepIfOpen("!!! exception in FinishTransform !!!");
        }
        DorvantaSDK::KColorDelta* colors = GetColorDelta();
        if (getAffectStencil() && colors && !colors->IsStencilEmpty()) {
            this->plug(aUseStencil).setValue(true);
            MGlobal::executeCommand("morvekUpdateUseStencilBoxes", false, false);
        }
    } else if (name == "it") {
        MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    }
    return MPxNode::connectionBroken(plug, otherPlug, asSrc);
}
