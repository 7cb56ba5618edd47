// The anim curves that mirror the tracks and performance groups of both node classes.
#include "nodes/common/MorvekTrackCurves.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include <reze/MSelectionList.h>
#include <reze/MString.h>
#include <reze/MTime.h>
#include "core/engine/KNode.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KTrackType.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/binding/MKKeyTime.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKGroupKey.h"
#include "reze/binding/MKMorphControl2.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MelQuoted.h"

namespace {

// The text is appended to `who` as it stands, so `who` must bring its own separator.
void showError(const char* who, const char* text) { MGlobal::displayError(MString(who) + text); }

MTime keyTime(int ticks) { return MKKeyTime::HostTime(ticks); }

// The logical indices of the elements of the node's array `name` that `curve` drives.
std::vector<int> elementsDrivenBy(const MObject& curve, const DorvantaSDK::KNode& node, const char* name) {
    std::vector<int> driven;
    // The engine node is also the host's node object only for some classes; one that is not an
    // MPxNode has no plugs to look at and gives an empty list. The const_cast is there because
    // thisMObject is not a const method.
    const auto* host = dynamic_cast<const MPxNode*>(&node);
    if (curve.isNull() || !host) return driven;
    MStatus st;
    MPlug array = MFnDependencyNode(const_cast<MPxNode*>(host)->thisMObject()).findPlug(name, true, &st);
    if (!st || array.isNull()) return driven;
    // The walk goes by physical position but collects logical indices, since those are what match
    // track and group numbers. In an array holding only elements 0 and 4, a curve on the second
    // one gives 4, not 1.
    for (unsigned int i = 0; i < array.numElements(); ++i) {
        MPlug element = array.elementByPhysicalIndex(i);
        MPlugArray sources;
        if (element.connectedTo(sources, true, false) && sources.length() > 0 && sources[0].node() == curve)
            driven.push_back(static_cast<int>(element.logicalIndex()));
    }
    return driven;
}

}  // namespace

// Searches the elements that exist instead of calling elementByLogicalIndex, which can add a
// missing element to the array, so asking has no side effect. With elements 0, 2 and 5 present,
// asking for 2 returns the one at physical position 1, and asking for 1 returns a null plug.
MPlug MorvekExistingElement(const MPlug& array, int logical) {
    const unsigned int n = array.numElements();
    for (unsigned int p = 0; p < n; ++p) {
        MPlug element = array.elementByPhysicalIndex(p);
        if (!element.isNull() && static_cast<int>(element.logicalIndex()) == logical) return element;
    }
    return MPlug();
}

// An element that only feeds other plugs is not a destination and gives a null plug. This returns
// the element itself, while MorvekElementDriver returns the plug at the other end of the
// connection.
MPlug MorvekDrivenElement(const MPlug& array, int logical) {
    MPlug element = MorvekExistingElement(array, logical);
    return !element.isNull() && element.isDestination() ? element : MPlug();
}

MPlug MorvekElementDriver(const MPlug& array, int logical) {
    const MPlug element = MorvekExistingElement(array, logical);
    MPlugArray sources;
    if (element.isNull() || !element.connectedTo(sources, true, false) || sources.length() == 0) return MPlug();
    return sources[0];
}

// An element's index can lie past the end of the track list, because the plug array may hold more
// elements than there are tracks; such an index gives null instead of reaching GetControl.
DorvantaSDK::KMorphControl2* MorvekTrackOfElement(const DorvantaSDK::KControlCollection* tracks, int index) {
    if (!tracks || index < 0) return nullptr;
    return index < tracks->GetCount() ? tracks->GetControl(index) : nullptr;
}

// An element's logical index is the track's position in the list, so the track found there is
// compared by address with the one asked about.
bool MorvekCurveDrivesTrack(const MObject& curve, const DorvantaSDK::KNode& node,
                            const DorvantaSDK::KMorphControl2& track) {
    for (int index : elementsDrivenBy(curve, node, "subTracks"))
        if (MorvekTrackOfElement(node.GetControls(), index) == &track) return true;
    return false;
}

// Compares indices only: it does not tell whether the node has a group of that number.
bool MorvekCurveDrivesGroup(const MObject& curve, const DorvantaSDK::KNode& node, int group) {
    const std::vector<int> driven = elementsDrivenBy(curve, node, "groupTracks");
    return std::find(driven.begin(), driven.end(), group) != driven.end();
}

MObject MorvekCreateTrackCurve(const MPlug& element, MStatus* status, MDGModifier* modifier) {
    // Stands in when the caller passes no modifier. It ends with this call, so a caller that wants
    // to undo the creation has to pass its own.
    MDGModifier own;
    MFnAnimCurve curve;
    MStatus st;
    MObject made = curve.create(element, modifier ? modifier : &own, &st);
    // The status tells of the creation alone; the colour settings below are optional and are
    // skipped when a plug is missing.
    if (status) *status = st;
    if (!st || made.isNull()) return MObject();
    MPlug useColor = curve.findPlug("useCurveColor");
    if (!useColor.isNull()) {
        useColor.setValue(true);
        for (const char* channel : {"curveColorB", "curveColorG"}) {
            MPlug p = curve.findPlug(channel);
            if (!p.isNull()) p.setValue(1.0);
        }
    }
    return made;
}

// Empties the curves but leaves them connected, so the elements keep their curves for later keys.
void MorvekClearArrayCurves(const MPlug& arrayPlug) {
    const unsigned int n = arrayPlug.numElements();
    for (unsigned int i = 0; i < n; ++i) {
        MPlug element = arrayPlug.elementByPhysicalIndex(i);
        if (element.isNull() || !element.isConnected()) continue;
        MStatus st;
        // Attaching fails when the element is not driven by an anim curve, and such an element is
        // passed over.
        MFnAnimCurve curve(element, &st);
        if (!st) continue;
        // Keys go from the last to the first because removing one moves those after it down.
        // Counting from numKeys to 1 and removing k - 1 also keeps the unsigned counter from
        // wrapping on an empty curve.
        for (unsigned int k = curve.numKeys(); k > 0; --k) curve.remove(k - 1);
    }
}

// Closes the gap left by track `index`, where `count` is the number of tracks before the removal.
// With count 4 and index 1, the curve of element 2 moves to 1 and that of 3 to 2, leaving element
// 3 without one. The answer tells whether the removed track had a curve, not whether the moves
// succeeded.
bool MorvekShiftTrackCurves(const MPlug& subTracks, int index, int count, const char* who) {
    MDGModifier modifier;
    bool hadCurve = false;
    const MPlug removed = MorvekExistingElement(subTracks, index);
    MPlugArray sources;
    if (!removed.isNull() && removed.connectedTo(sources, true, false) && sources.length() == 1) {
        hadCurve = true;
        if (!modifier.disconnect(sources[0], removed)) MGlobal::displayError("MorvekTracksCmd: can not disconnect plug\n");
    }
    // The changes are only queued until doIt, so each source() below still reads the old
    // connections. In the queue, element k is freed by the step before (or by the disconnect above
    // for the first one) ahead of the connect that fills it. An upper element without a curve is
    // skipped, which leaves the one below it empty too, so gaps move down with their tracks.
    for (int k = index; k <= count - 2; ++k) {
        const MPlug upper = MorvekExistingElement(subTracks, k + 1);
        const MPlug curve = upper.isNull() ? MPlug() : upper.source();
        if (curve.isNull()) continue;
        MStatus st;
        const MPlug lower = MPlug(subTracks).elementByLogicalIndex(static_cast<unsigned int>(k), &st);
        if (!st || lower.isNull()) {
            showError(who, "can not get plug by phisical index.");
            continue;
        }
        if (!modifier.disconnect(curve, upper)) {
            showError(who, "can not disconnect anim node\n");
            break;
        }
        if (!modifier.connect(curve, lower)) {
            MGlobal::displayError("Node: can not connect anim node.");
            break;
        }
    }
    // Also runs after a break, so the moves queued up to that point are carried out.
    modifier.doIt();
    return hadCurve;
}

namespace {

// The element `index` of a track array, the array grown to `count` elements when it is missing;
// null after the error.
MPlug trackElement(const MPlug& subTracks, int index, int count, const char* who) {
    // A copy, because the array may have to grow and the parameter is const.
    MPlug array = subTracks;
    MStatus st;
    MPlug element = array.elementByLogicalIndex(index, &st);
    if (!st || element.isNull()) {
        array.setNumElements(count);
        element = array.elementByLogicalIndex(index, &st);
        if (!st || element.isNull()) {
            showError(who, "can not find active track plug.");
            return MPlug();
        }
    }
    return element;
}

// One key as the curve shows it and the list holds it: its tick and value.
struct ListKey {
    int ticks;
    double value;
    bool operator==(const ListKey& o) const {
        // Compares bits because a group key's value is two floats packed into a double, where
        // numeric equality misleads: the pad points (0, 0) and (0, -0) pack into 0.0 and -0.0,
        // which == would call equal.
        return ticks == o.ticks && std::memcmp(&value, &o.value, sizeof value) == 0;
    }
};

std::vector<ListKey> curveKeys(MFnAnimCurve& curve) {
    std::vector<ListKey> keys;
    for (unsigned int i = 0; i < curve.numKeys(); ++i)
        keys.push_back({MKKeyTime::Ceiling(curve.time(i)), curve.value(i)});
    return keys;
}

// Makes the curve on `element` hold exactly `keys`: left alone (its tangents too) when it does,
// else emptied and written again with global tangents. The element gets a curve when it has none
// and `make` is set or there are keys to write.
// Whether a curve's key value is the list's: the same bits, or, for a group key, a value whose
// pad point the group plays held to the pad as the list's.
using SameValue = bool (*)(double curveValue, double listValue);

// Both sides get the same tick, so only the bits of the values decide.
bool sameBits(double curveValue, double listValue) { return ListKey{0, curveValue} == ListKey{0, listValue}; }

void writeCurve(MPlug element, const std::vector<ListKey>& keys, bool make, const char* who,
                const char* attachError, SameValue same = sameBits) {
    MStatus st;
    // A connected element with no keys to write goes on, which is how a caller empties a curve: it
    // passes an empty list. After a failed creation the attach below is still tried and reports
    // its own error.
    if (!element.isConnected()) {
        if (keys.empty() && !make) return;
        MorvekCreateTrackCurve(element, &st);
        if (!st) showError(who, "can not create animation node for sub track.");
    }
    MFnAnimCurve curve(element, &st);
    if (!st) {
        showError(who, attachError);
        return;
    }
    const std::vector<ListKey> held = curveKeys(curve);
    // The sizes are compared first because std::equal reads as many list keys as the curve has.
    // Keys are matched by position, so the list must be in the curve's time order. If the curve
    // holds 1 at tick 10 and 2 at tick 20, the same list leaves it untouched; a list with 3 at
    // tick 20 clears it and writes both keys again.
    if (held.size() == keys.size() &&
        std::equal(held.begin(), held.end(), keys.begin(),
                   [same](const ListKey& c, const ListKey& l) { return c.ticks == l.ticks && same(c.value, l.value); }))
        return;
    for (unsigned int k = curve.numKeys(); k > 0; --k) curve.remove(k - 1);
    for (const ListKey& key : keys) {
        curve.addKey(keyTime(key.ticks), key.value, MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal, nullptr,
                     &st);
        if (!st) showError(who, "can not add key MFnAnimCurve\n");
    }
}

// A null track gives no keys, which writeCurve treats like an empty one.
std::vector<ListKey> trackKeys(DorvantaSDK::KMorphControl2* track) {
    std::vector<ListKey> keys;
    if (track)
        for (DorvantaSDK::KMorphKey* key = track->GetFirst(); key; key = key->next)
            keys.push_back({key->GetTime(), static_cast<double>(key->GetValue())});
    return keys;
}

}  // namespace

// Brings each track's curve in line with the key list, which is taken as the truth. The answer is
// -1 when no track is active and 0 otherwise, including after the error for a null collection.
int MorvekRewriteTrackCurves(DorvantaSDK::KControlCollection* tracks, const MPlug& subTracks, const char* who) {
    if (!tracks) {
        showError(who, "null animation controller collection.");
        return 0;
    }
    const int count = tracks->GetCount();
    for (int i = 0; i < count; ++i) {
        const std::vector<ListKey> keys = trackKeys(tracks->GetControl(i));
        MPlug element = MorvekExistingElement(subTracks, i);
        // A track without keys or a curve, and not the active one, needs no element.
        if (element.isNull() && keys.empty() && !tracks->IsActive(i)) continue;
        if (element.isNull()) element = trackElement(subTracks, i, count, who);
        if (element.isNull()) continue;
        // Being active stands for `make`: the active track gets a curve even without keys, while
        // another one gets a curve only once it has keys.
        writeCurve(element, keys, tracks->IsActive(i), who, "can not attach MFnAnimCurve function set to track plug.");
    }
    // A curve past the last track belongs to no track and plays nothing.
    const unsigned int elements = subTracks.numElements();
    // With 3 tracks and connected elements 0 to 4, elements 3 and 4 have their curves emptied but
    // stay connected.
    for (unsigned int p = 0; p < elements; ++p) {
        MPlug element = subTracks.elementByPhysicalIndex(p);
        if (!element.isNull() && static_cast<int>(element.logicalIndex()) >= count && element.isConnected())
            writeCurve(element, {}, false, who, "can not attach MFnAnimCurve function set to track plug.");
    }
    return tracks->GetActive() < 0 ? -1 : 0;
}

void MorvekFitCurvesToReadLists(const DorvantaSDK::KNode& node, const MPlug& subTracks, const MPlug& groupTracks,
                                const char* who) {
    DorvantaSDK::KControlCollection* tracks = node.GetControlCollection();
    MDGModifier modifier;
    bool detached = false;
    const struct {
        // With no track collection the count is 0, so every connected track element is detached
        // and the rewrite of the tracks is skipped below.
        const MPlug& array;
        int count;
    } kLists[] = {{subTracks, tracks ? tracks->GetCount() : 0}, {groupTracks, node.GetMorphGroupCount()}};
    for (const auto& list : kLists)
        for (unsigned int p = 0; p < list.array.numElements(); ++p) {
            MPlug element = list.array.elementByPhysicalIndex(p);
            if (element.isNull() || static_cast<int>(element.logicalIndex()) < list.count) continue;
            MPlugArray sources;
            if (element.connectedTo(sources, true, false))
                for (unsigned int k = 0; k < sources.length(); ++k)
                    detached = modifier.disconnect(sources[k], element) || detached;
        }
    // Has to run before the rewrite. MorvekRewriteTrackCurves empties any curve still connected
    // past the last track, whereas a curve detached by then keeps its keys.
    if (detached) modifier.doIt();
    if (tracks) MorvekRewriteTrackCurves(tracks, subTracks, who);
    MorvekRewriteGroupCurves(node, groupTracks, who);
}

// Carries x in the low 32 bits and y in the high 32 bits, so one curve key can hold both. For x =
// 1 and y = 0.5 the bits are 0x3F0000003F800000. The double is only a container: its numeric value
// means nothing, and it has to go through MorvekUnpackPadPoint to be read.
double MorvekPackPadPoint(float x, float y) {
    std::uint32_t low, high;
    std::memcpy(&low, &x, 4);
    std::memcpy(&high, &y, 4);
    const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
    double packed;
    std::memcpy(&packed, &bits, 8);
    return packed;
}

// The exact inverse of MorvekPackPadPoint: the narrowing cast keeps the low half for x, the shift
// brings down the high half for y, and no bit is rounded.
void MorvekUnpackPadPoint(double value, float& x, float& y) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t low = static_cast<std::uint32_t>(bits), high = static_cast<std::uint32_t>(bits >> 32);
    std::memcpy(&x, &low, sizeof x);
    std::memcpy(&y, &high, sizeof y);
}

namespace {

// The keys of a group control as its curve holds them: each pad point packed into one double.
std::vector<ListKey> groupKeys(DorvantaSDK::KGroupControl* control) {
    std::vector<ListKey> keys;
    if (control)
        for (DorvantaSDK::KGroupKey* key = control->GetFirst(); key; key = key->next)
            keys.push_back({key->GetTime(), MorvekPackPadPoint(key->x, key->y)});
    return keys;
}

// A curve value the user set off the pad plays held to it: the curve keeps the value as set.
bool samePlayedPadPoint(double curveValue, double listValue) {
    // Only the curve's side is limited, so the list value must already lie on the pad; one that
    // does not would match nothing and the curve would be written again each time. If Limit held
    // 1.5 to 1, a curve x of 1.5 would match a list x of 1 and the curve would stay as it is.
    float x, y;
    MorvekUnpackPadPoint(curveValue, x, y);
    return sameBits(MorvekPackPadPoint(MKGroupKey::Limit(x), MKGroupKey::Limit(y)), listValue);
}

}  // namespace

// Adds the group's keys without clearing what the curve holds. MorvekRewriteGroupCurves therefore
// comes here only for an element that is missing or has no connection, where the curve starts out
// empty.
void MorvekRekeyGroupTrack(const DorvantaSDK::KNode& node, const MPlug& groupTracks, int group, const char* who) {
    // Only rows of the group table in use have a controller; an index outside them names none.
    DorvantaSDK::KGroupControl* control =
        group >= 0 && group < node.GetMorphGroupCount() ? node.GetGroupControl(group) : nullptr;
    if (!control) {
        showError(who, "no group conroller with such index\n");
        return;
    }
    MStatus st;
    MPlug element = MPlug(groupTracks).elementByLogicalIndex(static_cast<unsigned int>(group), &st);
    if (!st || element.isNull()) {
        showError(who, "can not find active subtrack plug\n");
        return;
    }
    // The node gives its own element the curve (the group command would give the selected node's).
    if (!element.isConnected()) MorvekCreateTrackCurve(element);
    MFnAnimCurve curve(element, &st);
    if (!st) {
        showError(who, "can not attach MFnAnimCurve function set to subtrack plug\n");
        return;
    }
    // Comes after the curve is made, so a group without keys still ends up with an empty curve on
    // its element.
    if (!control->HasKeys()) return;
    for (DorvantaSDK::KGroupKey* key = control->FirstKey(); key; key = control->NextKey()) {
        curve.addKey(keyTime(key->GetTime()), MorvekPackPadPoint(key->x, key->y), MFnAnimCurve::kTangentGlobal,
                     MFnAnimCurve::kTangentGlobal, nullptr, &st);
        if (!st) showError(who, "can not add key MFnAnimCurve\n");
    }
}

void MorvekRewriteGroupCurves(const DorvantaSDK::KNode& node, const MPlug& groupTracks, const char* who) {
    for (int group = 0; group < node.GetMorphGroupCount(); ++group) {
        DorvantaSDK::KGroupControl* control = node.GetGroupControl(group);
        if (!control) continue;
        const MPlug element = MorvekExistingElement(groupTracks, group);
        // Without a curve there is nothing to compare, so a group with keys gets one written from
        // scratch, and a group without keys is left alone so that no empty curve appears.
        if (element.isNull() || !element.isConnected()) {
            if (!control->HasKeys()) continue;
            MorvekRekeyGroupTrack(node, groupTracks, group, who);
            continue;
        }
        // A connected curve is compared by the played pad point, so a key the user placed off the
        // pad does not cause a rewrite that would lose its tangents.
        writeCurve(element, groupKeys(control), false, who, "can not attach MFnAnimCurve function set to subtrack plug\n",
                   samePlayedPadPoint);
    }
}

bool MorvekReconnectCurve(const MObject& node, const MPlug& element, bool group, MDGModifier* modifier,
                          const char* who) {
    // An element that already has a driver is left alone, and the answer tells whether that driver
    // is an anim curve.
    const MPlug driver = element.source();
    if (!driver.isNull()) return driver.node().hasFn(MFn::kAnimCurve);
    MStatus st;
    if (MorvekCreateTrackCurve(element, &st, modifier).isNull()) return false;
    MFnDependencyNode fn(node);
    auto* engine = dynamic_cast<MKNode*>(fn.userNode());
    // Without an engine node there are no lists to copy keys from, so the new curve stays empty
    // and still counts as a success.
    if (!engine) return true;
    const int index = static_cast<int>(element.logicalIndex());
    // The node's own write: the key lists hold these keys already.
    MorvekNodeOperation writing(node);
    // An index past the end of its list stands for a null control or track, which yields no keys,
    // so writeCurve then adds none.
    if (group) {
        DorvantaSDK::KGroupControl* control =
            index < engine->GetMorphGroupCount() ? engine->GetGroupControl(index) : nullptr;
        writeCurve(element, groupKeys(control), false, who, "can not attach MFnAnimCurve function set to subtrack plug\n");
    } else {
        DorvantaSDK::KControlCollection* tracks = engine->GetControls();
        writeCurve(element, trackKeys(tracks && index < tracks->GetCount() ? tracks->GetControl(index) : nullptr), false,
                   who, "can not attach MFnAnimCurve function set to track plug.");
    }
    return true;
}

// False only when the element can not be had. Trouble attaching to the curve or removing its keys
// is shown to the user, and the node is selected and true returned all the same.
bool MorvekEmptyGroupCurve(const MObject& node, const MPlug& groupTracks, int group, const char* who,
                           const char* removalError) {
    MStatus st;
    MPlug element = MPlug(groupTracks).elementByLogicalIndex(static_cast<unsigned int>(group), &st);
    if (!st || element.isNull()) {
        showError(who, "can not find active group plug\n");
        return false;
    }
    if (!element.isConnected()) {
        MGlobal::displayWarning(MString(who) + "group track plug is not connected - fixing it\n");
        // The node gives its own element the curve: the group command would look for the selected
        // node (it finds no legacy node) and want the group's index.
        MorvekCreateTrackCurve(element);
    }
    MFnAnimCurve curve(element, &st);
    if (!st) {
        showError(who, "can not attach MFnAnimCurve function set to group track plug\n");
    } else {
        // Removing key 0 brings the next one to its place, so the index stays the same. The break
        // on a failed removal is needed because the count would then not drop and the loop would
        // not end.
        while (curve.numKeys() > 0)
            if (!curve.remove(0)) {
                showError(who, removalError);
                break;
            }
    }
    MorvekSelectNodeFirst(node);
    return true;
}

// Writes the key twice, into the engine's track and onto the curve that mirrors it, so that both
// agree. A phoneme track is provided first when the list has none.
bool MorvekKeyActiveTrack(DorvantaSDK::KControlCollection& tracks, const MPlug& subTracks, const MObject& node,
                          const MTime& time, int keyValue, bool phonemesOnly, const char* who) {
    using namespace DorvantaSDK;
    MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    bool hasPhonemes = false;
    for (int k = 0; k < tracks.GetCount(); ++k)
        if (KMorphControl2* c = tracks.GetControl(k)) hasPhonemes = hasPhonemes || c->GetType() == eTrackPhonemes;
    if (!hasPhonemes) {
        KMorphControl2* track = tracks.CreateControl();
        track->SetType(eTrackPhonemes);
        if (tracks.AddControl(track)) {
            track->UpdateName();
            // The new track is the last in the list and becomes the active one, so the key below
            // goes to it. The plug array is then given the same number of elements, so the track
            // has one for its curve.
            tracks.Activate(tracks.GetCount() - 1);
            MPlug(subTracks).setNumElements(static_cast<unsigned int>(tracks.GetCount()));
        } else {
            // The collection refused the track, so it is still owned here and has to be freed.
            delete track;
            MGlobal::displayWarning(MString(who) + "can not add animation tracks.");
        }
        MGlobal::executeCommand("MorvekUpdateTrackList", false, false);
    }
    KMorphControl2* active = tracks.GetActiveControl();
    if (!active) {
        showError(who, "no animation track is selected.");
        return false;
    }
    if (phonemesOnly && active->GetType() != eTrackPhonemes) {
        showError(who, "Phoneme animation track should be selected to add the keyframe.");
        return false;
    }
    if (auto* hostTrack = dynamic_cast<MKMorphControl2*>(active)) {
        // A key found at this time takes the new value, so keying the same time again does not add
        // a second key to the list.
        if (KMorphKey* key = hostTrack->FindKey(time, 1))
            key->SetValue(keyValue);
        else
            hostTrack->InsertKey(new MKMorphKey(time, keyValue));
    }
    MStatus st;
    MPlug element = MPlug(subTracks).elementByLogicalIndex(static_cast<unsigned int>(tracks.GetActive()), &st);
    if (!st || element.isNull()) {
        showError(who, "can not find active track plug.");
        return false;
    }
    // A failed creation is only reported here; the attach that follows then decides whether the
    // curve can take the key.
    if (!element.isConnected() && MorvekCreateTrackCurve(element).isNull())
        showError(who, "can not create animation node for sub track.");
    MFnAnimCurve curve(element, &st);
    if (!st) {
        showError(who, "can not attach MFnAnimCurve function set to subtrack plug.");
    } else {
        curve.addKey(time, static_cast<double>(keyValue), MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal,
                     nullptr, &st);
        if (!st) showError(who, "can not add key using MFnAnimCurve.");
    }
    MorvekSelectNodeFirst(node);
    return true;
}

// Adds the node at the head of the selection only when it is not selected yet. A node already in
// the selection keeps its place, so it is not moved to the front. The other selected items stay
// selected either way.
void MorvekSelectNodeFirst(const MObject& node) {
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    if (!active.hasItem(node))
        MGlobal::executeCommand("select -addFirst " + MelQuoted(MFnDependencyNode(node).name()), false, false);
}
