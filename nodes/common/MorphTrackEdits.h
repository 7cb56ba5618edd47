#pragma once
// What a key edit on a morph track's curve does to the track's key list, for every host morph
// track class: moves and single adds and removes find keys one tick either side of the host time,
// block removes take the keys strictly inside the block. With a node given (a corrective-sculpt
// track) a key's value names a flexor target: a pasted key copies its target under a new id (which
// its curve key takes too, so that a later edit of the key names the copy), a deleted key sets its
// target aside, as a key whose value changes sets aside the target it named, and a key put back
// with the id of a target set aside (the undo of the delete or the change) takes that target back. A key's value is a target id only where an int
// holds it: a key of any other value (1e30, 2^31, not a number) names no target, so the list
// leaves it out, says so, and the key goes from the curve again (a key it replaced gets its value
// back), so that the curve and the list stay one.
#include <string>
#include <vector>
#include <reze/MAnimMessage.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include "nodes/common/KeyEditWalk.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphKey.h"

class MKFlexorTarget;
class MKNode;
namespace DorvantaSDK {
class KNode;
}

// A new flexor target copied from `source` into the node's list under an id in 1 .. 32768 that
// no other flexor of the node has; answers the id (the source's own when no id is free).
int CopyFlexorWithNewId(MKNode& node, const MKFlexorTarget& source);
// The node's flexor target of that id, when it is a host one.
const MKFlexorTarget* FindHostFlexor(MKNode& node, int id);
// See MKNode::SetFlexorAside and MKNode::RestoreFlexorSetAside.
bool SetNodeFlexorAside(MKNode& node, int id);
bool RestoreNodeFlexor(MKNode& node, int id);

// The messages of a morph track class: its name, a colon and the text.
struct MorphTrackTexts {
    explicit MorphTrackTexts(const char* className);
    KeyEditTexts texts;
    const char* noClientData;
    const char* noRegistration;
    std::string className;

private:
    std::vector<std::string> m_lines;
};

// Whether a key's value can be a target id: whether an int holds its whole part.
bool IsTargetIdValue(double value);

// A key the list left out: its time, and the id of the list's key it would have replaced; for a
// refused move, the time the key came from.
struct RefusedTrackKey {
    MTime time;
    bool replaced = false;
    int keptId = 0;
    MTime movedFrom = time;
};
// Shows each refusal and takes the key from the curve again (or gives the key it replaced its
// value back); the removals' own edits then find no key in the list, as they should.
void RefuseTrackKeys(const MObject& curveNode, const std::vector<RefusedTrackKey>& refused,
                     const MorphTrackTexts& texts);
// True (once) for the removal of a refused key from the curve.
bool TakeRefusedKeyRemoval(const MTime& time);

template <class Track>
class MorphTrackEdits : public KeyEditHandler {
public:
    MorphTrackEdits(Track& track, MKNode* correctiveNode) : m_track(track), m_node(correctiveNode) {}

    bool moveKey(const MTime& from, const MTime& to, double value) override {
        DorvantaSDK::KMorphKey* key = m_track.FindKey(from, kFindTolerance);
        if (!key) return false;
        // A value no target id can be stays out of the list: the key goes back where it was.
        if (!IsTargetIdValue(value)) {
            m_refused.push_back({to, true, key->GetValue(), from});
            return true;
        }
        m_track.UnlinkKey(key);
        key->SetTime(MKKeyTime::Ceiling(to));
        const int id = static_cast<int>(value);
        if (id != key->GetValue()) renameTarget(*key, id);
        key->SetValue(id);
        m_track.InsertKey(key);
        return true;
    }
    void addKey(const MTime& time, double value) override {
        // A curve holds one key per time: a key added where the list has one replaces its value.
        DorvantaSDK::KMorphKey* existing = m_track.KeyAtTime(time);
        if (!IsTargetIdValue(value)) {
            m_refused.push_back({time, existing != nullptr, existing ? existing->GetValue() : 0});
            return;
        }
        int id = static_cast<int>(value);
        if (existing && existing->GetValue() == id) return;
        if (m_node) {
            if (const MKFlexorTarget* source = FindHostFlexor(*m_node, id)) {
                id = CopyFlexorWithNewId(*m_node, *source);
                if (id != static_cast<int>(value)) m_copied.push_back({time, id});
            } else {
                RestoreNodeFlexor(*m_node, id);
            }
        }
        if (existing) renameTarget(*existing, id);
        if (existing) existing->SetValue(id);
        else m_track.InsertKey(new MKMorphKey(time, id));
    }
    // A key added where the list has one takes the value: see addKey.
    void replaceKey(const MTime& time, double value) override { addKey(time, value); }
    bool removeKey(const MTime& time) override {
        DorvantaSDK::KMorphKey* key = m_track.FindKey(time, kFindTolerance);
        if (!key) return TakeRefusedKeyRemoval(time);
        m_track.UnlinkKey(key);
        if (m_node) SetNodeFlexorAside(*m_node, key->GetValue());
        delete key;
        return true;
    }
    void addBlock(const MTimeArray& times, const MDoubleArray& values) override {
        for (unsigned int i = 0; i < times.length() && i < values.length(); ++i) {
            if (IsTargetIdValue(values[i])) {
                m_track.InsertKey(new MKMorphKey(times[i], static_cast<int>(values[i])));
                continue;
            }
            DorvantaSDK::KMorphKey* existing = m_track.KeyAtTime(times[i]);
            m_refused.push_back({times[i], existing != nullptr, existing ? existing->GetValue() : 0});
        }
    }
    void removeBlock(const MTime& start, const MTime& end) override {
        Track::DeleteKeys(m_track.UnlinkRange(start, end));
    }
    const std::vector<RefusedTrackKey>& refused() const { return m_refused; }
    // The keys whose target was copied, with the copy's id.
    struct CopiedKey {
        MTime time;
        int id;
    };
    const std::vector<CopiedKey>& copied() const { return m_copied; }

private:
    // A key's value changed from the target it named to `id` (on the curve, or by the undo of such
    // a change): on a corrective track the sculpt it named no longer plays there and is set aside,
    // as a cut key's is, unless another key of the track names it, and the sculpt `id` names comes
    // back when it was set aside, so that the change's undo names the sculpt the key named before,
    // not a copy of it.
    template <class Key>
    void renameTarget(const Key& key, int id) {
        if (!m_node) return;
        const int was = key.GetValue();
        bool named = false;
        for (const auto* k = m_track.GetFirst(); k && !named; k = k->next)
            named = static_cast<const void*>(k) != static_cast<const void*>(&key) && k->GetValue() == was;
        if (!named) SetNodeFlexorAside(*m_node, was);
        RestoreNodeFlexor(*m_node, id);
    }
    // A key found this many ticks from the time the host names is the same key.
    static const int kFindTolerance = 1;
    Track& m_track;
    MKNode* m_node;
    std::vector<RefusedTrackKey> m_refused;
    std::vector<CopiedKey> m_copied;
};

int NodeOperationDepth();

// Has the node that owns an edited track or group evaluate its tracks again (see
// MorvekEvaluateEditedTracks); nothing without a host node.
void EvaluateEditedTracks(DorvantaSDK::KNode* owner);

// The callback of every track control: the edits handed to the track that is the client data,
// except while the node itself writes its curves.
template <class Track>
void EditTrackKeys(MObject& curveNode, MObjectArray& editedKeys, void* clientData, const MorphTrackTexts& texts,
                   MKNode* (*correctiveNode)(Track&)) {
    if (curveNode.isNull()) MGlobal::displayWarning("null node");
    if (!clientData) {
        MGlobal::displayError(texts.noClientData);
        return;
    }
    if (NodeOperationDepth() > 0) return;
    Track& track = *static_cast<Track*>(clientData);
    MorphTrackEdits<Track> edits(track, correctiveNode ? correctiveNode(track) : nullptr);
    WalkKeyEdits(editedKeys, texts.texts, edits);
    RefuseTrackKeys(curveNode, edits.refused(), texts);
    // A pasted key's curve key names the copy its key plays.
    MFnAnimCurve curve;
    if (!edits.copied().empty() && !curveNode.isNull() && curve.setObject(curveNode))
        for (const auto& c : edits.copied()) {
            unsigned int index = 0;
            if (curve.find(c.time, index)) curve.setValue(index, c.id);
        }
    EvaluateEditedTracks(track.GetNode());
}

// The registration every track control makes: the callback on the curve that drives the plug
// (nothing when none does), replacing one registered before.
template <class Control>
void RegisterTrackCallback(Control& control, const MPlug& plug, MCallbackId& id, const char* failure) {
    MStatus st;
    MFnAnimCurve curve(plug, &st);
    if (!st || curve.object().isNull()) return;
    // A callback left on an earlier curve would outlive the control.
    if (id) MMessage::removeCallback(id);
    id = MAnimMessage::addAnimKeyframeEditedCallback(curve.object(), &Control::onKeyframeEdited, &control, &st);
    if (!st) {
        id = 0;
        MGlobal::displayError(failure);
    }
}

// Removes the callback and delivers the key edits the host still holds back.
inline void RemoveTrackCallback(MCallbackId& id) {
    MMessage::removeCallback(id);
    id = 0;
    MAnimMessage::flushAnimKeyframeEditedCallbacks();
}
