// The legacy node's evaluation of outputGeom[0]: the output level, the engine's set-up on first
// use (again after a restore), the lighter refresh of the mesh object from the input, the pose
// driver, the time-driven tracks, and the output mesh (positions, colours, UVs) at that level.
//
// Nothing is rebuilt on an ordinary evaluation: Init and the refresh run only behind the node's
// flags, and the tracks are evaluated only when the time moved.
#include <reze/MArrayDataHandle.h>
#include <reze/MDataBlock.h>
#include <reze/MGlobal.h>
#include <reze/MRenderUtil.h>
#include "core/foundation/KLog.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MUVSubdivChannel.h"

using DorvantaSDK::LogStepIfOpen;
using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// Output polygons are quads (coupled triangle pairs) without levels above the base, else when the
// top subdivision layer is a quad layer.
bool QuadOutput(const KSubdivMesh* mesh, int levelCount) {
    if (levelCount < 2) return true;
    const KSubdivCollection* levels = mesh ? mesh->GetCollection() : nullptr;
    const ISubdivLayer* top = levels ? levels->GetLayer(levels->GetLevelCount() - 1) : nullptr;
    return top && top->GetType() == eLayerQuad;
}

bool Rendering() {
    return MRenderUtil::rezeRenderState() != MRenderUtil::kNotRendering || MorvekNode2::s_renderInProgress;
}

}  // namespace

MStatus MorvekNode::compute(const MPlug& pulled, MDataBlock& data) {
    LogStepIfOpen("MorvekNode::compute() \n");
    if (pulled.attribute() != outputGeom) {
        LogStepIfOpen("MorvekNode::compute() -- done\n");
        return MStatus::kUnknownParameter;
    }
    if (!pulled.isElement() || pulled.logicalIndex() != 0) {
        LogStepIfOpen("MorvekNode::compute() -- done\n");
        return MStatus::kSuccess;
    }
    // The output shows the node's own share of a multi-mesh session, at every level and time.
    MorvekOwnShares shares(this);

    LogStepIfOpen("gonna grab data handle \n");
    MArrayDataHandle inputs = data.inputArrayValue(input);
    MDataHandle inputGeomHandle;
    const bool hasInput = static_cast<bool>(inputs.jumpToElement(0));
    if (hasInput) inputGeomHandle = inputs.inputValue().child(inputGeom);
    MDataHandle output = data.outputValue(pulled);

    // Output level: 0 the base cage, n level n, -1 the finest.
    int level = data.inputValue(attr(aNumRenderSubdivLvls)).asInt();
    KMorphDelta* morph = GetMorphDelta();
    KSubdivMesh* deltaMesh = morph ? dynamic_cast<KSubdivMesh*>(morph->GetMesh()) : nullptr;
    const int levelCount = deltaMesh ? deltaMesh->GetLevelCount() : 0;
    if (IsSculpting())
        level = 0;
    else if (data.inputValue(attr(aForceRenderTopLevel)).asBool() && levelCount > 1 && Rendering())
        level = -1;
    m_stateByte = 0;
    if (level != evalLevel) {
        evalLevel = level;
        m_outputLevelChanged = 1;
        inputDirty = true;
    }

    if (!initDone || reinitPending || inputDirty) {
        const MObject now = hasInput ? inputGeomHandle.asMesh() : MObject();
        inputMesh = now;
        // Content an undo read back is set up from the input it was kept with.
        if (reinitPending && !inputMesh.isNull()) inputMesh = TakeSetUpInput(inputMesh);
        const bool keptInput = inputMesh != now;
        if (inputMesh.isNull()) return MStatus::kUnknownParameter;
        LogStepIfOpen("data handle grabbed \n");
        const bool wasInitialized = initDone;
        // A node read back (from a scene or a node file) holds its poses as read: their driver
        // weighs them at this evaluation too, so that the first frame shown is corrected.
        const bool readBack = reinitPending;
        bool refresh = initDone && !reinitPending;
        if (!refresh) {
            initFromInput();
            // The object is the one kept; where the input has moved on since it was kept (the
            // time changed before this evaluation), it follows the input now, as at any new input.
            auto* object = static_cast<MKMeshObject*>(GetMeshObject());
            if (keptInput && object && !object->HoldsPointsOf(now)) {
                inputMesh = now;
                refresh = true;
            }
        }
        if (refresh) {
            uint8_t changed = 0;
            auto* object = static_cast<MKMeshObject*>(GetMeshObject());
            if (!object || !object->Update(changed, inputMesh, level, this))
                MGlobal::displayError("MorvekNode: the can not update input - topo changed or no geometry\n");
            else if (IsSculpting())
                UpdateOctTree();
            inputDirty = false;
        }
        if (wasInitialized || readBack)
            MorvekUpdatePoseDriver(*this, thisMObject(), data.inputValue(attr(aPoseAnimOn)).asInt() != 0, level);
    }

    if (!IsSculpting()) {
        LogStepIfOpen("gonna eval PH and CS anim\n");
        if (!skipTrackEval) {
            MStatus st;
            MDataHandle timeHandle = data.inputValue(attr(aInTime), &st);
            if (!st) {
                MGlobal::displayError("MorvekNode: can not get input time data handle\n");
            } else {
                const MTime time = timeHandle.asTime();
                const int evalArgument = level == -1 ? levelCount : level + 1;
                const float seconds = static_cast<float>(time.as(MTime::kSeconds));
                if (time != changeStamp) {
                    EvaluateAtTime(seconds, evalArgument);
                    changeStamp = time;
                } else if (data.inputValue(attr(aPoseAnimOn)).asInt() != 0 &&
                           data.inputValue(attr(aLiveRbfUpdate)).asInt() != 0 && HasPoseDeltas()) {
                    EvaluateAtTime(seconds, evalArgument);
                }
            }
        }
        skipTrackEval = false;
        LogStepIfOpen("PH and CS anim done\n");
    }

    auto* object = dynamic_cast<MKMeshObject*>(GetMeshObject());
    if (!object) return MStatus::kFailure;
    MKSubdivMesh* sculpted = object->GetHostMesh();
    const bool quads = QuadOutput(sculpted, levelCount);
    LogStepIfOpen("gonna copy or export data\n");
    MKColorDelta* colors = dynamic_cast<MKColorDelta*>(GetColorDelta());
    if (colors && colors->IsColorsEmpty()) colors = nullptr;

    // The neutral shape's mesh is made on request: only a neutralized output asks for it.
    const bool neutralize = data.inputValue(attr(aNeutralize)).asBool();
    MKSubdivMesh* neutralMesh = neutralize && object->GetNeutralShapeBases()
                                    ? dynamic_cast<MKSubdivMesh*>(object->GetNeutralShapeMesh())
                                    : nullptr;
    const bool neutralized = neutralize && neutralMesh;
    if (neutralized) {
        object->AddObjectGroups(neutralMesh, inputMesh, output, level, quads);
        LogStepIfOpen("export done\n");
    } else if (level != 0 || colors) {
        object->AddObjectGroups(inputMesh, output, level, quads);
        LogStepIfOpen("export done 2\n");
    } else if (hasInput) {
        output.copy(inputGeomHandle);
        LogStepIfOpen("copy done\n");
    }

    MObject outMesh = output.asMesh();
    if (auto* delta = dynamic_cast<MKGeomDelta*>(GetMorphDelta())) {
        LogStepIfOpen("gonna deform\n");
        delta->ApplyToMesh(outMesh, 0, 0, level);
        LogStepIfOpen("verts updated\n");
    }
    if (colors) {
        LogStepIfOpen("gonna update vert colors\n");
        colors->WriteToMesh(outMesh, outMesh, level, true);
        LogStepIfOpen("vert colors updated\n");
    }
    // An output made from the sculpt object rather than passed through from the input carries no
    // UVs of its own: it takes the object's at every level, the base level too, or painting
    // colours at the base level would strip the mesh of its texture layout.
    if ((level > 0 || level == -1 || neutralized || colors) && sculpted) {
        LogStepIfOpen("gonna update UVs\n");
        for (int i = 0; i < object->UVChannelCount(); ++i)
            if (auto* uvs = dynamic_cast<MUVSubdivChannel*>(object->UVChannelAt(i)))
                uvs->WriteToMesh(outMesh, level, quads, &sculpted->GetCoupledList(), &sculpted->GetLoneList());
        LogStepIfOpen("UVs updated\n");
    }
    output.setClean();
    LogStepIfOpen("MorvekNode::compute() -- done\n");
    return MStatus::kSuccess;
}

void MorvekNode::initFromInput() {
    Init(inputMesh, reinitPending);
    if (reinitPending) SettleReadContentTime();
    initDone = true;
    reinitPending = false;
}

void MorvekNode::initBeforeCode(int code) {
    if (initDone && !reinitPending) return;
    if (code == MorvekLegacyCode::eRestoreNode || code == MorvekLegacyCode::eImportNodeFile) return;
    MPlug inputs(thisMObject(), input);
    if (inputs.numElements() == 0) return;
    MStatus st;
    MPlug first = inputs.elementByLogicalIndex(0, &st);
    MObject mesh;
    if (st && !first.isNull()) first.child(inputGeom).getValue(mesh);
    // Without an input the evaluation has nothing to set up from either.
    if (mesh.isNull()) return;
    // Content an undo or redo put back whose input has moved on since (the time moved, and a skin
    // with it) is set up by the evaluation at the frame the scene shows, as a pull before the code
    // would: the code works on that frame, and the next evaluation does not take the time as
    // changed over what the code did.
    if (reinitPending && !readBackInput.isNull() && readBackInput != mesh) {
        MObject evaluated;
        MPlug(thisMObject(), outputGeom).elementByLogicalIndex(0).getValue(evaluated);
        if (initDone && !reinitPending) return;
    }
    inputMesh = TakeSetUpInput(mesh);
    const bool keptInput = inputMesh != mesh;
    initFromInput();
    // Kept with an input that has moved on since: the next evaluation follows the input now.
    auto* object = static_cast<MKMeshObject*>(GetMeshObject());
    if (keptInput && object && !object->HoldsPointsOf(mesh)) inputDirty = true;
}
