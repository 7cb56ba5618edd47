// The node's reactions to writes of its ordinary plugs, run before the command dispatch: keeping
// the engine in step with settings that evaluation does not read (display switches, spaces,
// stencil editing), feeding stroke samples from "brush" into the engine, and following the input
// mesh and the input time. Plugs are told apart by their short names; the first match runs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKFalloffCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKMaterialSet.h"
#include "nodes/common/MorvekBrushSample.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/common/MorvekSessionDisplay.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/util/DependencyWalk.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekBlindData.h"
#include "reze/binding/MKMeshObject.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;
using morvekcodes::runMel;

bool MorvekNode2::s_restoreBrushMode = true;

namespace {

bool isOneOf(const MString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The display settings whose change only invalidates the display and renews the saved state.
const std::initializer_list<const char*> kDisplaySettings = {"dimo", "affs", "sten", "pmod", "puv",  "shaz",
                                                             "shal", "oo",   "usop", "ssao", "ssar", "sssa",
                                                             "glsl", "cull", "shtx", "txop", "pouc"};

// Drops the top-level detail the delta recorded for an edit at a lower level, without laying it
// back.
void clearFullResCache(KMorphDelta& delta) {
    delete delta.LeaderCache();
    delta.LeaderCache() = nullptr;
    for (KSubdivMesh*& cache : delta.FollowerCaches()) {
        delete cache;
        cache = nullptr;
    }
}

}  // namespace

// ----------------------------------------------------------------------------------- shared steps

void MorvekNode2::dirtyDisplayCbk(MPlugArray& affected) { affected.append(plug(aDisplayCbk)); }

void MorvekNode2::advanceEvalTime() { changeStamp += MTime(1.0, changeStamp.unit()); }

void MorvekNode2::setDownstreamDisplayColors(bool on) { MorvekSetDownstreamDisplayColors(thisMObject(), on); }

bool MorvekNode2::dropRbfDeltaForPoses() {
    if (!GetRbfDelta() || !getPoseAnimOn() || !HasPoseDeltas()) return false;
    delete GetRbfDelta();
    *RbfDeltaRef() = nullptr;
    return true;
}

// --------------------------------------------------------------------------------- the reactions

bool MorvekNode2::holdCountToRange(const MPlug& written, const MString& name) {
    for (const CountRange* r : {&kObjectSmoothing, &kOcclusionSamples}) {
        if (name != r->shortName) continue;
        MPlug p = written;
        int v = 0;
        if (p.isNull() || !p.getValue(v) || (v >= r->lowest && v <= r->highest)) return false;
        const int held = std::max(r->lowest, std::min(v, r->highest));
        MString text("Morvek: ");
        text += r->longName;
        text += " ";
        text += v;
        text += " is out of its range ";
        text += r->lowest;
        text += " to ";
        text += r->highest;
        text += "; it is held to ";
        text += held;
        MGlobal::displayWarning(text);
        p.setValue(held);
        return true;
    }
    return false;
}

void MorvekNode2::reactToPlug(const MPlug& dirtied, MPlugArray& affected) {
    const MString name = dirtied.partialName();
    LogStepIfOpen(name.asChar());
    if (holdCountToRange(dirtied, name)) return;

    if (name == "ig" || name == "igp") {
        reactToInputMesh(affected);
    } else if (name == "br") {
        if (IsSculpting()) reactToBrush(affected);
    } else if (name == "bt" || name == "bs") {
        updatePoseSkin(plugInt(aBlendTarg));
    } else if (name == "it") {
        reactToTime(affected);
    } else if (name == "affc") {
        setDownstreamDisplayColors(!plugBool(aAffectVertColor));
    } else if (isOneOf(name, kDisplaySettings)) {
        reactToDisplaySetting(name, dirtied.asDouble());
    } else if (name == "tch") {
        reactToTexChannel();
    } else if (name == "prem") {
        reactToStencilEditing();
    } else if (name == "ppsz0" || name == "ppsz1" || name == "ppro") {
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Invalidate();
    } else if (name == "dmo" || name == "dma") {
        surfaceChanged = true;
    } else if (name == "fl") {
        MKFalloffCache::Refresh(FalloffRef(), plug(aFalloff));
    } else if (name == "fl2") {
        MKFalloffCache::Refresh(Falloff2Ref(), plug(aFalloff2));
    } else if (name == "nrsl" || name == "frtl") {
        reactToOutputLevel(dirtied);
        dirtyOutputGeom(affected);
    } else if (name == "pss") {
        reactToPoseSpace(dirtied, affected);
    } else if (name == "cs") {
        reactToFlexorSpace(dirtied, affected);
    } else if (name == "poao" || name == "exp" || name == "scl") {
        if (anyHoldsDeltas(GetPoses())) {
            m_rebuildInput = true;
            advanceEvalTime();
            dirtyOutputGeom(affected);
        }
    } else if (name == "hiap") {
        // As the value reads: written false shows the active parts, written true takes them away.
        if (!plugBool(aHiActiveParts))
            updatePartsHiglight();
        else
            hidePartsHighlight();
        dirtyOutputGeom(affected);
    } else if (name == "neu" || name == "sm") {
        // The next evaluation reads "neutralize"; a sculpt mode change leaves no pending switch
        // to clear, as the engine reads the mode afresh at every step.
    } else if (dirtied.isElement() && dirtied.attribute() == attr(aMixTracks)) {
        changeStamp -= 100.0;
        dirtyOutputGeom(affected);
    }
}

// The node reads its input again at the level the setting now gives (the same level too) and
// evaluates its animated deltas there: the sculpt object it holds, and saves, is made again. The
// host's undo and redo of the write leave that to the undo entry the reaction ran in (see
// MorvekCodeUndo).
void MorvekNode2::reactToOutputLevel(const MPlug& written) {
    if (!MorvekCodeUndo::RunsNow()) return;
    MorvekCodeUndo::RunSetting(*this, written, m_initialized && !m_restored, MorvekNodeOperationDepth() > 0, [this] {
        dropRbfDeltaForPoses();
        m_rebuildInput = true;
        evalLevel = kLevelChanged;
        // Strokes no target holds stay what the node shows at any output level.
        if (!holdsUnstoredWork()) advanceEvalTime();
    });
}

void MorvekNode2::reactToInputMesh(MPlugArray& affected) {
    // Content read back and not yet set up is set up from the input it was kept with; the change
    // is followed at that set-up.
    if (m_restored) m_inputChangedSinceReadBack = true;
    if (!m_initialized || m_restored) return;
    if (!IsSculpting()) {
        if (!DisplayCachesRef().empty()) ClearDisplayCaches();
        if (!OctTreesRef().empty()) ClearOctTrees();
    }
    m_rebuildInput = true;
    surfaceChanged = true;
    displayCachesStale = true;
    InputChangedRef() = 1;
    if (!IsSculpting())
        if (KMorphDelta* delta = GetMorphDelta()) delta->SetRefresh(true);
    dirtyOutputGeom(affected);
}

void MorvekNode2::reactToBrush(MPlugArray& affected) {
    MPoint P;
    MVector N;
    const MorvekBrushPlugs plugs{plug(aBrush), plug(aBrushNorm), plug(aWorldToObj), plug(aBrushadj), plug(aScreenx),
                                 plug(aScreeny)};
    if (!MorvekReadBrushPoint(plugs, "MorvekNode2: ", P, N)) return;

    if (getPorjEditMush()) {
        // The brush warps the stencil instead of the surface.
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this))
            stencil->WarpDrag(KPoint3(float(P.x), float(P.y), float(P.z)));
        return;
    }

    float sx = 0.0f, sy = 0.0f;
    readScreenCoordinate(aScreenx, "X", sx);
    readScreenCoordinate(aScreeny, "Y", sy);
    LogStepIfOpen("MKNode::Transform");
    try {
        Transform(MVector(P.x, P.y, P.z), sx, sy, N);
    } catch (...) {
        LogStepIfOpen("!!! exception in Transform !!!");
    }
    LogStepIfOpen("MKNode::Transform -- done");
    dirtyOutputGeom(affected);
}

void MorvekNode2::readScreenCoordinate(Id a, const char* axis, float& value) {
    value = MorvekReadScreenCoordinate(plug(a), "MorvekNode2: ", axis);
}

void MorvekNode2::reactToTime(MPlugArray& affected) {
    MTime time;
    plug(aInTime).getValue(time);
    if (GetLogFile()) {
        char line[96];
        std::snprintf(line, sizeof line, "time %f scultpTime %f\n", time.value(), sculptStartTime.value());
        LogStepIfOpen(line);
    }
    if (IsSculpting())
        if (KMorphDelta* delta = GetMorphDelta()) clearFullResCache(*delta);
    if (!IsSculpting() && m_mouseDown && time != changeStamp) m_timeScrubbed = 1;
    if (m_keepLevel) m_rebuildInput = true;
    m_keepLevel = 0;

    if (IsSculpting() && time != sculptStartTime) {
        takeOutputMatrices();
        if (m_mouseDown) {
            // The time slider is dragged: show the base level until the release.
            if (!m_scrubbing) evalLevel = kScrubLevel;
            m_scrubbing = 1;
            dirtyDisplayCbk(affected);
        } else {
            // The time moved by other means: the sculpt tool ends, and the session with it.
            m_savedSculptMode = getSculptMode(false);
            runMel("setToolTo selectSuperContext");
            runMel("setToolTo selectSuperContext");
        }
    }
    if (!IsSculpting() && time != changeStamp) {
        MorvekTimeChanged(*this, thisMObject(), time, m_restored, "MorvekNode2: ");
        // The evaluation an operation asked to skip once is the one at the time it ran at: at
        // another time the tracks play, or the frame would show what the operation left there.
        m_skipTimeUpdate = false;
    }
    // The skin joints follow the animation at the current time, or the group being recorded.
    const MorvekGroupRecorder& recorder = GetGroupRecorder();
    if (!recorder.recording) animateJoints(MAnimControl::currentTime());
    else if (recorder.group) animateGroupJoints(recorder.group, recorder.x, recorder.y);
    resetUnkeyedMixTracks();
    displayCachesStale = true;
}

// ------------------------------------------------------------------------ unstored work

bool MorvekNode2::holdsUnstoredWork() { return MorvekHoldsUnstoredWork(*this); }

void MorvekNode2::takeOutputMatrices() {
    MPlugArray shown, outputs;
    plug(aDisplayCbk).connectedTo(shown, false, true);
    if (shown.length() != 1 || shown[0].node().isNull()) return;
    plug(aOutputGeom).connectedTo(outputs, false, true);
    if (outputs.length() != 1) return;
    MMatrix world;
    if (!GetWorldTranform(outputs[0].node(), world)) return;
    setWorldToObjMatrix(world.inverse());
    setObjToWorldMatrix(world);
}

void MorvekNode2::resetUnkeyedMixTracks() {
    KMixTargetSet* mix = GetMixTargets();
    if (!mix || mix->GetCount() < 1) return;
    MPlug tracks = plug(aMixTracks);
    const unsigned int n = tracks.numElements();
    for (unsigned int k = 0; k < n; ++k) {
        MPlug element = tracks.elementByPhysicalIndex(k);
        MPlugArray sources;
        if (!element.connectedTo(sources, true, false) || sources.length() == 0 || sources[0].isNull()) continue;
        MStatus st;
        MFnAnimCurve curve(sources[0].node(), &st);
        if (!st || curve.numKeys() > 0) continue;
        // Target i's remembered weight goes to its own element, whatever elements come before.
        const unsigned int i = element.logicalIndex();
        const float stored = i < unsigned(kMixTrackWeights) ? m_mixTrackWeights[i] : kNoMixTrackWeight;
        element.setValue(stored != kNoMixTrackWeight ? stored : 1.0f);
    }
    MString answer;
    MGlobal::executeCommand("whatIs MorvekUpdateMixTargSliders", answer, false, false);
    if (answer != "Unknown") runMel("MorvekUpdateMixTargSliders");
}

void MorvekNode2::noteDisplaySettings() {
    MFnDependencyNode fn(thisMObject());
    for (const char* name : kDisplaySettings) {
        MPlug p = fn.findPlug(name);
        if (!p.isNull()) m_displaySettingsSeen[name] = p.asDouble();
    }
}

void MorvekNode2::reactToDisplaySetting(const MString& name, double value) {
    // Written again with its value, a setting changes nothing the cells drew: recompiling every
    // cell's lists (and a whole redraw) would show the same picture.
    const auto seen = m_displaySettingsSeen.emplace(name.asChar(), value);
    const bool changed = seen.second || std::memcmp(&seen.first->second, &value, sizeof value) != 0;
    seen.first->second = value;
    if (changed) {
        surfaceChanged = true;
        if (KDisplayCache* cache = GetDisplayCache()) cache->Invalidate();
    }
    if (name == "pmod") {
        KPatternCollection* patterns = GetPatternCollection();
        if (patterns && patterns->GetSelectedIndex() != -1)
            for (KDisplayCache* c : DisplayCachesRef())
                if (auto* hostCache = dynamic_cast<MKDisplayCache*>(c)) hostCache->UpdatePatternTexture();
    } else if (name == "shtx") {
        reactToShowTextures();
    } else if (name == "sten") {
        // The paint textures show the stencil over them only while it is used.
        if (changed) UpdateDisplayMaps();
    } else if (name == "pouc") {
        changeStamp = MAnimControl::currentTime() + 1000.9000244140625;
        m_rebuildInput = true;
    }
    refreshBlindData();
}

void MorvekNode2::reactToShowTextures() {
    if (!plugBool(aShowTextures)) {
        dropMtlSet();
    } else {
        KMeshObject* object = GetMeshObject();
        KMorphDelta* delta = GetMorphDelta();
        KSubdivMesh* mesh = GetSubdivMesh();
        if (IsSculpting() && object && delta && delta->GetMesh() && mesh &&
            mesh->GetLevelCount() != delta->GetMesh()->GetLevelCount()) {
            object->Resubdivide(nullptr, this, -1);
            m_keepLevel = 1;
            evalLevel = delta->GetMesh()->GetLevelCount();
            m_forceUpdate = 0;
        }
        if (!GetMtlSet()) storeNewMtlSet();
    }
    if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) cache->SetMtlSet(GetMtlSet());
}

// A channel chosen in a session is shown and painted from the next stroke on, its textures made
// as at the tool's start; the textures of the channel left are written back first. The tool's own
// channel switch rebuilds the set after this reaction; a set already of the channel is kept.
void MorvekNode2::reactToTexChannel() {
    const auto* set = dynamic_cast<const MKMaterialSet*>(GetMtlSet());
    if (set && set->GetChannel() == getTexChannel()) return;
    rebuildSessionMtlSet();
}

void MorvekNode2::reactToStencilEditing() {
    if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this))
        MorvekStencilEditingSwitched(*stencil, plugBool(aPorjEditMush), plugInt(aSculptMode), s_restoreBrushMode);
}

// ------------------------------------------------------------------------------- target spaces

bool MorvekNode2::anyHoldsDeltas(const std::vector<KPoseTarget*>& targets) {
    for (const KPoseTarget* t : targets)
        if (t && t->HasDeltas()) return true;
    return false;
}

void MorvekNode2::bringObjectLevelsToDelta() {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = GetSubdivMesh();
    if (!GetMeshObject() || !delta || !delta->GetMesh() || !mesh) return;
    if (delta->GetMesh()->GetLevelCount() <= mesh->GetLevelCount()) return;
    LogStepIfOpen("gonna update bases\n");
    // Rebuilding the object's levels up to the delta's adds each missing level of the kind the
    // delta's layers have, from the object's quad topology caches where they hold it, and
    // rebuilds the bases over them.
    BringObjectToDeltaLevels();
}

void MorvekNode2::changeSpaces(const std::vector<KPoseTarget*>& targets, int space) {
    for (KPoseTarget* t : targets)
        if (MorvekCarryIntoSpace(*this, t, space)) ConvertTarget(t, space == eSpaceTangent);
}

void MorvekNode2::reactToPoseSpace(const MPlug& written, MPlugArray& affected) {
    // The poses go into the space the value names, which the evaluation, a read and a save take
    // them to be in: the empty ones too, with no pose holding deltas, as a read would name them.
    std::vector<KPoseTarget*>& first = GetPoses();
    std::vector<KPoseTarget*>& second = GetPosesC();
    std::vector<KPoseTarget*> both(first.begin(), first.end());
    both.insert(both.end(), second.begin(), second.end());
    MorvekSpaceWritten(*this, written, m_initialized && !m_restored, both, [&] {
        const int space = MorvekSpaceNamed(plugInt(aPsdSpace));
        if (!MorvekSpaceChangeAllowed(*this, plug(aPsdSpace), both, space)) return;
        dropRbfDeltaForPoses();
        if (HasPoseDeltas()) bringObjectLevelsToDelta();
        // Pose i of both lists, in turn: the lists stay parallel.
        for (size_t i = 0; i < first.size(); ++i) {
            changeSpaces({first[i]}, space);
            if (i < second.size()) changeSpaces({second[i]}, space);
        }
        m_rebuildInput = true;
        advanceEvalTime();
        dirtyOutputGeom(affected);
        dirtyDisplayCbk(affected);
        if (IsSculpting()) refreshSculptCache();
    });
}

void MorvekNode2::reactToFlexorSpace(const MPlug& written, MPlugArray& affected) {
    std::vector<KPoseTarget*> flexors(GetFlexors().begin(), GetFlexors().end());
    MorvekSpaceWritten(*this, written, m_initialized && !m_restored, flexors, [&] {
        const int space = MorvekSpaceNamed(plugInt(aCsSpace));
        if (!MorvekSpaceChangeAllowed(*this, plug(aCsSpace), flexors, space)) return;
        // Without deltas the corrective sculpts only take the space, as a read would name them, and
        // nothing plays otherwise.
        const bool deltas = HasFlexorDeltas();
        if (deltas) bringObjectLevelsToDelta();
        changeSpaces(flexors, space);
        if (!deltas) return;
        m_rebuildInput = true;
        advanceEvalTime();
        dirtyOutputGeom(affected);
    });
}
