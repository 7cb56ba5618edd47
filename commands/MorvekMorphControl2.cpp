#include "commands/MorvekMorphControl2.h"

#include <cstdint>
#include <cstdlib>
#include <reze/MAnimMessage.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include "commands/KeyEditWalk.h"
#include "nodes/sculpt/MorvekNodeServices.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KTrackType.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MKNode.h"

namespace {

const KeyEditTexts kTexts = {
    "MorvekMorphControl2: can not grab prewious key time.",
    "MorvekMorphControl2: can not grab current key time.",
    "MorvekMorphControl2: can not find key at specified time.",
    "MorvekMorphControl2: key scale is not supported.",
    "MorvekMorphControl2: key breakdown is not supported.",
    "MorvekMorphControl2: can not get delta type.",
    "MorvekMorphControl2: can not get the time key added.",
    "MorvekMorphControl2: can not get the value of key added.",
    "MorvekMorphControl2: can not get the time key deleted.",
    "MorvekMorphControl2: can not get number of keys.",
    "MorvekMorphControl2: can not get time array.",
    "MorvekMorphControl2: can not get value array.",
    "MorvekMorphControl2: can not get start time.",
    "MorvekMorphControl2: can not get end time.",
};

// A key found this many ticks from the time the host names is the same key.
const int kFindTolerance = 1;
// Flexor ids lie in 1 .. 32768.
const size_t kIdCount = 32768;

bool idTaken(const std::vector<DorvantaSDK::KFlexorTarget*>& flexors, int id) {
    for (const DorvantaSDK::KFlexorTarget* f : flexors)
        if (f && f->GetFlexorId() == id) return true;
    return false;
}

// The track's edits; on a corrective-sculpt track keys carry flexor ids.
class TrackEdits : public KeyEditHandler {
public:
    explicit TrackEdits(MorvekMorphControl2& track)
        : m_track(track),
          m_node(track.GetType() == DorvantaSDK::eTrackCorrectiveSculpt ? dynamic_cast<MKNode*>(track.GetNode())
                                                                          : nullptr) {}

    bool moveKey(const MTime& from, const MTime& to) override {
        DorvantaSDK::KMorphKey* key = m_track.FindKey(from, kFindTolerance);
        if (!key) return false;
        m_track.UnlinkKey(key);
        key->SetTime(MKKeyTime::Ceiling(to));
        m_track.InsertKey(key);
        return true;
    }
    void addKey(const MTime& time, double value) override {
        int id = static_cast<int>(value);
        // A curve holds one key per time: a key added where the list has one replaces its value.
        DorvantaSDK::KMorphKey* existing = m_track.FindKey(time, 0);
        if (existing && existing->GetValue() == id) return;
        if (m_node)
            if (auto* source = dynamic_cast<MKFlexorTarget*>(m_node->FindFlexor(id))) id = copyFlexor(*source);
        if (existing) existing->SetValue(id);
        else m_track.InsertKey(new MKMorphKey(time, id));
    }
    bool removeKey(const MTime& time) override {
        DorvantaSDK::KMorphKey* key = m_track.FindKey(time, kFindTolerance);
        if (!key) return false;
        m_track.UnlinkKey(key);
        if (m_node) m_node->DeleteFlexor(key->GetValue());
        delete key;
        return true;
    }
    void addBlock(const MTimeArray& times, const MDoubleArray& values) override {
        for (unsigned int i = 0; i < times.length() && i < values.length(); ++i)
            m_track.InsertKey(new MKMorphKey(times[i], static_cast<int>(values[i])));
    }
    void removeBlock(const MTime& start, const MTime& end) override {
        MKMorphControl2::DeleteKeys(m_track.UnlinkRange(start, end));
    }

private:
    // A full copy of the target under an id in 1 .. 32768 that no flexor of the node has.
    // The host's generator reaches far beyond 32767, so the draw is taken modulo 32768.
    int copyFlexor(const MKFlexorTarget& source) {
        std::vector<DorvantaSDK::KFlexorTarget*>& flexors = m_node->GetFlexors();
        if (flexors.size() >= kIdCount) return source.GetFlexorId();   // no free id is left
        auto* copy = new MKFlexorTarget(source);
        std::srand(static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(copy)));
        int id;
        do {
            id = std::rand() % static_cast<int>(kIdCount) + 1;
        } while (idTaken(flexors, id));
        copy->SetFlexorId(id);
        flexors.push_back(copy);
        return id;
    }

    MorvekMorphControl2& m_track;
    MKNode* m_node;
};

}  // namespace

MorvekMorphControl2::~MorvekMorphControl2() {
    if (m_callbackId) removeKeyEditCallback();
}

void MorvekMorphControl2::addKeyEditCallback(const MPlug& trackPlug) {
    MStatus st;
    MFnAnimCurve curve(trackPlug, &st);
    if (!st || curve.object().isNull()) return;
    // A callback left on an earlier curve would outlive this track.
    if (m_callbackId) MMessage::removeCallback(m_callbackId);
    m_callbackId = MAnimMessage::addAnimKeyframeEditedCallback(curve.object(), &onKeyframeEdited, this, &st);
    if (!st) {
        m_callbackId = 0;
        MGlobal::displayError("MorvekMorphControl2: can not register MAnimMessage callback.");
    }
}

void MorvekMorphControl2::removeKeyEditCallback() {
    MMessage::removeCallback(m_callbackId);
    m_callbackId = 0;
    MAnimMessage::flushAnimKeyframeEditedCallbacks();
}

void MorvekMorphControl2::onKeyframeEdited(MObject& curveNode, MObjectArray& editedKeys, void* clientData) {
    if (curveNode.isNull()) MGlobal::displayWarning("null node");
    if (!clientData) {
        MGlobal::displayError("MorvekMorphControl2: NULL ptr to client data passed.");
        return;
    }
    // The node writing its own keys into the curve.
    if (MorvekNodeOperationDepth() > 0) return;
    TrackEdits edits(*static_cast<MorvekMorphControl2*>(clientData));
    WalkKeyEdits(editedKeys, kTexts, edits);
}
