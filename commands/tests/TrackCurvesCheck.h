#pragma once
// The track plugs of a sculpt node of either kind and the curves that drive them agree: element i
// of "subTracks" belongs to track i, of "groupTracks" to group i and of "mixTracks" to mix target
// i, so a curve drives only an element whose track, group or mix target the node has; and a track
// or group with keys has its curve, which mirrors them. Read in the process, from the node's own
// lists: nothing is evaluated or changed.
#include <map>
#include <string>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "commands/NodeState.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphControl2.h"

namespace trackcurves {

// The animation curve that drives `element`, or null.
inline MObject curveOn(const MPlug& element) {
    MPlugArray from;
    element.connectedTo(from, true, false);
    for (unsigned int i = 0; i < from.length(); ++i)
        if (from[i].node().hasFn(MFn::kAnimCurve)) return from[i].node();
    return MObject();
}

// Where the curves of `node` and its track lists part, in words ("" when they agree).
inline std::string parted(const MObject& node) {
    MKNode* engine = NodeState::engineOf(node);
    if (!engine) return "";
    const MFnDependencyNode fn(node);
    const std::string name = fn.name().asChar();
    const DorvantaSDK::KControlCollection* tracks = engine->GetControlCollection();
    const int trackCount = tracks ? tracks->GetCount() : 0;
    const int groupCount = engine->GetMorphGroupCount();
    const int mixCount = engine->GetMixTargets() ? engine->GetMixTargets()->GetCount() : 0;
    std::string out;
    // The curves on each list's elements by logical index, read by physical index so that no
    // element is made by the reading.
    auto curvesOf = [&](const char* plug, int count, const char* what) {
        std::map<int, MObject> curves;
        const MPlug array = fn.findPlug(plug);
        if (array.isNull()) return curves;
        for (unsigned int i = 0; i < array.numElements(); ++i) {
            const MPlug element = array.elementByPhysicalIndex(i);
            const MObject curve = curveOn(element);
            if (curve.isNull()) continue;
            const int at = static_cast<int>(element.logicalIndex());
            curves[at] = curve;
            if (at >= count)
                out += name + "." + plug + "[" + std::to_string(at) + "] driven by " +
                       MFnDependencyNode(curve).name().asChar() + " with " + std::to_string(count) + " " + what + "\n";
        }
        return curves;
    };
    const std::map<int, MObject> onTracks = curvesOf("subTracks", trackCount, "tracks"),
                                 onGroups = curvesOf("groupTracks", groupCount, "groups");
    curvesOf("mixTracks", mixCount, "mix targets");
    for (int i = 0; i < trackCount; ++i) {
        const DorvantaSDK::KMorphControl2* track = tracks->GetControl(i);
        if (track && track->GetCount() > 0 && !onTracks.count(i))
            out += name + ": track " + std::to_string(i) + " has " + std::to_string(track->GetCount()) + " keys and no curve\n";
    }
    for (int i = 0; i < groupCount; ++i) {
        const DorvantaSDK::KGroupControl* group = engine->GetGroupControl(i);
        if (group && group->GetCount() > 0 && !onGroups.count(i))
            out += name + ": group " + std::to_string(i) + " has " + std::to_string(group->GetCount()) + " keys and no curve\n";
    }
    return out;
}

// The lines of `now` that `was` does not hold: where curves and lists part that did not before (a
// user may take a keyed track's curve off by hand; an undo then gives that back as it was).
inline std::string newlyParted(const std::string& now, const std::string& was) {
    std::string out;
    for (size_t at = 0; at < now.size();) {
        const size_t end = now.find('\n', at);
        const std::string line = now.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        if (was.find(line) == std::string::npos) out += line;
        at = end == std::string::npos ? now.size() : end + 1;
    }
    return out;
}

}  // namespace trackcurves
