/*
 * Turns the flags of the sculpt tool's context command into calls on a MorvekToolContext, in edit
 * and in query mode. One table gives each flag its names, argument kinds, accepted range and the
 * functions that carry it out; appendSyntax registers that table, and two order arrays decide
 * which flag wins when a call sets several. An edit checks the arguments of its flags first and
 * then runs the setters, as one undo step if node settings are written, while a query reads at
 * most an index and publishes its answer with setResult. Both modes act on the context that
 * makeObj created and do nothing without one. Between calls the command also keeps the name index,
 * which one edit sets and later name queries read.
 */
#include "tools/MorvekToolContextCmd.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MStringArray.h>
#include "display/reze/GLSLResources.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslShadowMap.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "tools/MorvekToolContext.h"
#include "tools/MorvekToolSettingsUndo.h"

namespace {

// The arguments of one flag, read by kind: booleans into `b`, integers (an unsigned one made
// signed) into `i`, doubles into `d`, strings into `s`.
struct Value {
    // Only the member that matches the argument's kind is written; the others keep these defaults.
    // The zero in `i` matters most: it is the index a query uses when the call gives none.
    bool b = false;
    int i = 0;
    double d = 0.0;
    MString s;
};

// What a table function gets to work on. Both members are references, so an edit reaches the live
// tool and the index kept in the command object, not copies.
struct Call {
    MorvekToolContext& tool;
    // Set by -nameidx and read by -targname, -posename and -mixname, so a script first edits the
    // index and then queries the name in a second call.
    unsigned int& nameIndex;
};

using Edit = void (*)(Call&, const Value*);
using Query = void (*)(Call&, const Value*);

// The values a numeric argument may take (integers are further held to 32 bits).
struct Range {
    // Both ends are allowed values: readArgs turns away only what is below min or above max.
    double min, max;
};
// No finite number compares beyond an infinite bound, so a range that uses it is open on that
// side.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Range kAny{-kInf, kInf};
constexpr Range kSize{0.0, kInf};      // sizes, radii, scales, strengths, percentages
constexpr Range kUnit{0.0, 1.0};       // opacities and colour components
// Covers the two mode families of the tool, 0 to 7 for geometry and 8 to 19 for paint. A new mode
// needs this bound raised as well as the tests in the tool's brush settings.
constexpr Range kSculptMode{0.0, 19.0};
// A baked picture needs at least one pixel each way, so -bakeTexWidth 0 is turned away with a
// warning.
constexpr Range kBakeSize{1.0, kInf};
// Taken from the node's own limits, so the command follows if those change.
constexpr Range kOcclusionSamples{double(MorvekNode2::kOcclusionSamples.lowest),
                                  double(MorvekNode2::kOcclusionSamples.highest)};
constexpr Range kSymmetry{1.0, 4.0};     // mirror in x, y or z; 4 off
constexpr Range kTexChannel{1.0, 4.0};   // colour, specular colour, transparency, ambient colour
constexpr Range kDisplayMode{0.0, 4.0};
constexpr Range kPatternMode{0.0, 2.0};  // brush space, projected, UV space
constexpr Range kNormalSpace{0.0, 1.0};  // tangent, object

// U and L both end up in Value::i; the difference is that readArgs refuses a negative number for
// U. N marks a flag without an argument.
constexpr MSyntax::MArgType B = MSyntax::kBoolean, L = MSyntax::kLong, D = MSyntax::kDouble, S = MSyntax::kString,
                            U = MSyntax::kUnsigned, N = MSyntax::kNoArg;

// One row of the table below. The trailing members have defaults, so a row names them only when it
// differs; they are positional, and a row that sets uvSetIndex must also spell out emptyClears
// before it, as -bakeNormsUVchan does.
struct Flag {
    // The key used everywhere in the code: the order arrays, findFlag and the parser calls all use
    // the short name, so it must be unique in the table.
    const char* shortName;
    // Besides the syntax, this is the name shown in warnings and errors, even when the script
    // typed the short form.
    const char* longName;
    // Entries that a row leaves out are zero-initialised, and argCount stops at the first one that
    // is no real argument.
    MSyntax::MArgType kinds[3];
    Edit edit;    // null: no edit form
    Query query;  // null: no query form
    // Asks for a view refresh after the edit; queries ignore it. The brush mode leaves it false
    // because setSculptMode refreshes the views itself, and only when something changed.
    bool redraws;
    // Checked for numbers in edit mode only; for boolean and string arguments it has no effect.
    Range range;
    // Query takes the flag's argument (an index, 0 when not given).
    bool indexedQuery;
    // A string argument may be empty: the flag names a file, and "" clears it.
    bool emptyClears = false;
    // The argument is the index of one of the mesh's UV sets.
    bool uvSetIndex = false;
};

void redraw() { M3dView::active3dView().refresh(true, false); }
// Lets a table row run a script procedure after its setter, as the rows for projection editing,
// the stencil switch and the shaders do to bring the UI in line.
void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

// Overload resolution picks the MEL result type from what the getter returns. Text must arrive as
// an MString: a plain character pointer would choose the bool overload, since that built-in
// conversion wins over constructing an MString.
void result(bool v) { MPxContextCommand::setResult(v); }
void result(int v) { MPxContextCommand::setResult(v); }
void result(float v) { MPxContextCommand::setResult(double(v)); }
void result(double v) { MPxContextCommand::setResult(v); }
void result(const MString& v) { MPxContextCommand::setResult(v); }

// The falloff queries bring the UI's curve into the tool: the ramp sync before each stroke runs
// them on its own instance and then reads the curve the tool was handed.
void queryFalloff(Call& c, const Value*) {
    // Stays empty if the script yields nothing. The empty curve is still handed to the tool and
    // the query answers false; syncRamp reports an empty curve as an error and leaves the ramp's
    // entries alone.
    MStringArray curve;
    MGlobal::executeCommand("MorvekGetFalloffCurve", curve, false, false);
    c.tool.setFalloffCurve(curve);
    result(curve.length() > 0);
}

// Same exchange as queryFalloff, for the second curve: its own script procedure fills the array
// and its own setter receives it.
void queryFalloff2(Call& c, const Value*) {
    MStringArray curve;
    MGlobal::executeCommand("MorvekGetFalloffCurve2", curve, false, false);
    c.tool.setFalloff2Curve(curve);
    result(curve.length() > 0);
}

// The tool size is a radius; MEL speaks of the diameter.
void editToolSize(Call& c, const Value* a) {
    // The -1 makes setToolSize look up the node's current sculpt mode and write that mode's
    // element. A call with -iconSize 3 thus stores a radius of 1.5 for the current brush only.
    c.tool.setToolSize(float(a[0].d) * 0.5f, -1);
    // setToolSize writes the plug and nothing else, so the cursor has to be brought up to date
    // here.
    c.tool.updateCursorRadius();
}
// Doubles the radius, the inverse of editToolSize: a stored 1.5 reads back as 3. With no node
// getToolSize gives 0.3, which a script sees as about 0.6.
void queryToolSize(Call& c, const Value*) { result(double(c.tool.getToolSize()) * 2.0); }

// The colour is set by one flag with three arguments but read back one component per flag; k is 0,
// 1 or 2 for red, green and blue.
void queryVertexColor(Call& c, int k) {
    // White stands for any component the getter leaves unwritten.
    double rgb[3] = {1.0, 1.0, 1.0};
    c.tool.getVertexPaintColor(rgb[0], rgb[1], rgb[2]);
    result(rgb[k]);
}

// Answers from the render target and not from the -useShadow setting, so a script can tell
// "switched on" from "ready to draw".
bool shadowReady() { return ShadowMap().IsReady(); }
// Occlusion uses two targets, and both must be ready before -ssaoOK answers true.
bool ssaoReady() { return SSAODepthTarget().IsReady() && SSAOTarget().IsReady(); }

// The lambdas capture nothing, which is what lets them convert to the plain function pointers in
// Flag. The body refers to the parameters by the names c and a. Several statements may be joined
// with semicolons, but a comma outside parentheses would split the macro argument.
#define EDIT(body) [](Call & c, const Value* a) { body; }
// Passes the expression to the result overload that fits its type. A query that must do something
// before it answers, such as -brushImage, is written as a full lambda instead.
#define QUERY(expr) [](Call & c, const Value* a) { result(expr); }

// The flags in the order of the syntax.
const Flag kFlags[] = {
    {"uf", "useFalloff", {B}, EDIT(c.tool.setUseFalloff(a[0].b)), QUERY(c.tool.getUseFalloff()), false, kAny, false},
    {"uf2", "useFalloff2", {B}, EDIT(c.tool.setUseFalloff2(a[0].b)), QUERY(c.tool.getUseFalloff2()), false, kAny, false},
    {"is", "iconSize", {D}, editToolSize, queryToolSize, true, kSize, false},
    {"is2", "iconSize2", {D}, editToolSize, queryToolSize, true, kSize, false},
    {"bm", "brushMode", {U}, EDIT(c.tool.setSculptMode(a[0].i)), QUERY(c.tool.getSculptMode()), false, kSculptMode, false},
    {"ff", "falloff", {S}, nullptr, queryFalloff, false, kAny, false},
    {"ff2", "falloff2", {S}, nullptr, queryFalloff2, false, kAny, false},
    {"nt", "numtargs", {U}, nullptr, QUERY(c.tool.getNumTargets()), false, kAny, false},
    {"tn", "targname", {S}, nullptr, QUERY(c.tool.getTargetName(int(c.nameIndex))), false, kAny, false},
    {"np", "numposes", {U}, nullptr, QUERY(c.tool.getNumPoses()), false, kAny, false},
    {"pn", "posename", {S}, nullptr, QUERY(c.tool.getPoseName(int(c.nameIndex))), false, kAny, false},
    {"nm", "nummix", {U}, nullptr, QUERY(c.tool.getNumMixTargets()), false, kAny, false},
    {"mn", "mixname", {S}, nullptr, QUERY(c.tool.getMixTargetName(int(c.nameIndex))), false, kAny, false},
    {"bt", "blendtarg", {U}, EDIT(c.tool.setBlendTarget(a[0].i)), QUERY(c.tool.getBlendTarget()), false, kAny, false},
    {"bs", "blendspace", {U}, EDIT(c.tool.setBlendSpace(a[0].i)), QUERY(c.tool.getBlendSpace()), false, kAny, false},
    {"ni", "nameidx", {U}, EDIT(c.nameIndex = unsigned(a[0].i)), nullptr, false, kAny, false},
    {"rt", "resizeTool", {B}, EDIT(c.tool.setResizeTool(a[0].b)), nullptr, false, kAny, false},
    {"ts", "trackStencil", {B}, EDIT(c.tool.setTrackStencil(a[0].b)), nullptr, false, kAny, false},
    {"rs", "rotateStencil", {B}, EDIT(c.tool.setRotateStencil(a[0].b)), nullptr, false, kAny, false},
    {"ss", "resizeStencil", {B}, EDIT(c.tool.setResizeStencil(a[0].b)), nullptr, false, kAny, false},
    {"os", "reopacStencil", {B}, EDIT(c.tool.setReopacStencil(a[0].b)), nullptr, false, kAny, false},
    {"ppm", "pushPullMode", {U}, EDIT(c.tool.setPushPullMode(a[0].i)), QUERY(c.tool.getPushPullMode()), false, kAny, false},
    {"ppr", "paintPressure", {D}, EDIT(c.tool.setBrushStrength(float(a[0].d))), QUERY(c.tool.getBrushStrength()), false, kSize, false},
    {"acc", "accumulate", {B}, EDIT(c.tool.setAccumulate(a[0].b)), QUERY(c.tool.getAccumulate()), false, kAny, false},
    {"sym", "symmetry", {U}, EDIT(c.tool.setSymmetry(a[0].i)), QUERY(c.tool.getSymmetry()), false, kSymmetry, false},
    {"sys", "symmetrySnap", {B}, EDIT(c.tool.setSymmetrySnap(a[0].b)), QUERY(c.tool.getSymmetrySnap()), false, kAny, false},
    {"syr", "symmetrySnapRadius", {D}, EDIT(c.tool.setSymmetrySnapRadius(float(a[0].d))), QUERY(c.tool.getSymmetrySnapRadius()), false, kSize, false},
    {"npt", "numpatterns", {U}, nullptr, QUERY(c.tool.getNumPatterns()), false, kAny, false},
    {"apt", "addpattern", {N}, EDIT(c.tool.addPattern()), nullptr, false, kAny, false},
    {"dpt", "delpattern", {U}, EDIT(c.tool.deletePattern(a[0].i)), nullptr, false, kAny, false},
    {"spt", "selpattern", {U}, EDIT(c.tool.selectPattern(a[0].i)), QUERY(c.tool.getSelectedPattern()), false, kAny, false},
    {"hpt", "hitpattern", {U}, EDIT(c.tool.hitPattern(a[0].i)), nullptr, false, kAny, false},
    {"gpn", "getpatternname", {U}, nullptr, QUERY(c.tool.getPatternName(a[0].i)), false, kAny, true},
    {"spn", "setpatternname", {U, S}, EDIT(c.tool.setPatternName(a[0].i, a[1].s)), nullptr, false, kAny, false},
    {"lpt", "loadpattern", {U, S}, EDIT(c.tool.loadPattern(a[0].i, a[1].s)), nullptr, false, kAny, false},
    {"psw", "patternswatch", {L}, nullptr, QUERY(c.tool.writePatternSwatch(a[0].i)), false, kAny, true},
    {"psn", "patternswatchname", {U}, nullptr, QUERY(c.tool.getPatternSwatchName(a[0].i)), false, kAny, true},
    {"prr", "patternRndRotation", {B}, EDIT(c.tool.setPatternRndRotation(a[0].b)), QUERY(c.tool.getPatternRndRotation()), false, kAny, false},
    {"pro", "patternRndOffset", {B}, EDIT(c.tool.setPatternRndOffset(a[0].b)), QUERY(c.tool.getPatternRndOffset()), false, kAny, false},
    {"prs", "patternRndScale", {B}, EDIT(c.tool.setPatternRndScale(a[0].b)), QUERY(c.tool.getPatternRndScale()), false, kAny, false},
    {"pao", "patternMaxOffset", {D}, EDIT(c.tool.setPatternMaxOffset(float(a[0].d))), QUERY(c.tool.getPatternMaxOffset()), false, kSize, false},
    {"par", "patternMaxRotation", {U}, EDIT(c.tool.setPatternMaxRotation(a[0].i)), QUERY(c.tool.getPatternMaxRotation()), false, kAny, false},
    {"pis", "patternMinScale", {D}, EDIT(c.tool.setPatternMinScale(float(a[0].d))), QUERY(c.tool.getPatternMinScale()), false, kSize, false},
    {"pas", "patternMaxScale", {D}, EDIT(c.tool.setPatternMaxScale(float(a[0].d))), QUERY(c.tool.getPatternMaxScale()), false, kSize, false},
    {"p2m", "pattern2Motion", {B}, EDIT(c.tool.setAlignToMotion(a[0].b)), QUERY(c.tool.getAlignToMotion()), false, kAny, false},
    {"pch", "patternChainStamps", {B}, EDIT(c.tool.setUseChainPatterns(a[0].b)), QUERY(c.tool.getUseChainPatterns()), false, kAny, false},
    {"csa", "colorAsAlpha", {B}, EDIT(c.tool.setColorAsAlpha(a[0].b)), QUERY(c.tool.getColorAsAlpha()), false, kAny, false},
    {"pmd", "patternMode", {U}, EDIT(c.tool.setPatternMode(a[0].i)), QUERY(c.tool.getPatternMode()), false, kPatternMode, false},
    {"prw", "projPatternWidht", {D}, EDIT(c.tool.setProjPatternWidth(float(a[0].d), true)), QUERY(c.tool.getProjPatternWidth()), false, kSize, false},
    {"prh", "projPatternHeight", {D}, EDIT(c.tool.setProjPatternHeight(float(a[0].d), true)), QUERY(c.tool.getProjPatternHeight()), false, kSize, false},
    {"prc", "projPatternConstrain", {B}, EDIT(c.tool.setProjPatternConstrain(a[0].b)), QUERY(c.tool.getProjPatternConstrain()), false, kAny, false},
    {"prt", "projPatternRot", {L}, EDIT(c.tool.setProjPatternRot(a[0].i)), QUERY(c.tool.getProjPatternRot()), false, kAny, false},
    {"prp", "projPatternOpac", {D}, EDIT(c.tool.setProjPatternOpac(float(a[0].d))), QUERY(c.tool.getProjPatternOpac()), false, kUnit, false},
    {"pem", "projEditMush", {B}, EDIT(c.tool.setProjEditMush(a[0].b); runMel("rebuildMorvekBrushPatternLayout")), QUERY(c.tool.getProjEditMush()), false, kAny, false},
    {"pcm", "projClearMush", {N}, EDIT(c.tool.clearProjMush()), nullptr, false, kAny, false},
    {"pru", "projPatternUTiling", {L}, EDIT(c.tool.setProjPatternUTiling(a[0].i)), QUERY(c.tool.getProjPatternUTiling()), false, kAny, false},
    {"prv", "projPatternVTiling", {L}, EDIT(c.tool.setProjPatternVTiling(a[0].i)), QUERY(c.tool.getProjPatternVTiling()), false, kAny, false},
    {"prf", "projPatternTilingFit", {B}, EDIT(c.tool.setProjPatternTilingFit(a[0].b)), QUERY(c.tool.getProjPatternTilingFit()), false, kAny, false},
    {"puv", "patternUVchannel", {U}, EDIT(c.tool.setPatternUVChannel(a[0].i)), QUERY(c.tool.getPatternUVChannel()), false, kAny, false},
    {"pso", "uvsetPatternOpac", {D}, EDIT(c.tool.setUVSetPatternOpac(float(a[0].d))), QUERY(c.tool.getUVSetPatternOpac()), false, kUnit, false},
    {"qfn", "quickFlatten", {B}, EDIT(c.tool.setQuickFlatten(a[0].b)), QUERY(c.tool.getQuickFlatten()), false, kAny, false},
    {"ch", "channel", {U}, EDIT(c.tool.setTexChannel(a[0].i)), QUERY(c.tool.getTexChannel()), false, kTexChannel, false},
    {"avg", "affectgeometry", {B}, EDIT(c.tool.setAffectGeometry(a[0].b)), QUERY(c.tool.getAffectGeometry()), false, kAny, false},
    {"avc", "affectvertcolor", {B}, EDIT(c.tool.setAffectVertColor(a[0].b)), QUERY(c.tool.getAffectVertColor()), false, kAny, false},
    {"avs", "affectstencil", {B}, EDIT(c.tool.setAffectStencil(a[0].b)), QUERY(c.tool.getAffectStencil()), false, kAny, false},
    {"avt", "affecttexture", {B}, EDIT(c.tool.setAffectTexture(a[0].b)), QUERY(c.tool.getAffectTexture()), false, kAny, false},
    {"ats", "affecttexsten", {B}, EDIT(c.tool.setAffectTexStencil(a[0].b)), QUERY(c.tool.getAffectTexStencil()), false, kAny, false},
    {"im", "isMulti", {N}, nullptr, QUERY(c.tool.isMultiSculpt()), false, kAny, false},
    {"vc", "vertexcolor", {D, D, D}, EDIT(c.tool.setVertexPaintColor(a[0].d, a[1].d, a[2].d)), nullptr, false, kUnit, false},
    {"vcr", "vertexcolor_r", {D}, nullptr, [](Call& c, const Value*) { queryVertexColor(c, 0); }, false, kAny, false},
    {"vcg", "vertexcolor_g", {D}, nullptr, [](Call& c, const Value*) { queryVertexColor(c, 1); }, false, kAny, false},
    {"vcb", "vertexcolor_b", {D}, nullptr, [](Call& c, const Value*) { queryVertexColor(c, 2); }, false, kAny, false},
    {"cvc", "clearvertcolor", {N}, EDIT(c.tool.clearVertColor()), nullptr, false, kAny, false},
    {"fvc", "fillvertcolor", {N}, EDIT(c.tool.fillVertColor()), nullptr, true, kAny, false},
    {"ivc", "imporvertcolor", {S}, EDIT(c.tool.importVertColor(a[0].s)), nullptr, false, kAny, false},
    {"ste", "usestencil", {B}, EDIT(c.tool.setUseStencil(a[0].b); runMel("morvekUpdateUseStencilBoxes")), QUERY(c.tool.getUseStencil()), false, kAny, false},
    {"uwn", "underNorms", {B}, EDIT(c.tool.setUnderNorm(a[0].b)), QUERY(c.tool.getUnderNorm()), false, kAny, false},
    {"uwt", "underTangs", {B}, EDIT(c.tool.setUnderTangs(a[0].b)), QUERY(c.tool.getUnderTangs()), false, kAny, false},
    {"uws", "underSkin", {B}, EDIT(c.tool.setUnderSkin(a[0].b)), QUERY(c.tool.getUnderSkin()), false, kAny, false},
    {"uvd", "underSkinSolid", {B}, EDIT(c.tool.setUnderSkinSolid(a[0].b)), QUERY(c.tool.getUnderSkinSolid()), false, kAny, false},
    {"uwv", "underVect", {B}, EDIT(c.tool.setUnderVect(a[0].b)), QUERY(c.tool.getUnderVect()), false, kAny, false},
    {"dim", "displayMode", {U}, EDIT(c.tool.setDisplayMode(a[0].i)), QUERY(c.tool.getDisplayMode()), false, kDisplayMode, false},
    {"gls", "useShaders", {B}, EDIT(c.tool.setUseShaders(a[0].b); runMel("MorvekUpdateDispRtStates")), QUERY(c.tool.getUseShaders()), true, kAny, false},
    {"shd", "useShadow", {B}, EDIT(c.tool.setUseShadow(a[0].b)), QUERY(c.tool.getUseShadow()), true, kAny, false},
    {"sok", "shadowOK", {N}, nullptr, QUERY(shadowReady()), false, kAny, false},
    {"shf", "shadowFilter", {U}, EDIT(c.tool.setShadowFilter(a[0].i)), QUERY(c.tool.getShadowFilter()), true, kAny, false},
    {"shz", "shadowAzm", {L}, EDIT(c.tool.setShadowAzm(a[0].i)), QUERY(c.tool.getShadowAzm()), true, kAny, false},
    {"shl", "shadowAlt", {L}, EDIT(c.tool.setShadowAlt(a[0].i)), QUERY(c.tool.getShadowAlt()), true, kAny, false},
    {"spe", "useSpeculars", {B}, EDIT(c.tool.setUseSpecular(a[0].b)), QUERY(c.tool.getUseSpecular()), true, kAny, false},
    {"sps", "specularStren", {D}, EDIT(c.tool.setSpecularStren(float(a[0].d))), QUERY(c.tool.getSpecularStren()), true, kUnit, false},
    {"dif", "useDiffuse", {B}, EDIT(c.tool.setUseDiffuse(a[0].b)), QUERY(c.tool.getUseDiffuse()), true, kAny, false},
    {"cbf", "cullBackface", {B}, EDIT(c.tool.setCullBackface(a[0].b)), QUERY(c.tool.getCullBackface()), true, kAny, false},
    {"oo", "objOpacity", {D}, EDIT(c.tool.setObjectOpacity(float(a[0].d))), QUERY(c.tool.getObjectOpacity()), true, kUnit, false},
    {"us", "useSSAO", {B}, EDIT(c.tool.setUseSSAO(a[0].b)), QUERY(c.tool.getUseSSAO()), true, kAny, false},
    {"ook", "ssaoOK", {N}, nullptr, QUERY(ssaoReady()), false, kAny, false},
    {"sr", "SSAOrad", {D}, EDIT(c.tool.setSSAOradius(float(a[0].d))), QUERY(c.tool.getSSAOradius()), true, kSize, false},
    {"sa", "SSAOsamples", {U}, EDIT(c.tool.setSSAOsamples(a[0].i)), QUERY(c.tool.getSSAOsamples()), true, kOcclusionSamples, false},
    {"txs", "showTextures", {B}, EDIT(c.tool.setShowTextures(a[0].b)), QUERY(c.tool.getShowTextures()), true, kAny, false},
    {"txo", "textureOpacity", {D}, EDIT(c.tool.setTextureOpac(float(a[0].d))), QUERY(c.tool.getTextureOpac()), true, kUnit, false},
    {"hs", "hideSelected", {N}, EDIT(c.tool.hideSelected()), nullptr, true, kAny, false},
    {"sh", "showHidden", {N}, EDIT(c.tool.showHidden()), nullptr, true, kAny, false},
    {"ih", "invertHidden", {N}, EDIT(c.tool.invertHidden()), nullptr, true, kAny, false},
    {"sn", "selectNone", {N}, EDIT(c.tool.selectNone()), nullptr, true, kAny, false},
    {"es", "expandSel", {N}, EDIT(c.tool.expandSelection()), nullptr, true, kAny, false},
    {"re", "reduceSel", {N}, EDIT(c.tool.reduceSelection()), nullptr, true, kAny, false},
    {"cda", "cleardelta", {N}, EDIT(c.tool.clearDelta()), nullptr, true, kAny, false},
    {"ida", "invertdelta", {N}, EDIT(c.tool.invertDelta()), nullptr, true, kAny, false},
    {"fda", "filldelta", {N}, EDIT(c.tool.fillDelta()), nullptr, true, kAny, false},
    {"c2s", "colorToStencil", {N}, EDIT(c.tool.colorToStencil()), nullptr, true, kAny, false},
    {"s2c", "stencilToColor", {N}, EDIT(c.tool.stencilToColor()), nullptr, true, kAny, false},
    {"nuv", "numUVSets", {N}, nullptr, QUERY(c.tool.getNumUVSets()), false, kAny, false},
    {"uvn", "uvSetName", {U}, nullptr, QUERY(c.tool.getUVSetName(a[0].i)), false, kAny, true},
    {"bnr", "bakeNormals", {N}, EDIT(c.tool.bakeNormals()), nullptr, false, kAny, false},
    {"bdp", "bakeDisplacement", {N}, EDIT(c.tool.bakeDisplacement()), nullptr, false, kAny, false},
    {"bvc", "bakeVertColor", {N}, EDIT(c.tool.bakeVertColor()), nullptr, false, kAny, false},
    {"btw", "bakeTexWidth", {U}, EDIT(c.tool.setBakeTexWidth(a[0].i)), QUERY(c.tool.getBakeTexWidth()), false, kBakeSize, false},
    {"bth", "bakeTexHeight", {U}, EDIT(c.tool.setBakeTexHeight(a[0].i)), QUERY(c.tool.getBakeTexHeight()), false, kBakeSize, false},
    {"bnc", "bakeNormsUVchan", {U}, EDIT(c.tool.setBakeTexUVChannel(a[0].i)), QUERY(c.tool.getBakeTexUVChannel()), false, kAny, false, false, true},
    {"bns", "bakeNormsSpace", {U}, EDIT(c.tool.setBakeNormalSpace(a[0].i)), QUERY(c.tool.getBakeNormalSpace()), false, kNormalSpace, false},
    {"bnl", "bakeNormsLevel", {U}, EDIT(c.tool.setBakeNormalLevel(a[0].i)), QUERY(c.tool.getBakeNormalLevel()), false, kAny, false},
    {"bnf", "bakeNormsFile", {S}, EDIT(c.tool.setBakeNormalFile(a[0].s)), QUERY(c.tool.getBakeNormalFile()), false, kAny, false, true},
    {"bds", "bakeDispDoStren", {B}, EDIT(c.tool.setBakeDispDoStren(a[0].b)), QUERY(c.tool.getBakeDispDoStren()), false, kAny, false},
    {"bsr", "bakeDispStrenRange", {U}, EDIT(c.tool.setBakeDispStrenRange(a[0].i)), QUERY(c.tool.getBakeDispStrenRange()), false, kAny, false},
    {"bsf", "bakeDispStrenFile", {S}, EDIT(c.tool.setBakeDispStrenFile(a[0].s)), QUERY(c.tool.getBakeDispStrenFile()), false, kAny, false, true},
    {"bdd", "bakeDispDoDirs", {B}, EDIT(c.tool.setBakeDispDoDirs(a[0].b)), QUERY(c.tool.getBakeDispDoDirs()), false, kAny, false},
    {"bde", "bakeDispDirSpace", {U}, EDIT(c.tool.setBakeDispDirSpace(a[0].i)), QUERY(c.tool.getBakeDispDirSpace()), false, kAny, false},
    {"bdf", "bakeDispDirFile", {S}, EDIT(c.tool.setBakeDispDirsFile(a[0].s)), QUERY(c.tool.getBakeDispDirsFile()), false, kAny, false, true},
    {"bcf", "bakeVertColFile", {S}, EDIT(c.tool.setBakeVertColorFile(a[0].s)), QUERY(c.tool.getBakeVertColorFile()), false, kAny, false, true},
    {"nri", "numRefImgs", {N}, nullptr, QUERY(c.tool.getNumRefImages()), false, kAny, false},
    {"rie", "refImgEmpty", {U}, nullptr, QUERY(c.tool.isRefImageEmpty(a[0].i)), false, kAny, true},
    {"rii", "refImgSwatch", {U}, nullptr, QUERY(c.tool.writeRefImageSwatch(a[0].i)), false, kAny, true},
    {"ris", "refImgSwatchFile", {U}, nullptr, QUERY(c.tool.getRefImageSwatchFile(a[0].i)), false, kAny, true},
    {"ril", "loadRefImg", {U, S}, EDIT(c.tool.loadRefImage(a[0].i, a[1].s)), nullptr, false, kAny, false},
    {"rit", "refImgHit", {L}, EDIT(c.tool.setActiveRefImage(a[0].i)), QUERY(c.tool.getActiveRefImage()), false, kAny, false},
    // The reference image's size is a percentage in MEL and a fraction on the node.
    {"riw", "refImgWidht", {D}, EDIT(c.tool.setRefimageWidth(float(a[0].d) * 0.01f)), QUERY(double(c.tool.getRefimageWidth()) * 100.0), false, kSize, false},
    {"rih", "refImgHeight", {D}, EDIT(c.tool.setRefimageHeight(float(a[0].d) * 0.01f)), QUERY(double(c.tool.getRefimageHeight()) * 100.0), false, kSize, false},
    {"ric", "refImgConstrain", {B}, EDIT(c.tool.setRefimageConstrain(a[0].b)), QUERY(c.tool.getRefimageConstrain()), false, kAny, false},
    {"rir", "refImgRot", {L}, EDIT(c.tool.setRefimageRot(a[0].i)), QUERY(c.tool.getRefimageRot()), false, kAny, false},
    {"rio", "refImgOpac", {D}, EDIT(c.tool.setRefimageOpac(float(a[0].d))), QUERY(c.tool.getRefimageOpac()), false, kUnit, false},
    {"bi", "brushImage", {N}, nullptr, [](Call& c, const Value*) { c.tool.updateBrushImage(); result(true); }, false, kAny, false},
};

#undef EDIT
#undef QUERY

// Precedence of the flags in an edit: the first one set is applied and the rest are dropped,
// except that -is lets one more follow. For example, -bm 3 -uf true changes only the falloff
// switch, because "uf" comes before "bm" here. Each name needs a row in kFlags with an edit
// function, and a new editable flag that is missing from this list would be parsed but never
// applied.
const char* const kEditOrder[] = {
    "is",  "is2", "ppr", "uf",  "uf2", "bm",  "ppm", "acc", "bt",  "bs",  "sym", "sys", "syr", "ni",  "rt",
    "ts",  "rs",  "ss",  "os",  "apt", "dpt", "spt", "hpt", "spn", "lpt", "prr", "pro", "prs", "par", "pao",
    "pis", "pas", "p2m", "pch", "csa", "pmd", "prw", "prh", "prc", "prt", "prp", "pem", "pcm", "pso", "pru",
    "prv", "prf", "puv", "qfn", "ch",  "avg", "avc", "avs", "avt", "ats", "vc",  "cvc", "fvc", "ivc", "ste",
    "uwn", "uwt", "uws", "uvd", "uwv", "dim", "gls", "shd", "shf", "shz", "shl", "spe", "sps", "dif", "cbf",
    "oo",  "us",  "sr",  "sa",  "txs", "txo", "hs",  "sh",  "ih",  "sn",  "es",  "re",  "cda", "fda", "ida",
    "c2s", "s2c", "bnr", "bdp", "bvc", "btw", "bth", "bnc", "bns", "bnl", "bnf", "bds", "bsr", "bsf", "bdd",
    "bde", "bdf", "bcf", "ril", "rit", "riw", "rih", "ric", "rir", "rio",
};

// Precedence for queries, kept apart from the edit order and not the same: here "acc" comes before
// "ppm", in the edit order after it. Each name must have a row in kFlags with a query function; a
// flag left out of this list gives no answer when queried.
const char* const kQueryOrder[] = {
    "is",  "is2", "ppr", "uf",  "uf2", "bm",  "acc", "ppm", "ff",  "ff2", "bt",  "bs",  "sym", "sys", "syr",
    "nt",  "tn",  "np",  "pn",  "nm",  "mn",  "npt", "gpn", "psw", "psn", "spt", "prr", "pro", "prs", "par",
    "pao", "pis", "pas", "p2m", "pch", "csa", "pmd", "prw", "prh", "prc", "prt", "prp", "pem", "pso", "pru",
    "prv", "prf", "puv", "qfn", "ch",  "avg", "avc", "avs", "avt", "ats", "im",  "vcr", "vcg", "vcb", "ste",
    "uwn", "uwt", "uws", "uvd", "uwv", "dim", "gls", "shd", "sok", "shf", "shz", "shl", "spe", "sps", "dif",
    "cbf", "oo",  "us",  "ook", "sr",  "sa",  "nuv", "txs", "txo", "uvn", "btw", "bth", "bns", "bnc", "bnl",
    "bnf", "bds", "bsr", "bsf", "bdd", "bde", "bdf", "bcf", "nri", "rie", "rii", "ris", "rit", "riw", "rih",
    "ric", "rir", "rio", "bi",
};

// Whether the flag's edit sets settings of the node: each flag that has a query form, and the paint
// colour, but the pattern chosen and the active reference picture, which the node's codes change.
// The actions (and the tool's own manipulation modes) are not settings; those that change what the
// node holds keep their own undo entries.
bool writesSettings(const Flag& f) {
    // Query-only rows can never write a setting.
    if (!f.edit) return false;
    if (std::strcmp(f.shortName, "spt") == 0 || std::strcmp(f.shortName, "rit") == 0) return false;
    // Having a query form is the test for a setting: -symmetry passes, while -cleardelta and
    // -nameidx have no query and fail it. The paint colour needs naming because it is read through
    // three separate flags and so has no query in its own row.
    return f.query || std::strcmp(f.shortName, "vc") == 0;
}

// Compares short names only and returns a pointer into the static table. Callers use the result
// for names from the order arrays without testing it, so every listed name must have its row.
const Flag* findFlag(const char* shortName) {
    for (const Flag& f : kFlags)
        if (std::strcmp(f.shortName, shortName) == 0) return &f;
    return nullptr;
}

// Number of arguments the flag takes in edit mode: 0 for {N}, 1 for {B}, 2 for {U, S} and 3 for
// {D, D, D}. The bound is tested first, so a row with all three kinds filled does not read past
// the array.
unsigned int argCount(const Flag& f) {
    unsigned int n = 0;
    while (n < 3 && f.kinds[n] != MSyntax::kNoArg && f.kinds[n] != MSyntax::kInvalidArgType) ++n;
    return n;
}

// Writes a number for a message, not for reading back: %g keeps six significant digits, so
// 2147483648 appears as 2.14748e+09, and an open bound appears as "inf". The longest such text is
// far shorter than the buffer.
std::string format(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// What reading a flag's arguments found.
enum class Read { kOk, kOutOfRange, kBad };

// Reads the arguments of a flag that is set into `out`. In query mode only an index is read, 0
// when the call gives none. An argument of the wrong kind is an error (kBad); a value the flag's
// setting does not take (outside its range, an index past the tool's count, an empty name) is a
// warning (kOutOfRange). Either way nothing is applied.
Read readArgs(const MArgParser& p, const Flag& f, bool query, MorvekToolContext& tool, Value out[3]) {
    const std::string name = std::string("MorvekToolContext: -") + f.longName + ": ";
    // For arguments that can not be read as the flag's kind. The kBad it returns makes the whole
    // command fail, in edit and in query mode.
    auto refuse = [&](const std::string& why) {
        MGlobal::displayError(MString((name + why).c_str()));
        return Read::kBad;
    };
    // For readable values that the setting does not take. doEditFlags answers kOutOfRange by
    // returning success with nothing applied, so a script carries on after the warning.
    auto ignore = [&](const std::string& why) {
        MGlobal::displayWarning(MString((name + why + " Nothing was changed.").c_str()));
        return Read::kOutOfRange;
    };
    // A plain query such as -q -bm reads no argument at all, although the row declares one for the
    // edit form. Only rows with indexedQuery read one: -q -gpn 2 asks for index 2.
    const unsigned int n = query ? (f.indexedQuery ? 1u : 0u) : argCount(f);
    for (unsigned int k = 0; k < n; ++k) {
        const MSyntax::MArgType kind = f.kinds[k];
        if (kind == MSyntax::kBoolean) {
            if (!p.getFlagArgument(f.shortName, k, out[k].b)) return refuse("a boolean value is expected.");
            continue;
        }
        if (kind == MSyntax::kString) {
            if (!p.getFlagArgument(f.shortName, k, out[k].s)) return refuse("a string value is expected.");
            // For the bake file flags an empty text passes and clears the name; for others, such
            // as -imporvertcolor, it stops the call with a warning.
            if (out[k].s.length() == 0 && !f.emptyClears) return ignore("the name must not be empty.");
            continue;
        }
        // Integers are read as a double first, so that a fraction, a wrong sign or a value too
        // large can be seen and reported before the typed read below converts it.
        double d = 0.0;
        if (!p.getFlagArgument(f.shortName, k, d)) {
            // Leaves the value at its default of 0.
            if (query) continue;  // no index given: the first
            return refuse("a number is expected.");
        }
        // Has to come before the range test: a NaN compares false with both bounds and would pass
        // as a valid setting.
        if (!std::isfinite(d)) return refuse("the value must be a finite number.");
        if (kind == MSyntax::kLong || kind == MSyntax::kUnsigned) {
            const double lo = kind == MSyntax::kUnsigned ? 0.0 : double(INT_MIN);
            // -brushMode 2.5 and -brushMode -1 both stop here with an error, while -brushMode 20
            // is a proper integer and only meets the range warning further down. INT_MAX is also
            // the limit for unsigned flags, because the value is kept in an int.
            if (d != std::floor(d) || d < lo || d > double(INT_MAX))
                return refuse("'" + format(d) + "' is not a 32-bit " +
                              (kind == MSyntax::kUnsigned ? "unsigned integer." : "integer."));
            if (kind == MSyntax::kUnsigned) {
                unsigned int u = 0;
                p.getFlagArgument(f.shortName, k, u);
                // Keeps its value, since anything above INT_MAX was refused above.
                out[k].i = int(u);
            } else {
                p.getFlagArgument(f.shortName, k, out[k].i);
            }
        } else {
            out[k].d = d;
        }
        // A queried index is not held to a range here; the getter receives whatever integer the
        // script gave.
        if (query) continue;
        // Floating-point settings are kept as floats: a double a float cannot hold is out of range
        // as much as one below the setting's least value.
        const double lo = kind == MSyntax::kDouble ? std::max(f.range.min, -double(FLT_MAX)) : f.range.min;
        // With an open range the upper limit becomes the largest float, so -symmetrySnapRadius
        // 1e39 is turned away with a warning and does not become infinite when the setter's
        // argument is cast to float.
        const double hi = kind == MSyntax::kDouble ? std::min(f.range.max, double(FLT_MAX)) : f.range.max;
        if (d < lo || d > hi)
            return ignore("'" + format(d) + "' is out of range (" + format(lo) + " to " + format(hi) + ").");
        // Without a node the setters change nothing, so only a node's count bounds the index.
        if (f.uvSetIndex && !tool.node.isNull()) {
            // Indices count from 0: with two UV sets 0 and 1 pass and 2 is turned away. A mesh
            // with no sets takes no index at all.
            const int count = tool.getNumUVSets();
            if (d >= count)
                return ignore("'" + format(d) + "' is out of range (the mesh has " + format(count) + " UV sets).");
        }
    }
    return Read::kOk;
}

}  // namespace

void* MorvekToolContextCmd::creator() { return new MorvekToolContextCmd; }

// Makes a new context on each call and remembers it, so later edits and queries act on this one
// and no longer on an earlier one.
MPxContext* MorvekToolContextCmd::makeObj() {
    m_context = new MorvekToolContext;
    return m_context;
}

// Gives read access to the static precedence list; `count` receives its length, as the array has
// no end marker. The caller must not free it.
const char* const* MorvekToolContextCmd::editOrder(unsigned int& count) {
    count = sizeof kEditOrder / sizeof *kEditOrder;
    return kEditOrder;
}

// The counterpart of editOrder for the query list, under the same terms.
const char* const* MorvekToolContextCmd::queryOrder(unsigned int& count) {
    count = sizeof kQueryOrder / sizeof *kQueryOrder;
    return kQueryOrder;
}

// Registers the rows in table order, so a new flag needs only a row here, but also an entry in the
// order arrays before it has an effect.
MStatus MorvekToolContextCmd::appendSyntax() {
    MSyntax& s = syntax();
    for (const Flag& f : kFlags) {
        s.addFlag(f.shortName, f.longName, f.kinds[0], f.kinds[1], f.kinds[2]);
        // Lets the query form carry the index, and the true allows it to be left out; readArgs
        // then leaves it at 0.
        if (f.indexedQuery) s.makeFlagQueryWithFullArgs(f.shortName, true);
    }
    return MStatus::kSuccess;
}

// Works in three passes over the flags: refuse query-only ones, read and check the arguments of
// all the others, then apply. Even flags that will lose by precedence are checked, so a bad value
// in one of them still stops the call.
MStatus MorvekToolContextCmd::doEditFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    // Every flag given is checked before any is applied, so that a refused value changes nothing:
    // a wrong kind of argument fails the command, a value outside what the setting takes only
    // warns.
    // A flag that only queries changes nothing in edit mode, whatever its argument: say so
    // rather than take the value without a word.
    for (const Flag& f : kFlags)
        if (!f.edit && p.isFlagSet(f.shortName)) {
            // One query-only flag stops the whole call, along with any editable flag given beside
            // it: -e -numtargs 1 -brushMode 3 leaves the brush as it was.
            MGlobal::displayWarning(MString("MorvekToolContext: -") + f.longName +
                                    ": the flag only queries. Nothing was changed.");
            return MStatus::kSuccess;
        }
    // One slot per entry of kEditOrder, at the same position, with room for the three arguments a
    // flag can have.
    Value args[sizeof kEditOrder / sizeof *kEditOrder][3];
    unsigned int k = 0;
    for (const char* name : kEditOrder) {
        const Flag* f = findFlag(name);
        const Read read = p.isFlagSet(name) ? readArgs(p, *f, false, *m_context, args[k]) : Read::kOk;
        if (read == Read::kBad) return MStatus::kFailure;
        if (read == Read::kOutOfRange) return MStatus::kSuccess;
        // Counts flags that are not set too, which keeps the slots in step with the order array
        // for the second walk in apply.
        ++k;
    }
    Call call{*m_context, m_nameIndex};
    bool setsSettings = false;
    // Holds references to the locals of this function, among them args and call, so it must not be
    // kept beyond this call.
    auto apply = [&] {
        k = 0;
        for (const char* name : kEditOrder) {
            const Flag& f = *findFlag(name);
            // Advances before the test below; skipping the step for an unset flag would hand later
            // flags the wrong arguments.
            const Value* a = args[k++];
            if (!p.isFlagSet(name)) continue;
            if (f.edit) f.edit(call, a);
            // Done per flag, after its setter, so the refresh shows the new value.
            if (f.redraws) redraw();
            // The tool size does not end the examination: a second flag in the same call applies too.
            if (std::strcmp(name, "is") != 0) break;
        }
    };
    // Follows the same path as apply, with the same stopping rule, so that only flags that will
    // really be applied count. With -is 2 -cleardelta the size makes this true and both edits run
    // inside the undo call; -cleardelta alone runs without it. If the rule in apply changes, this
    // loop has to change with it.
    for (const char* name : kEditOrder)
        if (p.isFlagSet(name)) {
            setsSettings = setsSettings || writesSettings(*findFlag(name));
            if (std::strcmp(name, "is") != 0) break;
        }
    // What the call sets on the node is one undo step.
    if (setsSettings)
        MorvekToolSettingsUndo::Run(m_context->node, apply);
    else
        apply();
    // The edit functions return nothing, so once the arguments have passed the command succeeds; a
    // setter that finds no plug can only report that by its own message.
    return MStatus::kSuccess;
}

// Answers the first flag set in kQueryOrder: -q -bm -uf returns the falloff switch, not the mode.
// There is no checking pass as in doEditFlags, because a query changes no argument-driven setting
// and each flag is read just before it answers.
MStatus MorvekToolContextCmd::doQueryFlags() {
    if (!m_context) return MStatus::kSuccess;
    MArgParser& p = parser();
    Call call{*m_context, m_nameIndex};
    for (const char* name : kQueryOrder) {
        if (!p.isFlagSet(name)) continue;
        const Flag& f = *findFlag(name);
        // Fresh for every flag, so an index left out reads 0 and not the one of a flag before it.
        Value a[3];
        if (readArgs(p, f, true, *m_context, a) != Read::kOk) return MStatus::kFailure;
        if (f.query) f.query(call, a);
        // As in an edit, the size does not end the walk: with -q -is -bm both queries run and set
        // a result, the size first.
        if (std::strcmp(name, "is") != 0) break;
    }
    return MStatus::kSuccess;
}
