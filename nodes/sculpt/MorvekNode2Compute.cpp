// The sculpt node's evaluation: the output level, the input refresh (the engine's first set-up
// included), the pose and time-driven deltas, and the three outputs: the deformed mesh, the same
// at the base level, and the display value the surface shape draws from.
//
// The input is read into the sculpt object only when something marked it (first evaluation,
// restore, level change, plug reactions); a time change alone only re-evaluates the animated
// deltas. During a sculpt session the output mesh is a plain copy of the input: the sculpted
// surface is shown through the display value, and the host mesh is rebuilt when the session ends.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <reze/MDataBlock.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MRenderUtil.h>
#include "core/foundation/KLog.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/GraphWalks.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MUVSubdivChannel.h"

using DorvantaSDK::LogStepIfOpen;
using namespace DorvantaSDK;
using namespace MorvekAttr;

bool MorvekNode2::s_renderInProgress = false;
unsigned char MorvekNode2::s_displayRebuild = 0;

namespace {

// Whether the output of a level (-1: the finest) couples its triangle pairs into quads: the base
// level always does, whatever levels sit above it (its pairs are the host mesh's own polygons), a
// finer level when it is a quad level.
bool ExportQuads(const KSubdivMesh* mesh, int level) {
    const KSubdivCollection* levels = mesh ? mesh->GetCollection() : nullptr;
    const int count = levels ? levels->GetLevelCount() : 1;
    if (level < 0 || level >= count) level = count - 1;
    if (level == 0) return true;
    const ISubdivLayer* layer = levels->GetLayer(level);
    return layer && layer->GetType() == eLayerQuad;
}

bool RenderingOrBatch() {
    return MRenderUtil::rezeRenderState() != MRenderUtil::kNotRendering || MorvekNode2::s_renderInProgress ||
           MGlobal::rezeState() == MGlobal::kBatch;
}

// The level the settings put the output out at outside a sculpt session: the top (-1) where the
// top-level switch is on in a render or a batch run and there are levels above the base; else the
// level the output-level setting names among the `levels` there are (a larger one the top).
int OutputLevelOf(int setting, bool top, int levels) {
    if (top && levels > 1 && RenderingOrBatch()) return -1;
    return std::max(0, std::min(setting, levels - 1));
}

}  // namespace

void MorvekNode2::buildDroppedPoseDriver() {
    // Only where the next evaluation sets the node up again from its input, which builds it.
    if (!m_initialized || m_restored || !m_rebuildInput) return;
    if (GetRbfDelta() || !getPoseAnimOn() || !HasPoseDeltas()) return;
    // A session weighs the poses on the level it shows; outside one, the output level.
    const KSubdivMesh* deltaMesh = GetDeltaMesh();
    const int levels = deltaMesh ? deltaMesh->GetLevelCount() : 0;
    int level = IsSculpting() ? (deltaMesh ? deltaMesh->GetCurrentLevel() : 0)
                              : OutputLevelOf(plugInt(aNumRenderSubdivLvls), plugBool(aForceRenderTopLevel), levels);
    if (m_scrubbing || m_timeScrubbed) level = 0;
    MorvekUpdatePoseDriver(*this, thisMObject(), true, level);
}

MStatus MorvekNode2::compute(const MPlug& pulled, MDataBlock& data) {
    if (GetLogFile()) LogStepIfOpen((std::string("MorvekNode2::compute(") + pulled.name().asChar() + ") \n").c_str());
    MStatus result = MStatus::kUnknownParameter;
    const MObject attribute = pulled.attribute();
    const bool wantsGeom = attribute == attr(aOutputGeom);
    const bool wantsProxy = attribute == attr(aOutputProxy);
    const bool wantsDisplay = attribute == attr(aDisplayCbk);
    if (!wantsGeom && !wantsProxy && !wantsDisplay) {
        LogStepIfOpen("MorvekNode2::compute() -- done\n");
        return result;
    }
    // The output shows the node's own share of a multi-mesh session, at every level and time.
    std::optional<MorvekOwnShares> shares;
    if (!wantsDisplay) shares.emplace(this);

    // Data handles: the pre-deformation input while the pose cache drives the node.
    LogStepIfOpen("gonna grab data handles \n");
    const bool poseCache = data.inputValue(attr(aPoseUseCache)).asBool();
    const bool poseAnim = data.inputValue(attr(aPoseAnimOn)).asBool();
    const MObject inputAttr = attr(poseCache && poseAnim ? aInputGeomPreDef : aInputGeom);
    MDataHandle input = data.inputValue(MPlug(thisMObject(), inputAttr));
    MDataHandle output = data.outputValue(pulled);
    LogStepIfOpen("got data handles\n");

    // Output level O (-1: the top) from the sculpt delta's L levels and current level C.
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    const int L = deltaMesh ? deltaMesh->GetLevelCount() : 0;
    const int C = deltaMesh ? deltaMesh->GetCurrentLevel() : 0;
    int O = 0;
    LogStepIfOpen("comp 1\n");
    LogStepIfOpen("comp 2\n");
    if (wantsDisplay || (wantsProxy && IsSculpting())) {
        O = C;
    } else {
        LogStepIfOpen("comp 4\n");
        O = OutputLevelOf(data.inputValue(attr(aNumRenderSubdivLvls)).asInt(),
                          data.inputValue(attr(aForceRenderTopLevel)).asBool(), L);
        // A session shows its display; the host mesh is a plain copy meanwhile. Baked tweaks are
        // no reason for one: the sculpt object and the delta hold them, and the input no longer does.
        if (IsSculpting()) {
            O = 0;
            if (wantsGeom) {
                output.copy(input);
                output.setClean();
                return MStatus::kSuccess;
            }
        } else if (O == -1) {
            m_rebuildInput = true;
        }
    }
    LogStepIfOpen("comp 4\n");
    if (m_scrubbing || m_timeScrubbed) O = 0;
    LogStepIfOpen("comp 5\n");

    // A new output level re-reads the input, refreshes the display in full and re-evaluates the
    // animated deltas for that level. Strokes that no target holds are not evaluated away: a
    // session's work area holds every level, and the level the session showed is no time change.
    int& evalLevel = EvalLevelRef();
    bool levelReevaluates = false;
    if (evalLevel != O && !m_keepLevel) {
        evalLevel = O;
        m_rebuildInput = true;
        m_forceUpdate = 1;
        levelReevaluates = !holdsUnstoredWork();
        if (levelReevaluates) EvalTimeRef() += 1000.0;
    }
    if (m_keepLevel) {
        m_keepLevel = 0;
        evalLevel = O;
    }

    // The end of a scrub during a session: the pre-deformation input once, at the top level.
    bool scrubRefresh = false;
    if (m_takePreDefInput) {
        m_inputMeshPreDef = data.inputValue(MPlug(thisMObject(), attr(aInputGeomPreDef))).asMesh();
        m_takePreDefInput = 0;
        m_rebuildInput = true;
        scrubRefresh = true;
        O = L - 1;
    }
    LogStepIfOpen("comp 6\n");

    uint8_t changed = 0;
    bool poseDriverUpdated = false;
    if (!m_initialized || m_restored || m_rebuildInput) {
        LogStepIfOpen("comp 7\n");
        // Content an undo read back is set up from the input it was kept with.
        const MObject now = input.asMesh();
        const bool movedOn = m_restored && inputMovedOnSinceKept(now);
        m_inputMesh = m_restored ? TakeSetUpInput(now) : now;
        if (m_inputMesh.isNull()) return MStatus::kUnknownParameter;
        LogStepIfOpen("got geom data\n");
        const bool wasInitialized = m_initialized;
        // A node read back (from a scene, a node file or an undo) holds its poses as read: their
        // driver weighs them at this evaluation too, so that the first frame shown is corrected.
        const bool readBack = m_restored;
        MKMeshObject* object = static_cast<MKMeshObject*>(GetMeshObject());
        bool refresh = m_initialized && !m_restored;
        if (!refresh) {
            LogStepIfOpen("comp 8\n");
            if (initFromInput(O, changed)) {
                // The tweaks are in the sculpt now and zeroed upstream: the output starts from the
                // input as it comes without them, or it would show them twice.
                input = data.inputValue(MPlug(thisMObject(), inputAttr));
                m_inputMesh = input.asMesh();
            }
            object = static_cast<MKMeshObject*>(GetMeshObject());
            // The object is the one kept; where the input has changed since (the time moved
            // before this evaluation), it follows the input now, as it does at any input change.
            if (movedOn && object && !object->HoldsPointsOf(now)) {
                m_inputMesh = now;
                refresh = true;
            }
        }
        if (refresh) {
            LogStepIfOpen("comp 9\n");
            // While offsets wait upstream the object keeps the base without them (a bake
            // measures them from it). Once baked, the input carries the base the bake left in the
            // object, so it is read again as usual.
            if (!HasUpstreamTweaks()) {
                m_refreshPending = false;
                LogStepIfOpen("comp 10\n");
                // A session that went down a level keeps the sculpt object's finer levels: they are
                // part of what the node holds (a save writes them, an undo compares them), and
                // showing a coarser level is no change to them. A scrub shows the base alone.
                int objectLevel = O;
                if (IsSculpting() && wantsDisplay && !m_scrubbing && !m_timeScrubbed && object && object->GetMesh())
                    objectLevel = std::max(O, object->GetMesh()->GetLevelCount() - 1);
                if (object && object->Update(changed, m_inputMesh, objectLevel, this)) {
                    if (wantsDisplay) {
                        // Through the object, whose selection and masks follow its level: an
                        // octree built over the level reads the level's own face mask.
                        KSubdivMeshI* sculpted = object->GetSubdivMeshI();
                        if (sculpted && sculpted->GetCurrentLevel() != C) object->SetCurrentLevel(C);
                        if (IsSculpting()) UpdateOctTree();
                    }
                } else {
                    MGlobal::displayError("MorvekNode2: the can not update input - topo changed or no geometry.");
                }
            }
            m_rebuildInput = false;
        }

        LogStepIfOpen("comp 11\n");
        if (wasInitialized || readBack) {
            MorvekUpdatePoseDriver(*this, thisMObject(), data.inputValue(attr(aPoseAnimOn)).asInt() != 0, O);
            poseDriverUpdated = true;
        }
    }

    // A multi-mesh sculpt: the followers evaluate first, then their parts join the composite.
    KMeshObject* object = GetMeshObject();
    KSubdivMeshI* sculpted = object ? object->GetSubdivMeshI() : nullptr;
    if (IsSculpting() && wantsDisplay && sculpted && sculpted->IsComposite()) {
        LogStepIfOpen("update composition\n");
        MPlug followers = plug(aFollowers);
        if (followers.isConnected()) {
            MPlugArray sources;
            followers.connectedTo(sources, true, false);
            for (unsigned int i = 0; i < sources.length(); ++i) {
                MObject value;
                MFnDependencyNode(sources[i].node()).findPlug("displayCbk").getValue(value);
            }
        }
        updateCompositeObject();
    }

    // The time-driven deltas: phonemes, corrective sculpts, groups and poses.
    if (!IsStrokeActive()) {
        LogStepIfOpen("gonna eval PH and CS anim\n");
        if (!m_skipTimeUpdate) {
            MStatus st;
            MDataHandle timeHandle = data.inputValue(attr(aInTime), &st);
            if (!st) {
                MGlobal::displayError("MorvekNode2: can not get input time data handle\n");
            } else {
                result = MStatus::kSuccess;
                const MTime time = timeHandle.asTime();
                const int level = O == -1 ? L : O + 1;
                if (time != EvalTimeRef()) {
                    const MorvekGroupRecorder& recorder = GetGroupRecorder();
                    if (recorder.recording && recorder.group) {
                        // The group recorded replaces the work area as the tracks would.
                        if (TracksMayEvaluate()) recorder.group->EvalAtXfn(recorder.x, recorder.y, 1);
                    } else {
                        EvaluateAtTime(static_cast<float>(time.as(MTime::kSeconds)), level);
                    }
                    EvalTimeRef() = time;
                } else if ((changed & 1) && data.inputValue(attr(aPoseAnimOn)).asInt() != 0 &&
                           data.inputValue(attr(aLiveRbfUpdate)).asInt() != 0 && HasPoseDeltas() &&
                           !HasUpstreamTweaks()) {
                    EvaluateAtTime(static_cast<float>(time.as(MTime::kSeconds)), level);
                }
            }
        } else {
            // An operation filled the work area for this time (a load, a group or a pose shown):
            // what shows now is this time's frame, which only a time change or a key edit
            // evaluates anew. The stamp left as it was would have the next evaluation at this
            // same time, for whatever reason it comes, replace the shape with the tracks'. The
            // pose driver weighs the joints as they stand at this time, as the tracks' evaluation
            // would have it do. A new output level in this same evaluation still has the next
            // one evaluate the animated deltas for that level.
            if (!levelReevaluates) EvalTimeRef() = data.inputValue(attr(aInTime)).asTime();
            if (!poseDriverUpdated)
                MorvekUpdatePoseDriver(*this, thisMObject(), data.inputValue(attr(aPoseAnimOn)).asInt() != 0, O);
        }
        m_skipTimeUpdate = false;
        LogStepIfOpen("PH and CS anim done\n");
    }

    if (wantsDisplay) {
        LogStepIfOpen("m_moDisplayCbk\n");
        if (m_scrubbing) {
            LogStepIfOpen("scrubbing\n");
            m_forceUpdate = 1;
        }
        if (!GetDisplayCache() || IsStrokeActive()) {
            LogStepIfOpen("MorvekNode2::compute() -- done\n");
            return result;
        }
        LogStepIfOpen("not stroking\n");
        s_displayRebuild = 1;
        KDisplayCache* cache = m_scrubbing ? GetDisplayCacheAt(0) : GetDisplayCache();
        if (m_forceUpdate) {
            LogStepIfOpen("force\n");
            if (object && object->GetBases()) object->GetBases()->SetDirection(0);
            const int refreshLevel = m_scrubbing ? 0 : C;
            if (scrubRefresh) {
                evalLevel = O;
                refreshSculptCache();
            }
            KSubdivMeshI* entry = GetEntryCache();
            if (entry && deltaMesh && entry->GetVertCount() == deltaMesh->GetVertCount()) {
                // Each vertex copied on its own: plain meshes go to the workers in ranges (a
                // composite finds its parts through lookups of its own, on this thread).
                const int n = deltaMesh->GetVertCount();
                const int grain = entry->IsComposite() || deltaMesh->IsComposite() ? INT_MAX : 8192;
                KParallelFor(n, grain, [entry, deltaMesh](int begin, int end) {
                    for (int i = begin; i < end; ++i) entry->SetGlobalVert(i, deltaMesh->GetGlobalVert(i));
                });
            }
            KMorphDelta* delta = GetMorphDelta();
            if (delta && deltaMesh && sculpted && sculpted->GetLevelCount() == deltaMesh->GetLevelCount() && O == C &&
                !m_scrubbing) {
                delta->UpdateFullRes();
                delta->CacheFullRes();
            }
            if (delta && delta->GetMesh() && delta->GetMesh()->IsComposite()) updateCompositeDelta(refreshLevel);
            if (cache) {
                cache->Invalidate();
                cache->CalcAll();
            }
        }
        m_forceUpdate = 0;
        output.set(new MorvekSurfaceCallback(this, dynamic_cast<MKDisplayCache*>(cache)));
        // Clean until an input changes it: left dirty, every read outside a stroke came back here
        // and flagged the surface as changed, so the draw after any other draw (a stroke's first
        // sample among them) redrew the whole view for nothing.
        output.setClean();
        DisplayDirtyRef() = true;
        LogStepIfOpen("MorvekNode2::compute() -- done\n");
        return result;
    }

    // outputGeom and outputProxy.
    if (wantsProxy) O = 0;
    MKMeshObject* hostObject = dynamic_cast<MKMeshObject*>(object);
    MKSubdivMesh* hostMesh = hostObject ? hostObject->GetHostMesh() : nullptr;
    const bool quads = ExportQuads(hostMesh, O);
    LogStepIfOpen("gonna copy or export data\n");
    // Colours go out once some were painted; an untouched colour store leaves the mesh's own.
    MKColorDelta* colors = dynamic_cast<MKColorDelta*>(GetColorDelta());
    if (colors && colors->IsColorsEmpty()) colors = nullptr;

    const bool neutralize = data.inputValue(attr(aNeutralize)).asBool();
    // The neutral shape's mesh is made on request: only a neutralized output asks for it.
    MKSubdivMesh* neutralMesh = neutralize && hostObject && hostObject->GetNeutralShapeBases()
                                    ? dynamic_cast<MKSubdivMesh*>(hostObject->GetNeutralShapeMesh())
                                    : nullptr;
    const bool neutralized = neutralize && neutralMesh;
    // An output made from the sculpt object rather than passed through from the input carries no
    // UVs of its own: it takes the object's at every level, the base level too, or painting
    // colours at the base level would strip the mesh of its texture layout.
    const bool exported = neutralized || !((O == 0 && !colors) || !hostObject);
    if (neutralized) {
        hostObject->AddObjectGroups(neutralMesh, m_inputMesh, output, O, quads);
        LogStepIfOpen("export done\n");
    } else if ((O == 0 && !colors) || !hostObject) {
        output.copy(input);
        LogStepIfOpen("copy done\n");
    } else {
        hostObject->AddObjectGroups(m_inputMesh, output, O, quads);
        LogStepIfOpen("export done 2\n");
    }

    MObject outMesh = output.asMesh();
    if (MKGeomDelta* delta = dynamic_cast<MKGeomDelta*>(GetMorphDelta())) {
        LogStepIfOpen("gonna deform\n");
        // The base level shows the neutral's cage where it parts from the finest values its base
        // vertices share with the finer levels (after a change of the smoothing count).
        const bool shifted = O == 0 && !neutralized && !delta->BaseHoldsCage();
        const std::vector<KPoint3> shift = shifted ? BaseLevelShift(getObjSmIt()) : std::vector<KPoint3>();
        delta->ApplyToMesh(outMesh, 0, 0, O, &shift);
        LogStepIfOpen("verts updated\n");
    }
    if (colors) {
        LogStepIfOpen("gonna update vert colors\n");
        colors->WriteToMesh(outMesh, outMesh, O, true);
        LogStepIfOpen("vert colors updated\n");
    }
    if ((O > 0 || O == -1 || exported) && hostObject && hostMesh) {
        LogStepIfOpen("gonna update UVs\n");
        for (int i = 0; i < hostObject->UVChannelCount(); ++i)
            if (MUVSubdivChannel* uvs = dynamic_cast<MUVSubdivChannel*>(hostObject->UVChannelAt(i)))
                uvs->WriteToMesh(outMesh, O, quads, &hostMesh->GetCoupledList(), &hostMesh->GetLoneList());
        LogStepIfOpen("UVs updated\n");
    }
    output.setClean();
    LogStepIfOpen("MorvekNode2::compute() -- done\n");
    return MStatus::kSuccess;
}

bool MorvekNode2::initFromInput(int level, uint8_t& changed) {
    const bool wasInitialized = m_initialized;
    // A file's content (an undo's is set up from the input it was kept with): its sculpt object
    // holds the levels and the input as they were when the scene was saved, which need not be
    // those of this evaluation (a level added, then the time moved, and a skin with it, before the
    // save, with nothing evaluating the node in between).
    const bool fileContent = m_restored && !readBackAtTime;
    Init(m_inputMesh, m_restored);
    if (m_restored) SettleReadContentTime();
    m_initialized = true;
    m_restored = false;
    MKMeshObject* object = static_cast<MKMeshObject*>(GetMeshObject());
    // The object is refreshed from the input at the level put out, as every evaluation that reads
    // the input refreshes it, so that the first frame an opened scene shows is the one it plays at
    // that time later. Offsets waiting upstream are measured from the object as read.
    const bool refresh = MGlobal::rezeState() == MGlobal::kBatch || (fileContent && !HasUpstreamTweaks());
    if (refresh && object) object->Update(changed, m_inputMesh, level, this);
    return !wasInitialized && HasUpstreamTweaks() && BakeUpstreamTweaks();
}

void MorvekNode2::initBeforeCode(int code) {
    if (m_initialized && !m_restored) return;
    if (code == MorvekCode::eRestoreNode || code == MorvekCode::eImportNodeFile) return;
    MObject mesh = currentInputMesh();
    // Without an input the evaluation has nothing to set up from either.
    if (mesh.isNull()) return;
    // Content an undo or redo put back whose input has moved on since (the time moved, and a skin
    // with it) is set up by the evaluation at the frame the scene shows, as a pull before the code
    // would: the code works on that frame, and the next evaluation does not take the time as
    // changed over what the code did (a load made there gave way to the tracks at once).
    if (m_restored && inputMovedOn(mesh)) {
        MObject evaluated;
        plug(aOutputGeom).getValue(evaluated);
        if (m_initialized && !m_restored) return;
    }
    const bool movedOn = inputMovedOnSinceKept(mesh);
    m_inputMesh = TakeSetUpInput(mesh);
    uint8_t changed = 0;
    // Set up at the level the output is put out at, as the evaluation sets it up: the level last
    // evaluated is another content's where content was read back (the state an undo puts back was
    // kept at its own level), and none yet where the node has not evaluated.
    KSubdivMesh* deltaMesh = GetDeltaMesh();
    const int level = OutputLevelOf(plugInt(aNumRenderSubdivLvls), plugBool(aForceRenderTopLevel),
                                    deltaMesh ? deltaMesh->GetLevelCount() : 0);
    initFromInput(level, changed);
    // Kept with an input that has changed since: the next evaluation follows the input now.
    auto* object = static_cast<MKMeshObject*>(GetMeshObject());
    if (movedOn && object && !object->HoldsPointsOf(mesh)) m_rebuildInput = true;
}

bool MorvekNode2::inputMovedOn(const MObject& now) const {
    return m_inputChangedSinceReadBack && !readBackInput.isNull() && readBackInput != now;
}

bool MorvekNode2::inputMovedOnSinceKept(const MObject& now) {
    const bool movedOn = inputMovedOn(now);
    m_inputChangedSinceReadBack = false;
    return movedOn;
}

MObject MorvekNode2::currentInputMesh() {
    bool poseCache = false, poseAnim = false;
    plug(aPoseUseCache).getValue(poseCache);
    plug(aPoseAnimOn).getValue(poseAnim);
    MObject mesh;
    plug(poseCache && poseAnim ? aInputGeomPreDef : aInputGeom).getValue(mesh);
    return mesh;
}

MorvekGroupRecorder& GetGroupRecorder() {
    static MorvekGroupRecorder recorder;
    return recorder;
}
