// The sculpt tool's settings of the brush blend target, symmetry, brush patterns, the projected
// pattern, the texture channel and the channels a stroke affects, with its actions on the node's
// pattern collection and its target, pose and mix-target name queries. Every setting is a plug of
// the sculpt node; the actions are command-protocol exchanges.
#include <reze/M3dView.h>
#include <reze/MDagModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MTypeId.h>
#include "reze/util/MorvekTypeIds.h"
#include "tools/MorvekToolContext.h"
#include "tools/MorvekToolSettingPlugs.h"

namespace S = MorvekToolSettings;
using S::Missing;

namespace {

// The numbers are a protocol with the sculpt node and go out through its "commnad" plug, so a code
// can only be changed together with the node's side. The stencil-callback and the two material-set
// codes are written straight to the plugs with writeUnchecked; the others travel through
// S::exchange. None of them repeats a code used by the second settings file.
enum Code {
    eGetPhonemeTargetName = 7,
    eGetNumTargets = 19,
    eGetNumPatterns = 77,
    eAddPattern = 78,
    eDeletePattern = 79,
    eLoadPattern = 80,
    eSelectPattern = 81,
    eTogglePattern = 82,
    eGetSelectedPattern = 83,
    eGetPatternName = 84,
    eSetPatternName = 85,
    eWritePatternSwatch = 86,
    eGetPatternSwatchName = 87,
    eRebuildPatternMaps = 89,
    eSetStencilCallback = 115,
    eGetPoseName = 135,
    eGetNumPoses = 145,
    eClearProjMush = 213,
    eGetNumMixTargets = 219,
    eGetMixTargetName = 223,
    eEnsureMaterialSet = 241,
    eRebuildMaterialSet = 242,
};

const char* const kNoStencilLocator = "MorvekToolContext: null stencilLocator\n";
const char* const kNoProjectiveSize = "MorvekToolContext: can not find the projectiveSize plug\n";
const char* const kNoProjectiveTiling = "MorvekToolContext: can not find the projectiveTiling plug\n";
const char* const kNoProjEditMush = "MorvekToolContext: can not find the projEditMush plug.";
const char* const kNoBlendTarget = "MorvekToolContext: can not find the blend target plug\n";

// The common message of a missing setting plug.
struct Missing_ {
    // Owns the composed text because the conversion operator hands out a pointer into it. A
    // temporary passed straight into S::get or S::set lives until that full expression ends, which
    // is long enough; a pointer kept beyond it would dangle.
    std::string text;
    explicit Missing_(const char* name) : text(S::missingMessage(name)) {}
    operator const char*() const { return text.c_str(); }
};

// "MorvekToolContext: can not find the <name> plug." (no line break).
std::string dotted(const char* name) { return std::string("MorvekToolContext: can not find the ") + name + " plug."; }

// The type of the fallback decides the type that is read: 0 reads an int, 1.0f a float, false a
// bool. When adding a getter, write the literal in the plug's own type, not just with the right
// value.
template <typename T>
T plain(const MorvekToolContext& tool, const char* name, T fallback) {
    return S::get(tool, name, Missing_(name), fallback);
}

// T is deduced from the argument here too, so a float plug fed from an int needs a cast at the
// call, as in setProjPatternRot. The result tells the caller whether follow-up work such as a
// refresh is worth doing.
template <typename T>
bool setPlain(const MorvekToolContext& tool, const char* name, T value) {
    return S::set(tool, name, Missing_(name), value);
}

// A child (0 or 1) of a two-member compound; null (after `missing`) without the compound.
MPlug childOf(const MorvekToolContext& tool, const char* compound, unsigned int k, const char* missing) {
    MPlug p = S::find(tool, compound, missing);
    // Only an absent compound is reported through `missing`; a plug of the wrong kind or with too
    // few children gives a null plug without a message. The count test also covers an out-of-range
    // k: with two children, k = 2 ends here and child() is not called.
    if (p.isNull() || !p.isCompound() || p.numChildren() <= k) return MPlug();
    return p.child(k);
}

template <typename T>
T childValue(const MorvekToolContext& tool, const char* compound, unsigned int k, const char* missing, T fallback) {
    // Without a node the fallback is answered before any plug is looked up, so a tool that is not
    // attached to a mesh prints nothing from here.
    if (tool.node.isNull()) return fallback;
    MPlug p = childOf(tool, compound, k, missing);
    T v = fallback;
    // A read that fails counts like a missing plug: the fallback is returned, not whatever the
    // failed read may have left in v.
    if (p.isNull() || !p.getValue(v)) return fallback;
    return v;
}

// The locator shape's plug; null when the locator or the plug is missing.
MPlug stencilPlug(const MorvekToolContext& tool, const char* name) {
    return MorvekToolContext::shapePlug(tool.stencilLocator, name);
}

// A setting whose write is followed by a view refresh.
template <typename T>
void setAndRefresh(const MorvekToolContext& tool, const char* name, T value) {
    // A refresh is spent only on a write that went through; a missing plug leaves the views as
    // they are.
    if (setPlain(tool, name, value)) S::refreshViews();
}

// The plug written without a check: the write is skipped when it is missing.
void writeUnchecked(const MorvekToolContext& tool, const char* name, int value) {
    // The null message makes the lookup silent, which suits requests that are sent along with a
    // setting whose own missing plug has been reported already.
    MPlug p = S::find(tool, name, nullptr);
    if (!p.isNull()) p.setValue(value);
}

}  // namespace

// ------------------------------------------------------------------------- blend and symmetry

int MorvekToolContext::getBlendTarget() { return S::get(*this, "blendTarg", kNoBlendTarget, 0); }
void MorvekToolContext::setBlendTarget(int target) { S::set(*this, "blendTarg", kNoBlendTarget, target); }

int MorvekToolContext::getBlendSpace() {
    return S::get(*this, "blendSpace", "MorvekToolContext: can not find the blendSpace plug.", 0);
}
void MorvekToolContext::setBlendSpace(int space) { setPlain(*this, "blendSpace", space); }

int MorvekToolContext::getSymmetry() { return plain(*this, "symmetry", 0); }
// The value goes to the plug as given. The setters of this group test no range, so a caller that
// needs limits has to apply them before the call.
void MorvekToolContext::setSymmetry(int symmetry) { setPlain(*this, "symmetry", symmetry); }
bool MorvekToolContext::getSymmetrySnap() { return plain(*this, "doSymmetrySnapping", false); }
void MorvekToolContext::setSymmetrySnap(bool on) { setPlain(*this, "doSymmetrySnapping", on); }
float MorvekToolContext::getSymmetrySnapRadius() { return plain(*this, "symmetrySnapRadius", 1.0f); }
void MorvekToolContext::setSymmetrySnapRadius(float radius) { setPlain(*this, "symmetrySnapRadius", radius); }

// ------------------------------------------------------------------------------ pattern stamps

bool MorvekToolContext::getPatternRndRotation() { return plain(*this, "randPatternRotation", false); }
void MorvekToolContext::setPatternRndRotation(bool on) { setPlain(*this, "randPatternRotation", on); }
bool MorvekToolContext::getPatternRndOffset() { return plain(*this, "randPatternOffset", false); }
void MorvekToolContext::setPatternRndOffset(bool on) { setPlain(*this, "randPatternOffset", on); }
bool MorvekToolContext::getPatternRndScale() { return plain(*this, "randPatternScale", false); }
void MorvekToolContext::setPatternRndScale(bool on) { setPlain(*this, "randPatternScale", on); }
// Whole degrees, unlike the offset and scale limits below, which are floats; 90 is answered when
// the plug cannot be read.
int MorvekToolContext::getPatternMaxRotation() { return plain(*this, "maxPatternRotation", 90); }
void MorvekToolContext::setPatternMaxRotation(int degrees) { setPlain(*this, "maxPatternRotation", degrees); }
float MorvekToolContext::getPatternMaxOffset() { return plain(*this, "maxPatternOffset", 1.0f); }
void MorvekToolContext::setPatternMaxOffset(float offset) { setPlain(*this, "maxPatternOffset", offset); }
float MorvekToolContext::getPatternMinScale() { return plain(*this, "minPatternScale", 0.0f); }
// The minimum and the maximum are independent plugs and are not compared with each other here, so
// keeping the minimum at or below the maximum is up to the caller.
void MorvekToolContext::setPatternMinScale(float scale) { setPlain(*this, "minPatternScale", scale); }
float MorvekToolContext::getPatternMaxScale() { return plain(*this, "maxPatternScale", 1.0f); }
void MorvekToolContext::setPatternMaxScale(float scale) { setPlain(*this, "maxPatternScale", scale); }
bool MorvekToolContext::getAlignToMotion() { return plain(*this, "alignToMotion", false); }
void MorvekToolContext::setAlignToMotion(bool on) { setPlain(*this, "alignToMotion", on); }
bool MorvekToolContext::getUseChainPatterns() { return plain(*this, "useChainPatterns", false); }
void MorvekToolContext::setUseChainPatterns(bool on) { setPlain(*this, "useChainPatterns", on); }

// dotted() returns a temporary string, and c_str() is valid because that temporary lives until the
// whole call has returned. Splitting the expression and storing the pointer first would leave it
// dangling.
bool MorvekToolContext::getColorAsAlpha() { return S::get(*this, "colorAsAlpha", dotted("colorAsAlpha").c_str(), false); }

void MorvekToolContext::setColorAsAlpha(bool on) {
    // The three steps depend on each other and each failure ends the chain: a setting that was not
    // written leaves the pattern maps alone, and maps that were not rebuilt leave the brush
    // picture alone.
    if (!S::set(*this, "colorAsAlpha", dotted("colorAsAlpha").c_str(), on)) return;
    if (!rebuildPatternMaps()) return;
    S::refreshBrush(*this, true);
}

// The result matters to setColorAsAlpha, which refreshes the brush only after a rebuild request
// that went through. With Missing::kStop, a missing plug means that no request is sent.
bool MorvekToolContext::rebuildPatternMaps() {
    return S::exchange(*this, {}, eRebuildPatternMaps, "execute0", 88999, "MorvekToolContext: can not find command plug.",
                       "MorvekToolContext: can not find exe0 plug.", Missing::kStop);
}

// --------------------------------------------------------------------- the stencil locator

bool MorvekToolContext::createStencilLocator() {
    // False means "nothing new was made", which covers both an existing locator and a failed
    // creation. hitPattern relies on this to connect only a fresh locator; placeStencilLocator
    // ignores the result and tests stencilLocator itself.
    if (!stencilLocator.isNull()) return false;
    MDagModifier modifier;
    MStatus st;
    // The creation is only queued in the modifier at this point and takes effect with doIt below.
    // The object is stored only after the status test, so a refused creation leaves stencilLocator
    // null and a later call can try again.
    const MObject made = modifier.createNode(MTypeId(MorvekTypeIds::kStencilLocator), MObject::kNullObj, &st);
    if (!st) return false;
    stencilLocator = made;
    modifier.doIt();
    // Has to follow doIt, since the node is not part of the scene before that.
    keepOutOfFiles(stencilLocator);
    return !stencilLocator.isNull();
}

void MorvekToolContext::connectStencilLocator() {
    const MObject shape = shapeOf(stencilLocator);
    if (shape.isNull()) return;
    // Without a sculpt node the connection and the callback request are skipped, but the load on
    // the locator further down still runs.
    if (!node.isNull()) {
        MPlug cbk = nodePlug("stencilCbk");
        MPlug callback = shapePlug(stencilLocator, "callback");
        // Connected only when it is not already: pattern mode 1 chosen again finds the connection
        // made, and connecting it a second time is an error of the host. A locator still fed by
        // another node's stencil is handed over to this node.
        const bool made = !callback.isNull() && callback.isConnected() && callback.source() == cbk;
        if (!cbk.isNull() && !callback.isNull() && !made) {
            MDagModifier modifier;
            // An input plug takes a single source, so the foreign connection is queued for removal
            // ahead of the new one; doIt then carries out both in that order. The other way round,
            // the connect would meet an occupied plug.
            if (callback.isConnected()) modifier.disconnect(callback.source(), callback);
            modifier.connect(cbk, callback);
            modifier.doIt();
        }
        // Sent even when the connection was already there, so the node hands over its stencil
        // again on each call. The code must be in "commnad" before "execute" is written, because
        // that second write sets the node to work on whatever code it finds.
        writeUnchecked(*this, "commnad", eSetStencilCallback);
        writeUnchecked(*this, "execute", 222);
    }
    // The locator loads the selected pattern.
    MPlug command = stencilPlug(*this, "command"), execute = stencilPlug(*this, "execute");
    // The locator has plugs of its own, and its "command" is spelled differently from the node's
    // "commnad". Both are looked up by name, so neither spelling can be tidied up here alone. The
    // order is the same as for the node: the code first, then the trigger.
    if (!command.isNull()) command.setValue(2);
    if (!execute.isNull()) execute.setValue(333);
}

void MorvekToolContext::showStencilLocator(bool visible) {
    MPlug v = stencilPlug(*this, "visibility");
    if (!v.isNull()) v.setValue(visible);
}

// -------------------------------------------------------------------------- pattern mode

int MorvekToolContext::getPatternMode() { return plain(*this, "patternMode", 0); }

void MorvekToolContext::setPatternMode(int mode) {
    if (node.isNull()) return;
    // There is no early exit for a mode that is set already: choosing mode 1 again runs the
    // connection and the load once more, which brings the selected pattern to the locator anew.
    setPlain(*this, "patternMode", mode);
    placeStencilLocator(mode);
    S::refreshBrush(*this, true);
}

// Only mode 1 works with the locator; any other value, 0 included, takes the switch-off branch.
// The two branches mirror each other in connection, visibility and trackStencil, so a change to
// one usually needs its counterpart in the other.
void MorvekToolContext::placeStencilLocator(int mode) {
    if (mode == 1) {
        // The result is ignored on purpose of the next test: false may simply mean that the
        // locator exists, and only a null stencilLocator shows a failure.
        createStencilLocator();
        if (stencilLocator.isNull()) {
            MGlobal::displayError(kNoStencilLocator);
        } else {
            // Connected again every time: the node hands its stencil to a locator that may be new.
            connectStencilLocator();
            showStencilLocator(true);
            trackStencil = true;
        }
    } else {
        // Cleared before the locator is tested, so that tracking ends even when no locator was
        // ever made. As long as the flag is set, setProjEditMush refuses to write.
        trackStencil = false;
        if (!stencilLocator.isNull()) {
            MPlug cbk = nodePlug("stencilCbk");
            MPlug callback = shapePlug(stencilLocator, "callback");
            // Only a connection that is there is broken: pattern mode 0 comes again with every
            // later switch and with the tool's switch-off.
            if (!cbk.isNull() && !callback.isNull() && callback.isConnected() && callback.source() == cbk) {
                MDagModifier modifier;
                modifier.disconnect(cbk, callback);
                modifier.doIt();
            }
            // The locator is hidden and kept, not deleted. stencilLocator stays valid, so the next
            // switch to mode 1 reuses it and createStencilLocator makes no second one.
            showStencilLocator(false);
        }
    }
}

// ------------------------------------------------------------------------ pattern actions

int MorvekToolContext::getNumTargets() {
    // The usual shape of a query: the code goes out, and the answer is read only if the exchange
    // succeeded, because otherwise the answer would belong to some earlier request. The 0 for a
    // failure lets a loop over the targets run zero times.
    if (!S::exchange(*this, {}, eGetNumTargets, "execute0", 999, S::kNoCommand, S::kNoExe0, Missing::kStop)) return 0;
    return S::answerInt(*this, 0);
}

MString MorvekToolContext::getTargetName(int index) {
    // The index travels in param0 and is not checked against getNumTargets here. "none" is
    // answered both for a failed exchange and for an answer that cannot be read.
    if (!S::exchange(*this, {S::param0(index)}, eGetPhonemeTargetName, "execute0", 888, S::kNoCommand, S::kNoExe0,
                     Missing::kStop))
        return "none";
    return S::answerString(*this, "none");
}

int MorvekToolContext::getNumPoses() {
    if (!S::exchange(*this, {}, eGetNumPoses, "execute0", 999, S::kNoCommand, S::kNoExe0, Missing::kStop)) return 0;
    return S::answerInt(*this, 0);
}

MString MorvekToolContext::getPoseName(int index) {
    if (!S::exchange(*this, {S::param0(index)}, eGetPoseName, "execute0", 800, S::kNoCommand, S::kNoExe0,
                     Missing::kStop))
        return "none";
    return S::answerString(*this, "none");
}

int MorvekToolContext::getNumMixTargets() {
    if (!S::exchange(*this, {}, eGetNumMixTargets, "execute0", 999, S::kNoCommand, S::kNoExe0, Missing::kStop))
        return 0;
    return S::answerInt(*this, 0);
}

MString MorvekToolContext::getMixTargetName(int index) {
    if (!S::exchange(*this, {S::param0(index)}, eGetMixTargetName, "execute0", 800, S::kNoCommand, S::kNoExe0,
                     Missing::kStop))
        return "none";
    return S::answerString(*this, "none");
}

void MorvekToolContext::addPattern() {
    // Neither a result nor a brush refresh follows; a caller that needs the new size of the
    // collection asks getNumPatterns afterwards.
    S::exchange(*this, {}, eAddPattern, "execute0", 123, S::kNoCommand, S::kNoExe0, Missing::kStop);
}

void MorvekToolContext::selectPattern(int index) {
    // The brush picture is made again only after a selection the node was actually asked for.
    if (S::exchange(*this, {S::param0(index)}, eSelectPattern, "execute0", 130, S::kNoCommand, S::kNoExe0,
                    Missing::kStop))
        S::refreshBrush(*this, false);
}

// Unlike selectPattern, this toggles, so hitting the same pattern twice can end with none
// selected. In pattern mode 1 the locator is brought up to date as well: made if needed, reloaded
// if visible, and tracked if a pattern is selected afterwards.
void MorvekToolContext::hitPattern(int index) {
    if (!S::exchange(*this, {S::param0(index)}, eTogglePattern, "execute0", 130, S::kNoCommand, S::kNoExe0,
                     Missing::kStop))
        return;
    if (getPatternMode() == 1) {
        // True only for a locator made just now, which still needs its connection and has to be
        // shown. An existing one keeps the connection and the visibility it has.
        if (createStencilLocator()) {
            connectStencilLocator();
            showStencilLocator(true);
        }
        if (stencilLocator.isNull()) {
            MGlobal::displayError(kNoStencilLocator);
        } else {
            MPlug visible = stencilPlug(*this, "visibility");
            MPlug command = stencilPlug(*this, "command"), execute = stencilPlug(*this, "execute");
            // A hidden locator is not reloaded by a hit. All three plugs must be there, so a code
            // is not left in "command" without its trigger. A locator made just above passes here
            // too and gets this request after the one from connectStencilLocator.
            if (!visible.isNull() && visible.asBool() && !command.isNull() && !execute.isNull()) {
                command.setValue(2);
                execute.setValue(444);
            }
        }
        // Tracking follows only a selection; a toggle that deselected leaves it as it was.
        int selected = -1;
        // Asks the node directly instead of calling getSelectedPattern, which answers 0 for a
        // failed exchange; here that would pass for a selected pattern 0. With -1 as the start
        // value and the fallback, a failure leaves tracking alone.
        if (S::exchange(*this, {}, eGetSelectedPattern, "execute0", 8888, S::kNoCommand, S::kNoExe0, Missing::kStop))
            selected = S::answerInt(*this, -1);
        if (selected != -1) trackStencil = true;
    }
    S::refreshBrush(*this, false);
}

int MorvekToolContext::getSelectedPattern() {
    if (node.isNull()) return -1;
    if (!S::exchange(*this, {}, eGetSelectedPattern, "execute0", 133, S::kNoCommand, S::kNoExe0, Missing::kStop))
        return 0;
    return S::answerInt(*this, 0);
}

void MorvekToolContext::deletePattern(int index) {
    S::exchange(*this, {S::param0(index)}, eDeletePattern, "execute0", 124, S::kNoCommand, S::kNoExe0, Missing::kStop);
}

void MorvekToolContext::setPatternName(int index, const MString& name) {
    // Both operands belong to one exchange: the index in param0 and the text in param2.
    // loadPattern sends its file path in the same way.
    S::exchange(*this, {S::param0(index), S::param2(name)}, eSetPatternName, "execute0", 125, S::kNoCommand,
                S::kNoExe0, Missing::kStop);
}

void MorvekToolContext::loadPattern(int index, const MString& file) {
    S::exchange(*this, {S::param0(index), S::param2(file)}, eLoadPattern, "execute0", 126, S::kNoCommand, S::kNoExe0,
                Missing::kStop);
}

int MorvekToolContext::getNumPatterns() {
    if (!S::exchange(*this, {}, eGetNumPatterns, "execute0", 127, S::kNoCommand, S::kNoExe0b, Missing::kStop)) return 0;
    return S::answerInt(*this, 0);
}

MString MorvekToolContext::getPatternName(int index) {
    // Pattern queries answer "undef" for a failure where the target and pose queries answer
    // "none", so a caller has to compare with the right word.
    if (!S::exchange(*this, {S::param0(index)}, eGetPatternName, "execute0", 128, S::kNoCommand, S::kNoExe0b,
                     Missing::kStop))
        return "undef";
    return S::answerString(*this, "undef");
}

bool MorvekToolContext::writePatternSwatch(int index) {
    // Only asks the node to write the picture; where it was written is a separate question, put
    // with getPatternSwatchName for the same index.
    return S::exchange(*this, {S::param0(index)}, eWritePatternSwatch, "execute0", 129, S::kNoCommand, S::kNoExe0,
                       Missing::kStop);
}

MString MorvekToolContext::getPatternSwatchName(int index) {
    if (!S::exchange(*this, {S::param0(index)}, eGetPatternSwatchName, "execute0", 130, S::kNoCommand, S::kNoExe0,
                     Missing::kStop))
        return "undef";
    return S::answerString(*this, "undef");
}

void MorvekToolContext::clearProjMush() {
    // This request is triggered through "execute", while the other exchanges in this file use
    // "execute0".
    S::exchange(*this, {}, eClearProjMush, "execute", 12020, "MorvekToolContext: can not find command plug.", S::kNoExe,
                Missing::kStop);
}

// ----------------------------------------------------------------------- projected pattern

float MorvekToolContext::getProjPatternWidth() { return childValue(*this, "projectiveSize", 0, kNoProjectiveSize, 10.0f); }
float MorvekToolContext::getProjPatternHeight() { return childValue(*this, "projectiveSize", 1, kNoProjectiveSize, 10.0f); }

// Side 0 is the width and side 1 the height. With both the argument and the node's constrain
// switch on, the other side is scaled alike: for 10 by 5, a new width of 20 gives the ratio 2 and
// a height of 10.
void MorvekToolContext::setProjPatternSide(unsigned int side, float value, bool keepAspect) {
    if (node.isNull()) return;
    MPlug written = childOf(*this, "projectiveSize", side, kNoProjectiveSize);
    if (written.isNull()) return;
    if (keepAspect && S::get(*this, "projectiveConstrain", nullptr, false)) {
        // 1 - side turns 0 into 1 and 1 into 0. A larger side has already ended at the null test
        // above, so the unsigned subtraction does not wrap.
        MPlug other = childOf(*this, "projectiveSize", 1 - side, nullptr);
        // The other side keeps the proportion; a current size of 0 gives no proportion to keep.
        const float current = written.asFloat();
        if (!other.isNull() && current != 0.0f) {
            const float ratio = value / current;
            const float scaled = ratio * other.asFloat();
            // A new value of 0 or below would collapse or flip the other side, so that side is
            // left alone: 10 by 5 with width 0 becomes 0 by 5. The next width then finds a current
            // size of 0 and leaves the height at 5 as well.
            if (scaled > 0.0f) other.setValue(scaled);
        }
    }
    // Written after the other side, because the ratio needs the old value; written first, the
    // ratio would come out as 1 and the proportion would be lost.
    written.setValue(value);
    S::refreshViews();
    S::runMel("MorvekToolContextUpdateProjPatternSize");
}

void MorvekToolContext::setProjPatternWidth(float width, bool keepAspect) { setProjPatternSide(0, width, keepAspect); }
void MorvekToolContext::setProjPatternHeight(float height, bool keepAspect) { setProjPatternSide(1, height, keepAspect); }

bool MorvekToolContext::getProjPatternConstrain() { return plain(*this, "projectiveConstrain", false); }
void MorvekToolContext::setProjPatternConstrain(bool on) { setPlain(*this, "projectiveConstrain", on); }

// The conversion cuts towards zero: 44.9 reads as 44 and -44.9 as -44. Writing the answer back
// therefore drops a fraction the plug may hold.
int MorvekToolContext::getProjPatternRot() {
    // A float plug handled as a whole number of degrees.
    return int(plain(*this, "projectiveRot", 0.0f));
}
void MorvekToolContext::setProjPatternRot(int degrees) { setAndRefresh(*this, "projectiveRot", float(degrees)); }

float MorvekToolContext::getProjPatternOpac() { return plain(*this, "projectiveOpac", 0.5f); }
void MorvekToolContext::setProjPatternOpac(float opacity) { setAndRefresh(*this, "projectiveOpac", opacity); }

// The plug is looked up as "porjEditMush" by both accessors, while the message prints another
// spelling. The lookup string has to match the node's attribute, so it must not be corrected here
// alone.
bool MorvekToolContext::getProjEditMush() { return S::get(*this, "porjEditMush", kNoProjEditMush, false); }

void MorvekToolContext::setProjEditMush(bool on) {
    // While the stencil is being placed, editing the projection would fight the placement.
    if (trackStencil) return;
    if (S::set(*this, "porjEditMush", kNoProjEditMush, on)) S::refreshViews();
}

float MorvekToolContext::getUVSetPatternOpac() { return plain(*this, "uvsetpatternOpac", 0.5f); }

void MorvekToolContext::setUVSetPatternOpac(float opacity) {
    // Tested here as well, because setAndRefresh reports nothing back and updateDisplayMaps would
    // otherwise run without a node.
    if (node.isNull()) return;
    setAndRefresh(*this, "uvsetpatternOpac", opacity);
    updateDisplayMaps();
}

int MorvekToolContext::getProjPatternUTiling() { return childValue(*this, "projectiveTiling", 0, kNoProjectiveTiling, 1); }
int MorvekToolContext::getProjPatternVTiling() { return childValue(*this, "projectiveTiling", 1, kNoProjectiveTiling, 1); }

// Writes one child only; the V count keeps its value. The number is stored as given, without a
// lower limit.
void MorvekToolContext::setProjPatternUTiling(int u) {
    if (node.isNull()) return;
    MPlug p = childOf(*this, "projectiveTiling", 0, kNoProjectiveTiling);
    if (p.isNull()) return;
    p.setValue(u);
    S::refreshViews();
}

void MorvekToolContext::setProjPatternVTiling(int v) {
    if (node.isNull()) return;
    MPlug p = childOf(*this, "projectiveTiling", 1, kNoProjectiveTiling);
    if (p.isNull()) return;
    p.setValue(v);
    S::refreshViews();
}

bool MorvekToolContext::getProjPatternTilingFit() { return plain(*this, "projectiveTilingFit", false); }
void MorvekToolContext::setProjPatternTilingFit(bool on) { setAndRefresh(*this, "projectiveTilingFit", on); }
int MorvekToolContext::getPatternUVChannel() { return plain(*this, "patternUVchannel", 0); }
void MorvekToolContext::setPatternUVChannel(int channel) { setAndRefresh(*this, "patternUVchannel", channel); }
bool MorvekToolContext::getQuickFlatten() { return plain(*this, "quickFlatten", false); }
void MorvekToolContext::setQuickFlatten(bool on) { setPlain(*this, "quickFlatten", on); }

// --------------------------------------------------------------------------------- channels

int MorvekToolContext::getTexChannel() { return S::get(*this, "texChannel", dotted("texChannel").c_str(), 1); }

void MorvekToolContext::setTexChannel(int channel) {
    if (!S::set(*this, "texChannel", dotted("texChannel").c_str(), channel)) return;
    // The channel is already on its plug when the material set is rebuilt, so the rebuild can work
    // with the new one. A failed write has returned above and rebuilds nothing.
    writeUnchecked(*this, "commnad", eRebuildMaterialSet);
    writeUnchecked(*this, "execute", 444);
    // Refreshes the active view alone and does not force it, in contrast to the settings that go
    // through S::refreshViews.
    M3dView::active3dView().refresh(false, false);
}

// A missing switch reads as off here. The shading helpers of the second settings file count a
// missing geometry switch as on, so the two answers differ for a node without that plug.
bool MorvekToolContext::getAffectGeometry() { return plain(*this, "affectGeometry", false); }
bool MorvekToolContext::getAffectVertColor() { return plain(*this, "affectVertColor", false); }
bool MorvekToolContext::getAffectStencil() { return plain(*this, "affectStencil", false); }
bool MorvekToolContext::getAffectTexture() { return S::get(*this, "affectTexture", dotted("affectTexture").c_str(), false); }
bool MorvekToolContext::getAffectTexStencil() {
    return S::get(*this, "affectTexStencil", dotted("affectTexStencil").c_str(), false);
}
bool MorvekToolContext::isMultiSculpt() { return S::get(*this, "multiSculpt", dotted("multiSculpt").c_str(), false); }

// A switch set to the value it has already changes nothing: nothing is written, the brush picture
// is not made again.
bool MorvekToolContext::affectSwitchIs(const char* name, bool on) const {
    // Starts as the opposite of the wanted value, so a read that leaves it untouched cannot look
    // like a match. A missing plug answers false, which sends the setter on to its write and to
    // the message printed there.
    bool value = !on;
    MPlug p = nodePlug(name);
    return !p.isNull() && p.getValue(value) && value == on;
}

void MorvekToolContext::setAffectGeometry(bool on) {
    if (node.isNull() || affectSwitchIs("affectGeometry", on)) return;
    setPlain(*this, "affectGeometry", on);
    S::refreshBrush(*this, false);
}

void MorvekToolContext::setAffectVertColor(bool on) {
    if (node.isNull() || affectSwitchIs("affectVertColor", on)) return;
    setPlain(*this, "affectVertColor", on);
    S::refreshBrush(*this, false);
}

void MorvekToolContext::setAffectStencil(bool on) {
    if (node.isNull() || affectSwitchIs("affectStencil", on)) return;
    setPlain(*this, "affectStencil", on);
    S::refreshBrush(*this, false);
}

// Switching on has a side effect: hidden textures are shown. With the switch already on and the
// textures hidden, the early return is passed over for that reason. A missing "showTextures" plug
// counts as shown, so nothing is written to it.
void MorvekToolContext::setAffectTexture(bool on) {
    if (node.isNull()) return;
    // Switched on again, it still shows textures the user had hidden.
    if (affectSwitchIs("affectTexture", on) && (!on || S::get(*this, "showTextures", nullptr, true))) return;
    if (S::set(*this, "affectTexture", dotted("affectTexture").c_str(), on) && on &&
        !S::get(*this, "showTextures", nullptr, true)) {
        // Painting a texture shows textures; the UI's check box follows.
        S::set(*this, "showTextures", nullptr, true);
        // The existence test comes first because querying a check box that is not there is a MEL
        // error, and && stops before the query. The box is edited only when it is not ticked yet.
        S::runMel("if(`checkBoxGrp -exists morvekShowTexChbx` && !`checkBoxGrp -q -v1 morvekShowTexChbx`) "
                  "checkBoxGrp -edit -v1 true morvekShowTexChbx;");
    }
    S::refreshBrush(*this, true);
}

void MorvekToolContext::setAffectTexStencil(bool on) {
    if (node.isNull() || affectSwitchIs("affectTexStencil", on)) return;
    if (S::set(*this, "affectTexStencil", dotted("affectTexStencil").c_str(), on) && on) {
        // The material set is asked for only when the switch goes on and its write succeeded;
        // switching off sends no request. The code precedes the trigger, which is "execute0" here
        // and not the "execute" of setTexChannel.
        writeUnchecked(*this, "commnad", eEnsureMaterialSet);
        writeUnchecked(*this, "execute0", 1234);
    }
    S::refreshBrush(*this, true);
}
