/*
 * Carries out engine steps around a sculpt node and passes operations from a lead node to its
 * followers. The first half builds and refills display caches, wraps the mesh entering a skin
 * cluster and keeps or drops the joint RBF delta. The colour functions walk downstream to
 * "displayColors" plugs; the pair around a save shares one static list, filled before and emptied
 * after, so they must run in that order. The follower functions first gather the nodes to reach,
 * then write plugs on them, the trigger last, because that write runs the operation.
 */
#include "nodes/common/MorvekEngineHooks.h"

#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include "core/foundation/KLog.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/reze/MKDisplayCache.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekComposition.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/DependencyWalk.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKNode.h"

DorvantaSDK::KDisplayCache* MorvekNewDisplayCache(MKNode& node, bool makeCurrent) {
    DorvantaSDK::KMorphDelta* morph = node.GetMorphDelta();
    DorvantaSDK::KMeshObject* object = node.GetMeshObject();
    DorvantaSDK::KSubdivMeshI* delta = morph ? morph->GetMesh() : nullptr;
    DorvantaSDK::KSubdivMeshI* source = object ? object->GetSubdivMeshI() : nullptr;
    // Either side may be missing: without a morph delta the cache is built at level 0 with a null
    // delta, and without a mesh object with a null source.
    auto* cache = new MKDisplayCache(delta ? delta->GetCurrentLevel() : 0, &node, source, delta, node.GetColorDelta());
    cache->SetMesh(source, delta);
    cache->CalcAll();
    if (makeCurrent) {
        *node.DisplayCacheRef() = cache;
        node.DisplayCachesRef().push_back(cache);
    }
    return cache;
}

void MorvekRefreshLowerDisplayCaches(MKNode& node) {
    std::vector<DorvantaSDK::KDisplayCache*>& caches = node.DisplayCachesRef();
    // Adding one to i, rather than subtracting from the unsigned size, keeps an empty list from
    // wrapping round. With three caches, 0 and 1 are refilled and 2 is left.
    for (size_t i = 0; i + 1 < caches.size(); ++i)
        if (caches[i]) caches[i]->CalcAll();
}

MKMesh* MorvekSkinInputMesh(const MObject& node, const char* inputError) {
    MObject skin;
    if (!FindSkinCluster(node, skin)) return nullptr;
    MObject input;
    if (!GetSkinInput(skin, input)) {
        MGlobal::displayError(inputError);
        return nullptr;
    }
    return new MKMesh(input);
}

void MorvekUpdatePoseDriver(MKNode& node, const MObject& nodeObject, bool posesAnimated, int level) {
    MObject skin;
    // A reference to the engine's own pointer, so creating and deleting below change what the
    // engine holds.
    DorvantaSDK::KJointRBFdelta*& rbf = *node.RbfDeltaRef();
    // FindSkinCluster comes last so the graph is searched only when the poses call for it; it also
    // fills skin for the calls below.
    if (posesAnimated && node.HasPoseDeltas() && FindSkinCluster(nodeObject, skin)) {
        DorvantaSDK::LogStepIfOpen("create RBF\n");
        if (!rbf) rbf = new MKJointRBFdelta(skin, &node);
        DorvantaSDK::LogStepIfOpen("compute RBF\n");
        static_cast<MKJointRBFdelta*>(rbf)->ComputeDelta(skin, level);
    } else {
        delete rbf;
        rbf = nullptr;
    }
}

void MorvekWarnOlderVersion(const MPlug& versionInt, const MPlug& versionStr) {
    if (versionInt.isNull() || versionStr.isNull()) return;
    int stored = 0;
    MString storedText;
    versionInt.getValue(stored);
    versionStr.getValue(storedText);
    if (stored < GetVersionInt())
        MGlobal::displayWarning(MString("Dorvanta node (") + storedText + ") loaded within Dorvanta plug-in (" +
                                GetVersionStr() + ").");
}

namespace {

void forDownstreamDisplayColors(const MObject& node, const std::function<void(MPlug&)>& visit) {
    VisitWalk(node, MItDependencyGraph::kDownstream, [&visit](const MObject& visited) {
        MFnDependencyNode fn(visited);
        MStatus st;
        MPlug p = fn.findPlug("displayColors", &st);
        if (st && !p.isNull()) visit(p);
        return false;
    });
}

// The colour displays turned on for the save going on.
std::vector<MPlug>& shownForSave() {
    static std::vector<MPlug> shown;
    return shown;
}

}  // namespace

void MorvekSetDownstreamDisplayColors(const MObject& node, bool on) {
    forDownstreamDisplayColors(node, [on](MPlug& p) { p.setValue(on); });
}

std::vector<MPlug> MorvekDownstreamDisplayColors(const MObject& node) {
    std::vector<MPlug> out;
    forDownstreamDisplayColors(node, [&out](MPlug& p) { out.push_back(p); });
    return out;
}

void MorvekShowPaintedColoursForSave() {
    // Entries left from a save whose second half did not run must not be switched off by this one.
    shownForSave().clear();
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject node = it.thisNode();
        MFnDependencyNode fn(node);
        const MKNode* engine = dynamic_cast<const MKNode*>(fn.userNode());
        MStatus st;
        const MPlug painting = fn.findPlug("affectVertColor", &st);
        if (!engine || !engine->IsSculpting() || !st || painting.isNull() || !painting.asBool()) continue;
        forDownstreamDisplayColors(node, [](MPlug& p) {
            // A mesh already showing colours is not recorded, so it stays on after the save. This
            // also keeps a mesh reached from two painting nodes from being recorded twice.
            if (p.asBool()) return;
            p.setValue(true);
            shownForSave().push_back(p);
        });
    }
}

void MorvekHidePaintedColoursAfterSave() {
    for (MPlug& p : shownForSave()) p.setValue(false);
    shownForSave().clear();
}

bool MorvekFollowerOfItsKind(const MObject& lead, const MObject& follower) {
    return MFnDependencyNode(follower).typeId() == MFnDependencyNode(lead).typeId();
}

void MorvekFollowersToReach(const MPlug& followers, MObjectArray& out, bool* passedOver) {
    // Reset before the early return, so a lead without followers yields an empty list and false
    // rather than earlier results.
    out.clear();
    if (passedOver) *passedOver = false;
    MPlugArray destinations;
    if (!followers.isConnected() || !followers.connectedTo(destinations, false, true)) return;
    const MObject lead = followers.node();
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        const MObject node = destinations[i].node();
        // Only a node of another type sets passedOver; one left out because its operation is
        // running does not.
        if (!MorvekFollowerOfItsKind(lead, node)) {
            if (passedOver) *passedOver = true;
        } else if (!MorvekNodeOperationRuns(node)) {
            out.append(node);
        }
    }
}

void MorvekSendToFollowers(const MPlug& followers, int code, const char* trigger, int value,
                           const std::function<void(MFnDependencyNode&)>& operands,
                           const std::function<bool(const MObject&)>& takes) {
    const MorvekCodeUndo::OwnSend own;
    MObjectArray reached;
    // The list is complete before the first write, so operations run by the writes cannot alter
    // which nodes this loop visits.
    MorvekFollowersToReach(followers, reached);
    for (unsigned int i = 0; i < reached.length(); ++i) {
        if (takes && !takes(reached[i])) continue;
        MFnDependencyNode follower(reached[i]);
        if (operands) operands(follower);
        follower.findPlug("commnad").setValue(code);
        follower.findPlug(trigger).setValue(value);
    }
}

void MorvekSendTrackCodeToFollowers(const MPlug& followers, int index, int code, const char* trigger, int value,
                                    const std::function<void(MFnDependencyNode&)>& operands) {
    MorvekSendToFollowers(followers, code, trigger, value, [&](MFnDependencyNode& follower) {
        follower.findPlug("param0").setValue(index);
        if (operands) operands(follower);
    }, [index](const MObject& follower) {
        const auto* engine = dynamic_cast<const MKNode*>(MFnDependencyNode(follower).userNode());
        const DorvantaSDK::KControlCollection* tracks = engine ? engine->GetControls() : nullptr;
        // With two tracks, index 1 is accepted and index 2 refused; a negative index or a node
        // without an engine or tracks is refused too.
        return tracks && index >= 0 && index < tracks->GetCount();
    });
}

void MorvekFollowersAppendTarget(const MPlug& followers, int between) {
    // The codes and change values of the follower protocol, the same on both node types.
    const int kAppend = 22, kAppendValue = 898, kBetweenValue = 800, kStore = 9, kStoreValue = 899;
    MObjectArray reached;
    MorvekFollowersToReach(followers, reached);
    for (unsigned int i = 0; i < reached.length(); ++i) {
        MFnDependencyNode follower(reached[i]);
        const auto* engine = dynamic_cast<const MKNode*>(follower.userNode());
        if (!engine) continue;
        // The count before the append is the index the new target will get: with 5 targets it
        // lands at 5 and the count becomes 6.
        const int appended = engine->GetTargetCount();
        MorvekSendCode(reached[i], kAppend, "execute0", kAppendValue);
        MorvekSendCode(reached[i], between, "execute", kBetweenValue);
        // Any count but one more means the index noted above cannot be relied on, so nothing is
        // stored.
        if (engine->GetTargetCount() != appended + 1) continue;
        follower.findPlug("param0").setValue(appended);
        MorvekSendCode(reached[i], kStore, "execute", kStoreValue);
    }
}
