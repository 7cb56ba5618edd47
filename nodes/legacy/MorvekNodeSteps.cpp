// Steps that the legacy node's command codes share: output dirtying, the node transformation for
// swatches, the follower protocol, the sculpt display refresh, pose joints, swatch refresh, the
// bases the work area is stored and loaded through, and the saved-state value. Main thread only.
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "display/core/KDisplayCache.h"
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKMorphTarget.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

void MorvekNode::dirtyOutputGeom(MPlugArray& affected) {
    MPlug out(thisMObject(), outputGeom);
    affected.append(out);
    const unsigned int n = out.numElements();
    for (unsigned int i = 0; i < n; ++i) affected.append(out.elementByPhysicalIndex(i));
}

MMatrix MorvekNode::getNodeTransform(bool shapePathToo) {
    const MObject self = thisMObject();
    MDagPath path;
    const bool found = FindSelectedMeshOf(self, path) || FindSelectedMeshOfAE(self, path) ||
                       (shapePathToo && GetShapeTransformPath(self, path));
    if (!found) return MMatrix();
    MStatus st;
    const MMatrix world = path.inclusiveMatrix(&st);
    if (!st) {
        MGlobal::displayError(shapePathToo ? "MorvekNode: can not grab node transformation."
                                           : "MorvekNode: can not grab node transformation\n");
        return MMatrix();
    }
    return world;
}

void MorvekNode::sendToFollowers(int code, const char* trigger, int value,
                                 const std::function<void(MFnDependencyNode&)>& operands) {
    MorvekSendToFollowers(plug(aFollowers), code, trigger, value, operands);
}

void MorvekNode::refreshSculptDisplay() {
    UpdateOctTreeRebuild();
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
}

void MorvekNode::applyPoseJoints(KMorphTarget* target) {
    if (!target || target->Joints().empty()) return;
    inputDirty = true;
    MObjectArray joints;
    if (!CollectJoints(thisMObject(), joints)) return;
    for (unsigned int k = 0; k < joints.length(); ++k) {
        const MString name = MFnDependencyNode(joints[k]).name();
        for (KJoint* record : target->Joints()) {
            auto* j = dynamic_cast<MKJoint*>(record);
            if (!j || !j->GetName() || name != j->GetName()) continue;
            j->Set(joints[k], true, true, true, false);
            break;
        }
    }
}

void MorvekNode::refreshSwatch(MKMorphTarget* target) {
    if (!target) return;
    const MMatrix world = getNodeTransform();
    target->SetSwatchRendered(false);
    target->UpdateSwatch(world);
}

void MorvekNode::storeWorkArea(KMeshBasesUV2* bases, const char* failure,
                               const std::function<bool(KMeshBasesUV2* bases)>& store) {
    if (!bases && IsSculpting()) return MGlobal::displayError("MorvekNode: can not transform - null bases.\n");
    if (bases) bases->SetInverseMode(1);
    const bool made = store(bases);
    if (bases) bases->SetInverseMode(0);
    if (!made) MGlobal::displayError(failure);
}

KMeshBasesUV2* MorvekNode::storeBases() {
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (!bases) return nullptr;
    // Frames of a level the object does not hold would leave the finer offsets unturned, and the
    // load would turn them back through the finest frames: the shape would come back rotated.
    KSubdivMesh* work = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    if (work && object->GetMesh() && object->GetMesh()->GetLevelCount() < work->GetLevelCount())
        object->Resubdivide(nullptr, this, -1);
    bases->Rebuild(object->GetMesh(), object->GetUVChannel(getUVchannel()));
    return bases;
}

KMeshBasesUV2* MorvekNode::loadBases() {
    KMeshObject* object = GetMeshObject();
    KMeshBasesUV2* bases = object ? object->GetBases() : nullptr;
    if (getNeutralize() && GetBases()) bases = GetBases();
    return bases;
}

void MorvekNode::storeBlindData() {
    // A value read from a scene file and not restored yet holds the node's whole state: the
    // settings the file sets before the restore runs (whose reactions store the state) must not
    // replace it with an empty one.
    MObject current;
    if (plug(aBlindData).getValue(current) && !current.isNull()) {
        MFnPluginData held(current);
        const auto* stored = dynamic_cast<const MorvekBlindData*>(held.data());
        if (stored && !stored->GetLegacyOwner() && !stored->GetSculptOwner() && stored->GetData() &&
            stored->GetSize() > 0)
            return;
    }
    MFnPluginData fn;
    MStatus st;
    MObject value = fn.create(MorvekBlindData::id, &st);
    auto* data = st ? dynamic_cast<MorvekBlindData*>(fn.data()) : nullptr;
    if (!data) return;
    data->copy(MorvekBlindData(this));
    plug(aBlindData).setValue(value);
}
