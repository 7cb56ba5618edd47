// What a corrective keying adds to the nodes it reaches, for the undo entry that holds it.
#include "nodes/common/MorvekStrokeKeying.h"

#include <algorithm>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include <reze/MTime.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackNotify.h"
#include "core/morph/KWorkArea.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

MorvekStrokeKeying* g_open = nullptr;

MKNode* engineOf(const MObject& node) {
    if (node.isNull()) return nullptr;
    MStatus st;
    MFnDependencyNode fn(node, &st);
    return st ? dynamic_cast<MKNode*>(fn.userNode()) : nullptr;
}

MObject objectOf(MKNode& node) {
    MObject self;
    node.getNodeObject(self);
    return self;
}

int trackIndex(MKNode& node, const KMorphControl2& track) {
    KControlCollection* tracks = node.GetControlCollection();
    for (int i = 0; tracks && i < tracks->GetCount(); ++i)
        if (tracks->GetControl(i) == &track) return i;
    return -1;
}

// The key of track `index` at `tick` naming `value`; null when there is none.
KMorphKey* keyOf(MKNode& node, int index, int tick, int value) {
    KControlCollection* tracks = node.GetControlCollection();
    KMorphControl2* track = tracks ? tracks->GetControl(index) : nullptr;
    for (KMorphKey* k = track ? track->GetFirst() : nullptr; k; k = k->GetNext())
        if (k->GetTime() == tick && k->GetValue() == value) return k;
    return nullptr;
}

// Takes the corrective sculpt of that id out of the node's list: its place, -1 when none has it.
int takeFlexor(MKNode& node, int id, std::unique_ptr<KFlexorTarget>& into) {
    std::vector<KFlexorTarget*>& flexors = node.GetFlexors();
    for (size_t k = 0; k < flexors.size(); ++k) {
        if (!flexors[k] || flexors[k]->GetFlexorId() != id) continue;
        into.reset(flexors[k]);
        flexors.erase(flexors.begin() + static_cast<long>(k));
        return static_cast<int>(k);
    }
    return -1;
}

void putFlexor(MKNode& node, int at, std::unique_ptr<KFlexorTarget>& from) {
    if (!from) return;
    std::vector<KFlexorTarget*>& flexors = node.GetFlexors();
    const size_t place = std::min(static_cast<size_t>(std::max(at, 0)), flexors.size());
    flexors.insert(flexors.begin() + static_cast<long>(place), from.release());
}

// The curve that drives element `index` of the node's "subTracks"; null without one.
MObject trackCurve(const MObject& node, int index) {
    MPlug element = MFnDependencyNode(node).findPlug("subTracks").elementByLogicalIndex(static_cast<unsigned int>(index));
    MPlugArray from;
    if (element.isNull() || !element.connectedTo(from, true, false) || from.length() == 0) return MObject();
    return from[0].node();
}

// What a node's work area holds in relation to the tracks, as far as the keying can tell: its
// state, how often something but the tracks changed it, and the time it stands at.
struct WorkAreaMark {
    KWorkArea::State state = KWorkArea::State::Filled;
    uint32_t changes = 0;
    MTime at;
    bool any = false;
    static WorkAreaMark of(MKNode& node) {
        WorkAreaMark m;
        if (KMorphDelta* delta = node.GetMorphDelta()) {
            m.state = delta->WorkArea().Get();
            m.changes = delta->WorkArea().Changes();
            m.at = node.LastSculptTimeRef();
            m.any = true;
        }
        return m;
    }
    bool sameAs(const WorkAreaMark& o) const { return any && o.any && state == o.state && changes == o.changes && at == o.at; }
};

int activeTrack(MKNode& node) {
    KControlCollection* tracks = node.GetControlCollection();
    return tracks ? tracks->GetActive() : -1;
}

// Makes track `index` the active one again; -1: none.
void activate(MKNode& node, int index) {
    if (KControlCollection* tracks = node.GetControlCollection()) tracks->Activate(index < 0 ? 888 : index);
}

}  // namespace

// A node the keying reached: the active track and the work area before the keying and after it
// (as it closed, then as each undo and redo leaves it).
struct MorvekStrokeKeying::Reached {
    MObject node;
    int activeBefore = -1, activeAfter = -1;
    KWorkArea::State before = KWorkArea::State::Filled, after = KWorkArea::State::Filled;
    // The work area as the keying's close, or its last undo or redo, left it.
    WorkAreaMark left;
    bool tracksMade = false;
};

struct MorvekStrokeKeying::Note {
    enum Kind { kFlexor, kKey, kRekey, kTrack } kind;
    MObject node;
    int track = -1, tick = 0;
    // The new corrective sculpt's id: the sculpt added, and the value of the key added or made
    // again; for a key made again, the id it named before.
    int id = 0, replacedId = 0;
    // The list place of the sculpt held, and the sculpt out of the list: the one added while it is
    // undone, the one a key named before while the key names the new one.
    int at = -1;
    std::unique_ptr<KFlexorTarget> flexor;
    // The key added, while it is undone.
    std::unique_ptr<KMorphKey> key;
    // The track made (`track` its place), while it is undone, and the deletion of its curve,
    // whose undo brings the curve back.
    struct TrackDelete {
        void operator()(KMorphControl2* c) const {
            c->Clear();
            delete c;
        }
    };
    std::unique_ptr<KMorphControl2, TrackDelete> control;
    MDGModifier curveGone;
    bool curveFound = false;
};

MorvekStrokeKeying::MorvekStrokeKeying() = default;

MorvekStrokeKeying::~MorvekStrokeKeying() { unlink(); }

// Takes this record out of the chain of open ones wherever it stands in it: a record opened after
// this one may still be open when this one closes or goes (a host torn down mid-session deletes
// its commands in any order), and it must not lead back to this one.
void MorvekStrokeKeying::unlink() {
    if (!m_open) return;
    m_open = false;
    if (g_open == this) {
        g_open = m_before;
    } else {
        for (MorvekStrokeKeying* k = g_open; k; k = k->m_before)
            if (k->m_before == this) {
                k->m_before = m_before;
                break;
            }
    }
    m_before = nullptr;
}

void MorvekStrokeKeying::open() {
    if (m_open) return;
    m_before = g_open;
    g_open = this;
    m_open = true;
}

bool MorvekStrokeKeying::close() {
    if (!m_open) return whole();
    unlink();
    for (const std::unique_ptr<Reached>& r : m_reached)
        if (MKNode* node = engineOf(r->node)) {
            r->left = WorkAreaMark::of(*node);
            r->after = r->left.state;
            r->activeAfter = activeTrack(*node);
        }
    return whole();
}

void MorvekStrokeKeying::Close() {
    MorvekStrokeKeying* open = g_open;
    if (!open || open->close()) return;
    MGlobal::displayWarning(open->m_lost +
                            ": the NEUTRAL made again from the input as the corrective sculpt was keyed can not be "
                            "undone; the stroke's undo leaves it in place.");
}

MorvekStrokeKeying* MorvekStrokeKeying::Noting() { return g_open; }

MorvekStrokeKeying::Reached& MorvekStrokeKeying::reach(MKNode& node) {
    const MObject self = objectOf(node);
    for (const std::unique_ptr<Reached>& r : m_reached)
        if (r->node == self) return *r;
    auto r = std::make_unique<Reached>();
    r->node = self;
    r->before = WorkAreaMark::of(node).state;
    r->activeBefore = r->activeAfter = activeTrack(node);
    m_reached.push_back(std::move(r));
    return *m_reached.back();
}

void MorvekStrokeKeying::neutralRebuilt(MKNode& node) {
    reach(node);
    if (m_lost.length() == 0) m_lost = MFnDependencyNode(objectOf(node)).name();
}

void MorvekStrokeKeying::trackAdded(MKNode& node, int index) {
    reach(node).tracksMade = true;
    auto n = std::make_unique<Note>();
    n->kind = Note::kTrack;
    n->node = objectOf(node);
    n->track = index;
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::flexorAdded(MKNode& node, KFlexorTarget& flexor) {
    reach(node);
    auto n = std::make_unique<Note>();
    n->kind = Note::kFlexor;
    n->node = objectOf(node);
    n->id = flexor.GetFlexorId();
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::keyAdded(MKNode& node, KMorphControl2& track, KMorphKey& key) {
    reach(node);
    auto n = std::make_unique<Note>();
    n->kind = Note::kKey;
    n->node = objectOf(node);
    n->track = trackIndex(node, track);
    n->tick = key.GetTime();
    n->id = key.GetValue();
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::rekeyed(MKNode& node, KMorphControl2& track, KMorphKey& key, int id) {
    reach(node);
    auto n = std::make_unique<Note>();
    n->kind = Note::kRekey;
    n->node = objectOf(node);
    n->track = trackIndex(node, track);
    n->tick = key.GetTime();
    n->id = id;
    n->replacedId = key.GetValue();
    n->at = takeFlexor(node, n->replacedId, n->flexor);
    key.SetValue(id);
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::undo() {
    for (auto it = m_notes.rbegin(); it != m_notes.rend(); ++it) {
        Note& n = **it;
        MKNode* node = engineOf(n.node);
        if (!node) continue;
        switch (n.kind) {
        case Note::kFlexor:
            n.at = takeFlexor(*node, n.id, n.flexor);
            break;
        case Note::kKey:
            if (KMorphKey* k = keyOf(*node, n.track, n.tick, n.id))
                n.key.reset(node->GetControlCollection()->GetControl(n.track)->RemoveKey(k));
            break;
        case Note::kRekey:
            if (KMorphKey* k = keyOf(*node, n.track, n.tick, n.id)) k->SetValue(n.replacedId);
            putFlexor(*node, n.at, n.flexor);
            break;
        case Note::kTrack:
            // The curve goes with its track (found once: the redo brings back the same one).
            if (!n.curveFound) {
                const MObject curve = trackCurve(n.node, n.track);
                if (!curve.isNull()) n.curveGone.deleteNode(curve);
                n.curveFound = true;
            }
            if (KControlCollection* tracks = node->GetControlCollection())
                n.control.reset(tracks->RemoveControlAt(n.track));
            n.curveGone.doIt();
            break;
        }
    }
    settle(true);
}

void MorvekStrokeKeying::redo() {
    for (const std::unique_ptr<Note>& each : m_notes) {
        Note& n = *each;
        MKNode* node = engineOf(n.node);
        if (!node) continue;
        switch (n.kind) {
        case Note::kFlexor:
            putFlexor(*node, n.at, n.flexor);
            break;
        case Note::kKey:
            if (KControlCollection* tracks = node->GetControlCollection())
                if (KMorphControl2* track = tracks->GetControl(n.track); track && n.key) track->InsertKey(n.key.release());
            break;
        case Note::kRekey:
            if (KMorphKey* k = keyOf(*node, n.track, n.tick, n.replacedId)) k->SetValue(n.id);
            n.at = takeFlexor(*node, n.replacedId, n.flexor);
            break;
        case Note::kTrack:
            if (KControlCollection* tracks = node->GetControlCollection(); tracks && n.control)
                tracks->AddControl(n.control.release());
            n.curveGone.undoIt();
            break;
        }
    }
    settle(false);
}

void MorvekStrokeKeying::settle(bool undone) {
    for (const std::unique_ptr<Reached>& r : m_reached) {
        MKNode* node = engineOf(r->node);
        if (!node) continue;
        // The active track and the work area's relation to the tracks go back where the keying (or
        // the last redo) left them as they were; otherwise what came since stays.
        if (activeTrack(*node) == (undone ? r->activeAfter : r->activeBefore))
            activate(*node, undone ? r->activeBefore : r->activeAfter);
        const WorkAreaMark now = WorkAreaMark::of(*node);
        const bool putBack = r->left.sameAs(now) && now.state == (undone ? r->after : r->before);
        if (putBack) node->GetMorphDelta()->WorkArea().Restore(undone ? r->before : r->after);
        const bool sculptNode = MFnDependencyNode(r->node).typeName() == "MorvekND";
        // The node's own write: the key-edit callbacks leave the key lists, which hold it already.
        const MorvekNodeOperation writing(r->node);
        MorvekRewriteTrackCurves(node->GetControlCollection(), MFnDependencyNode(r->node).findPlug("subTracks"),
                                 sculptNode ? "MorvekNode2: " : "MorvekNode: ");
        NotifyTracksChanged(node);
        if (r->tracksMade) {
            node->AttachKeyEditsAgain();
            MGlobal::executeCommand("MorvekUpdateTrackList", false, false);
        }
        // Outside a session the frame shown plays the tracks as they now are: the redo shows the
        // corrective sculpt put back, and an undo over a work area that changed since the keying
        // shows the frame without it. A work area put back holds what was there before.
        if (!node->IsSculpting() && !(undone && putBack)) node->TellWorkArea(KWorkArea::Event::KeysEdited);
        // The next undo or redo asks whether the work area is still as this one leaves it.
        r->left = WorkAreaMark::of(*node);
    }
}
