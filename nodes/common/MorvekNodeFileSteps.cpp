// The restore, import and export steps shared by both node classes.
#include "nodes/common/MorvekNodeFileSteps.h"

#include <cstdio>
#include <string>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/binding/MKNode.h"

namespace {

// Writes a plug on a node that may lack the attribute: a null plug is passed over without a
// message. T picks the setValue overload, so a float attribute needs 1.0f rather than 1.
template <typename T>
void setIfPresent(MFnDependencyNode& node, const char* name, T value) {
    MPlug p = node.findPlug(name);
    if (!p.isNull()) p.setValue(value);
}

}  // namespace

// Takes the number apart as major * 1000 + minor * 100 + patch: 12045 gives 12, then (12045 -
// 12000) / 100 = 0, then 12045 % 100 = 45, so "v 12.0.45".
MString MorvekVersionText(int version) {
    const int major = version / 1000;
    const int minor = (version - 1000 * major) / 100;
    const int patch = version % 100;
    char text[48];
    // The second format writes the zero itself, so a patch of 3 shows as "03" and can not be taken
    // for 30.
    std::snprintf(text, sizeof text, patch >= 10 ? "v %i.%i.%i" : "v %i.%i.0%i", major, minor, patch);
    return MString(text);
}

bool MorvekExportNodeFile(MKNode& node, DorvantaSDK::KChunkStream& holder, const MString& path, int version,
                          const char* prefix) {
    // The state goes into the holder first and the path is not touched before SaveFile, so the
    // catch has nothing to undo on disk.
    try {
        holder.BeginWrite();
        node.WriteTo(holder);
        holder.EndWrite();
    } catch (...) {
        MGlobal::displayError(MString(prefix) + "exception occured.");
        return false;
    }
    if (holder.SaveFile(path.asChar(), version)) return true;
    MGlobal::displayError("Dorvanta: failed to write to file " + path);
    return false;
}

bool MorvekImportNodeFile(MKNode& node, DorvantaSDK::KChunkStream& holder, const MString& path, int version,
                          const char* versionText, int32_t& written) {
    // Reset first, so that a failed load does not leave the caller looking at the old value of its
    // own variable.
    written = 0;
    if (!holder.LoadFile(path.asChar(), written)) {
        MGlobal::displayError("Dorvanta: failed to read from file " + path);
        return false;
    }
    if (written != version)
        MGlobal::displayInfo(MString("Morvek: importing node that was exported by different version of Dorvanta:\n") +
                             "current " + versionText + " exported " + MorvekVersionText(written));
    // Tested before the caches are cleared, so a file that holds nothing leaves the node's caches
    // alone.
    if (!holder.GetData() || holder.GetSize() == 0) {
        MGlobal::displayError("Dorvanta: no data from file " + path);
        return false;
    }
    // From here on the caches and octrees are gone even when the read below is refused and the old
    // state stays.
    node.ClearDisplayCaches();
    node.ClearOctTrees();
    // The state of another mesh would replace every shape with one the node's mesh can not take:
    // a file whose base vertex count differs is read and undone, in words naming both counts.
    auto baseCount = [&node]() {
        // Level 0 is the base mesh. No delta mesh, or one without levels, counts as 0, which the
        // check below takes as nothing to compare with.
        const DorvantaSDK::KSubdivMesh* delta = node.GetDeltaMesh();
        return delta && delta->GetLevelCount() > 0 ? delta->GetLevelVertCount(0) : 0;
    };
    // Has to be taken before the read: the lambda looks at the delta mesh the node has at that
    // moment, and during the check below that is the file's.
    const int count = baseCount();
    int read = 0;
    // The check runs with the file's state already in the node. With count 8, a file of 8 vertices
    // passes and one of 12 is refused, which the -4 branch reports; with count 0 every file passes
    // the check. `read` lives outside the lambda because the message needs it after the state is
    // undone.
    const int rc = node.ReadFromKeeping(holder, [&]() {
        read = baseCount();
        return count == 0 || read == count;
    });
    if (rc == -4) {
        MGlobal::displayError("Dorvanta: can not import the node file " + path + ": it holds " +
                              MString(std::to_string(read).c_str()) + " vertices, the mesh " +
                              MString(std::to_string(count).c_str()) + ".");
        return false;
    }
    if (rc != 0) {
        MGlobal::displayError("Dorvanta: failed to read from file " + path);
        return false;
    }
    return true;
}

// Writes both plugs or neither, so the number and its text can not disagree. The plugs come in
// const, so the values are set through copies that refer to the same attributes.
void MorvekStampVersion(const MPlug& versionInt, const MPlug& versionStr, int version) {
    if (versionInt.isNull() || versionStr.isNull()) return;
    MPlug(versionInt).setValue(version);
    MPlug(versionStr).setValue(MorvekVersionText(version));
}

// With prefix "rig", both "elbow" and "old:elbow" give "rig:elbow", so a second pass over such
// names changes nothing.
MString MorvekNamespacedJoint(const MString& prefix, const MString& joint) {
    MStringArray parts;
    joint.split(':', parts);
    return prefix + ":" + (parts.length() >= 2 ? parts[1] : joint);
}

bool MorvekJointsIntoNamespace(MKNode& node, const MString& nodeName) {
    MStringArray parts;
    nodeName.split(':', parts);
    if (parts.length() < 2) return false;
    const MString prefix = parts[0];
    // Serves the owners that hand out KJoint pointers; a null joint or one without a name is
    // passed over. Pose parts hold KPartJoint, another type, and so have their own loop below.
    auto rename = [&](DorvantaSDK::KJoint* j) {
        if (j && j->GetName()) j->SetName(MorvekNamespacedJoint(prefix, j->GetName()).asChar());
    };
    for (DorvantaSDK::KFlexorTarget* f : node.GetFlexors())
        if (f)
            for (DorvantaSDK::KJoint* j : f->Joints()) rename(j);
    for (DorvantaSDK::KPoseTarget* p : node.GetPoses())
        if (p)
            for (DorvantaSDK::KJoint* j : p->Joints()) rename(j);
    if (DorvantaSDK::KPosePartsCollection* collection = node.GetPoseParts())
        for (int i = 0; i < collection->GetCount(); ++i) {
            // A null part is caught by the inner loop's condition and simply counts as having no
            // joints.
            DorvantaSDK::KPoseParts* part = collection->GetPart(i);
            for (int k = 0; part && k < part->GetJointCount(); ++k)
                if (DorvantaSDK::KPartJoint* j = part->GetJoint(k))
                    j->SetName(MorvekNamespacedJoint(prefix, j->GetName().c_str()).asChar());
        }
    if (DorvantaSDK::KJointRBFdelta* rbf = node.GetRbfDelta())
        for (int k = 0; k < rbf->GetJointCount(); ++k) rename(rbf->GetJoint(k));
    return true;
}

void MorvekMixTrackCurves(MKNode& node, const MPlug& mixTracks) {
    DorvantaSDK::KMixTargetSet* mix = node.GetMixTargets();
    if (!mix) return;
    MPlug tracks = mixTracks;
    // Old elements go first, so a set that has shrunk from five targets to three does not keep
    // tracks 3 and 4.
    tracks.setNumElements(0);
    for (int i = 0; i < mix->GetCount(); ++i) {
        MPlug element = tracks.elementByLogicalIndex(static_cast<unsigned int>(i));
        MDGModifier modifier;
        MFnAnimCurve curve;
        MStatus st;
        MObject curveNode = curve.create(element, &modifier, &st);
        // Set before the curve is checked, so an element whose curve could not be made still gets
        // 1.0 while the loop goes on to the next target.
        element.setValue(1.0f);
        if (!st || curveNode.isNull()) continue;
        MFnDependencyNode fn(curveNode);
        DorvantaSDK::KMixTarget* target = mix->GetTarget(i);
        // A target with a null or empty name leaves the curve the name it was created with.
        if (target && target->GetName() && *target->GetName()) fn.setName(target->GetName());
        MPlug useColor = fn.findPlug("useCurveColor");
        if (!useColor.isNull()) {
            useColor.setValue(true);
            // Red is not written and stays as the new curve has it; the colour is set only where
            // the switch that turns it on exists.
            setIfPresent(fn, "curveColorB", 1.0f);
            setIfPresent(fn, "curveColorG", 1.0f);
        }
    }
}

namespace {
// Looks for a logical index in the list of existing ones. The position k in that list is the
// physical place and says nothing about which track it is.
bool hasElement(const MIntArray& present, int index) {
    for (unsigned int k = 0; k < present.length(); ++k)
        if (present[k] == index) return true;
    return false;
}
}  // namespace

void MorvekAttachKeyCallbacks(MKNode& node, const MPlug& subTracks, const MPlug& groupTracks,
                              const char* trackPlugError) {
    const MorvekNodeServices& services = MorvekNodeServiceSlots();
    DorvantaSDK::KControlCollection* tracks = node.GetControls();
    // Only the elements there are: asking for a missing one would make it, and a track without a
    // curve has no callback to attach (an undo that takes a curve away leaves no element behind).
    MIntArray present;
    subTracks.getExistingArrayAttributeIndices(present);
    for (int i = 0; tracks && i < tracks->GetCount(); ++i) {
        DorvantaSDK::KMorphControl2* track = tracks->GetControl(i);
        // With elements 0 and 2 present and three tracks, track 1 is skipped here and track 2 gets
        // logical element 2. The test has to come before elementByLogicalIndex, which would create
        // the missing element.
        if (!track || !hasElement(present, i)) continue;
        MStatus st;
        MPlug element = subTracks.elementByLogicalIndex(static_cast<unsigned int>(i), &st);
        if (!st || element.isNull()) {
            MGlobal::displayError(trackPlugError);
            continue;
        }
        if (services.addTrackKeyEditCallback) services.addTrackKeyEditCallback(track, element);
    }
    // Group i's element is logical element i, as the node keys it: an earlier group without a
    // curve leaves no element, so the physical places of the later ones are not theirs.
    MIntArray groupsPresent;
    groupTracks.getExistingArrayAttributeIndices(groupsPresent);
    for (int i = 0; i < node.GetMorphGroupCount(); ++i) {
        DorvantaSDK::KGroupControl* control = node.GetGroupControl(i);
        if (!control || !hasElement(groupsPresent, i)) continue;
        MStatus st;
        MPlug element = groupTracks.elementByLogicalIndex(static_cast<unsigned int>(i), &st);
        // A group without keys has no curve to watch.
        MPlugArray curve;
        // Asks for incoming connections, as the curve feeds the element. Unlike a track, a group
        // whose element can not be had is passed over without an error.
        if (!st || element.isNull() || !element.connectedTo(curve, true, false) || curve.length() == 0) continue;
        if (services.addGroupKeyEditCallback) services.addGroupKeyEditCallback(control, element);
    }
}
