#include "nodes/common/MorvekWorkArea.h"

#include <cmath>
#include <cstdio>
#include <reze/MAnimControl.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include <reze/MPxNode.h>
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/common/MorvekLinkShares.h"
#include "reze/binding/MKNode.h"

using DorvantaSDK::KMorphDelta;
using DorvantaSDK::KSubdivMesh;
using DorvantaSDK::KWorkArea;

namespace {

// The copy that the last "MorvekStroke -replaced" entry holds: it lives while the entry does.
std::weak_ptr<const KSubdivMesh> g_lastEntryCopy;

// What the command sending the fill in hand has said for it (see MorvekFillSent).
enum FillSender { kNoSay, kContentKept, kAlreadyAsked };
int g_fillSender = kNoSay;

// Writes an input of the node's outputs to itself, so that they evaluate again.
void dirtyOutputs(const MObject& node) {
    MPlug input = MFnDependencyNode(node).findPlug("param3");
    if (!input.isNull()) input.setValue(input.asFloat());
}

// Puts the "MorvekStroke -replaced" (or "-filled", "-edited") entry for the node on the undo queue: false
// where the queue does not record, and the entry (with its copy) is dropped at once.
bool keepWorkInEntry(const MString& name, const char* flag = "-replaced") {
    g_lastEntryCopy.reset();
    MGlobal::executeCommand(MString("MorvekStroke ") + flag + " " + name, false, true);
    return !g_lastEntryCopy.expired();
}

// Gives the work area the levels of a copy that an undo entry keeps, and tells the owner
// `event`. In a multi-mesh session the node's own share is written and the session's composites
// take it up. In a sculpt session the session's caches are built again over it, as after a clear
// in the session.
bool assignWorkArea(MKNode& engine, const MObject& node, const KSubdivMesh& kept, KWorkArea::Event event,
                    std::shared_ptr<KSubdivMesh>* was, bool loaded = false, bool* wasLoaded = nullptr) {
    KMorphDelta* delta = engine.GetMorphDelta();
    {
        const MorvekOwnShares own(&engine, MorvekOwnShares::kWrite);
        KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
        if (!mesh || mesh->GetLevelCount() != kept.GetLevelCount()) return false;
        for (int level = 0; level < kept.GetLevelCount(); ++level)
            if (mesh->GetLevelVertCount(level) != kept.GetLevelVertCount(level)) return false;
        if (was) *was = std::make_shared<KSubdivMesh>(*mesh);
        if (wasLoaded) *wasLoaded = delta->WorkArea().Get() == KWorkArea::State::Loaded;
        const int current = mesh->GetCurrentLevel();
        mesh->Assign(kept);
        mesh->SetCurrentLevel(current);
        delta->WorkArea().On(event);
        if (loaded) {
            delta->WorkArea().On(KWorkArea::Event::Loaded);
            engine.readBackShownAt = MAnimControl::currentTime();
        }
    }
    if (engine.IsSculpting()) {
        engine.UpdateOctTreeRebuild();
        delta->CacheFullRes();
        engine.fillSculptCache();
        if (DorvantaSDK::KDisplayCache* cache = engine.GetDisplayCache()) {
            cache->Invalidate();
            cache->CalcAll();
        }
    }
    // Shown at the time the node stands at: its next evaluation has nothing to evaluate again.
    MFnDependencyNode(node).findPlug("inTime").getValue(engine.LastSculptTimeRef());
    dirtyOutputs(node);
    return true;
}

// Before a fill of the nodes' work areas, as the owner of each answers: the nodes whose strokes
// it replaces warn, and one entry keeps them all unless the command keeps the content
// (`contentKept`). A fill of a lead's multi-mesh composite (`wholeLink`) asks every node of the
// link for its share, and the entry keeps the share of each; with `entryForLink`, such a fill
// keeps every share in the entry even where none holds strokes, so that one undo takes the fill
// back on every node. With `always`, the entry keeps every share whatever it held: the fill
// replaces what the work area shows (a loaded target), strokes or not.
void keepWorkBeforeFill(const MObjectArray& nodes, const char* who, const char* what, bool contentKept, bool wholeLink,
                        bool entryForLink = false, bool always = false) {
    if (g_fillSender == kAlreadyAsked) return;
    contentKept = contentKept || g_fillSender == kContentKept;
    // A lead in a multi-mesh session fills the composite of its link: every follower's share too.
    MObjectArray reached;
    bool linkFilled = false;
    for (unsigned int i = 0; i < nodes.length(); ++i) {
        auto* engine = dynamic_cast<MKNode*>(MFnDependencyNode(nodes[i]).userNode());
        KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
        MObjectArray link;
        if (wholeLink && delta && delta->GetMeshComp()) MorvekNodeAndFollowers(nodes[i], link);
        else link.append(nodes[i]);
        linkFilled = linkFilled || link.length() > 1;
        for (unsigned int j = 0; j < link.length(); ++j) {
            bool seen = false;
            for (unsigned int k = 0; k < reached.length() && !seen; ++k) seen = reached[k] == link[j];
            if (!seen) reached.append(link[j]);
        }
    }
    MStringArray asked, shares;
    for (unsigned int i = 0; i < reached.length(); ++i) {
        MFnDependencyNode fn(reached[i]);
        auto* engine = dynamic_cast<MKNode*>(fn.userNode());
        KMorphDelta* delta = engine ? engine->GetMorphDelta() : nullptr;
        if (!delta) continue;
        shares.append(fn.name());
        // Each node of a multi-mesh session answers for its own share of the composite.
        const MorvekOwnShares own(engine, MorvekOwnShares::kRead);
        if (delta->WorkArea().Next(KWorkArea::Event::Fill) == KWorkArea::Action::ReplaceWithWarning) asked.append(fn.name());
    }
    const bool everyShare = ((entryForLink && linkFilled) || always) && !contentKept && shares.length() > 0;
    if (asked.length() == 0 && !everyShare) return;
    const MStringArray& entered = everyShare ? shares : asked;
    MString names = entered[0];
    for (unsigned int i = 1; i < entered.length(); ++i) names += MString(" ") + entered[i];
    const bool kept = contentKept || keepWorkInEntry(names, "-filled");
    for (unsigned int i = 0; i < asked.length(); ++i) {
        const MString said = MString(who) + asked[i] + ": " + what + " replaces the sculpt no target holds";
        MGlobal::displayWarning(kept ? said + "; undo brings it back." : said + ".");
    }
}

// At a time change to `time`, where the keyed tracks are about to replace unstored work: the undo
// entry and the warning. True where the work stays at `time` (no entry could bring it back).
bool keepWorkReplacedAtTime(MKNode& engine, const MObject& node, const MTime& time, const char* who) {
    KMorphDelta* delta = engine.GetMorphDelta();
    if (engine.IsSculpting() || !delta || !engine.AnimationDrivesDelta()) return false;
    // A load's work gives way to the tracks as a fill does: a target holds it, or the user makes
    // it again at once, and no entry takes the redo queue away for it.
    if (delta->WorkArea().Get() == KWorkArea::State::Loaded) {
        // Not at the time it shows at: the node's own stamp moves by steps of its own, and a
        // reconnected time (an undo that brings the node back) is no change of the frame.
        if (time == engine.readBackShownAt) return false;
        if (engine.TellWorkArea(KWorkArea::Event::TimeChange)) dirtyOutputs(node);
        return false;
    }
    if (delta->WorkArea().Next(KWorkArea::Event::TimeChange) != KWorkArea::Action::ReplaceWithWarning) return false;
    const MString name = MFnDependencyNode(node).name();
    // The entry copies the work area, and the host keeps it only where its undo queue records. A
    // time change run by MEL without undo (the host's idle work: a deferred "currentTime", the
    // steps that evaluate an opened scene) has the entry dropped as soon as it is made, and no
    // undo could bring the work back: there the work stays, shown at the new time as it is, until
    // a time change that can be undone.
    if (!keepWorkInEntry(name)) {
        delta->WorkArea().On(KWorkArea::Event::Tracks);
        engine.LastSculptTimeRef() = time;
        return true;
    }
    char frame[48];
    std::snprintf(frame, sizeof frame, "%g", time.as(MTime::uiUnit()));
    MGlobal::displayWarning(MString(who) + name + ": at frame " + frame +
                            " the keyed tracks replace the sculpt no target holds; undo brings it back.");
    // The work is in the entry now; the next time change has nothing more to keep.
    delta->WorkArea().On(KWorkArea::Event::TimeChange);
    return false;
}

}  // namespace

bool MorvekHoldsUnstoredWork(MKNode& engine) {
    KMorphDelta* delta = engine.GetMorphDelta();
    return delta && delta->HoldsUnstoredWork();
}

void MorvekTimeChanged(MKNode& engine, const MObject& node, const MTime& time, bool contentPending, const char* who) {
    // A load's work in content read and not yet taken up is settled against the time it was
    // shown at (SettleReadContentTime), not against a stamp the node never evaluated at.
    KMorphDelta* delta = engine.GetMorphDelta();
    const bool stays = (!contentPending || !delta || delta->WorkArea().Get() != KWorkArea::State::Loaded) &&
                       keepWorkReplacedAtTime(engine, node, time, who);
    // Work that stays (a change no undo could take back) stands at this time now, and the same
    // time set again is no change.
    if (!stays) engine.HeardTimeChange(time);
}

void MorvekKeepWorkBeforeFill(const MObject& node, const char* who, const char* what, bool contentKept,
                              MorvekFillReach reach) {
    if (node.isNull()) return;
    MObjectArray one;
    one.append(node);
    keepWorkBeforeFill(one, who, what, contentKept, reach == MorvekFillReach::kWholeLink, true);
}

void MorvekKeepWorkBeforeClear(const MObject& node, const char* who) {
    if (node.isNull()) return;
    MObjectArray one;
    one.append(node);
    keepWorkBeforeFill(one, who, "the clear", false, true, true, true);
}

void MorvekKeepWorkBeforeEdit(const MObject& node) {
    if (node.isNull() || g_fillSender != kNoSay) return;
    keepWorkInEntry(MFnDependencyNode(node).name(), "-edited");
}

void MorvekKeepWorkBeforeFill(const MObjectArray& nodes, const char* who, const char* what) {
    keepWorkBeforeFill(nodes, who, what, false, true);
}

void MorvekFillBeforeBlends(const MObjectArray& nodes, const char* who, const char* what) {
    keepWorkBeforeFill(nodes, who, what, false, true);
    for (unsigned int i = 0; i < nodes.length(); ++i)
        if (auto* engine = dynamic_cast<MKNode*>(MFnDependencyNode(nodes[i]).userNode()))
            engine->TellWorkArea(KWorkArea::Event::Fill);
}

void MorvekNodeAndFollowers(const MObject& node, MObjectArray& out, const char* followerType) {
    out.clear();
    if (node.isNull()) return;
    out.append(node);
    // A loop of lead connections made by hand reaches each node once.
    for (unsigned int i = 0; i < out.length(); ++i) {
        MPlug followers = MFnDependencyNode(out[i]).findPlug("followers");
        MPlugArray fed;
        if (followers.isNull() || !followers.connectedTo(fed, false, true)) continue;
        for (unsigned int j = 0; j < fed.length(); ++j) {
            const MObject f = fed[j].node();
            if (followerType ? MFnDependencyNode(f).typeName() != followerType : !MorvekFollowerOfItsKind(out[i], f))
                continue;
            bool seen = false;
            for (unsigned int k = 0; k < out.length() && !seen; ++k) seen = out[k] == f;
            if (!seen) out.append(f);
        }
    }
}

MorvekFillSent::MorvekFillSent(bool contentKept, bool alreadyAsked) : m_was(g_fillSender) {
    g_fillSender = alreadyAsked ? kAlreadyAsked : contentKept ? kContentKept : kNoSay;
}

MorvekFillSent::~MorvekFillSent() { g_fillSender = m_was; }

MorvekLoadIsWork::MorvekLoadIsWork(MKNode& engine, bool loads) : m_engine(loads ? &engine : nullptr) {
    KMorphDelta* delta = m_engine ? m_engine->GetMorphDelta() : nullptr;
    if (delta) m_changes = delta->WorkArea().Changes();
    else m_engine = nullptr;
}

MorvekLoadIsWork::~MorvekLoadIsWork() {
    KMorphDelta* delta = m_engine ? m_engine->GetMorphDelta() : nullptr;
    if (!delta || delta->WorkArea().Changes() == m_changes || !m_engine->AnimationDrivesDelta()) return;
    delta->WorkArea().On(KWorkArea::Event::Loaded);
    m_engine->readBackShownAt = MAnimControl::currentTime();
}

std::shared_ptr<KSubdivMesh> MorvekCopyWorkArea(MKNode& engine, bool* unstored, bool* loaded) {
    KMorphDelta* delta = engine.GetMorphDelta();
    // In a multi-mesh session, the node's own share of the composite.
    const MorvekOwnShares own(&engine, MorvekOwnShares::kRead);
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (unstored) *unstored = delta && delta->HoldsUnstoredWork();
    if (loaded) *loaded = delta && delta->WorkArea().Get() == KWorkArea::State::Loaded;
    std::shared_ptr<KSubdivMesh> copy = mesh ? std::make_shared<KSubdivMesh>(*mesh) : nullptr;
    g_lastEntryCopy = copy;
    return copy;
}

bool MorvekPutBackWorkArea(MKNode& engine, const MObject& node, const KSubdivMesh& kept, std::shared_ptr<KSubdivMesh>* was,
                           bool unstored, bool loaded, bool* wasLoaded) {
    return assignWorkArea(engine, node, kept, unstored ? KWorkArea::Event::PutBack : KWorkArea::Event::Fill, was, loaded,
                          wasLoaded);
}

bool MorvekPutFilledWorkArea(MKNode& engine, const MObject& node, const KSubdivMesh& filled, bool loaded) {
    return assignWorkArea(engine, node, filled, KWorkArea::Event::Fill, nullptr, loaded);
}

void MorvekReplaceWorkAreaByTracks(MKNode& engine, const MObject& node) {
    engine.TellWorkArea(KWorkArea::Event::Replace);
    dirtyOutputs(node);
}

void MorvekShowStrokeUndone(MKNode& engine, const MObject& node, const MTime& strokeTime) {
    MTime now;
    if (engine.IsSculpting() || !MFnDependencyNode(node).findPlug("inTime").getValue(now) || now == strokeTime) return;
    if (engine.TellWorkArea(KWorkArea::Event::ShownAtAnotherTime)) dirtyOutputs(node);
}

void MorvekClearShots(KMorphDelta* delta, double threshold) {
    DorvantaSDK::KSubdivMeshI* mesh = delta ? delta->GetMesh() : nullptr;
    if (!mesh || mesh->GetLevelCount() < 1) return;
    const int n = mesh->GetLevelVertCount(mesh->GetLevelCount() - 1);
    for (int i = 0; i < n; ++i) {
        const DorvantaSDK::KPoint3& d = mesh->GetGlobalVert(i);
        if (std::fabs(double(d.x)) > threshold || std::fabs(double(d.y)) > threshold || std::fabs(double(d.z)) > threshold)
            mesh->SetGlobalVert(i, DorvantaSDK::KPoint3(0.0f, 0.0f, 0.0f));
    }
}

void MorvekEvaluateEditedTracks(MKNode& engine, const MObject& node) {
    if (!engine.IsSculpting() && engine.TellWorkArea(KWorkArea::Event::KeysEdited)) dirtyOutputs(node);
}
