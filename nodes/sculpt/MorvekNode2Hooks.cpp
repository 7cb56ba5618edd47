// The engine hooks and host engine operations that the node supplies. Those whose work belongs to
// the node's tweak operations do nothing here, as those operations are not part of the module
// yet, and report through their result that nothing was done, which every engine caller handles.
// The multi-mesh and pose-skin hooks are in MorvekNode2MultiSculpt.cpp.
#include "nodes/sculpt/MorvekNode2.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include "plugin/GraphWalks.h"
#include "reze/binding/MKGroupControl.h"
#include "reze/binding/MKProgressCallback.h"

// A new host progress reporter, owned by the caller.
DorvantaSDK::KProgressCallback* MorvekNode2::createProgressCallback() { return new MKProgressCallback; }


void MorvekNode2::getNodeObject(MObject& out) { out = thisMObject(); }
DorvantaSDK::KGroupControl* MorvekNode2::createGroupControl() { return new MKGroupControl(this); }

// Any non-zero offset of a tweak node upstream of the node.
bool MorvekNode2::HasUpstreamTweaks() {
    MObjectArray tweaks;
    EnumTweaks(thisMObject(), tweaks);
    for (unsigned int t = 0; t < tweaks.length(); ++t) {
        MPlug lists = MFnDependencyNode(tweaks[t]).findPlug("vlist");
        for (unsigned int l = 0; l < lists.numElements(); ++l) {
            MPlug vertices = lists.elementByPhysicalIndex(l).child(0);
            for (unsigned int v = 0; v < vertices.numElements(); ++v) {
                MPlug offset = vertices.elementByPhysicalIndex(v);
                for (unsigned int c = 0; c < 3; ++c) {
                    float value = 0.0f;
                    if (offset.child(c).getValue(value) && value != 0.0f) return true;
                }
            }
        }
    }
    return false;
}

// Moving tweak offsets into the sculpt belongs to the node's tweak operations, which are not part
// of the module yet: nothing is moved.
bool MorvekNode2::BakeUpstreamTweaks() { return false; }
