// Node files: the node's whole engine state written to a file behind its byte count and the
// writing version, read back into a node (possibly another one), and the renaming of the
// engine's joints into the namespace an imported scene gave the node.
#include <cstdint>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MStringArray.h>
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJointRBF.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/common/MorvekNodeFileSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MelQuoted.h"
#include "reze/binding/MKJointRBFdelta.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;
using morvekcodes::runMel;

namespace {

// The path in "param2"; false when it holds no string.
bool pathOperand(const MPlug& p, MString& path) { return p.getValue(path) == MStatus::kSuccess; }

}  // namespace

void MorvekNode2::addNodeFileCodes(CodeOp* table) {
    table[MorvekCode::eImportNodeFile] = &MorvekNode2::ImportNodeFile;
    table[MorvekCode::eExportNodeFile] = &MorvekNode2::ExportNodeFile;
    table[MorvekCode::ePostLoadRebuild] = &MorvekNode2::PostLoadRebuild;
}

MString MorvekNode2::versionText(int version) { return MorvekVersionText(version); }

MString MorvekNode2::namespacedJoint(const MString& prefix, const MString& joint) {
    return MorvekNamespacedJoint(prefix, joint);
}

// A failed export or import is the trigger write's failure: the command that sent it fails too.
void MorvekNode2::ExportNodeFile(MorvekCodeCall& call) {
    MString path;
    bool written = false;
    if (!pathOperand(plug(aParam2), path)) {
        MGlobal::displayError("Dorvanta: cant not get file name to save to.");
    } else {
        MorvekBlindData holder(this);
        written = MorvekExportNodeFile(*this, holder, path, GetVersionInt(), "MorvekNode2: ");
    }
    if (!written) call.fail();
}

void MorvekNode2::ImportNodeFile(MorvekCodeCall& call) {
    MString path;
    if (!pathOperand(plug(aParam2), path)) {
        MGlobal::displayError("Dorvanta: cant not get file name to read from.");
        call.fail();
        return;
    }
    MorvekBlindData holder(this);
    int32_t written = 0;
    if (!MorvekImportNodeFile(*this, holder, path, GetVersionInt(), GetVersionStr(), written)) {
        call.fail();
        return;
    }
    MorvekStampVersion(plug(aVersionInt), plug(aVersionStr), written);
    m_restored = true;

    if (upgradesTo5082(written)) {
        LogStepIfOpen("IO: 5072_73_to_5082\n");
        upgradeDeltasTo5082();
    }
    if (written < 6042) RebuildTargets();
    // The tracks and groups read replace the node's: their curves follow them.
    MorvekFitCurvesToReadLists(*this, plug(aSubTracks), plug(aGroupTracks), "MorvekNode2: ");
    registerKeyEditCallbacks(false);

    // One new curve per mix target, each holding 1.0 and named after its mix target.
    MorvekMixTrackCurves(*this, plug(aMixTracks));

    dirtyOutputGeom(call.affected);
    if (auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta())) rbf->CollectPoses();
    partsHighlightFromPlug();

    runMel("MorvekInvalidateSwatchFiles");
    // The node name is given as a quoted string, never as MEL text.
    runMel("updateAE " + MelQuoted(MFnDependencyNode(thisMObject()).name()));
    CallAddRenderGlobalsHooks();
}

void MorvekNode2::PostLoadRebuild(MorvekCodeCall&) {
    if (!MorvekJointsIntoNamespace(*this, MFnDependencyNode(thisMObject()).name())) return;
    auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta());
    if (rbf && rbf->GetJointCount() > 0) {
        MObject skin;
        if (FindSkinCluster(thisMObject(), skin)) rbf->LoadJoints(skin);
    }
    partsHighlightFromPlug();
}
