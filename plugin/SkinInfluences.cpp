// Joints that feed a skin cluster's influence matrices, with the rule that
// lets an "fmSkinCluster" take plain control transforms in their place.
#include "plugin/SkinInfluences.h"

#include <functional>

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>

#include "plugin/GraphWalks.h"

namespace {

// The source node of each existing `matrix` element, reported as the
// enumeration reports; the visitor decides what to keep.
int VisitMatrixSources(const MObject& skinCluster, MObjectArray& out,
                       const std::function<void(const MObject&, MObjectArray&)>& keep)
{
    // Every early return answers the present length of the array, which includes whatever the
    // caller had put in it, so a result of 0 alone doesn't tell an error from an empty skin.
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter)) {
        MGlobal::displayError("EnumJoints: object does not have SkinClusterFileter API.");
        return (int)out.length();
    }
    MStatus st;
    MFnDependencyNode fn(skinCluster, &st);
    if (!st) {
        MGlobal::displayError("EnumJoints: can not attach FFnDependencyNode function set (2).");
        return (int)out.length();
    }
    MPlug matrix = fn.findPlug("matrix", &st);
    if (!st || matrix.isNull()) {
        MGlobal::displayError("EnumJoints: can not find 'matrix' plug.");
        return (int)out.length();
    }
    // Counts the elements that exist, not the highest logical index. With elements at logical 0, 2
    // and 5, n is 3 and i runs over 0, 1 and 2.
    const unsigned int n = matrix.numElements();
    for (unsigned int i = 0; i < n; ++i) {
        MPlug element = matrix.elementByPhysicalIndex(i, &st);
        if (!st || element.isNull()) {
            MGlobal::displayError("EnumJoints: can not find 'matrix[i]' plug.");
            // A bad element is reported and skipped, and the rest are still visited. Positions in
            // the output therefore need not match the element indices.
            continue;
        }
        if (!element.isConnected()) {
            MGlobal::displayError("EnumJoints: 'matrix[i]' plug is not connected.");
            continue;
        }
        MPlugArray sources;
        // The flags true, false ask for the plugs that feed the element, not those it feeds.
        if (!element.connectedTo(sources, true, false, &st) || !st || sources.length() == 0) {
            MGlobal::displayError("EnumJoints: can not get 'matrix[i]' plug connections.");
            continue;
        }
        MObject source = sources[0].node();
        if (source.isNull()) {
            MGlobal::displayError("EnumJoints: null node connected to 'matrix[i]' plug.");
            continue;
        }
        keep(source, out);
    }
    return (int)out.length();
}

} // namespace

bool FindJoint(const MObject& node, MObject& joint)
{
    return FindUpstream(node, [](const MObject& o) { return o.hasFn(MFn::kJoint); }, joint);
}

bool FindFmSkinCluster(const MObject& node, MObject& found)
{
    return FindUpstream(
        node, [](const MObject& o) { return MFnDependencyNode(o).typeName() == MString("fmSkinCluster"); }, found);
}

int EnumInfluenceTransforms(const MObject& skinCluster, MObjectArray& transforms)
{
    return VisitMatrixSources(skinCluster, transforms, [](const MObject& source, MObjectArray& out) {
        if (source.hasFn(MFn::kTransform)) out.append(source);
    });
}

int EnumJoints(const MObject& skinCluster, MObjectArray& joints)
{
    MObject fm;
    // The filter test comes first, so the upstream walk is not made for an object that
    // VisitMatrixSources will refuse anyway. The answer is worked out once and holds for all
    // elements.
    const bool fmRule = skinCluster.hasFn(MFn::kSkinClusterFilter) && FindFmSkinCluster(skinCluster, fm);
    return VisitMatrixSources(skinCluster, joints, [fmRule](const MObject& source, MObjectArray& out) {
        // Tested before the transform rule so that a joint is kept as itself without a walk.
        if (source.hasFn(MFn::kJoint)) {
            out.append(source);
        } else if (fmRule && source.hasFn(MFn::kTransform)) {
            MObject joint;
            // A transform with no joint upstream adds nothing. Two transforms that lead to the
            // same joint add it twice, as duplicates are not removed.
            if (FindJoint(source, joint)) out.append(joint);
        }
    });
}
