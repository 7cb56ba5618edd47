// The legacy node's reactions to its dirtied plugs and its command entry. The first reaction that
// matches the dirtied plug runs; the host's base notification always follows. Plugs are told apart
// by their short names, the input geometry and the mix-track elements by their attributes.
#include <functional>
#include <initializer_list>
#include <vector>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KPoseTarget.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MKFalloffCache.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/common/MorvekBrushSample.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/binding/MKMeshObject.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// The highest operation code; codes are compared unsigned, so a negative one is above it.
const unsigned int kLastCode = 228;
const char* const kPrefix = "MorvekNode: ";

// The display settings whose change invalidates the display and renews the saved state, in the
// order they are tested.
const std::initializer_list<const char*> kDisplaySettings = {"dimo", "affs", "sten", "pmod", "puv",  "shaz",
                                                             "shal", "oo",   "usop", "ssao", "ssar", "sssa",
                                                             "glsl", "cull", "shtx", "txop"};

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

bool isOneOf(const MString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

template <class Target>
bool anyHoldsDeltas(const std::vector<Target*>& targets) {
    for (const Target* t : targets)
        if (t && t->HasDeltas()) return true;
    return false;
}

}  // namespace

MStatus MorvekNode::setDependentsDirty(const MPlug& dirtied, MPlugArray& affected) {
    const MString name = dirtied.partialName();
    if (GetLogFile()) LogStepIfOpen(name.asChar());
    reactToPlug(dirtied, name, affected);
    // A code that found no connected track or weight element fails the notification at once.
    if (!codeStatus) {
        const MStatus failed = codeStatus;
        codeStatus = MStatus::kSuccess;
        return failed;
    }
    return MPxNode::setDependentsDirty(dirtied, affected);
}

void MorvekNode::reactToPlug(const MPlug& dirtied, const MString& name, MPlugArray& affected) {
    const MObject attribute = dirtied.attribute();
    if (attribute == inputGeom && dirtied.parent().isElement() && dirtied.parent().logicalIndex() == 0) {
        reactToInputMesh();
    } else if (name == "br" && IsSculpting()) {
        reactToBrush(affected);
    } else if (name == "bt" || name == "bs") {
        int target = 0;
        plug(aBlendTarg).getValue(target);
        updatePoseSkin(target);
    } else if (name == "it") {
        reactToTime();
    } else if (name == "affc") {
        // The value read is the one just written. The node draws the painted colours itself, so
        // painting switched on hides the host's own colour display behind which they would vanish.
        bool on = false;
        plug(aAffectVertColor).getValue(on);
        updateVertexColorDisplay(!on);
    } else if (isOneOf(name, kDisplaySettings)) {
        reactToDisplaySetting(name);
    } else if (name == "prem" && MKDisplayStencilObj::Of(this)) {
        reactToProjectionEditing();
    } else if (name == "ppsz0" || name == "ppsz1" || name == "ppro") {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Invalidate();
    } else if (name == "dmo" || name == "dma") {
        SetDisplayChanged(true);
    } else if (name == "fl" || name == "fl2") {
        MKFalloffCache::Refresh(name == "fl" ? FalloffRef() : Falloff2Ref(), plug(name == "fl" ? aFalloff : aFalloff2));
    } else if (name == "nrsl" || name == "frtl") {
        reactToOutputLevel(dirtied, affected);
    } else if (name == "pss") {
        reactToPoseSpace(dirtied, affected);
    } else if (name == "cs") {
        reactToCorrectiveSpace(dirtied, affected);
    } else if (name == "poao" || name == "exp" || name == "scl") {
        if (anyHoldsDeltas(GetPoses())) markInputChanged(affected);
    } else if (name == "hiap") {
        // The value read is the one just written: switched on shows the active parts.
        bool on = false;
        plug(aHiActiveParts).getValue(on);
        if (on)
            updatePartsHiglight();
        else
            hidePartsHighlight();
        dirtyOutputGeom(affected);
    } else if (name == "neu") {
        // The next evaluation reads "neutralize" itself.
    } else if (name == "sm") {
        // A new brush mode drops a pending two-click placement.
        anchorRequested = false;
        firstAnchorSet = false;
        secondAnchorSet = false;
    } else if (dirtied.isElement() && attribute == attr(aMixTracks)) {
        changeStamp += MTime(100.0, changeStamp.unit());
        dirtyOutputGeom(affected);
    } else if ((name == "ex" || name == "ex0") && MorvekCodeUndo::RunsNow()) {
        // The host's undo and redo of a trigger write run no code: the code's own entry does.
        runCode(affected);
    }
}

void MorvekNode::updateVertexColorDisplay(bool on) { MorvekSetDownstreamDisplayColors(thisMObject(), on); }

void MorvekNode::dropPoseDriver() {
    if (!GetRbfDelta() || !getPoseAnimOn() || !HasPoseDeltas()) return;
    delete GetRbfDelta();
    *RbfDeltaRef() = nullptr;
}

// The node reads its input again at the level the setting now gives: the sculpt object it holds,
// and saves, is made again. The host's undo and redo of the write leave that to the undo entry the
// reaction ran in (see MorvekCodeUndo).
void MorvekNode::reactToOutputLevel(const MPlug& written, MPlugArray& affected) {
    dirtyOutputGeom(affected);
    if (!MorvekCodeUndo::RunsNow()) return;
    MorvekCodeUndo::RunSetting(*this, written, initDone && !reinitPending, MorvekNodeOperationDepth() > 0, [&] {
        dropPoseDriver();
        markInputChanged(affected);
    });
}

void MorvekNode::markInputChanged(MPlugArray& affected) {
    inputDirty = true;
    changeStamp += MTime(1.0, changeStamp.unit());
    dirtyOutputGeom(affected);
}

// One stroke sample inside a session: the engine's stroke step, or a move of the stencil's
// projection grid while the projection is edited.
void MorvekNode::reactToBrush(MPlugArray& affected) {
    MPoint P;
    MVector N;
    const MorvekBrushPlugs plugs{plug(aBrush), plug(aBrushNorm), plug(aWorldToObj), plug(aBrushadj), plug(aScreenx),
                                 plug(aScreeny)};
    if (!MorvekReadBrushPoint(plugs, kPrefix, P, N)) return;
    if (getPorjEditMush()) {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this))
            stencil->WarpDrag(KPoint3(float(P.x), float(P.y), float(P.z)));
        return;
    }
    const float sx = MorvekReadScreenCoordinate(plugs.screenx, kPrefix, "X");
    const float sy = MorvekReadScreenCoordinate(plugs.screeny, kPrefix, "Y");
    Transform(MVector(P.x, P.y, P.z), sx, sy, N);
    dirtyOutputGeom(affected);
}

void MorvekNode::reactToDisplaySetting(const MString& name) {
    SetDisplayChanged(true);
    if (KDisplayCache* cache = GetDisplayCache()) cache->Invalidate();
    if (name == "pmod") {
        int mode = 0;
        plug(aPatternMode).getValue(mode);
        KPatternCollection* patterns = GetPatternCollection();
        if (patterns && patterns->GetSelectedIndex() != -1)
            for (KDisplayCache* c : DisplayCachesRef())
                if (auto* hostCache = dynamic_cast<MKDisplayCache*>(c)) hostCache->UpdatePatternTexture();
    } else if (name == "shtx") {
        reactToShowTextures();
    }
    storeBlindData();
}

// The value read is the one just written: textures shown build the material set, textures hidden
// save the painted textures and drop it.
void MorvekNode::reactToShowTextures() {
    bool shown = false;
    plug(aShowTextures).getValue(shown);
    if (shown) {
        auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject());
        if (object) object->UpdateMtlIds(thisMObject());
        // A set still held is kept: the display caches draw with it.
        if (!GetMtlSet()) *MtlSetRef() = createMtlSet(true, true);
        // Without a set the ids just read must not point into materials that do not exist.
        if (!GetMtlSet() && object) object->ResetMtlIds();
    } else {
        dropMtlSet();
    }
    if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) cache->SetMtlSet(GetMtlSet());
}

// The value read is the one just written: switched on starts editing the grid with the tool in
// mode 0; switched off bakes the edited grid into the projection and gives the tool its brush
// mode back (unless the tool itself switched it off).
void MorvekNode::reactToProjectionEditing() {
    bool editing = false;
    plug(aPorjEditMush).getValue(editing);
    int mode = 0;
    plug(aSculptMode).getValue(mode);
    MorvekStencilEditingSwitched(*MKDisplayStencilObj::Of(this), editing, mode, MorvekNode2::s_restoreBrushMode);
}

void MorvekNode::convertTargetSpaces(const std::vector<KPoseTarget*>& targets, int space) {
    for (KPoseTarget* t : targets) MorvekCarryIntoSpace(*this, t, space);
}

void MorvekNode::reactToPoseSpace(const MPlug& written, MPlugArray& affected) {
    MorvekSpaceWritten(*this, written, initDone && !reinitPending, GetPoses(), [&] {
        const int space = targetSpace(aPsdSpace);
        if (!MorvekSpaceChangeAllowed(*this, plug(aPsdSpace), GetPoses(), space)) return;
        dropPoseDriver();
        // The empty poses take the space too, as a read would name them.
        convertTargetSpaces(GetPoses(), space);
        markInputChanged(affected);
    });
}

void MorvekNode::reactToCorrectiveSpace(const MPlug& written, MPlugArray& affected) {
    const std::vector<KPoseTarget*> flexors(GetFlexors().begin(), GetFlexors().end());
    MorvekSpaceWritten(*this, written, initDone && !reinitPending, flexors, [&] {
        const int space = targetSpace(aCsSpace);
        if (!MorvekSpaceChangeAllowed(*this, plug(aCsSpace), flexors, space)) return;
        convertTargetSpaces(flexors, space);
        if (anyHoldsDeltas(flexors)) markInputChanged(affected);
    });
}

// The space a space attribute now names.
int MorvekNode::targetSpace(MorvekLegacyAttr::Id a) {
    int value = 1;
    plug(a).getValue(value);
    return MorvekSpaceNamed(value);
}

// A new input mesh: the caches built over the old one go (outside a session), and the next
// evaluation refreshes the mesh object. Before the first evaluation, or while restored state is
// pending, the set-up to come reads the input anyway.
void MorvekNode::reactToInputMesh() {
    if (!initDone || reinitPending) return;
    if (!IsSculpting()) {
        if (!DisplayCachesRef().empty()) ClearDisplayCaches();
        if (!OctTreesRef().empty()) ClearOctTrees();
    }
    inputDirty = true;
    SetDisplayChanged(true);
    displayCachesStale = true;
}

void MorvekNode::reactToTime() {
    MTime time;
    plug(aInTime).getValue(time);
    // Moving the time ends a running session through the tool; the mouse-up watcher resumes it.
    if (IsSculpting() && time != sculptStartTime) {
        sculptInterrupted = true;
        interruptedSculptMode = getSculptMode(false);
        runMel("setToolTo selectSuperContext");
    }
    if (!IsSculpting() && time != changeStamp) {
        MorvekTimeChanged(*this, thisMObject(), time, reinitPending, "MorvekNode: ");
        // The evaluation an operation asked to skip once is the one at the time it ran at: at
        // another time the tracks play, or the frame would show what the operation left there.
        skipTrackEval = false;
    }
    // Mix tracks whose curves hold no keys take their remembered weight (1 when none).
    const KMixTargetSet* mix = GetMixTargets();
    if (mix && mix->GetCount() > 0) {
        MPlug tracks = plug(aMixTracks);
        for (unsigned int k = 0; k < tracks.numElements(); ++k) {
            MPlug element = tracks.elementByPhysicalIndex(k);
            MPlugArray sources;
            if (!element.connectedTo(sources, true, false) || sources.length() == 0 || sources[0].isNull()) continue;
            // Target i's remembered weight goes to its own element, whatever elements come before.
            const unsigned int i = element.logicalIndex();
            MStatus st;
            MFnAnimCurve curve(sources[0].node(), &st);
            if (!st || curve.numKeys() > 0) continue;
            const float remembered = i < unsigned(kMixWeights) ? mixWeightMemory[i] : kNoMixWeight;
            element.setValue(remembered != kNoMixWeight ? remembered : 1.0f);
        }
        MString answer;
        MGlobal::executeCommand("whatIs MorvekUpdateMixTargSliders", answer, false, false);
        if (answer != "Unknown") runMel("MorvekUpdateMixTargSliders");
    }
    displayCachesStale = true;
}

bool MorvekNode::hasOperation(int code) {
    return static_cast<unsigned int>(code) <= kLastCode && codeTable()[code] != nullptr;
}

// The command entry: the code in "commnad" runs at once (in an undo entry of its own where a
// script wrote a code that changes the node, see MorvekCodeUndo). Codes above the highest (and
// negative ones) and the codes without an operation do nothing.
void MorvekNode::runCode(MPlugArray& affected) {
    int code = -1;
    plug(aCommnad).getValue(code);
    if (!hasOperation(code)) return;
    CodeOp op = codeTable()[code];
    const bool nested = MorvekNodeOperationDepth() > 0;
    MorvekCodeUndo::Run(*this, contentCodes(), code, nested, [this, op, code, &affected] {
        // The key-edit callbacks leave the node's own curve writes alone while it runs.
        MorvekNodeOperation running(thisMObject());
        MorvekOwnShares shares(this, shareUses()[code]);
        initBeforeCode(code);
        const MorvekLoadIsWork loaded(*this, loadsWorkArea(code));
        (this->*op)(affected);
        if (EvaluatesAnewNext()) dirtyOutputGeom(affected);
        noteOperationForUnreadState(code);
    });
}

// The codes that load into, clear or negate the work area as the user asks it.
bool MorvekNode::loadsWorkArea(int code) {
    using namespace MorvekLegacyCode;
    for (int load : {eLoadTargetToWorkArea, eCreateDeltaFromPose, eCreateDeltaFromNeutral, eLoadGroupTarget,
                     eLoadMixTarget, eClearShots, eClearLayer, eInvertLayer})
        if (code == load) return true;
    return false;
}

const MorvekCodeShareUses& MorvekNode::shareUses() {
    // An operation meets each node's own share of a multi-mesh session, and what it writes into
    // a node's own work area the session's composite takes up; a node file read replaces the
    // content the composites were built over, which are built again over the new one, and so does
    // a new input mesh. The brush's ray cast reads nothing of the work area.
    // Every code that writes the work area is named here: one that edits it as the delta stands
    // (on a composed lead the composite, which the code keeps current) writes the current mesh;
    // one that writes the node's own delta alone writes.
    using namespace MorvekLegacyCode;
    static const MorvekCodeShareUses uses(kLastCode + 1, {
                                                             {eHitTest, MorvekOwnShares::kNone},
                                                             {eImportNodeFile, MorvekOwnShares::kReplace},
                                                             {eReplaceInputMesh, MorvekOwnShares::kReplace},
                                                             {eImportDisplacement, MorvekOwnShares::kWrite},
                                                             {eImportMeshData, MorvekOwnShares::kWrite},
                                                             {eCreateDeltaFromPose, MorvekOwnShares::kWrite},
                                                             {eCreateDeltaFromNeutral, MorvekOwnShares::kWrite},
                                                             {eClearShots, MorvekOwnShares::kWriteCurrent},
                                                             {eClearLayer, MorvekOwnShares::kWriteCurrent},
                                                             {eInvertLayer, MorvekOwnShares::kWriteCurrent},
                                                             {eLoadTargetToWorkArea, MorvekOwnShares::kWriteCurrent},
                                                             {eLoadGroupTarget, MorvekOwnShares::kWriteCurrent},
                                                             {eSetGroupWeight, MorvekOwnShares::kWriteCurrent},
                                                             {eKeyGroup, MorvekOwnShares::kWriteCurrent},
                                                             {eLoadMixTarget, MorvekOwnShares::kWriteCurrent},
                                                             {eApplyAnimState2, MorvekOwnShares::kWriteCurrent},
                                                         });
    return uses;
}

const MorvekNode::CodeOp* MorvekNode::codeTable() {
    static const CodeOp* table = [] {
        static CodeOp ops[kLastCode + 1] = {};
        addSessionCodes(ops);
        addTargetCodes(ops);
        addSaveRestoreCodes(ops);
        addTrackCodes(ops);
        addGroupCodes(ops);
        addLevelCodes(ops);
        addPatternCodes(ops);
        addMeshEditCodes(ops);
        addSelectionCodes(ops);
        addUVBakeCodes(ops);
        addImportCodes(ops);
        addPoseCodes(ops);
        addPoseOpCodes(ops);
        addRefImageCodes(ops);
        addCorrectiveCodes(ops);
        addNeutralCodes(ops);
        addPosePartCodes(ops);
        addMapCodes(ops);
        addMixTargetCodes(ops);
        addReevalCodes(ops);
        return ops;
    }();
    return table;
}
