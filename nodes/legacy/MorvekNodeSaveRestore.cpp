// The legacy node's saved state, node files and namespace codes: the whole engine state written
// into the "blindData" value before a save and read back after a scene is opened (with the
// upgrades of older data), refreshed, exported to and imported from a node file, and the joint
// names moved into the node's namespace. A value owned by a legacy node writes the node's state
// itself when the host writes it.
#include <cstdint>
#include <iterator>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/common/MorvekNodeFileSteps.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/common/MorvekUnreadState.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKPoseTarget.h"
#include "reze/binding/MelQuoted.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::LogStepIfOpen;
using namespace MorvekLegacyAttr;

namespace {

// Data written by versions before this stamp has tangent bases to rebuild.
const int kBasesStamp = 5068;

// A new saved-state value owned by the node, with no bytes; null when the host cannot make one.
MorvekBlindData* newOwnedValue(MorvekNode* owner, MObject& value) {
    MFnPluginData fn;
    MStatus st;
    value = fn.create(MorvekBlindData::id, &st);
    MorvekBlindData* data = st ? dynamic_cast<MorvekBlindData*>(fn.data()) : nullptr;
    if (data) data->copy(MorvekBlindData(owner));
    return data;
}

MString nodeName(const MObject& node) { return MFnDependencyNode(node).name(); }

}  // namespace

void MorvekNode::addSaveRestoreCodes(CodeOp* table) {
    table[MorvekLegacyCode::eSaveNode] = &MorvekNode::SaveNode;
    table[MorvekLegacyCode::eRestoreNode] = &MorvekNode::RestoreNode;
    table[MorvekLegacyCode::eStoreBlindData] = &MorvekNode::codeStoreBlindData;
    table[MorvekLegacyCode::eImportNodeFile] = &MorvekNode::ImportNodeFile;
    table[MorvekLegacyCode::eExportNodeFile] = &MorvekNode::ExportNodeFile;
    table[MorvekLegacyCode::ePostLoadRebuild] = &MorvekNode::PostLoadRebuild;
}

int MorvekNode::writeOwnedState(MorvekNode& owner, KChunkStream& stream) { return owner.WriteTo(stream); }

void MorvekNode::partsHighlightFromPlug() {
    bool on = false;
    plug(aHiActiveParts).getValue(on);
    if (on)
        updatePartsHiglight();
    else
        hidePartsHighlight();
}

void MorvekNode::reattachKeyCallbacks() {
    MorvekAttachKeyCallbacks(*this, plug(aSubTracks), plug(aGroupTracks), "MorvekNode: can not get track plug.");
}

void MorvekNode::TakeUpContentReadBack(const MTime& evaluatedAt, const MObject& setUpFrom) {
    MKNode::TakeUpContentReadBack(evaluatedAt, setUpFrom);
    reinitPending = true;
}

void MorvekNode::codeStoreBlindData(MPlugArray&) { storeBlindData(); }

void MorvekNode::SaveNode(MPlugArray&) {
    // What is rebuilt on demand is not kept while no session needs it.
    if (!IsSculpting()) {
        ClearDisplayCaches();
        ClearOctTrees();
    }
    plug(aVersionInt).setValue(GetVersionInt());
    plug(aVersionStr).setValue(MString(GetVersionStr()));
    if (unreadState.saveTo(plug(aBlindData), nullptr)) return;
    MObject value;
    MorvekBlindData* data = newOwnedValue(this, value);
    if (!data) return;
    try {
        data->BeginWrite();
        WriteTo(*data);
        data->EndWrite();
    } catch (...) {
        MGlobal::displayError("MorvekNode: exception occured.");
    }
    plug(aBlindData).setValue(value);
}

const MorvekUnreadStateCodes& MorvekNode::contentCodes() {
    using namespace MorvekLegacyCode;
    // Operations that leave the node's content as it is: queries, pictures and swatches, display
    // upkeep, the scene's own save and restore steps, the edits of the brush-pattern list (which
    // the content does not hold; they keep it for their undo themselves) and the choice of pattern.
    static const int kKeepContent[] = {
        eExportDelta, eHitTest, eGetPhonemeTargetName, eUpdateTargetSwatch, eWriteTargetSwatch, eGetTargetFlag,
        eGetNumTargets, eGetNumTargetsA, eGetNumTargetsB, eIsTargetEmpty, eSaveNode, eRestoreNode,
        eStoreBlindData, eExportNodeFile, ePostLoadRebuild, eGetNumTracks, eGetTrack, eGetTrackType,
        eGetTrackSwitches, eIsTrackEnabled, eGetNumGroups, eGetGroupName, eGetGroupFlag,
        eUpdateGroupTargetSwatch, eWriteGroupSwatch, eWriteGroupSwatchUnmarked, eGetGroupTargetName,
        eGetFullRecEval, eIsGroupTargetEmpty, eGetGroupColorR, eGetGroupColorG, eGetGroupColorB,
        eGetNumPatterns, eAddPattern, eDeletePattern, eLoadPattern, eSelectPattern, eTogglePattern,
        eSetPatternName, eGetSelectedPattern, eGetPatternName, eWritePatternSwatch, eGetPatternSwatchName,
        eGetNumLevels, eGetActiveLevel, eGetLevelType, eGetLevelNumVerts, eGetLevelNumFaces, eGetLevelName,
        eGetDeltaPoints, eUpdateFalloff, eUpdateFalloff2, eRefreshOutput, eSetStencilCallback, eGetNumUVSets,
        eGetUVSetName, eGetPoseName, eUpdatePoseSwatch, eGetNumPoses, eIsPoseEmpty, eGetNumRefImages,
        eGetRefImagePathState, eWriteRefImageSwatch, eGetRefImageSwatchName, eGetShownRefImage,
        eUpdateRefImageCallback, eGetNumFlexors, eIsFlexorEmpty, eIsNeutralEmpty, eRefreshPartsHighlight,
        eGetPosePartName, eGetNumPoseParts, eGetPosePart, eShowJointHighlight, eHideJointHighlight,
        eGetNumMasks, eGetMaskName, eUpdateBrushPreview, eUpdateDisplayMaps, eGetNumMixTargets,
        eGetMixTargetName, eIsMixTargetOn, eGetMixTargetFlag2, eHasMixKeyAtTime, eGetNumMixKeys,
        eGetMixTrackValue, eCheckTextureFiles,
    };
    static const int kUpkeep[] = {
        eRebuildMtlSet, eSaveAndRebuildMtlSet, eUpdateDynMask, eReloadPatterns, eRebuildPatternMaps,
        eReloadStencilPattern, eSelectNone, eExpandSelection, eReduceSelection, eHideSelected, eShowHidden,
        eInvertHidden,
        // The session's own steps, and what a lead or the evaluation sends.
        eUndoStroke, eClearMark, eLeaveSculptTool, eSubdivideFollower, eDeleteTopLevelFollower,
        eRefreshFollowerOutput, eApplyAnimState2,
    };
    static const MorvekUnreadStateCodes kCodes = {eStartSculpt, eFinishSculpt, eFinishSculptAndMark, kKeepContent,
                                                  std::size(kKeepContent), kUpkeep, std::size(kUpkeep)};
    return kCodes;
}

void MorvekNode::noteOperationForUnreadState(int code) {
    if (!unreadState.noteOperation(code, *this, thisMObject(), contentCodes())) return;
    // The kept bytes are on "blindData" still: the node's own value replaces them, so that the
    // next save writes the present state.
    MObject value;
    if (newOwnedValue(this, value)) plug(aBlindData).setValue(value);
}

void MorvekNode::RestoreNode(MPlugArray& affected) {
    int saved = 0;
    plug(aVersionInt).getValue(saved);
    MObject data;
    plug(aBlindData).getValue(data);
    if (data.isNull()) {
        storeBlindData();
        return;
    }
    MStatus st;
    MFnPluginData fn(data, &st);
    if (!st) {
        MGlobal::displayError("MorvekNode: can not set MFnPluginData object\n");
        return;
    }
    auto* stored = dynamic_cast<MorvekBlindData*>(fn.data());
    if (!stored || !stored->GetData() || stored->GetSize() == 0) return;

    // A stream that cannot be read whole changes nothing: the engine keeps its content, the value
    // keeps its bytes (so that saving again loses nothing) and no re-initialisation waits.
    const int rc = ReadFromKeeping(*stored);
    if (rc) {
        MGlobal::displayError(rc == -1   ? "MorvekNode: failed to start reading of blinddata"
                              : rc == -2 ? "MorvekNode: failed to read blinddata"
                                         : "MorvekNode: failed to finish reading of blinddata");
        unreadState.keep(*stored, thisMObject());
        return;
    }
    const int dataVersion = stored->GetVersion();
    stored->Clear();
    reinitPending = true;
    unreadState.clear();

    if (KChunkStream::GetCurrentVersion() >= 4 && dataVersion < 4) {
        rewriteCurves();
    }
    auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta());
    if (KChunkStream::GetCurrentVersion() >= 6 && dataVersion < 6) {
        MObject skin;
        if (rbf && FindSkinCluster(thisMObject(), skin)) rbf->LoadJoints(skin);
        upgradeSculptedPoses();
    }
    reattachKeyCallbacks();
    if (saved < kBasesStamp) rebuildBases();

    // A restored node never stays a follower.
    MPlug lead = plug(aLead);
    MPlugArray sources;
    if (lead.connectedTo(sources, true, false) && sources.length() == 1) {
        MDGModifier cut;
        cut.disconnect(sources[0], lead);
        cut.doIt();
    }
    dirtyOutputGeom(affected);
    storeBlindData();
    if (rbf) rbf->CollectPoses();
    partsHighlightFromPlug();
}

// Data of format 5 and older kept sculpted poses where corrective sculpts are kept now: with poses
// animated by method 1, each pose holding offsets becomes a corrective sculpt and its slot an empty
// pose on the same base shape.
void MorvekNode::upgradeSculptedPoses() {
    MPlug method = plug(aPoseAnimMethod);
    int m = 0;
    if (method.isNull() || !method.getValue(m) || m != 1) return;
    std::vector<DorvantaSDK::KPoseTarget*>& poses = GetPoses();
    std::vector<DorvantaSDK::KFlexorTarget*>& flexors = GetFlexors();
    if (flexors.size() >= poses.size()) return;
    for (size_t i = 0; i < poses.size(); ++i) {
        auto* old = dynamic_cast<MKPoseTarget*>(poses[i]);
        if (!old || !(old->HasDeltas() || old->HasColorDeltas())) continue;
        flexors.push_back(new MKFlexorTarget(*old, static_cast<int>(flexors.size())));
        auto* fresh = new MKPoseTarget(this, PoseName(static_cast<int>(i)).asChar(), old->GetBaseVertCount(),
                                       getPsdSpace());
        if (old->GetBaseVerts()) fresh->SetBaseVerts(old->GetBaseVerts(), old->GetBaseVertCount());
        delete old;
        poses[i] = fresh;
    }
}

void MorvekNode::ImportNodeFile(MPlugArray& affected) {
    MString path;
    if (!plug(aParam2).getValue(path)) {
        MGlobal::displayError("Dorvanta: cant not get file name to read from.");
        failCode(MStatus::kFailure);
        return;
    }
    MorvekBlindData holder(this);
    int32_t written = 0;
    if (!MorvekImportNodeFile(*this, holder, path, GetVersionInt(), GetVersionStr(), written)) {
        failCode(MStatus::kFailure);
        return;
    }
    MorvekStampVersion(plug(aVersionInt), plug(aVersionStr), written);
    reinitPending = true;
    if (written < kBasesStamp) rebuildBases();
    // The tracks and groups read replace the node's: their curves follow them.
    MorvekFitCurvesToReadLists(*this, plug(aSubTracks), plug(aGroupTracks), "MorvekNode: ");
    reattachKeyCallbacks();
    MorvekMixTrackCurves(*this, plug(aMixTracks));

    dirtyOutputGeom(affected);
    if (auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta())) rbf->CollectPoses();
    partsHighlightFromPlug();
    MGlobal::executeCommand("MorvekInvalidateSwatchFiles", false, false);
    // The node name goes in as a quoted string, never as MEL text.
    MGlobal::executeCommand("updateAE " + MelQuoted(nodeName(thisMObject())), false, false);
}

void MorvekNode::ExportNodeFile(MPlugArray&) {
    MString path;
    if (!plug(aParam2).getValue(path)) {
        MGlobal::displayError("Dorvanta: cant not get file name to save to.");
        failCode(MStatus::kFailure);
        return;
    }
    // A file that is not written fails the trigger write, so that the command that sent the code
    // (the conversion to the sculpt node among them) fails too instead of going on without it.
    MorvekBlindData holder(this);
    if (!MorvekExportNodeFile(*this, holder, path, GetVersionInt(), "MorvekNode: ")) failCode(MStatus::kFailure);
}

void MorvekNode::PostLoadRebuild(MPlugArray&) {
    if (!MorvekJointsIntoNamespace(*this, nodeName(thisMObject()))) return;
    if (auto* rbf = dynamic_cast<MKJointRBFdelta*>(GetRbfDelta())) {
        MObject skin;
        if (FindSkinCluster(thisMObject(), skin)) rbf->LoadJoints(skin);
    }
    partsHighlightFromPlug();
}
