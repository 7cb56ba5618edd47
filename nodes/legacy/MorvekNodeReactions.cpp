// The legacy node's reactions to its dirtied plugs and its command entry. The first reaction that
// matches the dirtied plug runs; the host's base notification always follows. Plugs are told apart
// by their short names, the input geometry and the mix-track elements by their attributes.
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KPoseTarget.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MKFalloffCache.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// Samples of a falloff cache made by a reaction.
const int kFalloffSamples = 40;
// The highest operation code; codes are compared unsigned, so a negative one is above it.
const unsigned int kLastCode = 228;

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

bool anyPoseHoldsDeltas(const std::vector<KPoseTarget*>& poses) {
    for (const KPoseTarget* p : poses)
        if (p && p->HasDeltas()) return true;
    return false;
}

}  // namespace

MStatus MorvekNode::setDependentsDirty(const MPlug& dirtied, MPlugArray& affected) {
    const MString name = dirtied.partialName();
    if (GetLogFile()) LogStepIfOpen(name.asChar());
    reactToPlug(dirtied, name, affected);
    // A mix-track code that found no connected weight element fails the notification at once.
    if (!mixCodeStatus) {
        const MStatus failed = mixCodeStatus;
        mixCodeStatus = MStatus::kSuccess;
        return failed;
    }
    return MPxNode::setDependentsDirty(dirtied, affected);
}

void MorvekNode::reactToPlug(const MPlug& dirtied, const MString& name, MPlugArray& affected) {
    const MObject attribute = dirtied.attribute();
    if (attribute == inputGeom) {
        if (dirtied.parent().isElement() && dirtied.parent().logicalIndex() == 0) reactToInputMesh();
    } else if (name == "br") {
        // A stroke sample acts only inside a sculpt session, which this node does not open yet.
    } else if (name == "bt" || name == "bs") {
        int target = 0;
        plug(aBlendTarg).getValue(target);
        updatePoseSkin(target);
    } else if (name == "it") {
        reactToTime();
    } else if (name == "affc") {
        // Switching vertex-colour painting on shows the colours on the meshes the node feeds.
        bool on = false;
        plug(aAffectVertColor).getValue(on);
        MorvekSetDownstreamDisplayColors(thisMObject(), on);
    } else if (name == "ppsz0" || name == "ppsz1" || name == "ppro") {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Invalidate();
    } else if (name == "dmo" || name == "dma") {
        SetDisplayChanged(true);
    } else if (name == "fl" || name == "fl2") {
        KFalloffCache*& cache = name == "fl" ? FalloffRef() : Falloff2Ref();
        const MPlug ramp = plug(name == "fl" ? aFalloff : aFalloff2);
        if (auto* hostCache = dynamic_cast<MKFalloffCache*>(cache))
            hostCache->Update(ramp);
        else if (!cache)
            cache = new MKFalloffCache(ramp, kFalloffSamples);
    } else if (name == "nrsl" || name == "frtl") {
        if (GetRbfDelta() && getPoseAnimOn() && HasPoseDeltas()) {
            delete GetRbfDelta();
            *RbfDeltaRef() = nullptr;
        }
        inputDirty = true;
        changeStamp += MTime(1.0, changeStamp.unit());
        dirtyOutputGeom(affected);
    } else if (name == "poao" || name == "exp" || name == "scl") {
        if (anyPoseHoldsDeltas(GetPoses())) {
            inputDirty = true;
            changeStamp += MTime(1.0, changeStamp.unit());
            dirtyOutputGeom(affected);
        }
    } else if (name == "neu") {
        // The next evaluation reads "neutralize" itself.
    } else if (name == "sm") {
        // A new brush mode drops a pending clone anchor.
        anchorRequested = false;
        firstAnchorSet = false;
        secondAnchorSet = false;
    } else if (dirtied.isElement() && attribute == attr(aMixTracks)) {
        changeStamp += MTime(100.0, changeStamp.unit());
        dirtyOutputGeom(affected);
    } else if (name == "ex" || name == "ex0") {
        runCode(affected);
    }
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
    // Mix tracks whose curves hold no keys take their remembered weight (1 when none).
    const KMixTargetSet* mix = GetMixTargets();
    if (mix && mix->GetCount() > 0) {
        MPlug tracks = plug(aMixTracks);
        unsigned int connected = 0;
        for (unsigned int k = 0; k < tracks.numElements(); ++k) {
            MPlug element = tracks.elementByPhysicalIndex(k);
            MPlugArray sources;
            if (!element.connectedTo(sources, true, false) || sources.length() == 0) continue;
            const unsigned int i = connected++;
            if (sources[0].isNull()) continue;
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

// The command entry: the code in "commnad" runs at once. Codes above the highest (and negative
// ones) and the codes without an operation do nothing.
void MorvekNode::runCode(MPlugArray& affected) {
    int code = -1;
    plug(aCommnad).getValue(code);
    if (static_cast<unsigned int>(code) > kLastCode) return;
    if (CodeOp op = codeTable()[code]) (this->*op)(affected);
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
