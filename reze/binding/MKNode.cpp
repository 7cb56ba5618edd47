// MKNode's life and its engine-facing work: construction and what it owns,
// the preference procedures, the host part of the sculpt start (display
// caches, GLSL, octrees, active level), the stroke and hit-test entries, the
// sculpt delta, evaluation over time, patterns and display maps.
#include "reze/binding/MKNode.h"
#include "maps/core/KPatternCollection.h"

#include <cstdio>

#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MGlobal.h>
#include <reze/MString.h>

#include "core/engine/KMeshObject.h"
#include "maps/core/KProgressCallback.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "reze/binding/MKMixTargetSet.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/core/KDisplayCache.h"
#include "display/core/KRefImageCollection.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "reze/util/MorvekFiles.h"
#include "reze/binding/MKGeomDelta.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKPreferences.h"

using namespace DorvantaSDK;

namespace {

// One preference procedure: its name, where its integer goes and the
// warning shown when it fails.
struct PrefRow {
    const char* procedure;
    void (*keep)(int value);
    const char* failure;
};

const PrefRow kPrefRows[] = {
    {"MorvekGetNumSmoothIterationsPref", [](int v) { MKPrefs::numSmoothIterations = v; },
     "MKNode: can not read number of smooth iterations\n"},
    {"MorvekGetNumSharpenIterationsPref", [](int v) { MKPrefs::numSharpenIterations = v; },
     "MKNode: can not read number of sharpen iterations\n"},
    {"MorvekGetTreeUpdateOnStrokeEndPref", [](int v) { MKPrefs::treeUpdateOnStrokeEnd = v; },
     "MKNode: can not read tree update on stroke end pref\n"},
    {"MVGetDoSampTexEdgesPref", [](int v) { MKPrefs::sampleTextureEdges = v; },
     "MKNode: can not read sampling texuture edges pref pref\n"},
    {"MorvekGetDumpDiagsPref", [](int v) { SetDumpDiags(v); }, "MKNode: can not read dump diagnostic pref\n"},
    // The core ignores sizes below 10 and keeps the one it has.
    {"MorvekGetOctTreeLeafSizePref", [](int v) { SetOctTreeLeafSize(v); },
     "MKNode: can not read oct tree leaf size pref\n"},
    {"MorvekGet2SidedFacesPref",
     [](int v) {
         SetBackFaceCulling(v == 0);
         MKPrefs::defaultSubdivType = 1;
     },
     "MKNode: can not read 2sided faces pref\n"},
    {"MorvekGetNfDisplayFallbackPref", [](int v) { MKPrefs::displayFallbackFaces = v; },
     "MKNode: can not read number of display fallback faces\n"},
    {"MorvekGetDoPixPref", [](int v) { MKPrefs::doPix = v != 0; }, "MKNode: can not read number dopix pref."},
    {"MorvekGetDoSampPref", [](int v) { MKPrefs::sampleTextures = v != 0; },
     "MKNode: can not read sample textures pref."},
    {"MorvekGetMulithSmoothPref", [](int v) { MKPrefs::multithreadedSmoothing = v; },
     "MKNode: can not read multithreaded smoothing pref."},
    {"MorvekGetRehashMtlsPref", [](int v) { MKPrefs::rehashMaterials = v != 0; },
     "MKNode: can not read use rehash mtls pref."},
};

KPoint3 ToPoint(const MVector& v)
{
    return KPoint3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

MVector ToVector(const KPoint3& p) { return MVector(p.x, p.y, p.z); }

// Texture 0 of every material of the set that has one.
template <typename F>
void ForEachFirstTexture(KMaterialSet* set, F f)
{
    if (!set) return;
    for (int i = 0; i < set->GetMaterialCount(); ++i) {
        KMaterial* m = set->GetMaterial(i);
        if (m && m->GetTextureCount() > 0)
            if (KTexture* t = m->GetTexture(0)) f(t);
    }
}

}  // namespace

// ------------------------------------------------------------- life

MKNode::MKNode()
{
    // The three dynamic masks, in the order the node's dynMaskActive picks
    // them, then the (empty) mix-target set that mix targets are added to.
    MakeDynMasks();
    mixTargets = new MKMixTargetSet(this);
}

MKNode::~MKNode()
{
    flexorsSetAside.clear();
    delete meshObject;
    meshObject = nullptr;
    delete morphDelta;
    morphDelta = nullptr;
    delete sculptCache;
    sculptCache = nullptr;
    delete neutral;
    neutral = nullptr;
    delete neutralC;
    neutralC = nullptr;
    for (KMorphTarget* t : targets) delete t;
    targets.clear();
    for (KMorphTarget* t : extraTargets) delete t;
    extraTargets.clear();
    for (int i = 0; i < groupCount && i < kGroupRows; ++i) {
        delete groups[i];
        groups[i] = nullptr;
    }
    for (KPoseTarget* p : poses) delete p;
    for (KPoseTarget* p : posesC) delete p;
    poses.clear();
    posesC.clear();
    for (KFlexorTarget* f : flexors) delete f;
    flexors.clear();
    // Rows above the group count keep their objects for the next read.
    for (int i = groupCount; i < kGroupRows; ++i) {
        delete groups[i];
        groups[i] = nullptr;
    }
    for (KGroupControl*& c : groupControls) {
        delete c;
        c = nullptr;
    }
    delete controlCollection;
    controlCollection = nullptr;
    delete legacyTrackControl1;
    legacyTrackControl1 = nullptr;
    delete legacyTrackControl2;
    legacyTrackControl2 = nullptr;
    delete mixTargets;
    mixTargets = nullptr;
    delete rbfDelta;
    rbfDelta = nullptr;
    delete poseParts;
    poseParts = nullptr;
    retired.clear();
    ClearOctTrees();
    ClearDisplayCaches();
    delete patterns;
    patterns = nullptr;
    delete refImages;
    refImages = nullptr;
    if (brushTexture) glDeleteTextures(1, &brushTexture);
}

// ------------------------------------------------------------- preferences

MStatus MKNode::ReadPrefs()
{
    for (const PrefRow& row : kPrefRows) {
        int value = 0;
        const MStatus st = MGlobal::executeCommand(row.procedure, value, false, false);
        if (!st) {
            MGlobal::displayWarning(row.failure);
            return st;
        }
        row.keep(value);
    }
    return MStatus::kSuccess;
}

// ------------------------------------------------------------- sculpt start

bool MKNode::BuildDisplayCaches(KProgressCallback* progress)
{
    KProgressCallback* own = nullptr;
    float target = 0.7f;
    if (!progress) {
        own = progress = createProgressCallback();
        if (progress) progress->Begin();
        target = 1.0f;
    }
    KSubdivMeshI* D = morphDelta ? morphDelta->GetMesh() : nullptr;
    KSubdivMeshI* S = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    const int c = D ? D->GetLevelCount() : 0;
    const bool composite = D && D->IsComposite();
    // The build goes on from where the progress stands.
    float done = progress ? progress->GetProgress() : 0.0f;
    const float step = c > 0 ? (target - done) / c : 0.0f;
    for (int i = 0; i < c; ++i) {
        meshObject->SetCurrentLevel(i);
        if (!composite && colorDelta) colorDelta->SetLevel(i);
        morphDelta->SetLevel(i, false);
        KDisplayCache* cache = MakeDisplayCache(i, S, D);
        cache->SetMesh(S, D);
        try {
            cache->CalcAll();
        } catch (...) {
            LogStepIfOpen("!!! exception in CalcAll (1) !!!");
        }
        displayCaches.push_back(cache);
        done += step;
        if (progress) progress->SetProgress(done);
    }
    if (own) {
        own->End();
        delete own;
    }
    displayLevel = static_cast<int>(displayCaches.size()) - 1;
    return true;
}

void MKNode::StampSessionEnd()
{
    changeStamp = MAnimControl::currentTime();
    readBackShownAt = changeStamp;
}

void MKNode::SettleReadContentTime() {
    if (readBackAtTime) changeStamp = readBackAt;
    else ForgetEvaluatedTime();
    // A load's work read back shows at the time it was shown at when it was kept or saved; a
    // scene that has moved to another time since has the tracks replace it there, as the live
    // scene's time change did.
    DorvantaSDK::KMorphDelta* delta = GetMorphDelta();
    if (delta && delta->WorkArea().Get() == DorvantaSDK::KWorkArea::State::Loaded &&
        MAnimControl::currentTime() != readBackShownAt)
        TellWorkArea(DorvantaSDK::KWorkArea::Event::TimeChange);
    readBackAtTime = false;
}

namespace {

// A time no scene reaches, and that the steps other operations add to the stamp never bring back
// within reach: unlike a step of its own, it differs from whatever time the node is evaluated at
// next.
MTime anewStamp() { return MTime(-1.0e9, MTime::kSeconds); }

}  // namespace

bool MKNode::TellWorkArea(DorvantaSDK::KWorkArea::Event event)
{
    using DorvantaSDK::KWorkArea;
    DorvantaSDK::KMorphDelta* delta = GetMorphDelta();
    if (delta && delta->WorkArea().On(event) != KWorkArea::Action::EvaluateAnew) return false;
    changeStamp = anewStamp();
    return true;
}

bool MKNode::EvaluatesAnewNext() const { return changeStamp == anewStamp(); }

void MKNode::HeardTimeChange(const MTime& time)
{
    if (!readBackAtTime) {
        changeStamp = anewStamp();
    } else if (time != readBackShownAt) {
        readBackAt = anewStamp();
        readBackShownAt = anewStamp();
    }
}

bool MKNode::InitSculpt()
{
    LogStepIfOpen("MKNode::InitSculpt()\n");
    sculptStartTime = MAnimControl::currentTime();
    m_inputChanged = 0;
    if (!KNode::InitSculpt()) {
        LogStepIfOpen("MKNode::InitSculpt() -- done 1\n");
        return false;
    }
    KProgressCallback* progress = createProgressCallback();
    if (progress) {
        progress->Begin();
        progress->SetProgress(0.1f);
        progress->SetProgress(0.2f);
    }
    KSubdivMeshI* D = morphDelta ? morphDelta->GetMesh() : nullptr;
    KSubdivMeshI* S = meshObject ? meshObject->GetSubdivMeshI() : nullptr;
    const int L = D ? D->GetCurrentLevel() : 0;
    const int levels = D ? D->GetLevelCount() : 0;
    LogStepIfOpen("build display caches\n");
    bool cachesOk = true;
    if (displayCaches.empty()) {
        cachesOk = BuildDisplayCaches(nullptr);
    } else {
        bool keep = static_cast<int>(displayCaches.size()) == levels;
        for (int i = 0; keep && i < levels; ++i) {
            KDisplayCache* c = displayCaches[i];
            if (c && (c->GetVertCount() != D->GetLevelVertCount(i) || c->GetFaceCount() != D->GetLevelFaceCount(i)))
                keep = false;
        }
        if (keep) {
            const bool stale = displayCachesStale || (S && S->IsComposite());
            for (KDisplayCache* c : displayCaches) {
                if (!c) continue;
                c->SetMesh(S, D);
                // A cache outdated since the session before holds that session's surface.
                if (!stale && !c->Outdated()) continue;
                c->Invalidate();
                c->CalcAll();
            }
            displayCachesStale = false;
        } else {
            ClearDisplayCaches();
            cachesOk = BuildDisplayCaches(nullptr);
        }
    }
    displayCache = GetDisplayCacheAt(L);
    // The display's GL programs are built here while the trees are built on another thread
    // when both are to be made: the programs touch none of the node's data.
    const bool programsPending = MKPrefs::glslPending != 0;
    if (programsPending) LogStepIfOpen("init GLSL\n");
    // A start that could not build them (no GL context current) leaves them to the next start.
    auto programs = [this] {
        if (InitDisplayPrograms(false)) MKPrefs::glslPending = 0;
    };
    LogStepIfOpen("build trees\n");
    bool treesOk = true;
    const bool hadTrees = !octTrees.empty();
    bool rebuild = !hadTrees;
    if (hadTrees) {
        bool keep = static_cast<int>(octTrees.size()) == levels;
        for (int i = 0; keep && i < levels; ++i) {
            KOctTree* t = octTrees[i];
            KMesh* m = t ? t->GetMesh() : nullptr;
            if (t && (!m || m->GetVertCount() != D->GetLevelVertCount(i) ||
                      m->GetFaceCount() != D->GetLevelFaceCount(i)))
                keep = false;
        }
        if (keep) {
            if (programsPending) programs();
            octTree = L >= 0 && L < static_cast<int>(octTrees.size()) ? octTrees[L] : nullptr;
        } else {
            ClearOctTrees();
            rebuild = true;
        }
    }
    if (rebuild) {
        treesOk = programsPending ? RebuildOctTrees(programs) : RebuildOctTrees();
        if (hadTrees) octTree = L >= 0 && L < static_cast<int>(octTrees.size()) ? octTrees[L] : nullptr;
    }
    LogStepIfOpen("set active level\n");
    // Trees built just now left the sculpt object switched to its current level, its selections
    // and masks derived afresh: when that is L, switching again would derive the same.
    const bool derivedAtL = rebuild && S && !S->IsComposite() && S->GetCurrentLevel() == L;
    if (meshObject && !derivedAtL) meshObject->SetCurrentLevel(L);
    if (progress) progress->SetProgress(0.75f);
    if (colorDelta) colorDelta->SetLevel(L);
    if (progress) progress->SetProgress(0.8f);
    if (morphDelta) morphDelta->SetLevel(L, true);
    if (progress) {
        progress->SetProgress(0.85f);
        progress->SetProgress(0.99f);
        progress->End();
        delete progress;
    }
    LogStepIfOpen("MKNode::InitSculpt() -- done 2\n");
    return cachesOk && treesOk;
}

// ------------------------------------------------------------- stroke entry and hit test

bool MKNode::InitTransform(const MVector& a, const MVector& b, const MVector& c, const MVector& d, float screenX,
                           float screenY, float radius, int mode, bool fullSetup)
{
    if (KTextFile* log = GetLogFile()) {
        char text[64];
        std::snprintf(text, sizeof text, "tool %i\n", getSculptMode(true));
        TimeLogStep(text, log);
    }
    // The stroke can then be undone on the paint textures.
    if (getAffectTexture(true))
        ForEachFirstTexture(mtlSet, [this](KTexture* t) {
            t->SetUndoTag(strokeEntry);
            t->PushUndo();
        });
    strokeEntry = 0;
    return KNode::InitTransform(ToPoint(a), ToPoint(b), ToPoint(-c), ToPoint(d), KPoint2(screenX, screenY), radius,
                                mode, fullSetup);
}

bool MKNode::Transform(const MVector& p, float screenX, float screenY, const MVector& q)
{
    return KNode::Transform(ToPoint(p), KPoint2(screenX, screenY), ToPoint(q));
}

bool MKNode::HitTest(const MVector& origin, const MVector& direction, float& distance, MVector& point,
                     MVector& barycentric, MVector& displayed, bool firstHit)
{
    if (!octTree || !octTree->GetMesh()) return false;
    int face = -1;
    KPoint3 p, bary;
    if (!octTree->IntersectRay(ToPoint(origin), ToPoint(direction), face, distance, p, bary, firstHit)) {
        hitFace[1] = -1;
        hitBary[1] = KPoint3();
        return false;
    }
    hitFace[1] = face;
    hitBary[1] = bary;
    point = ToVector(p);
    barycentric = ToVector(bary);
    if (displayCache && meshObject) {
        const KMeshFace* f = nullptr;
        KSubdivMeshI* D = morphDelta ? morphDelta->GetMesh() : nullptr;
        if (D && D->IsComposite()) {
            KSubdivMeshI* source = displayCache->GetSourceMesh();
            if (source) f = source->GetLevelFace(face, displayCache->GetLevel());
        } else {
            f = &meshObject->GetFace(face);
        }
        if (f) {
            KPoint3 sum;
            for (int k = 0; k < 3; ++k) {
                const KPoint3* v = displayCache->GetPosition(static_cast<int>(f->v[k]));
                if (v) sum += *v * bary[k];
            }
            displayed = ToVector(sum);
        }
    }
    return true;
}

bool MKNode::HitTest(const MVector& origin, const MVector& direction, float& distance, MVector& point,
                     MVector& barycentric, bool firstHit)
{
    MVector displayed;
    return HitTest(origin, direction, distance, point, barycentric, displayed, firstHit);
}

// ------------------------------------------------------------- delta and evaluation

bool MKNode::CreateMorphDelta()
{
    KSubdivMesh* mesh = GetSubdivMesh();
    if (!mesh) return false;
    if (mesh->GetLevelVertCount(0) == 0) return false;
    morphDelta = new MKGeomDelta(this, *mesh);
    return true;
}

KSubdivMesh* MKNode::GetSubdivMesh() const { return meshObject ? meshObject->GetMesh() : nullptr; }

// The keys' own rule (see MKKeyTime): a time beyond the ticks' range is held to it; a time that is
// not a number is tick 0.
int MKNode::SecondsToTicks(float seconds) { return MKKeyTime::CeilingOfSeconds(seconds); }

void MKNode::EvaluateAtTime(float seconds, int level)
{
    if (!morphDelta) CreateMorphDelta();
    EvaluateAtLevel(SecondsToTicks(seconds), level);
}

void MKNode::AddDeltaToVector(int i, MVector& v) const
{
    KSubdivMesh* mesh = GetSubdivMesh();
    if (!mesh || !morphDelta || i < 0 || i >= mesh->GetLevelVertCount(0)) return;
    v += ToVector(GetDeltaVertex(i));
}

// ------------------------------------------------------------- patterns and display maps

bool MKNode::HasPatterns() const { return patterns && patterns->GetCount() > 0; }

void MKNode::UpdateDisplayMaps()
{
    if (!mtlSet) return;
    ForEachFirstTexture(mtlSet, [this](KTexture* t) { t->UpdateDisplayMap(this); });
    M3dView::active3dView().refresh(true, false);
}
