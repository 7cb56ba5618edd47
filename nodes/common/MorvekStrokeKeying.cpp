// The corrective sculpts and keys a stroke adds as it is released, for the stroke's undo entry.
#include "nodes/common/MorvekStrokeKeying.h"

#include <algorithm>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MPxNode.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackNotify.h"
#include "core/morph/KWorkArea.h"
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

}  // namespace

struct MorvekStrokeKeying::Note {
    enum Kind { kFlexor, kKey, kRekey } kind;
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
};

MorvekStrokeKeying::MorvekStrokeKeying() = default;

MorvekStrokeKeying::~MorvekStrokeKeying() {
    if (g_open == this) g_open = nullptr;
}

void MorvekStrokeKeying::open() { g_open = this; }
void MorvekStrokeKeying::Close() { g_open = nullptr; }
MorvekStrokeKeying* MorvekStrokeKeying::Noting() { return g_open; }

void MorvekStrokeKeying::flexorAdded(MKNode& node, KFlexorTarget& flexor) {
    auto n = std::make_unique<Note>();
    n->kind = Note::kFlexor;
    n->node = objectOf(node);
    n->id = flexor.GetFlexorId();
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::keyAdded(MKNode& node, KMorphControl2& track, KMorphKey& key) {
    auto n = std::make_unique<Note>();
    n->kind = Note::kKey;
    n->node = objectOf(node);
    n->track = trackIndex(node, track);
    n->tick = key.GetTime();
    n->id = key.GetValue();
    m_notes.push_back(std::move(n));
}

void MorvekStrokeKeying::rekeyed(MKNode& node, KMorphControl2& track, KMorphKey& key, int id) {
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
        }
    }
    settle(false);
}

void MorvekStrokeKeying::settle(bool undone) {
    std::vector<MObject> done;
    for (const std::unique_ptr<Note>& n : m_notes) {
        if (std::find(done.begin(), done.end(), n->node) != done.end()) continue;
        done.push_back(n->node);
        MKNode* node = engineOf(n->node);
        if (!node) continue;
        const bool sculptNode = MFnDependencyNode(n->node).typeName() == "MorvekND";
        MorvekRewriteTrackCurves(node->GetControlCollection(), MFnDependencyNode(n->node).findPlug("subTracks"),
                                 sculptNode ? "MorvekNode2: " : "MorvekNode: ");
        NotifyTracksChanged(node);
        // Outside a session the frame shown plays the tracks as they now are: the redo shows the
        // corrective sculpt put back. The undo's work area already holds what was there before
        // the stroke, which the tracks play again.
        if (!undone && !node->IsSculpting()) node->TellWorkArea(KWorkArea::Event::KeysEdited);
    }
}
