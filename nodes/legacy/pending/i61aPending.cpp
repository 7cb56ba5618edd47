// Members of the legacy node that other work builds; these bodies only let this branch link and
// run until that work lands.
#include <reze/M3dView.h>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MTime.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "plugin/SkinJoints.h"
#include "reze/binding/MKJoint.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

void MorvekNode::clearSubTrackCurves() {
    MPlug tracks = plug(aSubTracks);
    const unsigned int n = tracks.numElements();
    for (unsigned int i = 0; i < n; ++i) {
        MStatus st;
        MPlug element = tracks.elementByLogicalIndex(i, &st);
        if (!st || element.isNull() || !element.isConnected()) continue;
        MFnAnimCurve curve(element, &st);
        if (!st) continue;
        for (unsigned int k = curve.numKeys(); k > 0; --k) curve.remove(k - 1);
    }
}

int MorvekNode::updateActiveSubTrackCurve() {
    KControlCollection* tracks = getControlCollection();
    if (!tracks) {
        MGlobal::displayError("MorvekNode: null animation controller collection.");
        return 0;
    }
    const int active = tracks->GetActive();
    if (active < 0) return -1;
    MPlug subTracks = plug(aSubTracks);
    MStatus st;
    MPlug element = subTracks.elementByLogicalIndex(static_cast<unsigned int>(active), &st);
    if (!st || element.isNull()) {
        subTracks.setNumElements(static_cast<unsigned int>(tracks->GetCount()));
        element = subTracks.elementByLogicalIndex(static_cast<unsigned int>(active), &st);
        if (!st || element.isNull()) {
            MGlobal::displayError("MorvekNode: can not find active track plug.");
            return 0;
        }
    }
    if (!element.isConnected()) {
        MDGModifier unexecuted;
        morvekcodes::createTrackCurve(element, &st, &unexecuted);
        if (!st) MGlobal::displayError("MorvekNode: can not create animation node for sub track.");
    }
    MFnAnimCurve curve(element, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode: can not attach MFnAnimCurve function set to track plug.");
        return 0;
    }
    KMorphControl2* track = tracks->GetControl(active);
    if (!track) return 0;
    for (KMorphKey* key = track->FirstKey(); key; key = track->NextKey()) {
        const MTime at(key->GetTime() / 4000.0, MTime::kSeconds);
        curve.addKey(at, static_cast<double>(key->GetValue()), MFnAnimCurve::kTangentGlobal,
                     MFnAnimCurve::kTangentGlobal, nullptr, &st);
        if (!st) MGlobal::displayError("MorvekNode: can not add key MFnAnimCurve\n");
    }
    return 0;
}

// This node builds no multi-mesh composition yet (its multi-sculpt hooks refuse), so there is none
// to split or refresh.
void MorvekNode::splitCompositionQuiet() {}
void MorvekNode::refreshComposition() {}

void MorvekNode::applyPoseToJoints(int pose) {
    if (pose < 0 || pose >= static_cast<int>(GetPoses().size())) {
        MGlobal::displayError("MorvekNode: there is no pose target with such index.");
        return;
    }
    KMorphTarget* target = GetPoses()[static_cast<size_t>(pose)];
    MObjectArray joints;
    if (!target || !CollectJoints(thisMObject(), joints)) return;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MString name = MFnDependencyNode(joints[k]).name();
        for (KJoint* record : target->Joints()) {
            auto* j = dynamic_cast<MKJoint*>(record);
            if (j && j->GetName() && name == j->GetName()) j->Set(joints[k], true, true, true, false);
        }
    }
    M3dView::active3dView().refresh();
}
