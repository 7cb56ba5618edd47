// The channel and pattern settings that the sculpt tool's own press, drag and clean-up and the
// sculpt command reach: the five affect switches, the projected pattern's rotation, size and
// opacity, the pattern mode and the active reference image. Each is a plain plug of the node here;
// the fuller behaviour of the settings layer (stencil locator, reference-image locator, their
// protocol requests) belongs with the rest of the tool's settings.
#include <reze/MGlobal.h>
#include "tools/MorvekToolContext.h"

namespace Code = MorvekToolCode;

namespace {

template <typename T>
T plugValue(const MorvekToolContext& tool, const char* name, T fallback) {
    MPlug p = tool.nodePlug(name);
    T v = fallback;
    if (!p.isNull()) p.getValue(v);
    return v;
}

template <typename T>
bool setPlug(const MorvekToolContext& tool, const char* name, T value) {
    MPlug p = tool.nodePlug(name);
    return !p.isNull() && p.setValue(value);
}

// A child (0 width, 1 height) of the compound "projectiveSize".
MPlug sizeChild(const MorvekToolContext& tool, unsigned int k) {
    MPlug size = tool.nodePlug("projectiveSize");
    if (size.isNull() || !size.isCompound() || size.numChildren() <= k) return MPlug();
    return size.child(k);
}

}  // namespace

void MorvekToolContext::setAffectGeometry(bool on) { setPlug(*this, "affectGeometry", on); }
void MorvekToolContext::setAffectVertColor(bool on) { setPlug(*this, "affectVertColor", on); }
void MorvekToolContext::setAffectStencil(bool on) { setPlug(*this, "affectStencil", on); }

void MorvekToolContext::setAffectTexture(bool on) {
    if (setPlug(*this, "affectTexture", on) && on) setPlug(*this, "showTextures", true);
}

void MorvekToolContext::setAffectTexSten(bool on) {
    if (setPlug(*this, "affectTexStencil", on)) send(Code::eEnsureMaterialSet, "execute0", 1, nullptr, nullptr);
}

bool MorvekToolContext::getAffectTexture() { return plugValue(*this, "affectTexture", false); }
bool MorvekToolContext::getAffectTexStencil() { return plugValue(*this, "affectTexStencil", false); }

void MorvekToolContext::setPatternMode(int mode) {
    if (mode == 0) trackStencil = false;
    setPlug(*this, "patternMode", mode);
}

int MorvekToolContext::getProjPatternRot() { return plugValue(*this, "projectiveRot", 0); }
void MorvekToolContext::setProjPatternRot(int degrees) { setPlug(*this, "projectiveRot", degrees); }

double MorvekToolContext::getProjPatternWidth() {
    MPlug p = sizeChild(*this, 0);
    return p.isNull() ? 10.0 : p.asDouble();
}

double MorvekToolContext::getProjPatternHeight() {
    MPlug p = sizeChild(*this, 1);
    return p.isNull() ? 10.0 : p.asDouble();
}

void MorvekToolContext::setProjPatternWidth(double width, bool keepAspect) {
    MPlug w = sizeChild(*this, 0), h = sizeChild(*this, 1);
    if (w.isNull()) return;
    const double old = w.asDouble();
    w.setValue(float(width));
    if (keepAspect && !h.isNull() && old != 0.0) h.setValue(float(h.asDouble() * width / old));
}

void MorvekToolContext::setProjPatternHeight(double height, bool keepAspect) {
    MPlug w = sizeChild(*this, 0), h = sizeChild(*this, 1);
    if (h.isNull()) return;
    const double old = h.asDouble();
    h.setValue(float(height));
    if (keepAspect && !w.isNull() && old != 0.0) w.setValue(float(w.asDouble() * height / old));
}

double MorvekToolContext::getProjPatternOpac() { return plugValue(*this, "projectiveOpac", 1.0); }
void MorvekToolContext::setProjPatternOpac(double opacity) { setPlug(*this, "projectiveOpac", float(opacity)); }

// No image active is the only state the tool's own code asks for; the reference-image locator
// itself is deleted by the clean-up.
void MorvekToolContext::setActiveRefImage(int index) {
    if (index < 0) trackRefImage = false;
}
