// The sculpt tool's context command: its flag table and the orders in which edits and queries
// examine the flags, the conversions it makes, the name index it keeps, its redraws, and its
// refusal of arguments the tool cannot take.
#include <cmath>
#include <map>
#include "tools/tests/ToolSettingsFixture.h"

using namespace toolsettingstest;
using sculpttooltest::RealNode;
using sculpttooltest::ToolSession;
using reze::testing::Line;

namespace {

// A row is compared with the syntax entry at the same position, so a flag inserted in the middle
// shifts the rows after it. An empty kinds string stands for a flag without arguments, and letters
// follow argument order: "US" is an unsigned number and then a string, "DDD" three doubles.
struct FlagRow {
    const char* shortName;
    const char* longName;
    const char* kinds;  // one letter per argument: B boolean, L long, D double, S string, U unsigned
};

// The command's flags as MEL knows them, in the order of its syntax.
const FlagRow kExpectedFlags[] = {
    {"uf", "useFalloff", "B"},
    {"uf2", "useFalloff2", "B"},
    {"is", "iconSize", "D"},
    {"is2", "iconSize2", "D"},
    {"bm", "brushMode", "U"},
    {"ff", "falloff", "S"},
    {"ff2", "falloff2", "S"},
    {"nt", "numtargs", "U"},
    {"tn", "targname", "S"},
    {"np", "numposes", "U"},
    {"pn", "posename", "S"},
    {"nm", "nummix", "U"},
    {"mn", "mixname", "S"},
    {"bt", "blendtarg", "U"},
    {"bs", "blendspace", "U"},
    {"ni", "nameidx", "U"},
    {"rt", "resizeTool", "B"},
    {"ts", "trackStencil", "B"},
    {"rs", "rotateStencil", "B"},
    {"ss", "resizeStencil", "B"},
    {"os", "reopacStencil", "B"},
    {"ppm", "pushPullMode", "U"},
    {"ppr", "paintPressure", "D"},
    {"acc", "accumulate", "B"},
    {"sym", "symmetry", "U"},
    {"sys", "symmetrySnap", "B"},
    {"syr", "symmetrySnapRadius", "D"},
    {"npt", "numpatterns", "U"},
    {"apt", "addpattern", ""},
    {"dpt", "delpattern", "U"},
    {"spt", "selpattern", "U"},
    {"hpt", "hitpattern", "U"},
    {"gpn", "getpatternname", "U"},
    {"spn", "setpatternname", "US"},
    {"lpt", "loadpattern", "US"},
    {"psw", "patternswatch", "L"},
    {"psn", "patternswatchname", "U"},
    {"prr", "patternRndRotation", "B"},
    {"pro", "patternRndOffset", "B"},
    {"prs", "patternRndScale", "B"},
    {"pao", "patternMaxOffset", "D"},
    {"par", "patternMaxRotation", "U"},
    {"pis", "patternMinScale", "D"},
    {"pas", "patternMaxScale", "D"},
    {"p2m", "pattern2Motion", "B"},
    {"pch", "patternChainStamps", "B"},
    {"csa", "colorAsAlpha", "B"},
    {"pmd", "patternMode", "U"},
    {"prw", "projPatternWidht", "D"},
    {"prh", "projPatternHeight", "D"},
    {"prc", "projPatternConstrain", "B"},
    {"prt", "projPatternRot", "L"},
    {"prp", "projPatternOpac", "D"},
    {"pem", "projEditMush", "B"},
    {"pcm", "projClearMush", ""},
    {"pru", "projPatternUTiling", "L"},
    {"prv", "projPatternVTiling", "L"},
    {"prf", "projPatternTilingFit", "B"},
    {"puv", "patternUVchannel", "U"},
    {"pso", "uvsetPatternOpac", "D"},
    {"qfn", "quickFlatten", "B"},
    {"ch", "channel", "U"},
    {"avg", "affectgeometry", "B"},
    {"avc", "affectvertcolor", "B"},
    {"avs", "affectstencil", "B"},
    {"avt", "affecttexture", "B"},
    {"ats", "affecttexsten", "B"},
    {"im", "isMulti", ""},
    {"vc", "vertexcolor", "DDD"},
    {"vcr", "vertexcolor_r", "D"},
    {"vcg", "vertexcolor_g", "D"},
    {"vcb", "vertexcolor_b", "D"},
    {"cvc", "clearvertcolor", ""},
    {"fvc", "fillvertcolor", ""},
    {"ivc", "imporvertcolor", "S"},
    {"ste", "usestencil", "B"},
    {"uwn", "underNorms", "B"},
    {"uwt", "underTangs", "B"},
    {"uws", "underSkin", "B"},
    {"uvd", "underSkinSolid", "B"},
    {"uwv", "underVect", "B"},
    {"dim", "displayMode", "U"},
    {"gls", "useShaders", "B"},
    {"shd", "useShadow", "B"},
    {"sok", "shadowOK", ""},
    {"shf", "shadowFilter", "U"},
    {"shz", "shadowAzm", "L"},
    {"shl", "shadowAlt", "L"},
    {"spe", "useSpeculars", "B"},
    {"sps", "specularStren", "D"},
    {"dif", "useDiffuse", "B"},
    {"cbf", "cullBackface", "B"},
    {"oo", "objOpacity", "D"},
    {"us", "useSSAO", "B"},
    {"ook", "ssaoOK", ""},
    {"sr", "SSAOrad", "D"},
    {"sa", "SSAOsamples", "U"},
    {"txs", "showTextures", "B"},
    {"txo", "textureOpacity", "D"},
    {"hs", "hideSelected", ""},
    {"sh", "showHidden", ""},
    {"ih", "invertHidden", ""},
    {"sn", "selectNone", ""},
    {"es", "expandSel", ""},
    {"re", "reduceSel", ""},
    {"cda", "cleardelta", ""},
    {"ida", "invertdelta", ""},
    {"fda", "filldelta", ""},
    {"c2s", "colorToStencil", ""},
    {"s2c", "stencilToColor", ""},
    {"nuv", "numUVSets", ""},
    {"uvn", "uvSetName", "U"},
    {"bnr", "bakeNormals", ""},
    {"bdp", "bakeDisplacement", ""},
    {"bvc", "bakeVertColor", ""},
    {"btw", "bakeTexWidth", "U"},
    {"bth", "bakeTexHeight", "U"},
    {"bnc", "bakeNormsUVchan", "U"},
    {"bns", "bakeNormsSpace", "U"},
    {"bnl", "bakeNormsLevel", "U"},
    {"bnf", "bakeNormsFile", "S"},
    {"bds", "bakeDispDoStren", "B"},
    {"bsr", "bakeDispStrenRange", "U"},
    {"bsf", "bakeDispStrenFile", "S"},
    {"bdd", "bakeDispDoDirs", "B"},
    {"bde", "bakeDispDirSpace", "U"},
    {"bdf", "bakeDispDirFile", "S"},
    {"bcf", "bakeVertColFile", "S"},
    {"nri", "numRefImgs", ""},
    {"rie", "refImgEmpty", "U"},
    {"rii", "refImgSwatch", "U"},
    {"ris", "refImgSwatchFile", "U"},
    {"ril", "loadRefImg", "US"},
    {"rit", "refImgHit", "L"},
    {"riw", "refImgWidht", "D"},
    {"rih", "refImgHeight", "D"},
    {"ric", "refImgConstrain", "B"},
    {"rir", "refImgRot", "L"},
    {"rio", "refImgOpac", "D"},
    {"bi", "brushImage", ""},
};

// Short names in the order in which an edit looks for them, which is not the table's order: the
// table starts with "uf", this list with "is". The order is behaviour, since it decides which of
// several flags in one call applies; "avg" stands before "avs", so geometry wins over stencil.
// Flags that only answer queries, such as "ff", "nt" and "vcr", are absent.
const char* const kExpectedEditOrder[] = {
    "is", "is2", "ppr", "uf", "uf2", "bm", "ppm", "acc", "bt", "bs", "sym", "sys", "syr", "ni", "rt", "ts",
    "rs", "ss", "os", "apt", "dpt", "spt", "hpt", "spn", "lpt", "prr", "pro", "prs", "par", "pao", "pis", "pas",
    "p2m", "pch", "csa", "pmd", "prw", "prh", "prc", "prt", "prp", "pem", "pcm", "pso", "pru", "prv", "prf",
    "puv", "qfn", "ch", "avg", "avc", "avs", "avt", "ats", "vc", "cvc", "fvc", "ivc", "ste", "uwn", "uwt",
    "uws", "uvd", "uwv", "dim", "gls", "shd", "shf", "shz", "shl", "spe", "sps", "dif", "cbf", "oo", "us", "sr",
    "sa", "txs", "txo", "hs", "sh", "ih", "sn", "es", "re", "cda", "fda", "ida", "c2s", "s2c", "bnr", "bdp",
    "bvc", "btw", "bth", "bnc", "bns", "bnl", "bnf", "bds", "bsr", "bsf", "bdd", "bde", "bdf", "bcf", "ril",
    "rit", "riw", "rih", "ric", "rir", "rio",
};

// The same for queries, with its own small differences: "acc" comes before "ppm" and "bns" before
// "bnc", the reverse of the edit order. Actions such as "cda" and "fvc" are absent, and so is
// "ni", which is why a query of the name index gives an empty result further down.
const char* const kExpectedQueryOrder[] = {
    "is", "is2", "ppr", "uf", "uf2", "bm", "acc", "ppm", "ff", "ff2", "bt", "bs", "sym", "sys", "syr", "nt",
    "tn", "np", "pn", "nm", "mn", "npt", "gpn", "psw", "psn", "spt", "prr", "pro", "prs", "par", "pao", "pis",
    "pas", "p2m", "pch", "csa", "pmd", "prw", "prh", "prc", "prt", "prp", "pem", "pso", "pru", "prv", "prf",
    "puv", "qfn", "ch", "avg", "avc", "avs", "avt", "ats", "im", "vcr", "vcg", "vcb", "ste", "uwn", "uwt",
    "uws", "uvd", "uwv", "dim", "gls", "shd", "sok", "shf", "shz", "shl", "spe", "sps", "dif", "cbf", "oo",
    "us", "ook", "sr", "sa", "nuv", "txs", "txo", "uvn", "btw", "bth", "bns", "bnc", "bnl", "bnf", "bds", "bsr",
    "bsf", "bdd", "bde", "bdf", "bcf", "nri", "rie", "rii", "ris", "rit", "riw", "rih", "ric", "rir", "rio",
    "bi",
};

// A type outside the five becomes '?', a letter that no expected row contains, so a flag declared
// with another argument type fails the comparison instead of passing unnoticed.
char kindLetter(MSyntax::MArgType t) {
    switch (t) {
    case MSyntax::kBoolean: return 'B';
    case MSyntax::kLong: return 'L';
    case MSyntax::kDouble: return 'D';
    case MSyntax::kString: return 'S';
    case MSyntax::kUnsigned: return 'U';
    default: return '?';
    }
}

// Copies the names into strings so that two lists are compared by their text; comparing the arrays
// directly would compare pointers.
std::vector<std::string> listOf(const char* const* names, unsigned int n) { return {names, names + n}; }

// The flags are read back from the command's own syntax object, so appendSyntax has to succeed
// before anything else is looked at; hence the fatal assertion on it.
TEST(ContextCommandFlags, SyntaxAndExaminationOrdersFollowTheFlagTable) {
    MorvekToolContextCmd cmd;
    ASSERT_TRUE(cmd.appendSyntax());
    const std::vector<MSyntax::Flag>& flags = cmd.syntax().flags;
    // Fatal, because the loop below indexes the expected rows with the position of the actual
    // flags and would run past the table if the command had more of them.
    ASSERT_EQ(flags.size(), std::size(kExpectedFlags));
    for (size_t i = 0; i < flags.size(); ++i) {
        std::string kinds;
        for (MSyntax::MArgType t : flags[i].args) kinds += kindLetter(t);
        EXPECT_EQ(flags[i].shortName, kExpectedFlags[i].shortName) << i;
        EXPECT_EQ(flags[i].longName, kExpectedFlags[i].longName) << i;
        EXPECT_EQ(kinds, kExpectedFlags[i].kinds) << kExpectedFlags[i].longName;
    }
    // Filled by editOrder with the length of its list and then overwritten by queryOrder, so each
    // list has to be compared before the next call.
    unsigned int n = 0;
    const char* const* order = MorvekToolContextCmd::editOrder(n);
    EXPECT_EQ(listOf(order, n), listOf(kExpectedEditOrder, std::size(kExpectedEditOrder)));
    order = MorvekToolContextCmd::queryOrder(n);
    EXPECT_EQ(listOf(order, n), listOf(kExpectedQueryOrder, std::size(kExpectedQueryOrder)));
}

// ------------------------------------------------------------------------- without a node

struct NoNode : ToolSession {
    // Clearing the selection before the tool is activated leaves it with no sculpt node. The
    // assertions hold that precondition: a fatal failure in SetUp keeps the test body from
    // running, so no test here dereferences a missing tool or works on a node by accident.
    void SetUp() override {
        makeTool();
        run("select -cl; setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
        ASSERT_TRUE(tool()->node.isNull());
    }
    // The flags go in front of the context's name, so a query flag's optional index can be part of
    // the string, and the result comes back as text. Numbers are therefore parsed with stod where
    // a tolerance is needed.
    std::string q(const std::string& flags) { return run("MorvekToolContext -q " + flags + " MorvekToolContext1"); }
};

TEST_F(NoNode, QueriesAnswerTheToolsFallbacksAndEditsChangeNothing) {
    EXPECT_NEAR(std::stod(q("-iconSize")), 0.6, 1e-6);
    EXPECT_NEAR(std::stod(q("-is2")), 0.6, 1e-6);
    EXPECT_EQ(q("-targname"), "none");
    EXPECT_EQ(q("-getpatternname"), "undef");
    EXPECT_EQ(q("-selpattern"), "-1");
    EXPECT_EQ(q("-refImgHit"), "1");
    // The query speaks in percent while the tool keeps a fraction, so the 100 read here
    // corresponds to a width of 1.0.
    EXPECT_NEAR(std::stod(q("-refImgWidht")), 100.0, 1e-4);
    EXPECT_EQ(q("-bakeNormsFile"), "undef");
    // The count is taken after the queries and compared at the end, so that it covers the edit and
    // the query after it: a setter and an action without a node have to do nothing and also stay
    // silent.
    const size_t errors = s.lines(Line::kError).size();
    run("MorvekToolContext -e -iconSize 0.4 -cleardelta MorvekToolContext1");
    EXPECT_NEAR(std::stod(q("-iconSize")), 0.6, 1e-6);
    EXPECT_EQ(s.lines(Line::kError).size(), errors);
}

// The falloff query hands the UI's curve to the tool, empty or not.
TEST_F(NoNode, FalloffQueryPassesTheCurveOnAndAnswersWhetherItHasPoints) {
    // Two points go in, and the length of the tool's curve shows that the query itself fetched
    // them: no edit ran in between.
    setCurve("MorvekGetFalloffCurve", {"1,0,1", "0,1,1"});
    EXPECT_EQ(q("-falloff"), "1");
    EXPECT_EQ(tool()->getFalloffCurve().length(), 2u);
    // Redefines the procedure to return an empty array. The answer turns to 0 and the tool's curve
    // is emptied too; a query that skipped empty curves would leave the two earlier points in
    // place.
    run("global proc string[] MorvekGetFalloffCurve() { string $c[]; return $c; }");
    EXPECT_EQ(q("-falloff"), "0");
    EXPECT_EQ(tool()->getFalloffCurve().length(), 0u);
    // The second falloff has its own procedure and its own curve. One point is already enough for
    // the answer 1.
    setCurve("MorvekGetFalloffCurve2", {"0.5,0.5,1"});
    EXPECT_EQ(q("-falloff2"), "1");
    EXPECT_EQ(tool()->getFalloff2Curve().length(), 1u);
    // The edit form does nothing.
    setCurve("MorvekGetFalloffCurve2", {"1,0,1", "0,1,1"});
    // The flag is declared with a string argument, so the edit needs some word, here x. The
    // procedure now offers two points, and the length staying at 1 shows that the edit did not
    // fetch them.
    run("MorvekToolContext -e -falloff2 x MorvekToolContext1");
    EXPECT_EQ(tool()->getFalloff2Curve().length(), 1u);
}

// ------------------------------------------------------------------------------ the protocol

TEST_F(ProtocolSession, BrushImageQueryRebuildsTheImageAndAnswersTrue) {
    EXPECT_EQ(query("-brushImage"), "1");
    bool sent = false;
    // Searches the whole record because the exchange may be surrounded by other writes; the test
    // asks only that it took place, not where.
    for (const Write& w : record()) sent = sent || w == Write{217, "ex0", 133333};
    EXPECT_TRUE(sent);
}

// The name index stays with the command between calls; without an edit it is 0.
TEST_F(ProtocolSession, NameQueriesUseTheStoredNameIndex) {
    // The answers in this session have the form code/index, so one string shows both which
    // exchange ran and which index went with it. Before the edit the index is 0, giving 7/0; after
    // -nameidx 3 the same query gives 7/3, and the two other name queries use that 3 as well.
    EXPECT_EQ(query("-targname"), "7/0");
    edit("-nameidx 3");
    EXPECT_EQ(query("-targname"), "7/3");
    EXPECT_EQ(query("-posename"), "135/3");
    EXPECT_EQ(query("-mixname"), "223/3");
    // Looks at the last write only, so it has to follow the -mixname query directly; another
    // exchange in between would put its own write at the end.
    EXPECT_EQ(record().back(), (Write{223, "ex0", 800}));
    // A query of the index itself has no result.
    EXPECT_EQ(query("-nameidx"), "");
}

// Unlike the name queries, these take the index as an argument of the query itself: 4 gives 84/4.
// Without one they use 0 and not the index of the call before, as the second line shows by giving
// 84/0 right after a query for 4.
TEST_F(ProtocolSession, IndexedQueriesTakeTheirIndexOrTheFirst) {
    EXPECT_EQ(query("-getpatternname 4"), "84/4");
    EXPECT_EQ(query("-getpatternname"), "84/0");
    EXPECT_EQ(query("-uvSetName 1"), "123/1");
    EXPECT_EQ(query("-refImgSwatchFile 2"), "170/2");
    EXPECT_EQ(query("-refImgEmpty 1"), "0");
    EXPECT_EQ(query("-refImgEmpty 2"), "1");
    EXPECT_EQ(query("-patternswatch 5"), "1");
}

// Redraws follow the marked edits only.
TEST_F(ProtocolSession, OnlyMarkedEditsRedrawTheViews) {
    struct Case {
        const char* flags;
        bool redraws;
    };
    for (const Case& c : {Case{"-clearvertcolor", false}, Case{"-fillvertcolor", true}, Case{"-cleardelta", true},
                          Case{"-bakeNormals", false}, Case{"-hideSelected", true}, Case{"-addpattern", false}}) {
        // Made anew for each case, so redraws caused by one edit are not counted for the next. The
        // check below asks whether there was a redraw, not how many.
        RedrawCounter counter;
        edit(c.flags);
        EXPECT_EQ(counter.count > 0, c.redraws) << c.flags;
    }
}

// ---------------------------------------------------------------------- on the sculpt node

TEST_F(RealNode, ToolSizeIsADiameterAndDoesNotEndTheEdit) {
    setTool();
    // With sculptMode at 3 the size in use is element 3 of toolSize. Element 0 gets a value of its
    // own so that a write to the wrong element would be noticed.
    run("setAttr n.sculptMode 3; setAttr n.toolSize[0] 0.3");
    // The size is given as a diameter and stored as a radius: 0.4 becomes 0.2 in toolSize[3], and
    // the query doubles it back to 0.4. -accumulate in the same call applies too, because the size
    // flag lets the edit go on to the flags behind it.
    run("MorvekToolContext -e -iconSize 0.4 -accumulate true MorvekToolContext1");
    EXPECT_NEAR(std::stod(run("getAttr n.toolSize[3]")), 0.2, 1e-6);
    EXPECT_NEAR(std::stod(run("getAttr n.toolSize[0]")), 0.3, 1e-6);
    EXPECT_EQ(run("getAttr n.accumulate"), "1");
    EXPECT_NEAR(std::stod(run("MorvekToolContext -q -iconSize MorvekToolContext1")), 0.4, 1e-6);
}

TEST_F(RealNode, OnlyTheFirstFlagInEditOrderApplies) {
    setTool();
    // Both plugs start opposite to what the call asks for, so each outcome is visible. The stencil
    // flag is typed first, but "avg" precedes "avs" in the edit order: affectGeometry goes from 1
    // to 0, and the edit ends there with affectStencil still 0.
    run("setAttr n.affectGeometry 1; setAttr n.affectStencil 0");
    run("MorvekToolContext -e -affectstencil true -affectgeometry false MorvekToolContext1");
    EXPECT_EQ(run("getAttr n.affectGeometry"), "0");
    EXPECT_EQ(run("getAttr n.affectStencil"), "0");
}

TEST_F(RealNode, ReferenceImageSizeIsAPercentage) {
    setTool();
    run("MorvekToolContext -e -refImgWidht 50 MorvekToolContext1");
    // Reads the tool directly as well as through the query; a query alone would also pass if 50
    // were stored and returned unscaled.
    EXPECT_NEAR(tool()->getRefimageWidth(), 0.5f, 1e-6);
    EXPECT_NEAR(std::stod(run("MorvekToolContext -q -refImgWidht MorvekToolContext1")), 50.0, 1e-4);
}

// ------------------------------------------------------------------------------- bad input

// What the queries answer, as a picture of the tool's settings.
std::map<std::string, std::string> snapshot(RealNode& t) {
    // Answers are kept as the text the command returns, so two pictures are equal only if every
    // listed answer is the same to the last digit. A new range or type check is covered only if
    // its flag is listed here.
    const char* const flags[] = {"-iconSize", "-brushMode", "-paintPressure", "-accumulate", "-affectgeometry",
                                 "-blendtarg", "-symmetrySnapRadius", "-projPatternRot", "-projPatternWidht",
                                 "-objOpacity", "-refImgOpac", "-refImgWidht", "-vertexcolor_r", "-vertexcolor_g",
                                 "-SSAOsamples", "-bakeTexWidth", "-bakeNormsFile", "-displayMode", "-SSAOrad", "-shadowAzm",
                                 "-channel", "-symmetry", "-patternMode", "-bakeNormsUVchan", "-bakeNormsSpace",
                                 "-patternMaxOffset", "-patternMinScale", "-patternMaxScale", "-projPatternHeight",
                                 "-refImgHeight", "-vertexcolor_b"};
    std::map<std::string, std::string> out;
    for (const char* f : flags) out[f] = t.run(std::string("MorvekToolContext -q ") + f + " MorvekToolContext1");
    return out;
}

// An argument of the wrong kind ends the command with an error; a value that the setting does not
// take (outside its range, past the mesh's UV sets, an empty name) gets a warning and the command
// goes on. Neither changes any setting.
TEST_F(RealNode, ValuesTheToolCannotTakeAreRefusedAndChangeNothing) {
    setTool();
    // Gives the file name a text of its own before the picture is taken, so that a refused call
    // which cleared it would show up as a difference.
    run("MorvekToolContext -e -bakeNormsFile \"/tmp/n.png\" MorvekToolContext1");
    const std::map<std::string, std::string> before = snapshot(*this);
    // The cases with -bakeNormsUVchan rest on this: with a single UV set, 0 is the only channel
    // that exists and 1 is already past the end.
    ASSERT_EQ(run("MorvekToolContext -q -numUVSets MorvekToolContext1"), "1");
    // The integer cases sit at the limits. 4294967296 is 2^32, one more than 32 bits hold, and
    // 3000000000 is above the signed maximum of 2147483647. -nameidx is declared unsigned, yet
    // 2147483648 is refused as well, so unsigned flags also end at the signed maximum. In the last
    // row two good values precede the bad one, which means that every value has to be checked
    // before the first is written.
    const char* const errors[] = {
        // wrong type
        "-affectgeometry maybe", "-brushMode abc", "-iconSize big", "-delpattern 1.5", "-projPatternRot x",
        "-accumulate 2x",
        // not a 32-bit integer
        "-brushMode 4294967296", "-blendtarg -1", "-projPatternRot 3000000000", "-nameidx 2147483648",
        // not a number
        "-iconSize nan", "-paintPressure nan", "-vertexcolor 0 nan 0", "-symmetrySnapRadius inf",
        "-projPatternWidht -inf", "-iconSize \"\"", "-affectgeometry \"\"",
        // missing
        "-iconSize", "-vertexcolor 1 1",
        // a bad value after a good one: nothing of the call applies
        "-iconSize 0.2 -accumulate true -paintPressure nan",
    };
    for (const char* flags : errors) {
        const size_t count = s.lines(Line::kError).size();
        // The line is expected to fail, so its success is read from mel. The error count may grow
        // by more than one, and the picture is compared after every case, so a setting that
        // slipped through is reported with the flags that changed it.
        EXPECT_FALSE(s.mel(std::string("MorvekToolContext -e ") + flags + " MorvekToolContext1")) << flags;
        EXPECT_GT(s.lines(Line::kError).size(), count) << flags;
        EXPECT_EQ(snapshot(*this), before) << flags;
    }
    // These values parse but do not fit the setting, so the call succeeds with a warning.
    // -SSAOsamples 2147483647 is still a valid integer and fails only on range. 1e308 is a finite
    // double, while a float ends near 3.4e38, so even 1e39 is too large. -vertexcolor_b 0.5 is a
    // plain number and is refused because of the flag, not the value. In the last row the size
    // comes first in the edit order and still must not be written.
    const char* const warnings[] = {
        "-brushMode 20", "-objOpacity 1.5", "-refImgOpac -0.1", "-iconSize -1", "-vertexcolor 1 2 0",
        "-bakeTexWidth 0", "-channel 9", "-channel 0", "-symmetry 99", "-symmetry 0", "-displayMode 77",
        "-patternMode 7", "-bakeNormsSpace 2", "-bakeNormsUVchan 7", "-bakeNormsUVchan 1",
        "-setpatternname 0 \"\"", "-loadRefImg 0 \"\"", "-imporvertcolor \"\"",
        "-SSAOsamples 2147483647", "-SSAOsamples 0",
        // finite doubles that the float settings cannot hold
        "-iconSize 1e308", "-iconSize2 1e308", "-paintPressure 1e308", "-patternMaxOffset 1e308",
        "-patternMinScale 1e308", "-patternMaxScale 1e308", "-projPatternWidht 1e308", "-projPatternHeight 1e39",
        "-refImgWidht 1e308", "-refImgHeight 1e308", "-SSAOrad 1e308", "-symmetrySnapRadius 1e308",
        // flags that only query take no value in an edit
        "-vertexcolor_r nan", "-vertexcolor_g inf", "-vertexcolor_b 0.5",
        // an out-of-range value after a good one: nothing of the call applies
        "-iconSize 0.2 -channel 9",
    };
    for (const char* flags : warnings) {
        const size_t count = s.lines(Line::kWarning).size();
        const size_t errorCount = s.lines(Line::kError).size();
        EXPECT_TRUE(s.mel(std::string("MorvekToolContext -e ") + flags + " MorvekToolContext1")) << flags;
        // Fatal, because the next line reads the last warning: with none the list could be empty,
        // and otherwise the text of an earlier case would be checked.
        ASSERT_GT(s.lines(Line::kWarning).size(), count) << flags;
        EXPECT_NE(s.lines(Line::kWarning).back().find("Nothing was changed."), std::string::npos) << flags;
        // Keeps the two groups apart: a refused value must not also be reported as an error.
        EXPECT_EQ(s.lines(Line::kError).size(), errorCount) << flags;
        EXPECT_EQ(snapshot(*this), before) << flags;
    }
}

// The ends of each range are taken, and an empty string clears a file name.
TEST_F(RealNode, RangeEndsAreTakenAndAnEmptyFileNameClears) {
    setTool();
    // Two values per flag where the range has two ends, applied in the order listed. The second
    // differs from the first, so reading it back proves a write even if the setting already held
    // the first; -patternMode goes to 2 before 0 for that reason.
    const struct {
        const char* flag;
        const char* value;
    } rows[] = {
        {"-channel", "1"},  {"-channel", "4"},     {"-symmetry", "1"},       {"-symmetry", "4"},
        {"-displayMode", "0"}, {"-displayMode", "4"}, {"-patternMode", "2"}, {"-patternMode", "0"},
        {"-bakeNormsSpace", "1"}, {"-bakeNormsUVchan", "0"},
    };
    for (const auto& r : rows) {
        const size_t warnings = s.lines(Line::kWarning).size();
        run(std::string("MorvekToolContext -e ") + r.flag + " " + r.value + " MorvekToolContext1");
        // Compared as text, so the answer has to be the plain integer as it was typed.
        EXPECT_EQ(run(std::string("MorvekToolContext -q ") + r.flag + " MorvekToolContext1"), r.value) << r.flag;
        EXPECT_EQ(s.lines(Line::kWarning).size(), warnings) << r.flag;
    }
    // A path is written first so that there is something to clear. The answer must then be the
    // empty string, not the "undef" that the query gives without a node. Here an empty text is a
    // value, whereas -loadRefImg and -imporvertcolor refuse it with a warning.
    for (const char* flag : {"-bakeNormsFile", "-bakeDispStrenFile", "-bakeDispDirFile", "-bakeVertColFile"}) {
        run(std::string("MorvekToolContext -e ") + flag + " \"/tmp/m.png\" MorvekToolContext1");
        run(std::string("MorvekToolContext -e ") + flag + " \"\" MorvekToolContext1");
        EXPECT_EQ(run(std::string("MorvekToolContext -q ") + flag + " MorvekToolContext1"), "") << flag;
    }
}

}  // namespace
