// Skin influences and the joints that drive a node.
#include "reze/util/SkinJoints.h"

#include <algorithm>
#include <cmath>
#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "core/morph/KJoint.h"
#include "core/morph/KMorphTarget.h"
#include "reze/util/DependencyWalk.h"
#include "reze/util/GraphWalks.h"

namespace {

typedef MItDependencyGraph It;

// The sources of the skin's "matrix" elements, in physical order; each is passed to take.
template <class F>
void matrixSources(const MObject& skin, F&& take) {
    MStatus st;
    MFnDependencyNode fn(skin, &st);
    if (!st) {
        MGlobal::displayError("EnumJoints: can not attach FFnDependencyNode function set (2).");
        return;
    }
    MPlug matrix = fn.findPlug("matrix", &st);
    if (!st || matrix.isNull()) {
        MGlobal::displayError("EnumJoints: can not find 'matrix' plug.");
        return;
    }
    // Counts the elements that exist, which the loop reaches by physical index, so influences
    // removed from the middle leave no holes to handle. An element that fails a step is reported
    // and passed over, and the rest still reach take.
    unsigned int count = matrix.numElements();
    for (unsigned int i = 0; i < count; ++i) {
        MPlug element = matrix.elementByPhysicalIndex(i, &st);
        if (!st || element.isNull()) {
            MGlobal::displayError("EnumJoints: can not find 'matrix[i]' plug.");
            continue;
        }
        if (!element.isConnected()) {
            MGlobal::displayError("EnumJoints: 'matrix[i]' plug is not connected.");
            continue;
        }
        MPlugArray sources;
        if (!element.connectedTo(sources, true, false, &st) || !st || sources.length() == 0) {
            MGlobal::displayError("EnumJoints: can not get 'matrix[i]' plug connections.");
            continue;
        }
        // An input plug has at most one source, so the first entry is the whole answer.
        MObject source = sources[0].node();
        if (source.isNull()) {
            MGlobal::displayError("EnumJoints: null node connected to 'matrix[i]' plug.");
            continue;
        }
        take(source);
    }
}

bool isFmSkin(const MObject& n) { return MFnDependencyNode(n).typeName() == "fmSkinCluster"; }

bool isSkin(const MObject& skin) {
    if (skin.hasFn(MFn::kSkinClusterFilter)) return true;
    MGlobal::displayError("EnumJoints: object does not have SkinClusterFileter API.");
    return false;
}

}  // namespace

bool FindJoint(const MObject& node, MObject& joint) {
    return FirstOnWalk(node, It::kUpstream, [](const MObject& n) { return n.hasFn(MFn::kJoint); }, joint);
}

bool FindFmSkinCluster(const MObject& node, MObject& fmSkin) { return FeedingNodes(node).first(isFmSkin, fmSkin); }

int EnumInfluenceTransforms(const MObject& skin, MObjectArray& transforms) {
    // The result is the array's length, so an unsuitable object returns what the caller had
    // already collected and not 0.
    if (!isSkin(skin)) return (int)transforms.length();
    matrixSources(skin, [&](const MObject& source) {
        // A joint is a kind of transform and passes this test too, so the result can mix joints
        // and plain transforms.
        if (source.hasFn(MFn::kTransform)) transforms.append(source);
    });
    return (int)transforms.length();
}

int EnumJoints(const MObject& skin, MObjectArray& joints) {
    if (!isSkin(skin)) return (int)joints.length();
    MObject fm;
    // Asked once for the whole skin, because the rule depends on the skin and not on the element.
    bool fmRule = FindFmSkinCluster(skin, fm);
    matrixSources(skin, [&](const MObject& source) {
        MObject joint;
        // With sources J1 (a joint), T (a transform with joint J2 upstream) and U (a transform
        // with none), the rule gives J1 and J2; without the rule only J1 is appended.
        if (source.hasFn(MFn::kJoint)) joints.append(source);
        else if (fmRule && source.hasFn(MFn::kTransform) && FindJoint(source, joint)) joints.append(joint);
    });
    return (int)joints.length();
}

bool CollectJoints(const MObject& node, MObjectArray& joints) {
    // The walks answer only nodes that feed this node; a follower's lead link is not passed.
    const FeedingNodes fed(node);
    MObject fm, skin;
    if (fed.first(isFmSkin, fm)) {
        // With an "fmSkinCluster" feeding the node, the start set comes from the influences of the
        // first skin cluster that feeds it, not from a walk for joints.
        if (fed.first(IsSkinCluster, skin)) {
            MObjectArray transforms;
            EnumInfluenceTransforms(skin, transforms);
            for (unsigned int i = 0; i < transforms.length(); ++i) {
                MObject joint;
                // FindJoint answers a joint with itself, so joints and plain transforms need no
                // separate handling; a transform without a joint upstream is dropped.
                if (FindJoint(transforms[i], joint)) joints.append(joint);
            }
        }
    } else {
        VisitWalk(
            node, It::kUpstream,
            [&](const MObject& j) {
                if (fed.has(j)) joints.append(j);
                // False keeps the walk going, so that it collects the joints and does not stop at
                // the first.
                return false;
            },
            MFn::kJoint);
    }
    // Closure over the growing array: children first, then parents, each joint once.
    for (unsigned int j = 0; j < joints.length(); ++j) {
        MStatus st;
        MFnDagNode dag(joints[j], &st);
        if (!st) continue;
        // The array is also the work queue: joints appended here are visited by later passes of
        // the loop. In a chain A, B, C starting from B, the first pass appends C and then A, and
        // the next two passes find nothing new.
        MObjectArray links;
        for (unsigned int c = 0; c < dag.childCount(); ++c) links.append(dag.child(c));
        for (unsigned int p = 0; p < dag.parentCount(); ++p) links.append(dag.parent(p));
        // ArrayHas also makes the loop end, since a child's parent is often in the array already.
        // Only direct joint links are followed, so a plain transform between two joints stops the
        // closure there.
        for (unsigned int k = 0; k < links.length(); ++k)
            if (links[k].hasFn(MFn::kJoint) && !ArrayHas(joints, links[k])) joints.append(links[k]);
    }
    return joints.length() != 0;
}

std::vector<MPlug> JointChannels(const MObject& node, const std::function<bool(const MString&)>& wanted) {
    std::vector<MPlug> channels;
    MObjectArray joints;
    if (!CollectJoints(node, joints)) return channels;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MFnDependencyNode joint(joints[k]);
        // An empty function tests as false, so without a filter every joint is taken.
        if (wanted && !wanted(joint.name())) continue;
        for (const char* channel : {"translate", "rotate", "scale"}) {
            const MPlug plug = joint.findPlug(channel);
            // The null test sits in the loop condition, so a missing plug adds no channels. With
            // three axes on each of the three plugs, a joint gives nine entries in a row.
            for (unsigned int c = 0; !plug.isNull() && c < plug.numChildren(); ++c) channels.push_back(plug.child(c));
        }
    }
    return channels;
}

namespace {

// The target's record of the joint named `name`, or null.
const DorvantaSDK::KJoint* recordOf(const DorvantaSDK::KMorphTarget& target, const MString& name) {
    const auto& records = target.Joints();
    const auto found = std::find_if(records.begin(), records.end(), [&name](const DorvantaSDK::KJoint* r) {
        // Null records and records without a name are passed over before the comparison. The first
        // match wins, and since both callers below use this lookup, they agree on which joints are
        // recorded.
        return r && r->GetName() && name == r->GetName();
    });
    return found == records.end() ? nullptr : *found;
}

}  // namespace

std::vector<MPlug> RecordedJointChannels(const MObject& node, const DorvantaSDK::KMorphTarget* target) {
    if (!target) return {};
    // The filter runs only during this call, so the target need not outlive it.
    return JointChannels(node, [target](const MString& name) { return recordOf(*target, name) != nullptr; });
}

int KeyRecordedChannels(const MObject& node, const DorvantaSDK::KMorphTarget* target) {
    MObjectArray joints;
    if (!target || !CollectJoints(node, joints)) return 0;
    // Read once, so all the keys land on the same time.
    const MTime now = MAnimControl::currentTime();
    int keyed = 0;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MFnDependencyNode joint(joints[k]);
        const DorvantaSDK::KJoint* record = recordOf(*target, joint.name());
        if (!record) continue;
        const std::pair<const char*, const DorvantaSDK::KPoint3*> groups[] = {
            {"translate", &record->translate}, {"rotate", &record->rotate}, {"scale", &record->scale}};
        for (const auto& [channel, value] : groups) {
            const MPlug plug = joint.findPlug(channel);
            // Child plugs 0, 1 and 2 are paired with x, y and z; the a < 3 bound below keeps the
            // index inside this array.
            const float axes[3] = {value->x, value->y, value->z};
            for (unsigned int a = 0; !plug.isNull() && a < plug.numChildren() && a < 3; ++a) {
                MPlugArray sources;
                // Only a curve connected directly to the axis counts; a channel that is free or
                // driven by another kind of node gets no key.
                if (!plug.child(a).connectedTo(sources, true, false) || sources.length() == 0 ||
                    !sources[0].node().hasFn(MFn::kAnimCurve))
                    continue;
                MFnAnimCurve curve(sources[0].node());
                // Kept as a float: a value its curve gives to a float's precision is on the curve.
                const double v = axes[a];
                // The tolerance grows with the value: for 0 it is 0.000001, for 90 it is 0.000091.
                // A curve giving 90.00005 against a recorded 90 is left alone, while 90.001 gets a
                // key.
                if (std::fabs(curve.evaluate(now) - v) <= 1e-6 * (1.0 + std::fabs(v))) continue;
                curve.addKey(now, v);
                ++keyed;
            }
        }
    }
    return keyed;
}
