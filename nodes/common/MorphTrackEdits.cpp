/*
 * Holds the parts of the track key edits that need no template: new ids for copied flexors,
 * forwards to the node, the test for values usable as ids, and the refusal of keys. EditTrackKeys
 * first walks the edits, then passes the keys the list left out to RefuseTrackKeys, which corrects
 * the curve. Taking such a key from the curve comes back as an edit of its own; a shared list of
 * times lets TakeRefusedKeyRemoval recognise it, so that removeKey does not report a missing key.
 */
#include "nodes/common/MorphTrackEdits.h"

#include <cstdint>
#include <cstdlib>
#include "core/morph/KFlexorTarget.h"
#include <reze/MPxNode.h>
#include "nodes/common/MorvekEntryReferrers.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekWorkArea.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKNode.h"

namespace {

// Flexor ids lie in 1 .. 32768.
const size_t kIdCount = 32768;

}  // namespace

// The generator is seeded with the copy's address; the host's generator reaches far beyond
// 32767, so the draw is taken modulo 32768.
int CopyFlexorWithNewId(MKNode& node, const MKFlexorTarget& source) {
    std::vector<DorvantaSDK::KFlexorTarget*>& flexors = node.GetFlexors();
    // With as many flexors as there are ids, the answer is given before a copy is made.
    if (flexors.size() >= kIdCount) return source.GetFlexorId();
    // Neither another flexor's id nor one a key of a cut sculpt names; drawn, and when the draws
    // keep meeting taken ids, the first free one.
    const MorvekEntryReferrers referrers(node);
    auto* copy = new MKFlexorTarget(source);
    std::srand(static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(copy)));
    // 0 stands for no id yet, as valid ids start at 1, and both loops stop once it changes. A draw
    // of 40000 gives 40000 % 32768 + 1 = 7233.
    int id = 0;
    for (size_t draw = 0; draw < kIdCount && id == 0; ++draw)
        if (const int drawn = std::rand() % static_cast<int>(kIdCount) + 1; referrers.flexorIdFree(drawn)) id = drawn;
    for (int free = 1; free <= static_cast<int>(kIdCount) && id == 0; ++free)
        if (referrers.flexorIdFree(free)) id = free;
    // Ids can run out while the list is shorter than kIdCount, since keys of cut sculpts hold ids
    // too. The copy is in no list yet, so it is deleted here.
    if (id == 0) {
        delete copy;
        return source.GetFlexorId();
    }
    copy->SetFlexorId(id);
    flexors.push_back(copy);
    return id;
}

// Null both for an unknown id and for a flexor of another class; addKey then tries
// RestoreNodeFlexor instead of copying.
const MKFlexorTarget* FindHostFlexor(MKNode& node, int id) {
    return dynamic_cast<const MKFlexorTarget*>(node.FindFlexor(id));
}

bool SetNodeFlexorAside(MKNode& node, int id) { return node.SetFlexorAside(id); }

bool RestoreNodeFlexor(MKNode& node, int id) { return node.RestoreFlexorSetAside(id); }

int NodeOperationDepth() { return MorvekNodeOperationDepth(); }

void EvaluateEditedTracks(DorvantaSDK::KNode* owner) {
    auto* engine = dynamic_cast<MKNode*>(owner);
    auto* node = dynamic_cast<MPxNode*>(owner);
    // A null owner makes both casts null, so it ends here as well.
    if (engine && node) MorvekEvaluateEditedTracks(*engine, node->thisMObject());
}

// The cast to int drops the fraction, so the open bounds lie one beyond the int range:
// 2147483647.9 passes and becomes 2147483647, while 2147483648.0 fails. Not-a-number fails both
// comparisons.
bool IsTargetIdValue(double value) { return value > -2147483649.0 && value < 2147483648.0; }

namespace {

// The times of refused keys being taken from their curves, until their removals come back.
std::vector<MTime>& refusedRemovals() {
    static std::vector<MTime> times;
    return times;
}

}  // namespace

void RefuseTrackKeys(const MObject& curveNode, const std::vector<RefusedTrackKey>& refused,
                     const MorphTrackTexts& texts) {
    MFnAnimCurve curve;
    const bool onCurve = !curveNode.isNull() && curve.setObject(curveNode);
    for (const RefusedTrackKey& r : refused) {
        unsigned int index = 0;
        // Searched anew for each refused key, because removing a key shifts the indices of those
        // after it.
        const bool found = onCurve && curve.find(r.time, index);
        std::string text = texts.className + ": the key at frame " + MString::formatNumber(r.time.as(MTime::uiUnit())) +
                           (found ? " (value " + MString::formatNumber(curve.value(index)) + ")" : std::string()) +
                           " names no target and is refused.";
        MGlobal::displayError(text.c_str());
        if (!found) continue;
        if (r.replaced) {
            curve.setValue(index, r.keptId);
            if (r.movedFrom != r.time) curve.setTime(index, r.movedFrom);
        } else {
            // Noted before the removal, so that the entry is there even if the edit comes back
            // during the call.
            refusedRemovals().push_back(r.time);
            curve.remove(index);
        }
    }
}

bool TakeRefusedKeyRemoval(const MTime& time) {
    std::vector<MTime>& times = refusedRemovals();
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] == time) {
            // One entry goes per call, so two refusals at the same time answer two removals.
            times.erase(times.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

MorphTrackTexts::MorphTrackTexts(const char* className) : className(className) {
    const char* lines[] = {
        "can not grab prewious key time.",   "can not grab current key time.",
        "can not find key at specified time.", "key scale is not supported.",
        "key breakdown is not supported.",    "can not get delta type.",
        "can not get the time key added.",    "can not get the value of key added.",
        "can not get the time key deleted.",  "can not get number of keys.",
        "can not get time array.",            "can not get value array.",
        "can not get start time.",            "can not get end time.",
        "NULL ptr to client data passed.",    "can not register MAnimMessage callback.",
    };
    for (const char* l : lines) m_lines.push_back(std::string(className) + ": " + l);
    const char** t[] = {&texts.previousTime, &texts.currentTime, &texts.noKey,       &texts.scale,
                        &texts.breakdown,    &texts.deltaType,   &texts.addedTime,   &texts.addedValue,
                        &texts.removedTime,  &texts.keyCount,    &texts.blockTimes,  &texts.blockValues,
                        &texts.blockStart,   &texts.blockEnd,    &noClientData,      &noRegistration};
    // Pointers are taken only after the last push_back, since growth of the vector could move the
    // strings. m_lines must stay unchanged from here on. Both tables share one order: entry 2, the
    // missing key text, goes to noKey.
    for (size_t i = 0; i < m_lines.size(); ++i) *t[i] = m_lines[i].c_str();
}
