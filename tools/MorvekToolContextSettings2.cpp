// The sculpt tool's settings of vertex colour, the stencil, display, shading, baking and reference
// images, with the node operations on these data: clearing, inverting and filling the painted
// channels, hiding and selecting faces, listing UV sets, baking maps and managing reference images.
// Every setting is a plug of the sculpt node; the context keeps none of them.
#include <reze/MDagModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MTypeId.h>
#include "commands/NodeState.h"
#include "reze/util/MorvekTypeIds.h"
#include "tools/MorvekToolContext.h"
#include "tools/MorvekToolSettingPlugs.h"

namespace S = MorvekToolSettings;
using S::Missing;

namespace {

// These numbers are shared with the sculpt node and must agree with it. The last two and the
// active-image query are also written by hand in setActiveRefImage, which needs its steps in a
// special order; the remaining codes go through S::exchange.
enum Code {
    eClearVertColor = 101,
    eFillVertColor = 102,
    eImportVertColor = 103,
    eClearDelta = 106,
    eInvertDelta = 107,
    eFillDelta = 108,
    eColorToStencil = 109,
    eStencilToColor = 110,
    eSelectNone = 116,
    eExpandSelection = 117,
    eReduceSelection = 118,
    eHideSelected = 119,
    eShowHidden = 120,
    eInvertHidden = 121,
    eGetNumUVSets = 122,
    eGetUVSetName = 123,
    eBakeNormalMap = 126,
    eBakeDisplacementMap = 127,
    eBakeVertColorMap = 128,
    eGetNumRefImages = 167,
    eIsRefImageEmpty = 168,
    eWriteRefImageSwatch = 169,
    eGetRefImageSwatchFile = 170,
    eLoadRefImage = 171,
    eGetActiveRefImage = 172,
    eToggleActiveRefImage = 173,
    eSetRefImageCallback = 174,
};

const char* const kNotCompoundColor = "MorvekToolContext: vertexPaintColor plug should be compound\n";
const char* const kNotCompoundBake = "MorvekToolContext: bakeTexSize - compound plug is expected\n";
const char* const kNoBakeTexSize = "MorvekToolContext: can not find the bakeTexSize plug\n";
const char* const kNoRefimageSize = "MorvekToolContext: can not find the refimageSize plug\n";
const char* const kNoRefimageSizeGet = "MorvekToolContext: can not find the refimageSize plug.";

// The message of a missing setting: "MorvekToolContext: can not find the " + what.
struct Msg {
    // Keeps the text alive for the pointer the operator returns; as a temporary argument it lasts
    // until the call is over. The caller supplies the whole ending, including the word "plug" and
    // the line break or full stop.
    std::string text;
    explicit Msg(const char* what) : text(std::string("MorvekToolContext: can not find the ") + what) {}
    operator const char*() const { return text.c_str(); }
};

// A silent setting: no test for a missing plug and nothing printed.
bool silentGet(const MorvekToolContext& tool, const char* name) { return S::get(tool, name, nullptr, false); }
// The result of the write is dropped, so a caller cannot tell a missing plug from a successful
// write.
void silentSet(const MorvekToolContext& tool, const char* name, bool on) { S::set(tool, name, nullptr, on); }

// A child of the compound "bakeTexSize"; null after the compound's messages, or silently when the
// child itself is missing.
MPlug bakeSizeChild(const MorvekToolContext& tool, unsigned int k) {
    MPlug p = S::find(tool, "bakeTexSize", kNoBakeTexSize);
    if (p.isNull()) return MPlug();
    // The kind is tested before the children are counted, since only a compound has children to
    // ask for. This case prints its own message, separate from the one for a missing plug.
    if (!p.isCompound()) {
        MGlobal::displayError(kNotCompoundBake);
        return MPlug();
    }
    return p.numChildren() > k ? p.child(k) : MPlug();
}

int bakeSize(const MorvekToolContext& tool, unsigned int k, int fallback) {
    // Answers before the lookup, so that no message about a missing plug appears when there is
    // merely no node.
    if (tool.node.isNull()) return fallback;
    MPlug c = bakeSizeChild(tool, k);
    return c.isNull() ? fallback : c.asInt();
}

void setBakeSize(const MorvekToolContext& tool, unsigned int k, int value) {
    if (tool.node.isNull()) return;
    MPlug c = bakeSizeChild(tool, k);
    if (!c.isNull()) c.setValue(value);
}

// The element of "useShadow" or "useSSAO" that belongs to the channel a stroke affects: 0 for
// geometry, 1 for vertex colour, 2 for the stencil; null when none applies or the array is too
// short (the array is never grown here).
MPlug channelElement(const MorvekToolContext& tool, const MPlug& array, bool geometry, bool vertColor, bool stencil) {
    // The switch alone picks the branch, in the order geometry, vertex colour, stencil, and the
    // length is tested afterwards. With vertex colour and stencil both on and one element in the
    // array, the result stays -1; the stencil is not tried instead.
    int index = -1;
    // The length is read before an element is asked for, because elementByLogicalIndex may itself
    // create an element that is not there, and a mere query must not change the node.
    const unsigned int n = array.numElements();
    if (geometry) index = n >= 1 ? 0 : -1;
    else if (vertColor) index = n > 1 ? 1 : -1;
    else if (stencil) index = n > 2 ? 2 : -1;
    if (index < 0) return MPlug();
    MStatus st;
    MPlug element = array.elementByLogicalIndex(unsigned(index), &st);
    // A failed status and a null element are treated alike: reported, then answered with a null
    // plug, which the callers already take as "nothing to read or write".
    if (!st || element.isNull()) {
        MGlobal::displayError("MorvekNode: can not get elementByLogicalIndex");
        return MPlug();
    }
    return element;
}

struct Switches {
    // readSwitches fills these by position. All three are bools, so changing their order here
    // without changing it there would compile and silently swap the channels.
    bool geometry, vertColor, stencil;
};

// A missing geometry switch counts as on, the other two as off.
Switches readSwitches(const MorvekToolContext& tool) {
    // With geometry on by default, a node without that switch ends up at element 0 of the shading
    // arrays, whatever the other two say.
    return {S::get(tool, "affectGeometry", nullptr, true), S::get(tool, "affectVertColor", nullptr, false),
            S::get(tool, "affectStencil", nullptr, false)};
}

// One switch in the UI stands for a value per channel. With geometry off and vertex colour on,
// setUseShadow(true) writes element 1 and leaves elements 0 and 2 alone. When none of the three
// channels is on, nothing is written.
void setChannelSwitch(const MorvekToolContext& tool, const char* name, const char* missing, bool on) {
    if (tool.node.isNull()) return;
    const Switches s = readSwitches(tool);
    MPlug array = S::find(tool, name, missing);
    if (array.isNull()) return;
    MPlug element = channelElement(tool, array, s.geometry, s.vertColor, s.stencil);
    if (!element.isNull()) element.setValue(on);
}

// Reads the same element the setter would write, so the answer can change when an affect switch
// changes although no shading value was touched; a UI has to ask again then. Unlike the setter, it
// prints nothing for a missing array.
bool getChannelSwitch(const MorvekToolContext& tool, const char* name) {
    if (tool.node.isNull()) return false;
    MPlug array = S::find(tool, name, nullptr);
    if (array.isNull()) return false;
    const Switches s = readSwitches(tool);
    MPlug element = channelElement(tool, array, s.geometry, s.vertColor, s.stencil);
    return !element.isNull() && element.asBool();
}

// A child of "refimageSize" (taken without a compound test).
MPlug refimageChild(const MPlug& size, unsigned int k) {
    // The count test keeps child() from being called with an index the plug does not have, and it
    // answers null for a plug without children.
    if (size.isNull() || size.numChildren() <= k) return MPlug();
    return size.child(k);
}

// A plain action on "execute": no operand, no answer; a missing plug is reported and the plugs
// found are still written.
void plainAction(const MorvekToolContext& tool, int code, int value) {
    S::exchange(tool, {}, code, "execute", value, S::kNoCommand, S::kNoExe, Missing::kWriteFound);
}

// Which channels a whole edit of the painted channels works on.
enum class PaintEdit {
    kAffected,   // those the affect switches select, the geometry first (a clear, an invert)
    kColours,    // the vertex colours and the stencil as their switches select them (a fill)
    kCopy,       // the colours or the stencil, from the other, whatever the switches say
};

// A whole edit of a painted channel (its clear, fill or invert, a copy between the colours and the
// stencil) gets an undo entry as a stroke does, made before the node edits, so that the node keeps
// what the edit replaces under it. The geometry's clear and invert keep their own entry.
void paintEditEntry(const MorvekToolContext& tool, PaintEdit edit = PaintEdit::kAffected) {
    // A missing or unreadable switch counts as off here, the geometry included. That differs from
    // readSwitches, where a missing geometry switch counts as on.
    auto on = [&tool](const char* name) {
        bool value = false;
        MPlug p = tool.nodePlug(name);
        return !p.isNull() && p.getValue(value) && value;
    };
    // The start value is the answer for kCopy, which no branch below touches: a copy gets its
    // entry whatever the switches say.
    bool entry = true;
    // Geometry on rules the entry out even when a painted channel is on too; otherwise one painted
    // or texture channel is enough. Vertex colour alone gives an entry, geometry with vertex
    // colour gives none, and neither does a node with all switches off.
    if (edit == PaintEdit::kAffected)
        entry = !on("affectGeometry") &&
                (on("affectVertColor") || on("affectStencil") || on("affectTexture") || on("affectTexStencil"));
    else if (edit == PaintEdit::kColours)
        entry = on("affectVertColor") || on("affectStencil");
    // The last argument makes the command undoable; without it no entry would reach the undo
    // queue.
    if (entry) MGlobal::executeCommand("MorvekStroke", true, true);
}

// The three bakes share the same trigger value, so the code alone tells the node which map is
// wanted.
void bake(const MorvekToolContext& tool, int code) {
    // A bake with a missing plug sends nothing: a half-sent bake would run with a stale code.
    S::exchange(tool, {}, code, "execute0", 10025, S::kNoCommand, S::kNoExe0, Missing::kStop);
}

}  // namespace

// ----------------------------------------------------------------------------- vertex colour

void MorvekToolContext::setVertexPaintColor(double red, double green, double blue) {
    if (node.isNull()) return;
    MPlug color = nodePlug("vertexPaintColor", "MorvekToolContext: can not find the vertexPaintColor plug\n");
    if (color.isNull()) return;
    // The order of the tests matters: the children are counted only on a compound. Fewer than
    // three children is reported with the same message, and nothing is written, so a colour is not
    // left half set by this test.
    if (!color.isCompound() || color.numChildren() < 3) {
        MGlobal::displayError(kNotCompoundColor);
        return;
    }
    // The arguments are doubles and the children are written as floats, so a value read back may
    // differ in its last digits. No component is clamped.
    color.child(0).setValue(float(red));
    color.child(1).setValue(float(green));
    color.child(2).setValue(float(blue));
    // The brush picture is made again only after all three components are written, and the UI
    // preview is updated after that, once the new picture exists.
    updateBrushImage();
    S::runMel("MorvekUpdateBrushPreview");
}

// The three references are filled only on success. Without a node, without the plug or with a
// wrong plug they keep what they held, so a caller should give them a value beforehand.
void MorvekToolContext::getVertexPaintColor(double& red, double& green, double& blue) {
    if (node.isNull()) return;
    MPlug color = nodePlug("vertexPaintColor", "MorvekToolContext: can not find the vertexPaintColor plug\n");
    if (color.isNull()) return;
    if (!color.isCompound() || color.numChildren() < 3) {
        MGlobal::displayError(kNotCompoundColor);
        return;
    }
    red = color.child(0).asFloat();
    green = color.child(1).asFloat();
    blue = color.child(2).asFloat();
}

// ------------------------------------------------------------------------ stencil and display

void MorvekToolContext::setUseStencil(bool on) {
    // The display maps are updated only when the switch was really written.
    if (S::set(*this, "useStencil", Msg("useStencil plug\n"), on)) updateDisplayMaps();
}
bool MorvekToolContext::getUseStencil() { return S::get(*this, "useStencil", Msg("useStencil plug\n"), false); }

void MorvekToolContext::setUnderNorm(bool on) { silentSet(*this, "underNorm", on); }
bool MorvekToolContext::getUnderNorm() { return silentGet(*this, "underNorm"); }
void MorvekToolContext::setUnderTangs(bool on) { silentSet(*this, "underTangs", on); }
bool MorvekToolContext::getUnderTangs() { return silentGet(*this, "underTangs"); }
void MorvekToolContext::setUnderSkin(bool on) { silentSet(*this, "underSkin", on); }
bool MorvekToolContext::getUnderSkin() { return silentGet(*this, "underSkin"); }
void MorvekToolContext::setUnderSkinSolid(bool on) { silentSet(*this, "underSkinSolid", on); }
bool MorvekToolContext::getUnderSkinSolid() { return silentGet(*this, "underSkinSolid"); }
void MorvekToolContext::setUnderVect(bool on) { silentSet(*this, "underVect", on); }
bool MorvekToolContext::getUnderVect() { return silentGet(*this, "underVect"); }

void MorvekToolContext::setDisplayMode(int mode) { S::set(*this, "displayMode", Msg("displayMode plug\n"), mode); }
// Answers 2 when the plug cannot be read, not the 0 that most other int settings here fall back
// to.
int MorvekToolContext::getDisplayMode() { return S::get(*this, "displayMode", Msg("displayMode plug\n"), 2); }
void MorvekToolContext::setUseShaders(bool on) { S::set(*this, "useShaders", Msg("useShaders plug."), on); }
bool MorvekToolContext::getUseShaders() { return S::get(*this, "useShaders", Msg("useShaders plug."), true); }

// ---------------------------------------------------------------------------------- shading

void MorvekToolContext::setUseShadow(bool on) { setChannelSwitch(*this, "useShadow", Msg("useShadow plug."), on); }
bool MorvekToolContext::getUseShadow() { return getChannelSwitch(*this, "useShadow"); }
void MorvekToolContext::setShadowFilter(int f) { S::set(*this, "shadowFilter", Msg("shadowFilter plug\n"), f); }
int MorvekToolContext::getShadowFilter() { return S::get(*this, "shadowFilter", Msg("shadowFilter plug\n"), 5); }
void MorvekToolContext::setShadowAzm(int a) { S::set(*this, "shadowAzm", Msg("shadowAzm plug\n"), a); }
int MorvekToolContext::getShadowAzm() { return S::get(*this, "shadowAzm", Msg("shadowAzm plug\n"), 0); }
void MorvekToolContext::setShadowAlt(int a) { S::set(*this, "shadowAlt", Msg("shadowAlt plug\n"), a); }
int MorvekToolContext::getShadowAlt() { return S::get(*this, "shadowAlt", Msg("shadowAlt plug\n"), 0); }
void MorvekToolContext::setUseSpecular(bool on) { S::set(*this, "useSpecular", Msg("useSpecular plug\n"), on); }
bool MorvekToolContext::getUseSpecular() { return S::get(*this, "useSpecular", Msg("useSpecular plug\n"), false); }
void MorvekToolContext::setSpecularStren(float s) { S::set(*this, "specularStren", Msg("specularStren plug\n"), s); }
float MorvekToolContext::getSpecularStren() { return S::get(*this, "specularStren", Msg("specularStren plug\n"), 0.25f); }
void MorvekToolContext::setUseDiffuse(bool on) { S::set(*this, "useDiffuse", Msg("useDiffuse plug\n"), on); }
bool MorvekToolContext::getUseDiffuse() { return S::get(*this, "useDiffuse", Msg("useDiffuse plug\n"), false); }
void MorvekToolContext::setCullBackface(bool on) { S::set(*this, "cullBackface", Msg("cullBackface plug\n"), on); }
bool MorvekToolContext::getCullBackface() { return S::get(*this, "cullBackface", Msg("cullBackface plug\n"), false); }
// The message speaks of "objOpacity" while the plug is "objectOpacity"; search for the latter when
// looking for uses of the setting.
void MorvekToolContext::setObjectOpacity(float o) { S::set(*this, "objectOpacity", Msg("objOpacity plug\n"), o); }
float MorvekToolContext::getObjectOpacity() { return S::get(*this, "objectOpacity", Msg("objOpacity plug\n"), 1.0f); }
void MorvekToolContext::setUseSSAO(bool on) { setChannelSwitch(*this, "useSSAO", Msg("useSSAO plug."), on); }
bool MorvekToolContext::getUseSSAO() { return getChannelSwitch(*this, "useSSAO"); }
void MorvekToolContext::setSSAOradius(float r) { S::set(*this, "SSAOradius", Msg("'SSAOradius' plug."), r); }
float MorvekToolContext::getSSAOradius() { return S::get(*this, "SSAOradius", Msg("'SSAOradius' plug."), 0.01f); }
void MorvekToolContext::setSSAOsamples(int n) { S::set(*this, "SSAOsamples", Msg("'SSAOsamples' plug."), n); }
int MorvekToolContext::getSSAOsamples() { return S::get(*this, "SSAOsamples", Msg("'SSAOsamples' plug."), 20); }
void MorvekToolContext::setShowTextures(bool on) { S::set(*this, "showTextures", Msg("'showTextures' plug."), on); }
// A missing plug reads as false here, but setAffectTexture in the first settings file reads the
// same plug with true, so that it does not try to switch on something that is not there.
bool MorvekToolContext::getShowTextures() { return S::get(*this, "showTextures", Msg("'showTextures' plug."), false); }
void MorvekToolContext::setTextureOpac(float o) { S::set(*this, "textureOpac", Msg("'textureOpac' plug."), o); }
float MorvekToolContext::getTextureOpac() { return S::get(*this, "textureOpac", Msg("'textureOpac' plug."), 0.5f); }

// ---------------------------------------------------------------------------------- baking

void MorvekToolContext::setBakeTexWidth(int width) { setBakeSize(*this, 0, width); }
int MorvekToolContext::getBakeTexWidth() { return bakeSize(*this, 0, 512); }
void MorvekToolContext::setBakeTexHeight(int height) { setBakeSize(*this, 1, height); }
int MorvekToolContext::getBakeTexHeight() { return bakeSize(*this, 1, 0); }

void MorvekToolContext::setBakeTexUVChannel(int c) { S::set(*this, "bakeTexUVChannel", Msg("bakeTexUVChannel plug\n"), c); }
int MorvekToolContext::getBakeTexUVChannel() { return S::get(*this, "bakeTexUVChannel", Msg("bakeTexUVChannel plug\n"), 0); }
void MorvekToolContext::setBakeNormalSpace(int s) { S::set(*this, "bakeNormalSpace", Msg("bakeNormalsSpace plug\n"), s); }
int MorvekToolContext::getBakeNormalSpace() { return S::get(*this, "bakeNormalSpace", Msg("bakeNormalsSpace plug\n"), 0); }
void MorvekToolContext::setBakeNormalLevel(int l) { S::set(*this, "bakeNormalLevel", Msg("bakeNormalLevel plug\n"), l); }
int MorvekToolContext::getBakeNormalLevel() { return S::get(*this, "bakeNormalLevel", Msg("bakeNormalsLevel plug\n"), 0); }

void MorvekToolContext::setBakeNormalFile(const MString& f) {
    S::set(*this, "bakeNormalFile", Msg("bakeNormalFile plug\n"), f);
}
// "undef" is what a caller gets when the plug cannot be read, so it has to be recognised as "no
// file" and not used as a path. The other bake file getters answer the same word.
MString MorvekToolContext::getBakeNormalFile() {
    return S::get(*this, "bakeNormalFile", Msg("bakeNormalsFile plug\n"), MString("undef"));
}
void MorvekToolContext::setBakeDispDoStren(bool on) { S::set(*this, "bakeDispDoStren", Msg("bakeDispDoStren plug\n"), on); }
bool MorvekToolContext::getBakeDispDoStren() { return S::get(*this, "bakeDispDoStren", Msg("bakeDispDoStren plug\n"), false); }
void MorvekToolContext::setBakeDispStrenRange(int r) {
    S::set(*this, "bakeDispStrenRange", Msg("bakeDispStrenRange plug\n"), r);
}
int MorvekToolContext::getBakeDispStrenRange() {
    return S::get(*this, "bakeDispStrenRange", Msg("bakeDispStrenRange plug\n"), 1);
}
void MorvekToolContext::setBakeDispStrenFile(const MString& f) {
    S::set(*this, "bakeDispStrenFile", Msg("bakeDispStrenFile plug\n"), f);
}
MString MorvekToolContext::getBakeDispStrenFile() {
    return S::get(*this, "bakeDispStrenFile", Msg("bakeDispStrenFile plug\n"), MString("undef"));
}
void MorvekToolContext::setBakeDispDoDirs(bool on) { S::set(*this, "bakeDispDoDirs", Msg("bakeDispDoDirs plug\n"), on); }
bool MorvekToolContext::getBakeDispDoDirs() { return S::get(*this, "bakeDispDoDirs", Msg("bakeDispDoDirs plug\n"), false); }
void MorvekToolContext::setBakeDispDirSpace(int s) {
    S::set(*this, "bakeDispDirSpace", Msg("bakeDispDirsSpace plug\n"), s);
}
int MorvekToolContext::getBakeDispDirSpace() {
    return S::get(*this, "bakeDispDirSpace", Msg("bakeDispDirsSpace plug\n"), 1);
}
void MorvekToolContext::setBakeDispDirsFile(const MString& f) {
    S::set(*this, "bakeDispDirsFile", Msg("bakeDispDirsFile plug\n"), f);
}
MString MorvekToolContext::getBakeDispDirsFile() {
    return S::get(*this, "bakeDispDirsFile", Msg("bakeDispDirsFile plug\n"), MString("undef"));
}
void MorvekToolContext::setBakeVertColorFile(const MString& f) {
    S::set(*this, "bakeVertColorFile", Msg("bakeVertColorFile plug\n"), f);
}
MString MorvekToolContext::getBakeVertColorFile() {
    return S::get(*this, "bakeVertColorFile", Msg("bakeVertColorFile plug\n"), MString("undef"));
}

// A bake takes no operands: sizes, UV channel, spaces and file names are read from the node's
// plugs, so they must be set before the call. Nothing comes back to the caller about the outcome.
void MorvekToolContext::bakeNormals() { bake(*this, eBakeNormalMap); }
void MorvekToolContext::bakeDisplacement() { bake(*this, eBakeDisplacementMap); }
void MorvekToolContext::bakeVertColor() { bake(*this, eBakeVertColorMap); }

// ----------------------------------------------------------------------- painted channels

void MorvekToolContext::clearVertColor() { plainAction(*this, eClearVertColor, 11000); }
void MorvekToolContext::fillVertColor() { plainAction(*this, eFillVertColor, 12000); }

void MorvekToolContext::importVertColor(const MString& file) {
    // The path goes in param2, the same operand that carries text in the pattern and
    // reference-image requests, while param0 carries numbers.
    S::exchange(*this, {S::param2(file)}, eImportVertColor, "execute", 10000, S::kNoCommand, S::kNoExe,
                Missing::kWriteFound);
}

void MorvekToolContext::clearDelta() {
    // With the default argument the affect switches decide whether an entry is made, so this has
    // to be called while they still stand as the clear will find them.
    paintEditEntry(*this);
    plainAction(*this, eClearDelta, 10001);
}
void MorvekToolContext::invertDelta() {
    paintEditEntry(*this);
    plainAction(*this, eInvertDelta, 10002);
}
void MorvekToolContext::fillDelta() {
    // A fill looks only at the colour and stencil switches. With geometry and vertex colour both
    // on, a fill therefore gets an entry where a clear or an invert in the same state gets none
    // from here.
    paintEditEntry(*this, PaintEdit::kColours);
    plainAction(*this, eFillDelta, 10010);
}
void MorvekToolContext::colorToStencil() {
    // Asks for an entry unconditionally, because the copy changes the stencil even when no affect
    // switch is on.
    paintEditEntry(*this, PaintEdit::kCopy);
    plainAction(*this, eColorToStencil, 10003);
}
void MorvekToolContext::stencilToColor() {
    paintEditEntry(*this, PaintEdit::kCopy);
    plainAction(*this, eStencilToColor, 10004);
}
// This request and the five after it send a code and nothing else, so the faces concerned are
// those the node itself keeps as selected or hidden. They make no undo entry here and trigger no
// refresh from the tool.
void MorvekToolContext::hideSelected() { plainAction(*this, eHideSelected, 10014); }
void MorvekToolContext::showHidden() { plainAction(*this, eShowHidden, 10015); }
void MorvekToolContext::invertHidden() { plainAction(*this, eInvertHidden, 10016); }
void MorvekToolContext::selectNone() { plainAction(*this, eSelectNone, 10017); }
void MorvekToolContext::expandSelection() { plainAction(*this, eExpandSelection, 10018); }
void MorvekToolContext::reduceSelection() { plainAction(*this, eReduceSelection, 10019); }

int MorvekToolContext::getNumUVSets() {
    // A failed exchange answers 0, so a caller that lists the sets by index simply gets an empty
    // list.
    if (!S::exchange(*this, {}, eGetNumUVSets, "execute", 10020, S::kNoCommand, S::kNoExe, Missing::kStop)) return 0;
    return S::answerInt(*this, 0);
}

MString MorvekToolContext::getUVSetName(int index) {
    // The index is passed on unchecked; it is meant to lie below the count from getNumUVSets.
    if (!S::exchange(*this, {S::param0(index)}, eGetUVSetName, "execute", 10021, S::kNoCommand, S::kNoExe,
                     Missing::kStop))
        return "none";
    return S::answerString(*this, "none");
}

// ------------------------------------------------------------------------ reference images

void MorvekToolContext::setRefimageSide(unsigned int side, float value) {
    if (node.isNull()) return;
    MPlug size = nodePlug("refimageSize", kNoRefimageSize);
    if (size.isNull()) return;
    MPlug written = refimageChild(size, side), other = refimageChild(size, 1 - side);
    if (written.isNull()) return;
    // A missing constrain plug counts as off here, so each side is then written by itself.
    if (S::get(*this, "refimageConstrain", nullptr, false) && !other.isNull()) {
        // A current size of 0 gives no proportion: the other side is then left alone.
        const float current = written.asFloat();
        if (current != 0.0f) {
            const float scaled = value / current * other.asFloat();
            // Zero and negative results are not written. Setting a side to 0 therefore keeps the
            // other as it was, and that old value is still there when the first side gets a size
            // again.
            if (scaled > 0.0f) other.setValue(scaled);
        }
    }
    written.setValue(value);
    S::refreshViews();
}

float MorvekToolContext::getRefimageSide(unsigned int side) {
    if (node.isNull()) return 1.0f;
    MPlug size = nodePlug("refimageSize", kNoRefimageSizeGet);
    if (size.isNull()) return 1.0f;
    MPlug child = refimageChild(size, side);
    // A compound that exists but lacks the child is a separate case with its own message, which
    // names the child asked for. It still answers 1.0, the same as a missing node or compound.
    if (child.isNull()) {
        MGlobal::displayError(side == 0 ? "MorvekToolContext: can not get child 0 plug."
                                        : "MorvekToolContext: can not get child 1 plug.");
        return 1.0f;
    }
    return child.asFloat();
}

void MorvekToolContext::setRefimageWidth(float width) { setRefimageSide(0, width); }
float MorvekToolContext::getRefimageWidth() { return getRefimageSide(0); }
void MorvekToolContext::setRefimageHeight(float height) { setRefimageSide(1, height); }
float MorvekToolContext::getRefimageHeight() { return getRefimageSide(1); }

void MorvekToolContext::setRefimageConstrain(bool on) {
    S::set(*this, "refimageConstrain", Msg("refimageConstrain plug."), on);
}
bool MorvekToolContext::getRefimageConstrain() {
    return S::get(*this, "refimageConstrain", Msg("refimageConstrain plug."), true);
}
// Written and read as an int, unlike "projectiveRot" of the projected pattern, which is a float
// converted at the call.
void MorvekToolContext::setRefimageRot(int degrees) { S::set(*this, "refimageRot", Msg("refimageRot plug."), degrees); }
int MorvekToolContext::getRefimageRot() { return S::get(*this, "refimageRot", Msg("refimageRot plug."), 0); }
void MorvekToolContext::setRefimageOpac(float o) { S::set(*this, "refimageOpac", Msg("refimageOpac plug."), o); }
float MorvekToolContext::getRefimageOpac() { return S::get(*this, "refimageOpac", Msg("refimageOpac plug."), 1.0f); }

int MorvekToolContext::getNumRefImages() {
    if (!S::exchange(*this, {}, eGetNumRefImages, "execute0", 128, S::kNoCommand, S::kNoExe0b, Missing::kStop)) return 0;
    return S::answerInt(*this, 0);
}

bool MorvekToolContext::isRefImageEmpty(int index) {
    // When the node cannot be asked, the slot counts as empty, so a UI does not go on to request a
    // swatch for it. An unreadable answer falls the same way through the 1 below.
    if (!S::exchange(*this, {S::param0(index)}, eIsRefImageEmpty, "execute0", 129, S::kNoCommand, S::kNoExe0b,
                     Missing::kStop))
        return true;
    return S::answerInt(*this, 1) != 0;
}

bool MorvekToolContext::writeRefImageSwatch(int index) {
    // Has to come before getRefImageSwatchFile when a fresh picture is wanted: this request has
    // the node write the swatch, the other one only asks for its file name.
    return S::exchange(*this, {S::param0(index)}, eWriteRefImageSwatch, "execute0", 130, S::kNoCommand, S::kNoExe0b,
                       Missing::kStop);
}

MString MorvekToolContext::getRefImageSwatchFile(int index) {
    if (!S::exchange(*this, {S::param0(index)}, eGetRefImageSwatchFile, "execute0", 130, S::kNoCommand, S::kNoExe0b,
                     Missing::kStop))
        return "undef";
    return S::answerString(*this, "undef");
}

void MorvekToolContext::loadRefImage(int index, const MString& file) {
    // The load's undo entry keeps the pictures it replaces; a node that is none of ours holds none
    // (the exchange below reports what it lacks).
    if (NodeState::engineOf(node)) MGlobal::executeCommand("MorvekStroke -refImages " + MFnDependencyNode(node).name(), false, true);
    S::exchange(*this, {S::param0(index), S::param2(file)}, eLoadRefImage, "execute0", 133, S::kNoCommand, S::kNoExe0b,
                Missing::kWriteFound);
}

int MorvekToolContext::getActiveRefImage() {
    if (!S::exchange(*this, {}, eGetActiveRefImage, "execute0", 300, S::kNoCommand, S::kNoExe0b, Missing::kStop))
        return 1;
    return S::answerInt(*this, 1);
}

// Works as a toggle. With image 2 active, asking for 2 switches it off and hides the locator;
// asking for 0 switches over and keeps the locator shown. The plugs are written by hand because
// the old index has to be known before the toggle changes it.
void MorvekToolContext::setActiveRefImage(int index) {
    if (node.isNull()) return;
    MPlug commnad = nodePlug("commnad", S::kNoCommand);
    MPlug execute0 = nodePlug("execute0", S::kNoExe0b);
    MPlug param0 = nodePlug("param0", "MorvekToolContext: can not find param0 plug\n");
    // Lets each step pass over a plug that was not found, so the sequence below needs no test of
    // its own at every write.
    auto write = [](MPlug& p, int v) {
        if (!p.isNull()) p.setValue(v);
    };

    int current = -1;
    write(commnad, eGetActiveRefImage);
    write(execute0, 300);
    // The node leaves its answer in param0, the plug that also carries the operand. It must be
    // read here, before the index is written over it. Without the plug, current stays -1 and
    // counts as "none active".
    if (!param0.isNull()) current = param0.asInt();
    // Nothing is active and nothing is asked for, so neither a toggle is sent nor a locator made.
    if (current == -1 && index == -1) return;

    // The operand and the code come before the trigger; the write to "execute0" makes the node act
    // on what the other two hold at that moment.
    write(param0, index);
    write(commnad, eToggleActiveRefImage);
    write(execute0, 301);

    MPlug cbk = nodePlug("refimageCbk");
    // Compares with the index from before the toggle. Asking the node again at this point would
    // give the state after it, and the test would choose the wrong branch.
    if (current == -1 || current != index) {
        MDagModifier modifier;
        // The locator is made on first use and kept from then on; switching an image off only
        // hides it. The object is taken over only with a good status.
        if (refImageLocator.isNull()) {
            MStatus st;
            const MObject made = modifier.createNode(MTypeId(MorvekTypeIds::kRefImageLocator), MObject::kNullObj, &st);
            if (st) refImageLocator = made;
            modifier.doIt();
            keepOutOfFiles(refImageLocator);
        }
        if (refImageLocator.isNull()) {
            MGlobal::displayError("MorvekToolContext: null  Reference Image Locator.");
            return;
        }
        MPlug callback = shapePlug(refImageLocator, "callback");
        // Switching from one image to another finds the connection still in place, and it is kept
        // rather than made twice. The modifier may have run already for the creation; a second
        // doIt carries out only what was added since.
        if (!cbk.isNull() && !callback.isNull() && !cbk.isConnected()) {
            modifier.connect(cbk, callback);
            modifier.doIt();
        }
        // The node hands its reference-image display object to the locator, which then loads it.
        write(commnad, eSetRefImageCallback);
        write(execute0, 3003);
        // The locator is told to load only after the node has been asked to hand over its display
        // object; in the reverse order it would load what it had before. Its "command" is a
        // different plug from the node's "commnad".
        MPlug command = shapePlug(refImageLocator, "command"), execute = shapePlug(refImageLocator, "execute");
        write(command, 2);
        write(execute, 333);
        MPlug visible = shapePlug(refImageLocator, "visibility");
        if (!visible.isNull()) visible.setValue(true);
        trackRefImage = true;
    } else {
        // Cleared before the locator is tested, so that tracking ends even without a locator.
        trackRefImage = false;
        if (refImageLocator.isNull()) return;
        MPlug visible = shapePlug(refImageLocator, "visibility");
        if (!visible.isNull()) visible.setValue(false);
        MPlug callback = shapePlug(refImageLocator, "callback");
        // Only an existing connection is broken, as disconnecting plugs that are not connected is
        // an error of the host. The next activation finds the plug free and connects it again.
        if (!cbk.isNull() && !callback.isNull() && cbk.isConnected()) {
            MDagModifier modifier;
            modifier.disconnect(cbk, callback);
            modifier.doIt();
        }
    }
}
