#include "nodes/common/MorvekGroupControl.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <reze/MAnimMessage.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MPxNode.h>
#include "nodes/common/KeyEditWalk.h"
#include "nodes/common/MorphTrackEdits.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "core/engine/KNode.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKGroupKey.h"

namespace {

const KeyEditTexts kTexts = {
    "MorvekGroupControl: can not grab prewious key time\n",
    "MorvekGroupControl: can not grab current key time\n",
    "MorvekGroupControl: can not find key at specified time\n",
    "MorvekGroupControl: key scale is not supported\n",
    "MorvekGroupControl: key breakdown is not supported\n",
    "MorvekGroupControl: can not get delta type\n",
    "MorvekGroupControl: can not get the time key added\n",
    "MorvekGroupControl: can not get the value of key added\n",
    "MorvekGroupControl: can not get the time key deleted\n",
    "MorvekGroupControl: can not get number of keys\n",
    "MorvekGroupControl: can not get time array\n",
    "MorvekGroupControl: can not get value array\n",
    "MorvekGroupControl: can not get start time\n",
    "MorvekGroupControl: can not get end time\n",
};

const int kFindTolerance = 1;

// Callback ids by control (see the header on why they are not members).
std::unordered_map<const MorvekGroupControl*, MCallbackId>& callbackIds() {
    static std::unordered_map<const MorvekGroupControl*, MCallbackId> ids;
    return ids;
}

// The sculpt or legacy node of the scene that still holds the control among its group controls,
// or null, with the control's row: both kinds hold group tracks whose key edits come here.
DorvantaSDK::KNode* liveOwner(const void* control, int& row) {
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        const MObject o = it.thisNode();
        if (!IsSculptNode(o) && !IsLegacyNode(o)) continue;
        auto* node = dynamic_cast<DorvantaSDK::KNode*>(MFnDependencyNode(o).userNode());
        for (row = 0; node && row < DorvantaSDK::KNode::kGroupRows; ++row)
            if (node->GetGroupControl(row) == control) return node;
    }
    return nullptr;
}

// A key taken from a group's list by an edit of its curve, with the value (the pass it was made
// in) it held: the undo of the edit, or its redo, puts the same key back, which takes that value
// again rather than a new one, so that the group's keys are exactly what they were. The newest
// few are kept.
struct TakenKey {
    const MorvekGroupControl* control;
    int time;
    float x, y;
    int value;
    unsigned call;
};
std::deque<TakenKey>& takenKeys() {
    static std::deque<TakenKey> keys;
    return keys;
}
const size_t kTakenKeysKept = 256;

class GroupEdits : public KeyEditHandler {
public:
    // Every key made during one call takes the same value, drawn once.
    explicit GroupEdits(MorvekGroupControl& control) : m_control(control), m_value(std::rand() % 32768) {
        static unsigned calls = 0;
        m_call = ++calls;
    }

    bool moveKey(const MTime& from, const MTime& to, double value) override {
        DorvantaSDK::KGroupKey* key = m_control.FindKey(from, kFindTolerance);
        if (!key) return false;
        m_control.RemoveKey(key);
        key->SetTime(MKKeyTime::Ceiling(to));
        setPoint(*key, value);
        m_control.InsertKey(key);
        return true;
    }
    void addKey(const MTime& time, double value) override {
        auto* key = new MKGroupKey(time, 0.0f, 0.0f, m_value);
        setPoint(*key, value);
        key->value = takenValue(*key);
        m_control.InsertKey(key);
    }
    bool removeKey(const MTime& time) override {
        DorvantaSDK::KGroupKey* key = m_control.FindKey(time, kFindTolerance);
        if (!key) return false;
        m_control.RemoveKey(key);
        std::deque<TakenKey>& taken = takenKeys();
        taken.push_back({&m_control, key->time, key->x, key->y, key->value, m_call});
        if (taken.size() > kTakenKeysKept) taken.pop_front();
        delete key;
        return true;
    }
    // The key at the time takes the new pad point and stays the key it was.
    void replaceKey(const MTime& time, double value) override {
        if (DorvantaSDK::KGroupKey* key = m_control.FindKey(time, kFindTolerance)) setPoint(*key, value);
        else addKey(time, value);
    }
    void addBlock(const MTimeArray& times, const MDoubleArray& values) override {
        for (unsigned int i = 0; i < times.length() && i < values.length(); ++i) addKey(times[i], values[i]);
    }
    // The later keys move back to close the gap.
    void removeBlock(const MTime& start, const MTime& end) override {
        MKGroupControl::DeleteKeys(m_control.CutRange(start, end, true));
    }
    void afterAddOrRemove() override { MGlobal::executeCommand("MorvekUpdateGrpButtons", false, false); }

private:
    // The pad point a curve value packs, held to the pad.
    static void setPoint(DorvantaSDK::KGroupKey& key, double value) {
        float x, y;
        MorvekUnpackPadPoint(value, x, y);
        key.x = MKGroupKey::Limit(x);
        key.y = MKGroupKey::Limit(y);
    }
    // The value of a key taken from this group at the key's time with its pad point (an undone cut,
    // a redone set), else of one taken in this same call with its pad point (an undone move, which
    // the host tells as the key taken at one time and put at another); the value drawn for the call
    // when no key was taken.
    int takenValue(const DorvantaSDK::KGroupKey& key) {
        std::deque<TakenKey>& taken = takenKeys();
        auto same = [&](const TakenKey& t) { return t.control == &m_control && t.x == key.x && t.y == key.y; };
        auto it = std::find_if(taken.rbegin(), taken.rend(), [&](const TakenKey& t) { return same(t) && t.time == key.time; });
        if (it == taken.rend())
            it = std::find_if(taken.rbegin(), taken.rend(), [&](const TakenKey& t) { return same(t) && t.call == m_call; });
        if (it == taken.rend()) return m_value;
        const int value = it->value;
        taken.erase(std::next(it).base());
        return value;
    }

    MorvekGroupControl& m_control;
    int m_value;
    unsigned m_call = 0;
};

}  // namespace

void MorvekGroupControl::addKeyEditCallback(const MPlug& groupPlug) {
    MStatus st;
    MFnAnimCurve curve(groupPlug, &st);
    if (!st || curve.object().isNull()) {
        MGlobal::displayError("MorvekGroupControl: can not attach MFnAnimCurve function set to master track plug\n");
        return;
    }
    removeKeyEditCallback();
    const MCallbackId id = MAnimMessage::addAnimKeyframeEditedCallback(curve.object(), &onKeyframeEdited, this, &st);
    if (!st) {
        MGlobal::displayError("MorvekGroupControl: can not register MAnimMessage callback\n");
        return;
    }
    callbackIds()[this] = id;
}

void MorvekGroupControl::removeKeyEditCallback() {
    auto it = callbackIds().find(this);
    if (it == callbackIds().end()) return;
    MMessage::removeCallback(it->second);
    callbackIds().erase(it);
}

MCallbackId MorvekGroupControl::keyEditCallbackId() const {
    auto it = callbackIds().find(this);
    return it == callbackIds().end() ? 0 : it->second;
}

void MorvekGroupControl::onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData) {
    if (curveNode.isNull()) MGlobal::displayWarning("null node");
    if (!clientData) {
        MGlobal::displayError("MorvekGroupControl: NULL ptr to client data passed\n");
        return;
    }
    // A group deleted with its callback still registered: the edit has no key list to go to.
    int row = 0;
    DorvantaSDK::KNode* owner = liveOwner(clientData, row);
    if (!owner) return;
    // A curve taken off the node (or moved to another group's element) keeps its callback, but its
    // keys are no longer the group's: they change nothing until it drives the group again.
    if (!curveNode.isNull() && !MorvekCurveDrivesGroup(curveNode, *owner, row)) return;
    // The node writing its own keys into the curve.
    if (MorvekNodeOperationDepth() > 0) return;
    GroupEdits edits(*static_cast<MorvekGroupControl*>(clientData));
    WalkKeyEdits(editedKeys, kTexts, edits);
    EvaluateEditedTracks(owner);
}
