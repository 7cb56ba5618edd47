// The sculpt tool's brush settings, which live in plugs of the sculpt node: the two falloff
// switches, the sculpt mode (with the cursor shapes and the node state that follow it), the
// push-pull mode, accumulation, the brush strength of the current mode and channel, the tool size,
// and the copy of the UI's two falloff curves into the node's ramps before every stroke.
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFloatArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MRampAttribute.h>
#include "nodes/sculpt/MorvekNode2.h"
#include "tools/MorvekToolContext.h"

namespace Code = MorvekToolCode;

namespace {

MorvekNode2* engineOf(const MObject& node) {
    if (node.isNull()) return nullptr;
    return dynamic_cast<MorvekNode2*>(MFnDependencyNode(node).userNode());
}

bool isGeometryMode(int m) { return m >= 0 && m <= 7; }
bool isPaintMode(int m) { return m >= 8 && m <= 19; }

void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

// A plain setting: the plug's value, or the fallback when there is no node or no plug.
template <typename T>
T readSetting(const MorvekToolContext& tool, const char* name, const char* missing, T fallback) {
    if (tool.node.isNull()) return fallback;
    MPlug p = tool.nodePlug(name, missing);
    if (p.isNull()) return fallback;
    T v = fallback;
    p.getValue(v);
    return v;
}

// Writes a plain setting; false when there is no node or no plug.
template <typename T>
bool writeSetting(const MorvekToolContext& tool, const char* name, const char* missing, T value) {
    if (tool.node.isNull()) return false;
    MPlug p = tool.nodePlug(name, missing);
    if (p.isNull()) return false;
    return bool(p.setValue(value));
}

const char* const kNoUseFalloff = "MorvekToolContext: can not find the useFalloff plug\n";
const char* const kNoUseFalloff2 = "MorvekToolContext: can not find the useFalloff2 plug\n";
const char* const kNoSculptMode = "MorvekToolContext: can not find the sculptMode plug\n";
const char* const kNoPushPull = "MorvekToolContext: can not find the pushPullMode plug\n";
const char* const kNoAccumulate = "MorvekToolContext: can not find the accumulate plug\n";

// The per-mode strength array that the node's channel switches choose, with its messages.
struct StrengthArray {
    const char* name;            // null: no channel is on
    const char* nullOnSet;
    const char* nullOnGet;       // null: a missing plug is not reported by the getter
    const char* empty;
};

StrengthArray chooseStrengthArray(const MorvekToolContext& tool, int& mode) {
    const bool geometry = readSetting<bool>(tool, "affectGeometry", nullptr, true);
    const bool vertColor = readSetting<bool>(tool, "affectVertColor", nullptr, false);
    const bool stencil = readSetting<bool>(tool, "affectStencil", nullptr, false);
    const bool texture = readSetting<bool>(tool, "affectTexture", nullptr, false);
    const bool texStencil = readSetting<bool>(tool, "affectTexStencil", nullptr, false);
    mode = readSetting<int>(tool, "sculptMode", nullptr, 0);
    if (geometry)
        return {"paintPressMult", "MorvekNode: null PaintPressMult plug.", "MorvekNode: null PaintPressMult plug",
                "MorvekNode: PaintPressMult plug has 0 elements"};
    if (vertColor || stencil)
        return {"vertColorStrength", "MorvekNode: null ColorPressMult plug.", nullptr,
                "MorvekNode: ColorPressMult plug has 0 elements"};
    if (texture || texStencil)
        return {"textureStrength", "MorvekNode: null textureStength plug.", "MorvekNode: null textureStength plug",
                "MorvekNode: textureStength plug has 0 elements"};
    return {nullptr, nullptr, nullptr, nullptr};
}

// Element `index` of a per-mode array plug, with the array's own failure messages.
MPlug modeElement(const MPlug& array, int index, const char* nullMessage, const char* emptyMessage) {
    if (array.isNull()) {
        if (nullMessage) MGlobal::displayError(nullMessage);
        return MPlug();
    }
    if (array.numElements() == 0) {
        MGlobal::displayError(emptyMessage);
        return MPlug();
    }
    MStatus st;
    MPlug element = index >= 0 ? array.elementByLogicalIndex(unsigned(index), &st) : MPlug();
    if (index < 0 || !st || element.isNull()) {
        MGlobal::displayError("MorvekNode: can not get elementByLogicalIndex");
        return MPlug();
    }
    return element;
}

}  // namespace

// --------------------------------------------------------------------------- plain settings

void MorvekToolContext::setUseFalloff(bool on) {
    useFalloffCache = on;
    writeSetting(*this, "useFalloff", kNoUseFalloff, on);
}

bool MorvekToolContext::getUseFalloff() { return readSetting(*this, "useFalloff", kNoUseFalloff, useFalloffCache); }

void MorvekToolContext::setUseFalloff2(bool on) {
    useFalloff2Cache = on;
    if (!writeSetting(*this, "useFalloff2", kNoUseFalloff2, on)) return;
    updateBrushImage();
    runMel("MorvekUpdateBrushPreview");
}

bool MorvekToolContext::getUseFalloff2() {
    return readSetting(*this, "useFalloff2", kNoUseFalloff2, useFalloff2Cache);
}

void MorvekToolContext::setPushPullMode(int mode) { writeSetting(*this, "pushPullMode", kNoPushPull, mode); }
int MorvekToolContext::getPushPullMode() { return readSetting(*this, "pushPullMode", kNoPushPull, 2); }

void MorvekToolContext::setAccumulate(bool on) {
    accumulateCache = on;
    writeSetting(*this, "accumulate", kNoAccumulate, on);
}

bool MorvekToolContext::getAccumulate() { return readSetting(*this, "accumulate", kNoAccumulate, accumulateCache); }

// ------------------------------------------------------------------------------ sculpt mode

int MorvekToolContext::getEffectiveSculptMode() {
    MorvekNode2* engine = engineOf(node);
    return engine ? engine->getSculptMode(true) : 0;
}

int MorvekToolContext::getSculptMode() {
    if (node.isNull()) return getEffectiveSculptMode();
    MPlug p = nodePlug("sculptMode", kNoSculptMode);
    if (p.isNull()) return getEffectiveSculptMode();
    return p.asInt();
}

// A script may set the brush the tool already has (the sculpt command sets its brush each time
// it takes the tool up): a set that would write only what is there changes nothing the user sees,
// so it draws nothing. Any difference (the mode, the mode kept for its family, a cursor's shape,
// projection editing still on for a paint brush) is a change, and every view draws it.
bool MorvekToolContext::shapeCursorsFor(int m) {
    const int shape = (m >= 2 && m <= 4) || isPaintMode(m) ? 1 : 0;
    bool changed = false;
    for (const MObject* locator : {&cursorLocator, &anchorLocator}) {
        MPlug p = shapePlug(*locator, "brushShape");
        if (p.isNull() || p.asInt() == shape) continue;
        p.setValue(shape);
        changed = true;
    }
    return changed;
}

void MorvekToolContext::setSculptMode(int m) {
    bool changed = shapeCursorsFor(m);
    if (node.isNull()) return;
    const char* const lastOfFamily = isGeometryMode(m) ? "lastSculptMode1" : isPaintMode(m) ? "lastSculptMode2" : nullptr;
    const bool projectionEdit = isPaintMode(m) && readSetting<bool>(*this, "porjEditMush", nullptr, false);
    MPlug mode = nodePlug("sculptMode", kNoSculptMode);
    const bool same = !mode.isNull() && mode.asInt() == m && !projectionEdit &&
                      (!lastOfFamily || readSetting<int>(*this, lastOfFamily, nullptr, m) == m);
    if (!mode.isNull() && !same && mode.setValue(m)) {
        changed = true;
        if (lastOfFamily) writeSetting(*this, lastOfFamily, nullptr, m);
        if (projectionEdit) {
            // The node must not push its brush mode back while the tool resets projection editing.
            MorvekNode2::s_restoreBrushMode = false;
            writeSetting(*this, "porjEditMush", nullptr, false);
            runMel("rebuildMorvekBrushPatternLayout");
            MorvekNode2::s_restoreBrushMode = true;
        }
        updateBrushImage();
        runMel("MorvekUpdateBrushPreview");
    }
    updateCursorRadius();
    if (changed) M3dView::active3dView().refresh(true, true);
}

void MorvekToolContext::followSettings(bool patternModeChanged, bool patternMapsChanged) {
    shapeCursorsFor(getSculptMode());
    if (patternModeChanged) placeStencilLocator(readSetting<int>(*this, "patternMode", nullptr, 0));
    if (patternMapsChanged) rebuildPatternMaps();
    updateBrushImage();
    updateDisplayMaps();
    runMel("MorvekUpdateBrushPreview");
    updateCursorRadius();
    M3dView::active3dView().refresh(true, false);
}

// ---------------------------------------------------------------------------- brush strength

void MorvekToolContext::setBrushStrength(float value) {
    brushStrengthCache = value;
    if (node.isNull()) return;
    int mode = 0;
    const StrengthArray array = chooseStrengthArray(*this, mode);
    if (!array.name) {
        MGlobal::displayError("MorvekNode: can not set bursh strength.");
        return;
    }
    MPlug element = modeElement(nodePlug(array.name), mode, array.nullOnSet, array.empty);
    if (element.isNull()) return;
    element.setValue(value);
    updateBrushImage();
    runMel("MorvekUpdateBrushPreview");
}

float MorvekToolContext::getBrushStrength() {
    if (node.isNull()) return brushStrengthCache;
    int mode = 0;
    const StrengthArray array = chooseStrengthArray(*this, mode);
    if (!array.name) {
        MGlobal::displayError("MorvekNode: can not get brush strength.");
        return 0.1f;
    }
    MPlug element = modeElement(nodePlug(array.name), mode, array.nullOnGet, array.empty);
    return element.isNull() ? 0.1f : element.asFloat();
}

// --------------------------------------------------------------------------------- tool size

void MorvekToolContext::setToolSize(float size, int mode) {
    if (node.isNull()) return;
    if (mode == -1) mode = readSetting<int>(*this, "sculptMode", nullptr, -1);
    MPlug element = modeElement(nodePlug("toolSize"), mode, "MorvekNode: null toolSize plug",
                                "MorvekNode: toolSize plug has 0 elements");
    if (!element.isNull()) element.setValue(size);
}

float MorvekToolContext::getToolSize() {
    MorvekNode2* engine = engineOf(node);
    return engine ? engine->getToolSize() : 0.3f;
}

// ---------------------------------------------------------------------------- falloff ramps

namespace {

struct RampPoint {
    float value, position;
    int interp;
};

// "value,position,interpolation" per point; further fields are ignored, missing ones read 0.
std::vector<RampPoint> parseCurve(const MStringArray& curve) {
    std::vector<RampPoint> points;
    for (unsigned int i = 0; i < curve.length(); ++i) {
        const std::string text = curve[i].asChar();
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            const size_t comma = text.find(',', from);
            fields.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        auto number = [&](size_t k) { return k < fields.size() ? std::atof(fields[k].c_str()) : 0.0; };
        points.push_back({float(number(0)), float(number(1)), int(number(2))});
    }
    return points;
}

}  // namespace

MStatus MorvekToolContext::syncRamp(const char* queryFlag, const MStringArray& curveField, const char* plugName,
                                    int code, const char* const messages[7]) {
    if (node.isNull()) return MStatus::kNotFound;
    // The query hands the UI's curve to this tool through the context command.
    MGlobal::executeCommand(MString("$ok = `MorvekToolContext") + queryFlag + "MorvekToolContext1`", false, false);
    const MStringArray& curve = curveField;
    if (curve.length() == 0) {
        MGlobal::displayError(messages[0]);
        return MStatus::kSuccess;
    }
    MPlug plug = nodePlug(plugName);
    MStatus st;
    MRampAttribute ramp(plug, &st);
    if (plug.isNull() || !st) {
        MGlobal::displayError(messages[1]);
        return MStatus::kFailure;
    }
    MIntArray indices, interps;
    MFloatArray positions, values;
    ramp.getEntries(indices, positions, values, interps, &st);
    const unsigned int n = indices.length();
    if (n > 1) {
        MIntArray extra;
        for (unsigned int i = 1; i < n; ++i) extra.append(indices[i]);
        ramp.deleteEntries(extra, &st);
        if (!st) MGlobal::displayError(messages[2]);
    }

    std::vector<RampPoint> points = parseCurve(curve);
    // Passes of neighbour swaps: points with equal positions keep their order.
    for (size_t pass = 0; pass < points.size(); ++pass)
        for (size_t i = 0; i + 1 < points.size(); ++i)
            if (points[i + 1].position < points[i].position) std::swap(points[i], points[i + 1]);

    size_t first = 0;
    if (n > 0) {
        const unsigned int kept = unsigned(indices[0]);
        ramp.setPositionAtIndex(points[0].position, kept, &st);
        if (!st) MGlobal::displayError(messages[3]);
        ramp.setValueAtIndex(points[0].value, kept, &st);
        if (!st) MGlobal::displayError(messages[4]);
        // The first entry is always smooth, whatever the curve says.
        ramp.setInterpolationAtIndex(MRampAttribute::kSmooth, kept, &st);
        if (!st) MGlobal::displayError(messages[5]);
        first = 1;
    }
    if (first < points.size()) {
        MFloatArray addPositions, addValues;
        MIntArray addInterps;
        for (size_t i = first; i < points.size(); ++i) {
            addPositions.append(points[i].position);
            addValues.append(points[i].value);
            addInterps.append(points[i].interp);
        }
        ramp.addEntries(addPositions, addValues, addInterps, &st);
        if (!st) MGlobal::displayError(messages[6]);
    }
    send(code, "ex0", 1110, nullptr, nullptr);
    return st;
}

MStatus MorvekToolContext::syncFalloffRamp() {
    static const char* const messages[7] = {
        "MorvekToolContext: can not grab falloff ramp entries\n",  "MorvekToolContext can not retrieve falloff plug.",
        "MorvekToolContext: can not clear ramp enties.",          "MorvekToolContext: set ramp 0 entry position\n",
        "MorvekToolContext: set ramp 0 entry value\n",            "MorvekToolContext: set ramp 0 entry interpolation\n",
        "MorvekToolContext: can not add ramp enties\n"};
    return syncRamp(" -q -falloff ", falloffCurve, "falloff", Code::eUpdateFalloffCache, messages);
}

MStatus MorvekToolContext::syncFalloff2Ramp() {
    static const char* const messages[7] = {
        "MorvekToolContext: can not grab falloff2 ramp entries.", "MorvekToolContext can not retrieve falloff2 plug.",
        "MorvekToolContext: can not clear ramp2 enties.",         "MorvekToolContext: set ramp2 0 entry position.",
        "MorvekToolContext: set ramp2 0 entry value.",            "MorvekToolContext: set ramp2 0 entry interpolation.",
        "MorvekToolContext: can not add ramp enties."};
    return syncRamp(" -q -falloff2 ", falloff2Curve, "falloff2", Code::eUpdateFalloff2Cache, messages);
}
