// The command protocol's node side: a write of a trigger plug ("execute" or "execute0") runs the
// operation whose code stands in "commnad", through a table of every code 0..256. The plug
// reactions to ordinary settings run first; the host's own dirty propagation always comes last,
// except where an operation makes its failure the trigger write's result.
#include <array>
#include <cstdio>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "core/foundation/KLog.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekLinkShares.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekWorkArea.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

namespace {

using CodeTable = std::array<MorvekNode2::CodeOp, MorvekCode::kCodeCount>;

bool isTrigger(const MPlug& p) {
    const MString name = p.partialName();
    return name == "ex" || name == "ex0";
}

}  // namespace

const MorvekNode2::CodeOp* MorvekNode2::codeTable() {
    // Every group of operations enters its own codes; the others stay empty and run nothing.
    static const CodeTable table = [] {
        CodeTable t{};
        addSessionCodes(t.data());
        addTargetCodes(t.data());
        addSaveRestoreCodes(t.data());
        addNodeFileCodes(t.data());
        addLevelCodes(t.data());
        addTrackCodes(t.data());
        addGroupCodes(t.data());
        addMeshCodes(t.data());
        addPoseCodes(t.data());
        addUVBakeCodes(t.data());
        addImportCodes(t.data());
        addPatternCodes(t.data());
        addRefImageCodes(t.data());
        addNeutralCodes(t.data());
        addPosePartCodes(t.data());
        addMixTargetCodes(t.data());
        addCompositionCodes(t.data());
        return t;
    }();
    return table.data();
}

const MorvekCodeShareUses& MorvekNode2::shareUses() {
    // An operation meets each node's own share of a multi-mesh session, and what it writes into
    // a node's own work area the session's composite takes up; a node file read replaces the
    // content the composites were built over, which are built again over the new one, and so
    // does a new input mesh. The brush's own traffic (its ray cast, falloff and picture
    // refreshes) reads nothing of the work area.
    // Every code that writes the work area is named here: one that edits it as the delta stands
    // (on a composed lead the composite, which the code keeps current) writes the current mesh;
    // one that writes the node's own delta alone writes.
    using namespace MorvekCode;
    static const MorvekCodeShareUses uses(kCodeCount, {
                                                          {eHitTest, MorvekOwnShares::kNone},
                                                          {eUpdateFalloff, MorvekOwnShares::kNone},
                                                          {eUpdateFalloff2, MorvekOwnShares::kNone},
                                                          {eUpdateBrushImage, MorvekOwnShares::kNone},
                                                          {eUpdateDisplayMaps, MorvekOwnShares::kNone},
                                                          {eImportNodeFile, MorvekOwnShares::kReplace},
                                                          {eReplaceInputMesh, MorvekOwnShares::kReplace},
                                                          {eImportDisplacement, MorvekOwnShares::kWrite},
                                                          {eImportMeshData, MorvekOwnShares::kWrite},
                                                          {eLoadPoseToWorkArea, MorvekOwnShares::kWrite},
                                                          {eCreateFlexorDelta, MorvekOwnShares::kWrite},
                                                          {eCreateDeltaFromNeutral, MorvekOwnShares::kWrite},
                                                          {eClearShots, MorvekOwnShares::kWriteCurrent},
                                                          {eClearDelta, MorvekOwnShares::kWriteCurrent},
                                                          {eInvertDelta, MorvekOwnShares::kWriteCurrent},
                                                          {eLoadTargetToWorkArea, MorvekOwnShares::kWriteCurrent},
                                                          {eLoadGroupTarget, MorvekOwnShares::kWriteCurrent},
                                                          {eBeginGroupBlend, MorvekOwnShares::kWriteCurrent},
                                                          {eBlendGroup, MorvekOwnShares::kWriteCurrent},
                                                          {eEndGroupBlend, MorvekOwnShares::kWriteCurrent},
                                                          {eLoadMixTarget, MorvekOwnShares::kWriteCurrent},
                                                          {eApplyAnimState, MorvekOwnShares::kWriteCurrent},
                                                          {eApplyAnimState2, MorvekOwnShares::kWriteCurrent},
                                                          {eZeroWork, MorvekOwnShares::kWriteCurrent},
                                                      });
    return uses;
}

bool MorvekNode2::loadsWorkArea(int code) {
    using namespace MorvekCode;
    for (int load : {eLoadTargetToWorkArea, eLoadPoseToWorkArea, eCreateFlexorDelta, eCreateDeltaFromNeutral,
                     eLoadGroupTarget, eLoadMixTarget, eClearShots, eClearDelta, eInvertDelta, eZeroWork})
        if (code == load) return true;
    return false;
}

bool MorvekNode2::hasOperation(int code) {
    // Negative codes are above 256 as unsigned numbers.
    if (static_cast<unsigned int>(code) >= static_cast<unsigned int>(MorvekCode::kCodeCount)) return false;
    return codeTable()[code] != nullptr;
}

bool MorvekNode2::runCode(int code, MorvekCodeCall& call) {
    if (!hasOperation(code)) return false;
    const bool nested = MorvekNodeOperationDepth() > 0;
    MorvekCodeUndo::Run(*this, contentCodes(), code, nested, [this, code, &call] {
        MorvekNodeOperation running(thisMObject());
        MorvekOwnShares shares(this, shareUses()[code]);
        initBeforeCode(code);
        const MorvekLoadIsWork loaded(*this, loadsWorkArea(code));
        (this->*codeTable()[code])(call);
        if (EvaluatesAnewNext()) dirtyOutputGeom(call.affected);
        noteOperationForUnreadState(code);
    });
    return true;
}

MStatus MorvekNode2::setDependentsDirty(const MPlug& dirtied, MPlugArray& affected) {
    reactToPlug(dirtied, affected);
    // The host's undo and redo of a trigger write run no code: the code's own entry does.
    if (isTrigger(dirtied) && MorvekCodeUndo::RunsNow()) {
        int code = 0;
        plug(aCommnad).getValue(code);
        char step[16];
        std::snprintf(step, sizeof step, "%i", code);
        LogStepIfOpen(step);
        MorvekCodeCall call(affected);
        runCode(code, call);
        if (call.returnNow) return call.status;
    }
    return MPxNode::setDependentsDirty(dirtied, affected);
}

void MorvekNode2::dirtyOutputGeom(MPlugArray& affected) {
    MPlug out = plug(aOutputGeom);
    affected.append(out);
    if (!out.isArray()) return;
    const unsigned int n = out.numElements();
    for (unsigned int i = 0; i < n; ++i) affected.append(out.elementByPhysicalIndex(i));
}

MString MorvekNode2::plugString(Id a) const {
    MString v;
    plug(a).getValue(v);
    return v;
}

MObject MorvekNode2::sourceObject() const {
    MObject source;
    plug(aParam2).getValue(source);
    if (source.isNull()) MGlobal::displayError("MorvekNode2: null source object.");
    return source;
}
