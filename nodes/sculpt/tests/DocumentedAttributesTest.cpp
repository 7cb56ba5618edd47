// The attribute set as the users' scene files and scripts know it: every attribute's long and
// short name, type, default, whether it is stored, whether the engine reads it through a getter,
// and the text of its add failure, in the order of addition, written out here and compared with
// the node's own table (which the attribute-set test in turn compares with the host's answers).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include "nodes/sculpt/MorvekNode2Attr.h"

using namespace MorvekAttr;

namespace {

// One expected row, held as plain words and flags rather than the node's own enumerators, so a
// change to the node's table cannot silently change the expectation with it. The rows below are
// brace-initialised by position. A new field therefore belongs at the same place in each row, and
// swapping the two bools or two of the strings would still compile and only show up as failed
// comparisons.
struct Documented {
    // Compared with the node's row and also used as the label of that row's failure messages.
    const char* longName;
    // Compared with case, so "useFl" and "uF2" must keep their capitals in both tables.
    const char* shortName;
    // The word typeWord gives for the row's type, followed by " array" when the row carries the
    // kArray flag. "float array" is thus the float type plus a flag and not a type of its own,
    // while "float2" and "int2" are types of their own.
    const char* type;      // "int", "float array", "MorvekBlindData", ...
    // Kept as text because one column has to hold numbers, booleans, a value shared by several
    // components ("512 each") and entries without a number. documentedNumber decides which of
    // these can be compared; a text it cannot read as a number takes the row out of the default
    // check, but not out of the other checks.
    const char* deflt;     // "none" and "host default" for values without a number
    // Must equal the row's own flag in both directions: a value that becomes stored fails the test
    // just as one that stops being stored.
    bool stored;
    // Also an exact match, so giving an attribute an engine getter, or taking it away, means
    // editing this column along with the node's table.
    bool engineGetter;
    // Matched character for character, including the newline that some texts end with and others
    // do not. Rewording or tidying a message in one table alone makes its row fail.
    const char* addFailure;
};

// Entry i is checked against kRows[i], so the position is part of the expectation: a new attribute
// goes in at the same index in both tables. The array takes its length from the initialiser, so a
// forgotten entry shows up as a wrong count at the start of the test and not as a blank row at the
// end. An entry with "each" gives one number that stands for all components of the attribute.
const Documented kDocumented[] = {
    {"inputGeom", "ig", "mesh", "none", true, false, "add inputGeom attribute."},
    {"inputGeomPreDef", "igp", "mesh", "none", true, false, "add inputGeomPreDef attribute."},
    {"outputGeom", "og", "mesh", "none", true, false, "add outputGeom attribute."},
    {"outputProxy", "op", "mesh", "none", true, false, "add outputProxy attribute."},
    {"inTime", "it", "time", "0", false, false, "add time attribute."},
    {"brush", "br", "float matrix", "host default", false, false, "add brush attribute."},
    {"worldToObj", "w2o", "float matrix", "host default", false, false, "add worldToObj attribute\n"},
    {"brushadj", "brj", "float matrix", "host default", false, false, "add brush adjustment attribute\n"},
    {"sculptMode", "sm", "int", "0", false, true, "add sculptMode attribute\n"},
    {"lastSculptMode1", "lm1", "int", "-1", true, false, "add lastSculptMode1 attribute\n"},
    {"lastSculptMode2", "lm2", "int", "-1", true, false, "add lastSculptMode2 attribute\n"},
    {"pushPullMode", "ppm", "int", "2", false, true, "add pushPullMode attribute\n"},
    {"paintPressMult", "pmu", "float array", "1.0", false, true, "add paintPressMult attribute\n"},
    {"toolSize", "tsz", "float array", "0.1", true, false, "add ToolSize attribute\n"},
    {"accumulate", "acc", "bool", "false", false, true, "add accumulate attribute\n"},
    {"symmetry", "sym", "int", "4", false, true, "add symmetry attribute\n"},
    {"fullRecEval", "fre", "bool", "true", true, true, "add fullRecEval attribute\n"},
    {"useFalloff", "useFl", "bool", "true", false, true, "add useFalloff attribute\n"},
    {"falloff", "fl", "curve ramp", "none", true, false, "add Falloff attribute\n"},
    {"useFalloff2", "uF2", "bool", "true", false, true, "add useFalloff2 attribute\n"},
    {"falloff2", "fl2", "curve ramp", "none", true, false, "add falloff2 attribute\n"},
    {"startX", "stX", "float", "0.0", false, false, "add startX attribute\n"},
    {"startY", "stY", "float", "0.0", false, false, "add startY attribute\n"},
    {"startZ", "stZ", "float", "0.0", false, false, "add startZ attribute\n"},
    {"screenx", "scx", "float", "0.0", false, false, "add screenX attribute\n"},
    {"screeny", "scy", "float", "0.0", false, false, "add screenY attribute\n"},
    {"blendTarg", "bt", "int", "0", true, false, "add blend target attribute\n"},
    {"blendSpace", "bs", "int", "2", true, true, "add BlendSpace attribute\n"},
    {"csSpace", "cs", "int", "1", true, true, "add CS Space attribute\n"},
    {"psdSpace", "pss", "int", "1", true, true, "add PSD Space attribute\n"},
    {"commnad", "cm", "int", "0", false, false, "add command attribute\n"},
    {"param0", "p0", "int", "0", false, false, "add param0 attribute\n"},
    {"param1", "p1", "float", "0.0", false, false, "add param1 attribute\n"},
    {"param2", "p2", "generic", "none", false, false, "add param2 attribute\n"},
    {"param3", "p3", "float", "0.0", false, false, "add param3 attribute."},
    {"execute", "ex", "int", "0", false, false, "add execute attribute."},
    {"execute0", "ex0", "int", "0", false, false, "add execute0 attribute."},
    {"lead", "le", "int", "0", false, false, "add lead attribute."},
    {"followers", "fo", "int", "0", false, false, "add followers attribute."},
    {"multiSculpt", "ms", "bool", "false", true, false, "add multi-sculpt attribute."},
    {"blindData", "bd", "MorvekBlindData", "none", true, false, "add blind data attribute."},
    {"displayCbk", "dcb", "MorvekSurfaceCallback", "none", false, false, "add displayCbk attribute."},
    {"stencilCbk", "scb", "MorvekStencilCallback", "none", false, false, "add sctencilCbk attribute."},
    {"refimageCbk", "rcb", "MorvekRefImageCallback", "none", false, false, "add refimageCbk attribute."},
    {"underNorm", "uwn", "bool", "false", false, true, "add m_moUnderNormals attribute."},
    {"underTangs", "uwt", "bool", "false", false, true, "add m_moUnderTangs attribute."},
    {"underSkin", "uws", "bool", "false", false, true, "add m_moUnderSkin attribute."},
    {"underSkinSolid", "uwd", "bool", "false", false, true, "add m_moUnderSkinSokid attribute."},
    {"underVect", "uwv", "bool", "false", false, true, "add m_moUnderVect attribute."},
    {"displayMode", "dimo", "int", "3", true, true, "add displayMode attribute."},
    {"useShaders", "glsl", "bool", "true", true, true, "add useShader attribute."},
    {"useShadow", "shdw", "bool array", "false", true, true, "add useShadow attribute."},
    {"shadowFilter", "shfl", "int", "7", true, true, "add shadowFilter attribute."},
    {"shadowAzm", "shaz", "int", "27", true, true, "add shadowAzm attribute."},
    {"shadowAlt", "shal", "int", "-142", true, true, "add shadowAlt attribute."},
    {"useSpecular", "spec", "bool", "true", true, true, "add useSpeculars attribute."},
    {"specularStren", "spst", "float", "0.45", true, true, "add specularStren attribute."},
    {"useDiffuse", "diff", "bool", "true", true, true, "add useDiffuse attribute."},
    {"cullBackface", "cull", "bool", "true", true, true, "add cullBackface attribute."},
    {"objectOpacity", "oo", "float", "1.0", true, true, "add objOpacity attribute."},
    {"useSSAO", "ssao", "bool array", "true", true, true, "add useSSAO attribute."},
    {"SSAOradius", "ssar", "float", "0.007", true, true, "add SSAOradius attribute."},
    {"SSAOsamples", "sssa", "int", "20", true, true, "add SSAOsamples attribute."},
    {"showTextures", "shtx", "bool", "false", true, true, "add ShowTextures attribute."},
    {"textureOpac", "txop", "float", "1.0", true, true, "add TextureOpac attribute."},
    {"subTracks", "st", "int array", "2", true, false, "add sub tracks attribute."},
    {"poseJointsOn", "pjo", "bool", "true", true, false, "add PoseJointsOn attribute."},
    {"groupsJointsOn", "gjo", "bool", "false", true, true, "add GroupsJointsOn attribute."},
    {"mixJointsOn", "mjo", "bool", "false", true, true, "add MixJointsOn attribute."},
    {"flexorJointsOn", "fjo", "bool", "true", true, false, "add FlexorJointsOn attribute."},
    {"hiActiveParts", "hiap", "bool", "true", true, true, "add HiActiveParts attribute."},
    {"rbfExponent", "exp", "float", "4.7", true, true, "add PoseRbfExp attribute."},
    {"rbfScale", "scl", "float", "1.0", true, true, "add PoseRbfScale attribute."},
    {"poseUseCache", "pouc", "bool", "false", true, true, "add poseUseCached attribute."},
    {"poseAnimOn", "poao", "int", "1", true, true, "add poseAnimOn attribute."},
    {"groupAnimOn", "grao", "int", "1", true, true, "add groupAnimOn attribute."},
    {"posesActive", "poac", "int", "0", true, false, "add posesActive attribute."},
    {"groupsActive", "grac", "int", "0", true, false, "add groupsActive attribute."},
    {"mixActive", "miac", "int", "0", true, false, "add mixActive attribute."},
    {"rezeActive", "maac", "int", "0", true, false, "add rezeActive attribute."},
    {"liveRbfUpdate", "live", "int", "0", true, true, "add liveRbfMode attribute."},
    {"poseWeightsBlurIter", "pwbi", "int", "100", true, false, "add PoseWeightsBlurIterations attribute."},
    {"groupTracks", "gt", "double array", "0.001", true, false, "add group tracks attribute."},
    {"mixTracks", "mt", "float array", "1.0", true, true, "add blend tracks attribute."},
    {"mixTargSpace", "mts", "int", "2", true, true, "blend targets space attribute."},
    {"mixTargComp", "mtc", "bool", "true", true, false, "blend targets compensation attribute."},
    {"mixTracksOn", "mto", "bool", "true", true, true, "add blend shapes On/Off attribute."},
    {"mixAutokey", "mak", "bool", "false", true, false, "addcblend shapes autokey attribute."},
    {"csAutokey", "cak", "bool", "false", true, false, "add CS autokey attribute."},
    {"wrapUVs", "wuv", "bool", "false", true, true, "add wrapUVs attribute"},
    {"UVchannel", "uv", "int", "0", true, true, "add UVchannel attribute"},
    {"objSmIt", "os", "int", "0", true, true, "add ObjSmIt attribute"},
    {"neutralize", "neu", "bool", "false", true, true, "add Neutralize attribute."},
    {"versionInt", "vi", "int", "0", true, false, "add version integer attribute."},
    {"versionStr", "vs", "string", "none", true, false, "add version string attribute."},
    {"rayPosX", "rpx", "float", "0.0", true, false, "add rayPosX attribute."},
    {"rayPosY", "rpy", "float", "0.0", true, false, "add rayPosY attribute."},
    {"rayPosZ", "rpz", "float", "0.0", true, false, "add rayPosZ attribute."},
    {"rayDirX", "rdx", "float", "0.0", true, false, "add rayDirX attribute."},
    {"rayDirY", "rdy", "float", "0.0", true, false, "add rayDirY attribute."},
    {"rayDirZ", "rdz", "float", "0.0", true, false, "add rayDirZ attribute."},
    {"usePatterns", "upt", "bool", "false", false, false, "add usePatterns attribute."},
    {"quickFlatten", "qfn", "bool", "false", false, true, "add quickFlatten attribute."},
    {"brushSmoothIterations", "bsmi", "int", "1", true, false, "add numBrushSmoothIterations attribute."},
    {"brushSharpenIterations", "bshi", "int", "1", true, false, "add numBrushSharpenIterations attribute."},
    {"sculptSmoothIterations", "ssmi", "int", "1", true, false, "add numSculptSmoothIterations attribute."},
    {"sculptSharpenIterations", "sshi", "int", "1", true, false, "add numSculptSharpenIterations attribute."},
    {"brushNorm", "brnm", "float3", "0.0 each", false, false, "add brushNormal attribute."},
    {"alignToMotion", "aptm", "bool", "true", true, true, "add alingToMotion attribute."},
    {"colorAsAlpha", "csa", "bool", "false", true, true, "add colorAsAlpha attribute."},
    {"patternMode", "pmod", "int", "0", true, true, "add patternMode attribute."},
    {"projectiveTiling", "pptg", "int2", "1 each", true, true, "add projectiveTiling attribute."},
    {"projectiveTilingFit", "pptf", "bool", "true", true, true, "add projectiveTilingFit attribute."},
    {"projectiveSize", "ppsz", "float2", "1.0 each", true, true, "add projectiveSize attribute."},
    {"projectiveConstrain", "ppcn", "bool", "true", true, false, "add rojectiveConsrtain attribute."},
    {"projectiveRot", "ppro", "float", "0.0", true, true, "add projectiveRot attribute."},
    {"projectiveOpac", "ppop", "float", "0.2", true, true, "add projectiveOpac attribute."},
    {"porjEditMush", "prem", "bool", "false", false, true, "add ProjEditMush attribute."},
    {"uvsetpatternOpac", "usop", "float", "0.2", true, true, "add UVsetpattrnOpac attribute."},
    {"showProjBackground", "shpb", "bool", "false", true, true, "add showProjBackground attribute."},
    {"randPatternRotation", "rndr", "bool", "false", true, true, "add RandRotPattern attribute."},
    {"randPatternOffset", "rndo", "bool", "false", true, true, "add RandOffsPattern attribute."},
    {"randPatternScale", "rnds", "bool", "false", true, true, "add RandScalePattern attribute."},
    {"maxPatternRotation", "mapr", "int", "90", true, true, "add MaxRandRotPattern attribute."},
    {"maxPatternOffset", "mapo", "float", "1.0", true, true, "add MaxRandOffsPattern attribute."},
    {"minPatternScale", "mips", "float", "0.0", true, true, "add MinRandScalePattern attribute."},
    {"maxPatternScale", "maps", "float", "1.0", true, true, "add MaxRandScalePattern attribute."},
    {"patternUVchannel", "puv", "int", "0", true, true, "add PatternUVchannel attribute."},
    {"texChannel", "tch", "int", "1", true, true, "add TexChannel attribute."},
    {"affectGeometry", "affg", "bool", "true", true, true, "add affectGeometry attribute."},
    {"affectVertColor", "affc", "bool", "false", true, true, "add affectVertColor attribute."},
    {"affectStencil", "affs", "bool", "false", true, true, "add affectStencil attribute."},
    {"affectTexture", "afft", "bool", "false", true, true, "add affectTexture attribute."},
    {"affectTexStencil", "aftc", "bool", "false", true, true, "add affectTexStencil attribute."},
    {"vertColorStrength", "cols", "float array", "1.0", true, true, "add vertColorStrength attribute."},
    {"textureStrength", "texs", "float array", "1.0", true, true, "add textureStrength attribute."},
    {"vertexPaintColor", "vcol", "float3", "1.0 each", true, true, "add vertexPaintColor attribute."},
    {"screenOffset", "sofs", "float2", "0.0 each", true, true, "add screenUVOffset attribute."},
    {"useStencil", "sten", "bool", "false", true, true, "add useStencil attribute."},
    {"invertStencil", "istn", "bool", "false", true, true, "add doInvertStencil attribute."},
    {"useChainPatterns", "chpt", "bool", "false", true, true, "add useChaninPatterns attribute."},
    {"doSmoothGeomSubdivs", "smgs", "bool", "true", true, true, "add doSmoothGeomSubdivs attribute."},
    {"doSmoothColorSubdivs", "smcs", "bool", "false", true, true, "add doSmoothColorSubdivs attribute."},
    {"doSmoothUVSubdivs", "smuv", "bool", "false", true, true, "add doSmoothUVSubdivs attribute."},
    {"numViewSubdivLvls", "nvsl", "int", "1", true, true, "add numViewSubdivLvls attribute."},
    {"forceRenderTopLevel", "frtl", "bool", "true", true, true, "add ForceRenderTopLevel attribute."},
    {"numRenderSubdivLvls", "nrsl", "int", "0", true, true, "add numRenderSubdivLvls attribute."},
    {"doKeepSmGroups", "ksmg", "bool", "false", true, true, "add doKeepSmGroups attribute."},
    {"doSmoothProtectOpenEdges", "spoe", "bool", "true", true, true, "add doSmoothProtectOpenEdges attribute."},
    {"doSymmetrySnapping", "syms", "bool", "false", true, true, "add doSymmetrySnapping attribute."},
    {"symmetrySnapRadius", "snar", "float", "10.0", true, true, "add symmetrySnapRadius attribute."},
    {"bakeTexSize", "btxs", "int2", "512 each", true, false, "add BakeTexSize attribute."},
    {"bakeTexUVChannel", "buvc", "int", "0", true, false, "add BakeChannel attribute."},
    {"bakeNormalSpace", "bnsp", "int", "1", true, false, "add BakeNormSpace attribute."},
    {"bakeNormalLevel", "bnrl", "int", "0", true, false, "add BakeNormLevel attribute."},
    {"bakeNormalFile", "bnfl", "string", "none", true, false, "add BakeNormFile attribute."},
    {"bakeDispDoStren", "bdds", "bool", "true", true, false, "add BakeDispDoStren attribute."},
    {"bakeDispStrenRange", "bdsr", "int", "2", true, false, "add BakeDispStrenRange attribute."},
    {"bakeDispStrenFile", "bsdf", "string", "none", true, false, "add BakeDispStrenFile attribute."},
    {"bakeDispDoDirs", "bddd", "bool", "false", true, false, "add BakeDispDoDirs attribute."},
    {"bakeDispDirSpace", "bdde", "int", "1", true, false, "add BakeDispDirsSpace attribute."},
    {"bakeDispDirsFile", "bddf", "string", "none", true, false, "add BakeDispDirsFile attribute."},
    {"bakeVertColorFile", "bvcf", "string", "none", true, false, "add BakeVertColorFile attribute."},
    {"dimpDispFile", "didf", "string", "none", true, false, "add DispImpDispFile attribute."},
    {"dimpDirFile", "dinf", "string", "none", true, false, "add DispImpNormFile attribute."},
    {"dipImpDirKind", "didk", "int", "1", true, false, "add DispImpNormKind attribute."},
    {"dispImpDirSpace", "dids", "int", "1", true, false, "add DispImpNormSpace attribute."},
    {"dispImpUVChan", "diuv", "int", "0", true, false, "add DispImpUVChan attribute."},
    {"dispImpStrength", "disr", "float", "1.0", true, false, "add DispImpStrength attribute."},
    {"dispImpCenter", "dice", "int", "1", true, false, "add DispImpCenter attribute."},
    {"refimageSize", "ris", "float2", "0.05 each", true, true, "add refImageSize attribute."},
    {"refimageConstrain", "ric", "bool", "false", true, false, "add refImageConsrain attribute."},
    {"refimageRot", "rir", "int", "0", true, true, "add refImageRot attribute."},
    {"refimageOpac", "rio", "float", "0.2", true, true, "add refImageOpac attribute."},
    {"dynMasksOn", "dmo", "int", "0", true, true, "add dynMasksOn attribute."},
    {"dynMaskActive", "dma", "int", "0", true, true, "add dynMaskActive attribute."},
    {"dynMaksGamma", "dmg", "float", "0.0", true, true, "add dynMaskGamma attribute."},
    {"dynMaksCeiling", "dmc", "float", "0.3", true, true, "add dynMaskCeiling attribute."},
    {"dynMaskAlt", "dml", "int", "0", true, true, "add dynMaskAlt attribute."},
    {"dynMaskAzm", "dmz", "int", "-85", true, true, "add dynMaskAzm attribute."},
};

// Translates the node's type into the vocabulary of the expected table. It knows nothing about
// arrays, since that is a flag on the row and not part of the type; the caller adds the suffix.
// The switch has no default label, which lets a compiler that checks enum switches point out a
// newly added type that has no word here.
std::string typeWord(Type t) {
    switch (t) {
    case Type::Int: return "int";
    case Type::Float: return "float";
    case Type::Double: return "double";
    case Type::Bool: return "bool";
    // The component count is part of the word, so an attribute that changes from two components to
    // three, or from a pair to a single value, fails on its type even if the default number stays
    // the same.
    case Type::Int2: return "int2";
    case Type::Float2: return "float2";
    case Type::Float3: return "float3";
    case Type::Mesh: return "mesh";
    case Type::String: return "string";
    case Type::FloatMatrix: return "float matrix";
    case Type::DoubleMatrix: return "double matrix";
    case Type::Time: return "time";
    case Type::CurveRamp: return "curve ramp";
    case Type::Generic: return "generic";
    // This word and the three callback words below are kept distinct from one another. With one
    // shared word for all four, two callback attributes could exchange their types and the
    // comparison would still pass.
    case Type::BlindData: return "MorvekBlindData";
    case Type::SurfaceCallback: return "MorvekSurfaceCallback";
    case Type::StencilCallback: return "MorvekStencilCallback";
    case Type::RefImageCallback: return "MorvekRefImageCallback";
    }
    // Reached only by a value that none of the cases names. Without it control would run off the
    // end of a function that must return a string, which is undefined behaviour. No expected row
    // uses "?", so such a type fails its row's comparison with a readable message.
    return "?";
}

// The documented default as a number: "true"/"false", a number, or a number followed by "each".
bool documentedNumber(const std::string& text, double& v) {
    // The two words have to be caught before the numeric parse: strtod converts nothing from
    // "true", so boolean defaults would otherwise count as having no number and go unchecked. They
    // become 1.0 and 0.0 so that they can share the numeric comparison with the other defaults.
    if (text == "true" || text == "false") {
        v = text == "true" ? 1.0 : 0.0;
        return true;
    }
    // Receives the place where parsing stopped, which is the only way to tell a real "0" from a
    // text that holds no number, since strtod answers 0 for both.
    char* end = nullptr;
    // Parsing stops at the first character that cannot belong to the number. "512 each" gives 512
    // with the end at the space, "-142" gives -142 with the end at the terminator, and "none"
    // gives 0 with the end still at the start.
    v = std::strtod(text.c_str(), &end);
    // True as soon as anything was converted; text after the number is accepted without a look,
    // which is what lets "1.0 each" through. On false, v has already been overwritten with 0, so a
    // caller must test the result before using v.
    return end != text.c_str();
}

}  // namespace

// Walks both tables in step and compares them field by field. The field checks are EXPECTs, so one
// run reports each difference in a row and goes on to the next row.
TEST(DocumentedAttributes, EveryRowInTheOrderOfAddition) {
    // This has to be an ASSERT, as the loop indexes both tables up to kAttrCount: with too few
    // expected rows it would read past the end of kDocumented, and surplus rows would never be
    // looked at. The cast keeps both sides unsigned for the comparison.
    ASSERT_EQ(sizeof kDocumented / sizeof kDocumented[0], static_cast<std::size_t>(kAttrCount));
    for (int i = 0; i < kAttrCount; ++i) {
        const Documented& d = kDocumented[i];
        const Row& r = kRows[i];
        // Added to each failure inside this iteration. The number counts from 1, so i = 0 reads "1
        // inputGeom". The name comes from the expected table, so when two rows are swapped the
        // message says which attribute belonged at this place.
        SCOPED_TRACE(std::to_string(i + 1) + " " + d.longName);
        // The STREQ form compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses, which differ between the two tables even when the texts agree.
        EXPECT_STREQ(r.longName, d.longName);
        EXPECT_STREQ(r.shortName, d.shortName);
        // The flags share one integer, so the bit is masked out and turned into a bool; other
        // flags on the same row have no influence here.
        const bool array = (r.flags & kArray) != 0;
        // The parentheses are needed because + binds tighter than ?:. For useShadow, Type::Bool
        // gives "bool" and the flag adds " array", which equals the expected "bool array". The
        // left side is a std::string, so this EXPECT_EQ compares contents.
        EXPECT_EQ(typeWord(r.type) + (array ? " array" : ""), d.type);
        EXPECT_EQ(r.stored, d.stored);
        EXPECT_EQ(r.engineGetter, d.engineGetter);
        EXPECT_STREQ(r.addFailure, d.addFailure);
        double v = 0.0;
        // For "none" and "host default" the numeric check is skipped and the row's own default is
        // not looked at; the checks above still apply to such a row.
        if (documentedNumber(d.deflt, v)) {
            // The tolerance is a millionth of the value plus a tiny fixed part. For 0.45 it is
            // about 4.5e-7, wide enough for a number rounded to float; for 512 it is about 5e-4,
            // so an integer that is off by one still fails. The fixed part leaves some room when
            // the default is 0, and fabs keeps the tolerance positive for defaults such as -142.
            EXPECT_NEAR(r.deflt, v, 1e-6 * std::fabs(v) + 1e-9) << d.deflt;
        }
    }
}

// Only the four arrays named for it drop an element when its connection breaks, and only the
// three track arrays are keyable.
TEST(DocumentedAttributes, KeyableAndDeletedOnDisconnect) {
    // Reads the node's table alone: the expected rows have no column for these two flags, so the
    // expectation is spelled out by name in the loop.
    for (int i = 0; i < kAttrCount; ++i) {
        // A std::string copy, so that the == comparisons below look at the characters and not at
        // pointers.
        const std::string name = kRows[i].longName;
        SCOPED_TRACE(name);
        // Renaming one of these attributes in the node's table means renaming it here too;
        // otherwise the row counts as an ordinary one and its flags are reported as unexpected.
        const bool track = name == "subTracks" || name == "groupTracks" || name == "mixTracks";
        // Comparing for equality checks both directions on each row: a track array that lacks the
        // flag fails, and so does any other attribute that has it.
        EXPECT_EQ((kRows[i].flags & kKeyable) != 0, track);
        // The two flags are tested apart because toolSize separates them: it must drop its
        // elements on disconnect and yet not be keyable. Other arrays, such as paintPressMult, are
        // expected to have neither flag.
        EXPECT_EQ((kRows[i].flags & kDeleteOnDisconnect) != 0, track || name == "toolSize");
    }
}
