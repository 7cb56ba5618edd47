// The settings reads shared by the node classes: plain reads with their fallbacks and the named
// rules (modifier keys, per-mode elements, per-channel elements, compounds, the texture condition,
// the mix-track weight), each guarded against calls off the host's main thread.
#include "nodes/common/MorvekGetterTable.h"

#include <atomic>
#include <thread>
#include <reze/MFnAnimCurve.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include "core/foundation/KInputState.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"

namespace {

// The module is loaded, and its statics made, on the host's main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();
// Shared by the readers of all nodes in the process. It is atomic because refused calls can arrive
// from several threads at once.
std::atomic<int> g_offMainThreadReads(0);

// True when the caller may read the host; counts the calls that may not.
bool mayReadHost() {
    // Each guarded read counts for itself, so one getter can add more than one: channelSwitch
    // called from a worker adds one for its element read and one for each affect switch that has
    // an attribute.
    if (MorvekGetterReader::OnMainThread()) return true;
    ++g_offMainThreadReads;
    return false;
}

// Changes `out` after a successful read and at no other time. Callers rely on this: they load
// `out` with the fallback first and ignore the result, so a failed read leaves the fallback
// standing.
template <class T>
bool readInto(const MPlug& p, T& out) {
    if (p.isNull()) return false;
    T v = out;
    if (!p.getValue(v)) return false;
    out = v;
    return true;
}

}  // namespace

int MorvekGetterReader::OffMainThreadReads() { return g_offMainThreadReads.load(); }
bool MorvekGetterReader::OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

void MorvekGetterReader::report(const MString& text) const { MGlobal::displayError(MString(m_prefix) + text); }

// The attribute id indexes m_attributes without a range check, so a row's id must be kNoAttribute
// or lie within the node's handle array.
MPlug MorvekGetterReader::plugOf(const MorvekGetterRow& r) const {
    if (r.attribute == kNoAttribute) return MPlug();
    return MPlug(m_node, m_attributes[r.attribute]);
}

template <class T>
T MorvekGetterReader::plain(MorvekSetting s, T startFrom) const {
    const MorvekGetterRow& r = row(s);
    T v = startFrom;
    // The attribute is tested before the thread, so a row without one answers from any thread and
    // is not counted as an off-thread read.
    if (r.attribute == kNoAttribute || !mayReadHost()) return v;
    readInto(plugOf(r), v);
    return v;
}
// The template's body is in this file while the header's inline readBool, readInt and readFloat
// call it from other sources. These instantiations give them something to link to; a read of a new
// type needs its own line here.
template bool MorvekGetterReader::plain<bool>(MorvekSetting, bool) const;
template int MorvekGetterReader::plain<int>(MorvekSetting, int) const;
template float MorvekGetterReader::plain<float>(MorvekSetting, float) const;

int MorvekGetterReader::modifierKeys(MorvekSetting s, bool withControl) const {
    // Leaves before the keyboard is polled, so off the main thread the fallback is answered as it
    // is, not mapped by held keys.
    if (!mayReadHost()) return static_cast<int>(row(s).fallback);
    const bool control = withControl && DorvantaSDK::IsCtrlPressed();
    const bool shift = DorvantaSDK::IsShiftPressed();
    MPlug p = plugOf(row(s));
    if (p.isNull()) {
        report("can not grab the sculptMode plug\n");
        return 0;
    }
    int mode = 0;
    if (!readInto(p, mode)) {
        report("can not get value from sculptMode plug\n");
        // Unlike the null plug above, a failed read goes on, so a held Shift or Control still maps
        // mode 0.
        mode = 0;
    }
    // Tested before Control, which decides the case of both keys held.
    if (shift) return DorvantaSDK::GetShiftSculptMode(mode);
    if (control) return DorvantaSDK::GetCtrlSculptMode(mode);
    return mode;
}

MPlug MorvekGetterReader::modeElementPlug(const MorvekGetterRow& r, int mode) const {
    MPlug p = plugOf(r);
    if (p.isNull()) {
        report(MString("null ") + r.label + " plug");
        return MPlug();
    }
    if (p.numElements() == 0) {
        report(MString(r.label) + " plug has 0 elements");
        return MPlug();
    }
    // A negative mode names no element: the host would take it as a huge index.
    MStatus st = MStatus::kFailure;
    MPlug element;
    // The status starts as a failure, so a negative mode, which skips the lookup, ends in the same
    // report and null plug as a lookup that failed.
    if (mode >= 0) element = p.elementByLogicalIndex(static_cast<unsigned int>(mode), &st);
    if (!st || element.isNull()) {
        report("can not get elementByLogicalIndex");
        return MPlug();
    }
    return element;
}

// The fallback goes through the same factors as a value read. With fallback 0.5, scale 2 and
// pressure 0.25, an element that cannot be had answers 0.5 * 2 * 0.25 = 0.25.
float MorvekGetterReader::modeElement(const MorvekGetterRow& r, int mode, float pressure) const {
    float v = static_cast<float>(r.fallback);
    if (mayReadHost()) {
        MPlug element = modeElementPlug(r, mode);
        if (!element.isNull()) readInto(element, v);
    }
    v *= r.scale;
    // A pressure of 0 counts as given and makes the answer 0; a negative one leaves the scaled
    // value alone.
    return pressure >= 0.0f ? pressure * v : v;
}

float MorvekGetterReader::toolSize(const MorvekGetterRow& r, int mode) const {
    // Works on a copy so that the node's table keeps its own fallback and scale, while the
    // attribute and label still come from the row and the reports name the right plug.
    MorvekGetterRow sized = r;
    sized.fallback = 0.3;
    sized.scale = 1.0f;
    return modeElement(sized, mode, -1.0f);
}

// The value is stored without undoing the row's scale. After writing 0.5 to a row of scale 2,
// toolSize reads 0.5 and modeElement without pressure reads 1.
void MorvekGetterReader::writeModeElement(const MorvekGetterRow& r, int mode, float value) const {
    if (!mayReadHost()) return;
    MPlug element = modeElementPlug(r, mode);
    if (!element.isNull()) element.setValue(value);
}

bool MorvekGetterReader::textureCondition(MorvekSetting s, bool needTexture,
                                          const DorvantaSDK::KMaterialSet* set) const {
    // The switch comes first, so materials are not walked while it is off. The walk itself reads
    // the engine's material set, not the host, and ends at the first texture found.
    if (!readBool(s)) return false;
    if (!needTexture) return true;
    if (!set) return false;
    for (int i = 0; i < set->GetMaterialCount(); ++i) {
        const DorvantaSDK::KMaterial* m = set->GetMaterial(i);
        if (!m) continue;
        for (int t = 0; t < m->GetTextureCount(); ++t)
            if (m->GetTexture(t)) return true;
    }
    return false;
}

// Each affected channel overwrites the answer of the one before. With geometry's element on and
// vertex colour's off, both affected, the answer is off; if the array has one element, vertex
// colour is skipped and geometry's on stands. The start value is false, not the row's fallback.
bool MorvekGetterReader::channelElement(MorvekSetting s, bool geometry, bool vertColor, bool stencil) const {
    bool on = false;
    if (!mayReadHost()) return on;
    MPlug p = plugOf(row(s));
    const unsigned int count = p.isNull() ? 0u : p.numElements();
    auto take = [&](unsigned int element) {
        MStatus st;
        MPlug e = p.elementByLogicalIndex(element, &st);
        if (!st || e.isNull()) {
            report("can not get elementByLogicalIndex");
            return;
        }
        readInto(e, on);
    };
    if (geometry && count >= 1) take(0);
    if (vertColor && count > 1) take(1);
    if (stencil && count > 2) take(2);
    return on;
}

bool MorvekGetterReader::channelSwitch(MorvekSetting s) const {
    // The start values given here replace the fallbacks of the three rows when a switch cannot be
    // read.
    const bool geometry = readBool(MorvekSetting::affectGeometry, true);
    const bool vertColor = readBool(MorvekSetting::affectVertColor, false);
    const bool stencil = readBool(MorvekSetting::affectStencil, false);
    return channelElement(s, geometry, vertColor, stencil);
}

// `out` must hold `count` values, already set to what a failed child read should leave. True means
// the plug is a compound, not that every child was read.
template <class T>
bool MorvekGetterReader::children(MorvekSetting s, T* out, unsigned int count) const {
    if (!mayReadHost()) return false;
    MPlug p = plugOf(row(s));
    if (p.isNull() || !p.isCompound()) return false;
    for (unsigned int i = 0; i < count; ++i) readInto(p.child(i), out[i]);
    return true;
}

template <class T>
bool MorvekGetterReader::compound(MorvekSetting s, T& x, T& y) const {
    // The current outputs are the start values, so a child that fails to read hands its output
    // back unchanged.
    T v[2] = {x, y};
    if (!children(s, v, 2)) return false;
    x = v[0];
    y = v[1];
    return true;
}
template bool MorvekGetterReader::compound<int>(MorvekSetting, int&, int&) const;
template bool MorvekGetterReader::compound<float>(MorvekSetting, float&, float&) const;

bool MorvekGetterReader::compound(MorvekSetting s, float& x, float& y, float& z) const {
    float v[3] = {x, y, z};
    if (!children(s, v, 3)) return false;
    x = v[0];
    y = v[1];
    z = v[2];
    return true;
}

void MorvekGetterReader::writeCompound(MorvekSetting s, const DorvantaSDK::KPoint3& v) const {
    if (!mayReadHost()) return;
    MPlug p = plugOf(row(s));
    if (p.isNull() || !p.isCompound()) return;
    p.child(0).setValue(v.x);
    p.child(1).setValue(v.y);
    p.child(2).setValue(v.z);
}

float MorvekGetterReader::mixTrack(MorvekSetting s, int index, const float* remembered, int count,
                                   float unset) const {
    float weight = static_cast<float>(row(s).fallback);
    // Turning negative indices away here also keeps the cast to unsigned below from making a huge
    // index.
    if (!mayReadHost() || index < 0) return weight;
    MPlug p = plugOf(row(s));
    if (p.isNull()) return weight;
    // The track's own element, when it exists: the weight of track i is never taken from another
    // track's curve, and asking makes no element.
    MIntArray existing;
    p.getExistingArrayAttributeIndices(existing);
    bool exists = false;
    for (unsigned int k = 0; k < existing.length() && !exists; ++k) exists = existing[k] == index;
    if (!exists) return weight;
    MStatus st;
    MPlug element = p.elementByLogicalIndex(static_cast<unsigned int>(index), &st);
    // An element that nothing drives answers the fallback, even if a value is stored on it.
    if (!st || element.isNull() || !element.isDestination()) return weight;
    MFnAnimCurve curve(element, &st);
    if (!st) return weight;
    // A curve without keys has no value of its own to give, so the remembered weight stands in.
    // With fallback 1 and remembered weights {0.5, unset}, unkeyed track 0 answers 0.5 and unkeyed
    // track 1 answers 1. The index is checked against `count` before the array is touched, so a
    // count of 0 needs no array.
    if (curve.numKeys() > 0) {
        readInto(element, weight);
    } else if (index < count && remembered[index] != unset) {
        weight = remembered[index];
    }
    return weight;
}
