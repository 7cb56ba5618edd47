// The sculpt tool's settings layers: the answers without a node, the codes and trigger values of
// every action, the stencil and reference-image locators, the kept proportions of the projected
// pattern and the reference image, and the brush channel's element of the shading switches.
#include <functional>
#include "tools/tests/ToolSettingsFixture.h"

using namespace toolsettingstest;
using sculpttooltest::RealNode;
using sculpttooltest::Recorded;
using sculpttooltest::ToolSession;
using reze::testing::Line;

namespace {

// The characters are copied into a std::string, so the comparisons below are by content, a failure
// prints readable text, and the result stays valid after a temporary MString passed in is gone.
std::string text(const MString& s) { return s.asChar(); }

// The node is looked up by name and the plug found anew at each call, so a test can call this
// before and after an edit and read the connections as they are then.
MPlug plugOf(const std::string& node, const char* attr) {
    return MFnDependencyNode(sculpttooltest::obj(node)).findPlug(attr);
}
// True for a plug with a connection; which plug feeds it is not told, so tests that care about
// that compare `source()` instead.
bool connected(const std::string& node, const char* attr) { return plugOf(node, attr).isConnected(); }

// A getter and the answer it should give.
struct Answer {
    // Printed with a failed comparison, since one loop runs the whole table and the line number
    // would not tell the row.
    const char* name;
    // Returning double lets bool, int and float getters share one table: true arrives as 1 and
    // false as 0.
    std::function<double()> get;
    // Written as a double literal and narrowed to float when compared.
    double expected;
};

// Without a node every getter answers the tool's own fallback, which differs from the node's
// default in several settings, and every setter and action does nothing, silently.
TEST_F(ToolSession, WithoutANodeGettersAnswerTheirFallbacks) {
    // A context built directly, with no setToolTo and no selection, so it has never been given a
    // sculpt node.
    MorvekToolContext t;
    using Case = Answer;
    // The lambdas hold `t` by reference and call it only in the loop below, so the table must stay
    // in the scope of `t`.
    const Case cases[] = {
        {"blendTarget", [&] { return t.getBlendTarget(); }, 0},
        {"symmetrySnapRadius", [&] { return t.getSymmetrySnapRadius(); }, 1.0},
        {"patternMaxRotation", [&] { return t.getPatternMaxRotation(); }, 90},
        {"patternMaxOffset", [&] { return t.getPatternMaxOffset(); }, 1.0},
        {"patternMaxScale", [&] { return t.getPatternMaxScale(); }, 1.0},
        {"projPatternWidth", [&] { return t.getProjPatternWidth(); }, 10.0},
        {"projPatternHeight", [&] { return t.getProjPatternHeight(); }, 10.0},
        {"projPatternOpac", [&] { return t.getProjPatternOpac(); }, 0.5},
        {"uvsetPatternOpac", [&] { return t.getUVSetPatternOpac(); }, 0.5},
        {"projPatternUTiling", [&] { return t.getProjPatternUTiling(); }, 1},
        {"texChannel", [&] { return t.getTexChannel(); }, 1},
        {"selectedPattern", [&] { return t.getSelectedPattern(); }, -1},
        {"numTargets", [&] { return t.getNumTargets(); }, 0},
        {"numPatterns", [&] { return t.getNumPatterns(); }, 0},
        {"displayMode", [&] { return t.getDisplayMode(); }, 2},
        {"useShaders", [&] { return t.getUseShaders(); }, 1},
        {"shadowFilter", [&] { return t.getShadowFilter(); }, 5},
        {"shadowAzm", [&] { return t.getShadowAzm(); }, 0},
        {"shadowAlt", [&] { return t.getShadowAlt(); }, 0},
        {"specularStren", [&] { return t.getSpecularStren(); }, 0.25},
        {"objectOpacity", [&] { return t.getObjectOpacity(); }, 1.0},
        {"SSAOradius", [&] { return t.getSSAOradius(); }, 0.01},
        {"SSAOsamples", [&] { return t.getSSAOsamples(); }, 20},
        {"textureOpac", [&] { return t.getTextureOpac(); }, 0.5},
        {"bakeTexWidth", [&] { return t.getBakeTexWidth(); }, 512},
        {"bakeTexHeight", [&] { return t.getBakeTexHeight(); }, 0},
        {"bakeNormalSpace", [&] { return t.getBakeNormalSpace(); }, 0},
        {"bakeDispStrenRange", [&] { return t.getBakeDispStrenRange(); }, 1},
        {"bakeDispDirSpace", [&] { return t.getBakeDispDirSpace(); }, 1},
        {"refimageConstrain", [&] { return t.getRefimageConstrain(); }, 1},
        {"refimageWidth", [&] { return t.getRefimageWidth(); }, 1.0},
        {"refimageHeight", [&] { return t.getRefimageHeight(); }, 1.0},
        {"refimageOpac", [&] { return t.getRefimageOpac(); }, 1.0},
        {"activeRefImage", [&] { return t.getActiveRefImage(); }, 1},
        {"refImageEmpty", [&] { return t.isRefImageEmpty(0); }, 1},
        {"refImageSwatch", [&] { return t.writeRefImageSwatch(0); }, 0},
        {"patternSwatch", [&] { return t.writePatternSwatch(0); }, 0},
        {"useSpecular", [&] { return t.getUseSpecular(); }, 0},
        {"useShadow", [&] { return t.getUseShadow(); }, 0},
        {"affectGeometry", [&] { return t.getAffectGeometry(); }, 0},
    };
    // Both sides are narrowed to float first. A getter that returns the float 0.01f gives a double
    // slightly off 0.01, and the narrowing brings the expected literal to the same float.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(float(c.get()), float(c.expected)) << c.name;
    EXPECT_EQ(text(t.getTargetName(0)), "none");
    EXPECT_EQ(text(t.getPatternName(0)), "undef");
    EXPECT_EQ(text(t.getUVSetName(0)), "none");
    EXPECT_EQ(text(t.getRefImageSwatchFile(0)), "undef");
    EXPECT_EQ(text(t.getBakeNormalFile()), "undef");
    EXPECT_EQ(text(t.getBakeVertColorFile()), "undef");
    // The colour comes back through reference arguments, so "no answer" can only be seen as values
    // left alone: 7 + 8 + 9 is still 24, whereas a getter that zeroed them would give 0.
    double rgb[3] = {7, 8, 9};
    t.getVertexPaintColor(rgb[0], rgb[1], rgb[2]);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 24.0);

    // With a node, the first three calls can create a locator and start tracking, and the fourth
    // looks for a plug and reports it missing. The checks after them show that the missing node
    // stops each call before any of that.
    t.setPatternMode(1);
    t.hitPattern(0);
    t.setActiveRefImage(2);
    t.setProjEditMush(true);
    EXPECT_TRUE(t.stencilLocator.isNull());
    EXPECT_TRUE(t.refImageLocator.isNull());
    EXPECT_FALSE(t.trackStencil);
    EXPECT_FALSE(t.trackRefImage);
    // Nothing clears the journal in this test, so this covers the getters above as well as the
    // setters.
    EXPECT_TRUE(s.lines(Line::kError).empty());
}

// ----------------------------------------------------------------------- codes and triggers

struct Exchange {
    const char* mel;             // edit flags, or query flags after "?"
    std::vector<Write> writes;   // the node's record, brush-image refreshes left out
    const char* answer;          // the query's answer; null for edits
};

// A write is {code, trigger, value}. For "-cleardelta" the tool puts 106 into "commnad" and then
// 10001 into "execute"; ProtocolNode notes the code it finds in "commnad" at the moment the
// trigger is written. A row {106, "ex", 10001} therefore also proves the order: with the trigger
// first, the code of the previous action would be recorded.
TEST_F(ProtocolSession, EveryActionSendsItsCodeAndTriggerValue) {
    // The expected answers follow ProtocolNode's replies: code 19 is a count query, so 19 * 10
    // gives "190"; code 87 with index 2 is a name query and gives "87/2". For 83 it replies with
    // the selected pattern, still -1 because "-selpattern 3" sends 81, which does not toggle the
    // selection as 82 does. It has no reply for the swatch codes 86 and 169.
    const Exchange cases[] = {
        {"-cleardelta", {{106, "ex", 10001}}, nullptr},
        {"-invertdelta", {{107, "ex", 10002}}, nullptr},
        {"-filldelta", {{108, "ex", 10010}}, nullptr},
        {"-colorToStencil", {{109, "ex", 10003}}, nullptr},
        {"-stencilToColor", {{110, "ex", 10004}}, nullptr},
        {"-clearvertcolor", {{101, "ex", 11000}}, nullptr},
        {"-fillvertcolor", {{102, "ex", 12000}}, nullptr},
        {"-imporvertcolor \"colors.txt\"", {{103, "ex", 10000}}, nullptr},
        {"-hideSelected", {{119, "ex", 10014}}, nullptr},
        {"-showHidden", {{120, "ex", 10015}}, nullptr},
        {"-invertHidden", {{121, "ex", 10016}}, nullptr},
        {"-selectNone", {{116, "ex", 10017}}, nullptr},
        {"-expandSel", {{117, "ex", 10018}}, nullptr},
        {"-reduceSel", {{118, "ex", 10019}}, nullptr},
        {"-bakeNormals", {{126, "ex0", 10025}}, nullptr},
        {"-bakeDisplacement", {{127, "ex0", 10025}}, nullptr},
        {"-bakeVertColor", {{128, "ex0", 10025}}, nullptr},
        {"-loadRefImg 2 \"ref.png\"", {{171, "ex0", 133}}, nullptr},
        {"-addpattern", {{78, "ex0", 123}}, nullptr},
        {"-delpattern 3", {{79, "ex0", 124}}, nullptr},
        {"-selpattern 3", {{81, "ex0", 130}}, nullptr},
        {"-setpatternname 1 bumps", {{85, "ex0", 125}}, nullptr},
        {"-loadpattern 1 \"bumps.png\"", {{80, "ex0", 126}}, nullptr},
        {"-projClearMush", {{213, "ex", 12020}}, nullptr},
        {"-channel 2", {{242, "ex", 444}}, nullptr},
        {"-colorAsAlpha true", {{89, "ex0", 88999}}, nullptr},
        {"?-numtargs", {{19, "ex0", 999}}, "190"},
        {"?-numposes", {{145, "ex0", 999}}, "1450"},
        {"?-nummix", {{219, "ex0", 999}}, "2190"},
        {"?-posename", {{135, "ex0", 800}}, "135/0"},
        {"?-numpatterns", {{77, "ex0", 127}}, "770"},
        {"?-patternswatch 2", {{86, "ex0", 129}}, "1"},
        {"?-patternswatchname 2", {{87, "ex0", 130}}, "87/2"},
        {"?-selpattern", {{83, "ex0", 133}}, "-1"},
        {"?-numUVSets", {{122, "ex", 10020}}, "1220"},
        {"?-uvSetName 1", {{123, "ex", 10021}}, "123/1"},
        {"?-numRefImgs", {{167, "ex0", 128}}, "1670"},
        {"?-refImgSwatch 1", {{169, "ex0", 130}}, "1"},
        {"?-refImgHit", {{172, "ex0", 300}}, "-1"},
    };
    // Only the record is cleared between rows; the node's plugs keep what the last row left.
    // "-nummix" leaves 2190 in param0, so the "135/0" of "-posename" after it shows that the query
    // writes its own index 0 first.
    for (const Exchange& c : cases) {
        record().clear();
        // The mark only selects the command form and is skipped by `c.mel + 1`; it never reaches
        // the command.
        const bool isQuery = c.mel[0] == '?';
        const std::string answer = isQuery ? query(c.mel + 1) : edit(c.mel);
        // `requests()` drops codes 112, 217 and 218, so a row names just the action's own request
        // even where a brush-image refresh follows it.
        EXPECT_EQ(requests(), c.writes) << c.mel;
        if (c.answer) {
            EXPECT_EQ(answer, c.answer) << c.mel;
        }
    }
    // The operands arrive before the code.
    edit("-setpatternname 4 bumps");
    // Both plugs can be read afterwards because ProtocolNode has no reply for code 85; a count or
    // name query would have overwritten param0 or param2 with its answer.
    EXPECT_EQ(run("getAttr rec.param0"), "4");
    EXPECT_EQ(run("getAttr rec.param2"), "bumps");
}

// Switching the stencil channel on sends 241 besides the brush refresh, switching it off sends the
// refresh alone. The record is cleared between the two edits so that each is seen by itself.
TEST_F(ProtocolSession, ChannelSwitchesRefreshTheBrushAndTheTexStencilEnsuresTheMaterialSet) {
    edit("-affecttexsten true");
    EXPECT_EQ(requests(), (std::vector<Write>{{241, "ex0", 1234}}));
    record().clear();
    edit("-affecttexsten false");
    EXPECT_TRUE(requests().empty());
    // The full record is compared here, since `requests()` leaves out exactly these three codes.
    // Their order counts too: the second falloff curve and the brush image come in this sequence.
    EXPECT_EQ(record(), (std::vector<Write>{{112, "ex0", 1110}, {217, "ex0", 133333}, {218, "ex0", 1334333}}));
    // Set to the value it has, a switch changes nothing: no brush picture is made again.
    record().clear();
    edit("-affecttexsten false");
    EXPECT_EQ(record(), std::vector<Write>{});
    // Texture painting shows textures; switching it off leaves them shown.
    edit("-affecttexture true");
    // ProtocolNode declares showTextures with a default of 0, so the 1 was written by the
    // affecttexture switch.
    EXPECT_EQ(run("getAttr rec.showTextures"), "1");
    edit("-affecttexture false");
    EXPECT_EQ(run("getAttr rec.showTextures"), "1");
}

TEST_F(ProtocolSession, MissingSettingPlugsAreReportedAndAnswerTheFallback) {
    struct Case {
        const char* query;
        const char* answer;
        const char* message;
    };
    // The texts are kept character by character: some end in a newline, others in a full stop, and
    // some quote the plug's name. A change of wording in the tool has to be made here as well.
    for (const Case& c : {Case{"-symmetrySnapRadius", "1", "MorvekToolContext: can not find the symmetrySnapRadius plug\n"},
                          Case{"-blendtarg", "0", "MorvekToolContext: can not find the blend target plug\n"},
                          Case{"-isMulti", "0", "MorvekToolContext: can not find the multiSculpt plug."},
                          Case{"-objOpacity", "1", "MorvekToolContext: can not find the objOpacity plug\n"},
                          Case{"-SSAOsamples", "20", "MorvekToolContext: can not find the 'SSAOsamples' plug."},
                          Case{"-bakeTexWidth", "512", "MorvekToolContext: can not find the bakeTexSize plug\n"}}) {
        EXPECT_EQ(query(c.query), c.answer) << c.query;
        EXPECT_TRUE(s.saw(Line::kError, c.message)) << c.message;
    }
    // Silent settings print nothing.
    const size_t errors = s.lines(Line::kError).size();
    EXPECT_EQ(query("-underNorms"), "0");
    edit("-underSkin true");
    EXPECT_EQ(s.lines(Line::kError).size(), errors);
}

// Each colour, display, shading, baking and reference-image setting reports its own missing plug,
// byte for byte, some with a different text in the setter and the getter; the getter then answers
// the tool's fallback. The per-channel switches are silent in their getters, and the "under"
// switches in both.
TEST_F(ProtocolSession, EveryMissingDisplaySettingHasItsOwnMessage) {
    // The setters and getters are called on the tool itself rather than through MEL flags, which
    // also reaches the C++ signatures. The lambdas keep this reference, so the same tool must stay
    // current to the end of the test.
    MorvekToolContext& t = *tool();
    // The part shared by the expected messages. What follows it is spelled out in each row because
    // the endings differ, as with "bakeNormalLevel" in the setter and "bakeNormalsLevel" in the
    // getter.
    const std::string p = "MorvekToolContext: can not find the ";
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<double()> get;
        std::string setMessage, getMessage;  // empty: silent
        // Read after the setter has run with a different value: displayMode is set to 1 and must
        // still answer 2. So the fallback also proves that the tool does not remember a value it
        // could not write.
        double fallback;
    };
    const Case cases[] = {
        {"displayMode", [&] { t.setDisplayMode(1); }, [&] { return t.getDisplayMode(); }, p + "displayMode plug\n", p + "displayMode plug\n", 2},
        {"useShaders", [&] { t.setUseShaders(false); }, [&] { return t.getUseShaders(); }, p + "useShaders plug.", p + "useShaders plug.", 1},
        {"useShadow", [&] { t.setUseShadow(true); }, [&] { return t.getUseShadow(); }, p + "useShadow plug.", "", 0},
        {"shadowFilter", [&] { t.setShadowFilter(3); }, [&] { return t.getShadowFilter(); }, p + "shadowFilter plug\n", p + "shadowFilter plug\n", 5},
        {"shadowAzm", [&] { t.setShadowAzm(3); }, [&] { return t.getShadowAzm(); }, p + "shadowAzm plug\n", p + "shadowAzm plug\n", 0},
        {"shadowAlt", [&] { t.setShadowAlt(3); }, [&] { return t.getShadowAlt(); }, p + "shadowAlt plug\n", p + "shadowAlt plug\n", 0},
        {"useSpecular", [&] { t.setUseSpecular(true); }, [&] { return t.getUseSpecular(); }, p + "useSpecular plug\n", p + "useSpecular plug\n", 0},
        {"specularStren", [&] { t.setSpecularStren(0.5f); }, [&] { return t.getSpecularStren(); }, p + "specularStren plug\n", p + "specularStren plug\n", 0.25},
        {"useDiffuse", [&] { t.setUseDiffuse(true); }, [&] { return t.getUseDiffuse(); }, p + "useDiffuse plug\n", p + "useDiffuse plug\n", 0},
        {"cullBackface", [&] { t.setCullBackface(true); }, [&] { return t.getCullBackface(); }, p + "cullBackface plug\n", p + "cullBackface plug\n", 0},
        {"objectOpacity", [&] { t.setObjectOpacity(0.5f); }, [&] { return t.getObjectOpacity(); }, p + "objOpacity plug\n", p + "objOpacity plug\n", 1},
        {"useSSAO", [&] { t.setUseSSAO(true); }, [&] { return t.getUseSSAO(); }, p + "useSSAO plug.", "", 0},
        {"SSAOradius", [&] { t.setSSAOradius(0.5f); }, [&] { return t.getSSAOradius(); }, p + "'SSAOradius' plug.", p + "'SSAOradius' plug.", 0.01},
        {"SSAOsamples", [&] { t.setSSAOsamples(3); }, [&] { return t.getSSAOsamples(); }, p + "'SSAOsamples' plug.", p + "'SSAOsamples' plug.", 20},
        {"textureOpac", [&] { t.setTextureOpac(0.3f); }, [&] { return t.getTextureOpac(); }, p + "'textureOpac' plug.", p + "'textureOpac' plug.", 0.5},
        {"bakeTexWidth", [&] { t.setBakeTexWidth(64); }, [&] { return t.getBakeTexWidth(); }, p + "bakeTexSize plug\n", p + "bakeTexSize plug\n", 512},
        {"bakeTexHeight", [&] { t.setBakeTexHeight(64); }, [&] { return t.getBakeTexHeight(); }, p + "bakeTexSize plug\n", p + "bakeTexSize plug\n", 0},
        {"bakeTexUVChannel", [&] { t.setBakeTexUVChannel(2); }, [&] { return t.getBakeTexUVChannel(); }, p + "bakeTexUVChannel plug\n", p + "bakeTexUVChannel plug\n", 0},
        {"bakeNormalSpace", [&] { t.setBakeNormalSpace(2); }, [&] { return t.getBakeNormalSpace(); }, p + "bakeNormalsSpace plug\n", p + "bakeNormalsSpace plug\n", 0},
        {"bakeNormalLevel", [&] { t.setBakeNormalLevel(2); }, [&] { return t.getBakeNormalLevel(); }, p + "bakeNormalLevel plug\n", p + "bakeNormalsLevel plug\n", 0},
        {"bakeDispDoStren", [&] { t.setBakeDispDoStren(true); }, [&] { return t.getBakeDispDoStren(); }, p + "bakeDispDoStren plug\n", p + "bakeDispDoStren plug\n", 0},
        {"bakeDispStrenRange", [&] { t.setBakeDispStrenRange(2); }, [&] { return t.getBakeDispStrenRange(); }, p + "bakeDispStrenRange plug\n", p + "bakeDispStrenRange plug\n", 1},
        {"bakeDispDoDirs", [&] { t.setBakeDispDoDirs(true); }, [&] { return t.getBakeDispDoDirs(); }, p + "bakeDispDoDirs plug\n", p + "bakeDispDoDirs plug\n", 0},
        {"bakeDispDirSpace", [&] { t.setBakeDispDirSpace(2); }, [&] { return t.getBakeDispDirSpace(); }, p + "bakeDispDirsSpace plug\n", p + "bakeDispDirsSpace plug\n", 1},
        {"refimageWidth", [&] { t.setRefimageWidth(0.5f); }, [&] { return t.getRefimageWidth(); }, p + "refimageSize plug\n", p + "refimageSize plug.", 1},
        {"refimageHeight", [&] { t.setRefimageHeight(0.5f); }, [&] { return t.getRefimageHeight(); }, p + "refimageSize plug\n", p + "refimageSize plug.", 1},
        {"refimageConstrain", [&] { t.setRefimageConstrain(false); }, [&] { return t.getRefimageConstrain(); }, p + "refimageConstrain plug.", p + "refimageConstrain plug.", 1},
        {"refimageRot", [&] { t.setRefimageRot(90); }, [&] { return t.getRefimageRot(); }, p + "refimageRot plug.", p + "refimageRot plug.", 0},
        {"refimageOpac", [&] { t.setRefimageOpac(0.5f); }, [&] { return t.getRefimageOpac(); }, p + "refimageOpac plug.", p + "refimageOpac plug.", 1},
        {"underNorm", [&] { t.setUnderNorm(true); }, [&] { return t.getUnderNorm(); }, "", "", 0},
        {"underTangs", [&] { t.setUnderTangs(true); }, [&] { return t.getUnderTangs(); }, "", "", 0},
        {"underSkinSolid", [&] { t.setUnderSkinSolid(true); }, [&] { return t.getUnderSkinSolid(); }, "", "", 0},
        {"underVect", [&] { t.setUnderVect(true); }, [&] { return t.getUnderVect(); }, "", "", 0},
    };
    // Turns the expected message into the whole expected list: no text means no error line at all,
    // a text means that line and nothing else. A second message, or the same one twice, fails the
    // comparison.
    auto said = [](const std::string& m) { return m.empty() ? std::vector<std::string>{} : std::vector<std::string>{m}; };
    for (const Case& c : cases) {
        // Cleared before the setter and again before the getter, so that the message of one is not
        // counted for the other; many rows expect the same text from both.
        s.clearJournal();
        c.set();
        EXPECT_EQ(s.lines(Line::kError), said(c.setMessage)) << c.name << " (set)";
        s.clearJournal();
        EXPECT_FLOAT_EQ(float(c.get()), float(c.fallback)) << c.name;
        EXPECT_EQ(s.lines(Line::kError), said(c.getMessage)) << c.name << " (get)";
    }
    // The same table for the file names, kept apart because a text answer does not fit the double
    // of the rows above.
    struct Text {
        const char* name;
        std::function<void()> set;
        std::function<MString()> get;
        std::string setMessage, getMessage;
    };
    const Text texts[] = {
        {"bakeNormalFile", [&] { t.setBakeNormalFile("n.png"); }, [&] { return t.getBakeNormalFile(); }, p + "bakeNormalFile plug\n", p + "bakeNormalsFile plug\n"},
        {"bakeDispStrenFile", [&] { t.setBakeDispStrenFile("s.png"); }, [&] { return t.getBakeDispStrenFile(); }, p + "bakeDispStrenFile plug\n", p + "bakeDispStrenFile plug\n"},
        {"bakeDispDirsFile", [&] { t.setBakeDispDirsFile("d.png"); }, [&] { return t.getBakeDispDirsFile(); }, p + "bakeDispDirsFile plug\n", p + "bakeDispDirsFile plug\n"},
        {"bakeVertColorFile", [&] { t.setBakeVertColorFile("c.png"); }, [&] { return t.getBakeVertColorFile(); }, p + "bakeVertColorFile plug\n", p + "bakeVertColorFile plug\n"},
    };
    for (const Text& c : texts) {
        s.clearJournal();
        c.set();
        EXPECT_EQ(s.lines(Line::kError), said(c.setMessage)) << c.name << " (set)";
        s.clearJournal();
        // The setter was given a real file name just before, so "undef" shows that the name was
        // dropped and the getter fell back.
        EXPECT_EQ(text(c.get()), "undef") << c.name;
        EXPECT_EQ(s.lines(Line::kError), said(c.getMessage)) << c.name << " (get)";
    }
    // Nothing of this reached the node.
    EXPECT_TRUE(record().empty());
}

// The stencil switch makes the node rebuild its display maps after the write. A colour plug that
// is no compound is reported and neither the brush image nor its preview is refreshed; the
// getter then leaves the caller's values.
TEST_F(ProtocolSession, StencilSwitchRebuildsTheMapsAndAFlatColourPlugIsRefused) {
    // Called with the record still empty from SetUp. Only 218 may appear; a full brush refresh
    // would bring 112 and 217 with it, and `requests()` would hide all three.
    tool()->setUseStencil(true);
    EXPECT_EQ(run("getAttr rec.useStencil"), "1");
    EXPECT_EQ(record(), (std::vector<Write>{{218, "ex0", 1334333}}));
    EXPECT_TRUE(tool()->getUseStencil());

    record().clear();
    s.clearJournal();
    // ProtocolNode declares vertexPaintColor as one float, so there are no three children to take
    // red, green and blue.
    tool()->setVertexPaintColor(0.25, 0.5, 0.75);
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{"MorvekToolContext: vertexPaintColor plug should be compound\n"});
    EXPECT_TRUE(record().empty());
    EXPECT_FALSE(ran("MorvekUpdateBrushPreview"));
    // Still the default: the first component, 0.25, was not written into the single float either.
    EXPECT_EQ(run("getAttr rec.vertexPaintColor"), "0");
    // Starting values whose sum, 24, no ordinary colour between 0 and 1 could give, so a getter
    // that wrote anything would show.
    double rgb[3] = {7, 8, 9};
    tool()->getVertexPaintColor(rgb[0], rgb[1], rgb[2]);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 24.0);
}

// A node without "param2": the name queries report it and answer their fallbacks after the
// question was sent; the colour import reports it and still sends its code.
TEST_F(Recorded, MissingAnswerPlugGivesTheFallbackAfterTheQuestion) {
    using sculpttooltest::RecordingNode;
    // The tool must be current before `tool()` is used; the record and journal are cleared after
    // this so that only the three calls below are counted.
    run("setToolTo MorvekToolContext1");
    MorvekToolContext& t = *tool();
    const std::string noParam2 = "MorvekToolContext: can not find param2 plug\n";
    RecordingNode::writes.clear();
    s.clearJournal();
    EXPECT_EQ(text(t.getUVSetName(1)), "none");
    EXPECT_EQ(text(t.getRefImageSwatchFile(1)), "undef");
    t.importVertColor("colours.txt");
    // All three triggers were sent although param2 is missing: the two queries find out only when
    // they come to read the answer, and the import when it comes to write the file name.
    EXPECT_EQ(RecordingNode::writes, (std::vector<Write>{{123, "ex", 10021}, {170, "ex0", 130}, {103, "ex", 10000}}));
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>{noParam2, noParam2, noParam2}));
    // The index 1 from the two name queries. The import takes no index and leaves param0 as it
    // was.
    EXPECT_EQ(run("getAttr rec.param0"), "1");
}

// Size plugs that are no compounds: the bake size reports it and answers its fallbacks, the
// reference-image size reports the missing child; nothing is written.
TEST_F(Recorded, SizePlugsWithoutChildren) {
    run("setToolTo MorvekToolContext1");
    MorvekToolContext& t = *tool();
    const std::string notCompound = "MorvekToolContext: bakeTexSize - compound plug is expected\n";
    s.clearJournal();
    // Width and height have separate fallbacks, 512 and 0, the same as without a node.
    EXPECT_EQ(t.getBakeTexWidth(), 512);
    EXPECT_EQ(t.getBakeTexHeight(), 0);
    t.setBakeTexWidth(64);
    t.setBakeTexHeight(64);
    // Four calls, four equal lines: both getters and both setters each report the plug once.
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>(4, notCompound)));
    // The plug's earlier value. A setter that wrote to the plug itself instead of a child would
    // have left 64 here.
    EXPECT_EQ(run("getAttr rec.bakeTexSize"), "7");
    s.clearJournal();
    // The width asks for child 0 and the height for child 1, which fixes the order and the numbers
    // of the two messages below.
    EXPECT_FLOAT_EQ(t.getRefimageWidth(), 1.0f);
    EXPECT_FLOAT_EQ(t.getRefimageHeight(), 1.0f);
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>{"MorvekToolContext: can not get child 0 plug.",
                                                               "MorvekToolContext: can not get child 1 plug."}));
    t.setRefimageWidth(3.0f);
    EXPECT_EQ(run("getAttr rec.refimageSize"), "7");
}

// A sculpt node with only "commnad" and "param0" of the protocol: a query reports the first missing
// plug and answers its fallback, a bake reports it and sends nothing, every other action reports
// each missing plug and still writes the plugs it found.
struct BareNode : MPxNode {
    // Shared by all nodes of the type and filled in when the type is registered. outputGeom is no
    // part of the protocol: it is what ties the node to the selected mesh, so that the tool can
    // take it as its node.
    static MObject commnad, param0, outputGeom;
    static void* creator() { return new BareNode; }
    // Runs during registration. The function sets are reused, each `create` moving them on to the
    // new attribute, so a property has to be set before the next `create` on the same set.
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        // Applies to outputGeom, the attribute `t` created last: it is an output and takes no
        // incoming connection.
        t.setWritable(false);
        for (MObject* a : {&commnad, &param0, &outputGeom}) {
            MStatus st = addAttribute(*a);
            // A failed addition is returned at once, which lets the registration report it instead
            // of leaving a type with part of its attributes.
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
};
inline MObject BareNode::commnad, BareNode::param0, BareNode::outputGeom;

// The order in SetUp matters: the type is registered before a node of it is created, and the node
// is connected and its mesh selected before setToolTo, because the tool picks up its node from the
// selection when it becomes current.
struct BareSession : ToolSession {
    void SetUp() override {
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        // Registered under the sculpt node's own name and id, so the tool treats a BareNode as a
        // sculpt node and goes on to look for the protocol plugs.
        ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, BareNode::creator,
                                                      BareNode::initialize, MPxNode::kDependNode, api, base, nullptr));
        makeTool();
        run("createNode MorvekND -n bare; createNode transform -n bareT; createNode mesh -n bareMesh -p bareT");
        run("connectAttr bare.outputGeom bareMesh.inMesh; select -r bareMesh");
        run("setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
        // Without a node the tool answers silently, so each expected message below would be
        // missing for a reason that has nothing to do with the plugs; the assertion stops the test
        // here instead.
        ASSERT_FALSE(tool()->node.isNull());
    }
    // The error lines of one call, and the node's code and operand afterwards.
    std::vector<std::string> said(const std::function<void()>& call) {
        // Both plugs go back to 0 before the call, so `state()` afterwards shows only what that
        // call wrote. The journal is cleared after these two commands, so nothing they print is
        // counted.
        run("setAttr bare.commnad 0; setAttr bare.param0 0");
        s.clearJournal();
        call();
        return s.lines(Line::kError);
    }
    // "code/operand" as one text: loading image 2 leaves "171/2", and a call that wrote nothing
    // leaves "0/0".
    std::string state() { return run("getAttr bare.commnad") + "/" + run("getAttr bare.param0"); }
};

// The calls differ in how far they get before a missing plug stops them, and `state()` shows it:
// most actions have written their code by then, a bake has not.
TEST_F(BareSession, MissingProtocolPlugsAreReportedByTheirOwnNames) {
    MorvekToolContext& t = *tool();
    // Texts for the two trigger plugs and the text operand. There are two for "execute0": the
    // bakes use the first, and the reference-image calls the one with the 0 after "find".
    const std::string noExe = "MorvekToolContext: can not find exe plug\n";
    const std::string noExe0 = "MorvekToolContext: can not find exe0 plug\n";
    const std::string noExe0b = "MorvekToolContext: can not find0 exe plug\n";
    const std::string noParam2 = "MorvekToolContext: can not find param2 plug\n";
    using Lines = std::vector<std::string>;

    EXPECT_EQ(said([&] { t.clearDelta(); }), Lines{noExe});
    // The code was written before the trigger plug was looked for, so 106 stays in the node though
    // nothing was triggered.
    EXPECT_EQ(state(), "106/0");
    EXPECT_EQ(said([&] { t.bakeNormals(); }), Lines{noExe0});
    // A bake looks for its trigger first and gives up with neither code nor operand written.
    EXPECT_EQ(state(), "0/0");
    // Two lines in this order: the operands are dealt with first, so param2 is missed before the
    // trigger. The image index has a plug and arrives, as the 2 in "171/2" shows.
    EXPECT_EQ(said([&] { t.loadRefImage(2, "ref.png"); }), (Lines{noParam2, noExe0b}));
    EXPECT_EQ(state(), "171/2");
    EXPECT_EQ(said([&] { t.importVertColor("colours.txt"); }), (Lines{noParam2, noExe}));
    EXPECT_EQ(state(), "103/0");

    // Starts at a value no fallback has, so the 0 below must come from the getter.
    int count = -1;
    EXPECT_EQ(said([&] { count = t.getNumRefImages(); }), Lines{noExe0b});
    EXPECT_EQ(count, 0);
    EXPECT_EQ(said([&] { count = t.getNumUVSets(); }), Lines{noExe});
    EXPECT_EQ(count, 0);
    // The variable holds the opposite of the expected answer before each call: false before the
    // empty test answers true, then true before the swatch answers false. A call that did not
    // assign could not pass.
    bool flag = false;
    EXPECT_EQ(said([&] { flag = t.isRefImageEmpty(1); }), Lines{noExe0b});
    EXPECT_TRUE(flag);
    EXPECT_EQ(said([&] { flag = t.writeRefImageSwatch(1); }), Lines{noExe0b});
    EXPECT_FALSE(flag);
    EXPECT_EQ(said([&] { count = t.getActiveRefImage(); }), Lines{noExe0b});
    // The fallback for the active image is 1, not the -1 that ProtocolNode uses for none.
    EXPECT_EQ(count, 1);
    MString name;
    EXPECT_EQ(said([&] { name = t.getUVSetName(1); }), Lines{noExe});
    EXPECT_EQ(text(name), "none");
}

// ------------------------------------------------------------------------ the stencil locator

TEST_F(ProtocolSession, PatternModeOneShowsAndConnectsTheStencilEveryTime) {
    edit("-patternMode 1");
    // The second entry comes from the probe locator: 2 is its "command" plug and 333 the value
    // written to its "execute". As both nodes write into one list, it also shows that the sculpt
    // node is asked first and the locator told afterwards.
    const std::vector<Write> connect = {{115, "ex", 222}, {2, "stencil", 333}};
    EXPECT_EQ(requests(), connect);
    ASSERT_FALSE(tool()->stencilLocator.isNull());
    EXPECT_TRUE(tool()->trackStencil);
    // The visibility and the callback connection are read on the locator's shape, so the tests go
    // from the stored locator to its shape. The name is kept because the MEL commands below need
    // it.
    const MObject shape = MorvekToolContext::shapeOf(tool()->stencilLocator);
    const std::string shapeName = MFnDependencyNode(shape).name().asChar();
    EXPECT_EQ(run("getAttr " + shapeName + ".visibility"), "1");
    EXPECT_TRUE(connected(shapeName, "callback"));

    // Chosen again, the connection that is there is kept, without the host's error of a second
    // connection; the node and the locator are told again all the same.
    const size_t before = s.lines(Line::kError).size();
    record().clear();
    edit("-patternMode 1");
    EXPECT_EQ(requests(), connect);
    EXPECT_EQ(s.lines(Line::kError).size(), before) << s.lastError();
    // It is not enough that the plug is connected: its source must be this node's stencilCbk.
    EXPECT_EQ(plugOf(shapeName, "callback").source(), plugOf("rec", "stencilCbk"));

    // A locator still fed by another node's stencil is handed over to the tool's node.
    run("createNode MorvekND -n other; connectAttr -f other.stencilCbk " + shapeName + ".callback");
    edit("-patternMode 1");
    EXPECT_EQ(s.lines(Line::kError).size(), before) << s.lastError();
    // The forced connection above had made "other" the source. Choosing mode 1 has to replace it,
    // not merely find the plug connected and leave it.
    EXPECT_EQ(plugOf(shapeName, "callback").source(), plugOf("rec", "stencilCbk"));

    record().clear();
    edit("-patternMode 0");
    // Leaving the mode sends no code to the node and no command to the locator; only the
    // connection, the visibility and the tracking change.
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(tool()->trackStencil);
    // The shape can still be read by its name, so the locator is hidden and kept, ready for the
    // next mode 1.
    EXPECT_EQ(run("getAttr " + shapeName + ".visibility"), "0");
    EXPECT_FALSE(connected(shapeName, "callback"));

    // Mode 0 again (as every later switch and the tool's switch-off send it): nothing is left to
    // disconnect, and nothing is reported.
    const size_t errors = s.lines(Line::kError).size();
    edit("-patternMode 0");
    edit("-patternMode 0");
    EXPECT_EQ(s.lines(Line::kError).size(), errors) << s.lastError();
}

// The first click in projected mode creates the locator, which loads the pattern (333) and, now
// visible, is told again (444); later clicks only send the second.
TEST_F(ProtocolSession, HitPatternInProjectedModeWritesTheLocatorsCommandTwiceAtFirst) {
    // The mode is set on the node directly. "-patternMode 1" would create the locator at once, and
    // the click below could no longer be the first to need it.
    run("setAttr rec.patternMode 1");
    edit("-hitpattern 2");
    // Code 82 toggles pattern 2, taking ProtocolNode's selection from -1 to 2. The locator is then
    // made and connected as by mode 1 (115, 333) and told of the click (444). Last, 83 asks what
    // is selected; the answer 2 is a pattern, so tracking is switched on.
    EXPECT_EQ(requests(), (std::vector<Write>{{82, "ex0", 130},
                                              {115, "ex", 222},
                                              {2, "stencil", 333},
                                              {2, "stencil", 444},
                                              {83, "ex0", 8888}}));
    EXPECT_TRUE(tool()->trackStencil);

    // A second click deselects: tracking is left as it is.
    edit("-trackStencil false");
    record().clear();
    edit("-hitpattern 2");
    // Here 82 takes the selection from 2 back to -1. The locator exists, so 115 and 333 are gone,
    // and the answer to 83 is -1, so tracking is not switched on.
    EXPECT_EQ(requests(), (std::vector<Write>{{82, "ex0", 130}, {2, "stencil", 444}, {83, "ex0", 8888}}));
    EXPECT_FALSE(tool()->trackStencil);

    // Outside projected mode a click only toggles.
    run("setAttr rec.patternMode 0");
    record().clear();
    edit("-hitpattern 1");
    // The pattern is toggled, but the locator is not told and the selection is not asked for.
    EXPECT_EQ(requests(), (std::vector<Write>{{82, "ex0", 130}}));
}

TEST_F(ProtocolSession, ProjectionEditingWaitsWhileTheStencilIsTracked) {
    // Set on the tool directly: only the flag is wanted here, without the locator that normally
    // goes with it.
    tool()->trackStencil = true;
    const size_t errors = s.lines(Line::kError).size();
    edit("-projEditMush true");
    // Not even the missing plug is looked for.
    EXPECT_EQ(s.lines(Line::kError).size(), errors);
    tool()->trackStencil = false;
    edit("-projEditMush true");
    // ProtocolNode has no such attribute, so this message is the sign that the call now gets past
    // the tracking check.
    EXPECT_TRUE(s.saw(Line::kError, "MorvekToolContext: can not find the projEditMush plug."));
}

// ---------------------------------------------------------------------- reference images

TEST_F(ProtocolSession, ReferenceImageHitShowsThenHidesTheLocator) {
    edit("-refImgHit 2");
    // Code 172 asks for the active image and gets -1, 173 then makes image 2 active. The request,
    // 2, differs from the old answer, -1, so the display object is asked for with 174 and the
    // locator is told 333.
    EXPECT_EQ(requests(), (std::vector<Write>{{172, "ex0", 300}, {173, "ex0", 301}, {174, "ex0", 3003}, {2, "refimage", 333}}));
    ASSERT_FALSE(tool()->refImageLocator.isNull());
    EXPECT_TRUE(tool()->trackRefImage);
    const std::string shape = MFnDependencyNode(MorvekToolContext::shapeOf(tool()->refImageLocator)).name().asChar();
    EXPECT_EQ(run("getAttr " + shape + ".visibility"), "1");
    EXPECT_TRUE(connected(shape, "callback"));
    EXPECT_EQ(query("-refImgHit"), "2");

    // The active image again: none is active, the locator hidden and disconnected, then shown again.
    record().clear();
    edit("-refImgHit 2");
    // Now 172 answers 2, the same as the request. 173 still goes out and clears the active image,
    // but there is nothing to show, so 174 and the locator's command do not follow.
    EXPECT_EQ(requests(), (std::vector<Write>{{172, "ex0", 300}, {173, "ex0", 301}}));
    EXPECT_FALSE(tool()->trackRefImage);
    EXPECT_EQ(run("getAttr " + shape + ".visibility"), "0");
    EXPECT_FALSE(connected(shape, "callback"));
    edit("-refImgHit 2");
    // The hidden locator is used again under the same shape name, which the next line reads.
    EXPECT_TRUE(tool()->trackRefImage);
    EXPECT_EQ(run("getAttr " + shape + ".visibility"), "1");

    // No image asked for while none is active: only the question.
    edit("-refImgHit 2");
    record().clear();
    edit("-refImgHit -1");
    // The request -1 equals the answer -1, so the call ends after the question and does not toggle
    // anything.
    EXPECT_EQ(requests(), (std::vector<Write>{{172, "ex0", 300}}));

    // No image asked for while one is active (the tool's clean-up): none is active afterwards, and
    // as the request differs from the active image the locator is handed the node's display
    // object and shown; the clean-up deletes it next.
    edit("-refImgHit 1");
    // Image 1 was made active by the line before, so this request clears it and hides the locator;
    // the next one activates it again. That leaves image 1 active for the request of -1.
    edit("-refImgHit 1");
    EXPECT_EQ(run("getAttr " + shape + ".visibility"), "0");
    edit("-refImgHit 1");
    record().clear();
    edit("-refImgHit -1");
    // 172 answers 1, and 173 with -1 sets the active image to -1. As -1 differs from 1, the path
    // is the one that shows an image, with 174 and 333.
    EXPECT_EQ(requests(), (std::vector<Write>{{172, "ex0", 300}, {173, "ex0", 301}, {174, "ex0", 3003}, {2, "refimage", 333}}));
    EXPECT_EQ(query("-refImgHit"), "-1");
    EXPECT_TRUE(tool()->trackRefImage);
    EXPECT_EQ(run("getAttr " + shape + ".visibility"), "1");
    EXPECT_TRUE(connected(shape, "callback"));
}

// ------------------------------------------------------------------- on the sculpt node

TEST_F(RealNode, ProjectedPatternKeepsItsAspectOnlyWhenConstrained) {
    setTool();
    run("setAttr n.projectiveSize 2 3; setAttr n.projectiveConstrain 1");
    run("MorvekToolContext -e -projPatternWidht 4 MorvekToolContext1");
    EXPECT_FLOAT_EQ(tool()->getProjPatternWidth(), 4.0f);
    // The width went from 2 to 4, a factor of 2, so the height follows from 3 to 6.
    EXPECT_FLOAT_EQ(tool()->getProjPatternHeight(), 6.0f);
    EXPECT_TRUE(ran("MorvekToolContextUpdateProjPatternSize"));
    // Without the constraint, or without keepAspect, only the side given changes.
    run("setAttr n.projectiveConstrain 0");
    run("MorvekToolContext -e -projPatternHeight 1 MorvekToolContext1");
    EXPECT_FLOAT_EQ(tool()->getProjPatternWidth(), 4.0f);
    // The width stays at 4 while the height goes from 6 to 1; kept in proportion, it would have
    // shrunk by the same factor of 6.
    EXPECT_FLOAT_EQ(tool()->getProjPatternHeight(), 1.0f);
    run("setAttr n.projectiveConstrain 1");
    tool()->setProjPatternWidth(8.0f, false);
    // The node constrains again, but the argument is false. With the proportion kept, the width
    // going from 4 to 8 would have doubled the height to 2.
    EXPECT_FLOAT_EQ(tool()->getProjPatternHeight(), 1.0f);

    tool()->setProjPatternRot(45);
    EXPECT_EQ(run("getAttr n.projectiveRot"), "45");
    EXPECT_EQ(tool()->getProjPatternRot(), 45);
}

TEST_F(RealNode, ReferenceImageKeepsItsProportionWhenConstrained) {
    setTool();
    run("setAttr n.refimageSize 0.05 0.1; setAttr n.refimageConstrain 1");
    tool()->setRefimageWidth(0.1f);
    // From 0.05 by 0.1, the width doubles to 0.1 and so the height to 0.2.
    EXPECT_FLOAT_EQ(tool()->getRefimageHeight(), 0.2f);
    tool()->setRefimageHeight(0.4f);
    // The same in the other direction: the height doubles from 0.2 to 0.4 and the width from 0.1
    // to 0.2.
    EXPECT_FLOAT_EQ(tool()->getRefimageWidth(), 0.2f);
    // A scaled side that is not above 0 is not written.
    tool()->setRefimageWidth(0.0f);
    // The side that was asked for is written even at 0. The other would become 0.4 * 0 / 0.2 = 0
    // and is therefore left at 0.4, which keeps a proportion to read in the height.
    EXPECT_FLOAT_EQ(tool()->getRefimageWidth(), 0.0f);
    EXPECT_FLOAT_EQ(tool()->getRefimageHeight(), 0.4f);
}

// A node made with its defaults answers them through the getters (after the vertex-colour actions,
// which change nothing); the tool's own fallbacks are only for a missing node.
TEST_F(RealNode, GettersAnswerTheNodesDefaults) {
    setTool();
    // Only errors from here on count for the check at the end of the test, which covers the
    // vertex-colour actions too.
    s.clearJournal();
    // The node has no operation for the vertex-colour actions: they change none of it.
    for (const char* action : {"-clearvertcolor", "-fillvertcolor", "-imporvertcolor \"colours.txt\""})
        run(std::string("MorvekToolContext -e ") + action + " MorvekToolContext1");
    MorvekToolContext& t = *tool();
    using Case = Answer;
    // Several defaults differ from the tool's fallbacks, such as displayMode 3 against 2,
    // shadowFilter 7 against 5 and textureOpac 1 against 0.5. Those rows prove that the value was
    // read from the node.
    const Case cases[] = {
        {"useStencil", [&] { return t.getUseStencil(); }, 0},
        {"displayMode", [&] { return t.getDisplayMode(); }, 3},
        {"useShaders", [&] { return t.getUseShaders(); }, 1},
        {"shadowFilter", [&] { return t.getShadowFilter(); }, 7},
        {"shadowAzm", [&] { return t.getShadowAzm(); }, 27},
        {"shadowAlt", [&] { return t.getShadowAlt(); }, -142},
        {"useSpecular", [&] { return t.getUseSpecular(); }, 1},
        {"useDiffuse", [&] { return t.getUseDiffuse(); }, 1},
        {"cullBackface", [&] { return t.getCullBackface(); }, 1},
        {"specularStren", [&] { return t.getSpecularStren(); }, 0.45},
        {"objectOpacity", [&] { return t.getObjectOpacity(); }, 1.0},
        {"SSAOradius", [&] { return t.getSSAOradius(); }, 0.007},
        {"SSAOsamples", [&] { return t.getSSAOsamples(); }, 20},
        {"showTextures", [&] { return t.getShowTextures(); }, 0},
        {"textureOpac", [&] { return t.getTextureOpac(); }, 1.0},
        {"bakeTexWidth", [&] { return t.getBakeTexWidth(); }, 512},
        {"bakeTexHeight", [&] { return t.getBakeTexHeight(); }, 512},
        {"bakeTexUVChannel", [&] { return t.getBakeTexUVChannel(); }, 0},
        {"bakeNormalSpace", [&] { return t.getBakeNormalSpace(); }, 1},
        {"bakeNormalLevel", [&] { return t.getBakeNormalLevel(); }, 0},
        {"bakeDispDoStren", [&] { return t.getBakeDispDoStren(); }, 1},
        {"bakeDispDoDirs", [&] { return t.getBakeDispDoDirs(); }, 0},
        {"bakeDispStrenRange", [&] { return t.getBakeDispStrenRange(); }, 2},
        {"bakeDispDirSpace", [&] { return t.getBakeDispDirSpace(); }, 1},
        {"refimageWidth", [&] { return t.getRefimageWidth(); }, 0.05},
        {"refimageHeight", [&] { return t.getRefimageHeight(); }, 0.05},
        {"refimageConstrain", [&] { return t.getRefimageConstrain(); }, 0},
        {"refimageRot", [&] { return t.getRefimageRot(); }, 0},
        {"refimageOpac", [&] { return t.getRefimageOpac(); }, 0.2},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(float(c.get()), float(c.expected)) << c.name;
    // The file names are empty strings, not the fallback "undef", and a written name reads back.
    for (const MString& f : {t.getBakeNormalFile(), t.getBakeDispStrenFile(), t.getBakeDispDirsFile(),
                             t.getBakeVertColorFile()})
        EXPECT_EQ(text(f), "");
    run("MorvekToolContext -e -bakeNormsFile \"normals.png\" MorvekToolContext1");
    EXPECT_EQ(run("MorvekToolContext -q -bakeNormsFile MorvekToolContext1"), "normals.png");
    double rgb[3] = {0, 0, 0};
    t.getVertexPaintColor(rgb[0], rgb[1], rgb[2]);
    // The components start at 0, so the sum of 3 was put there by the getter. Without a node the
    // same call leaves the caller's values alone.
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0);
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// Both size setters redraw the views, with or without the kept proportion; the other reference-image
// setters only write.
TEST_F(RealNode, ReferenceImageSizeRedrawsAndTheOtherSettingsDoNot) {
    setTool();
    // With the constraint off only one side is written, so the redraw counted below cannot come
    // from the other side's write.
    run("setAttr n.refimageConstrain 0");
    {
        // The counter registers itself with the user interface and leaves again when it is
        // destroyed. The block limits it to this one setter, and keeps it from overlapping the
        // second counter, since each removes its entry by position.
        RedrawCounter counter;
        tool()->setRefimageWidth(0.3f);
        // The number of redraws is left open; only that the views were redrawn matters.
        EXPECT_GT(counter.count, 0);
    }
    EXPECT_FLOAT_EQ(tool()->getRefimageHeight(), 0.05f);   // not kept
    {
        RedrawCounter counter;
        tool()->setRefimageOpac(0.5f);
        tool()->setRefimageRot(90);
        tool()->setRefimageConstrain(true);
        // One check for all three setters, the counter having lived through each of them. The
        // values read below show that the setters did write.
        EXPECT_EQ(counter.count, 0);
    }
    EXPECT_EQ(run("getAttr n.refimageRot"), "90");
    EXPECT_NEAR(std::stod(run("getAttr n.refimageOpac")), 0.5, 1e-6);
    EXPECT_EQ(run("getAttr n.refimageConstrain"), "1");
}

// The affect switches choose the element; a channel whose element the array does not hold is
// left alone, and the array is never grown.
TEST_F(RealNode, ShadingSwitchesUseTheAffectedChannelsElement) {
    setTool();
    run("setAttr n.affectGeometry 0; setAttr n.affectVertColor 1; setAttr n.affectStencil 0");
    // A new node's array has no elements, so the ones tested below exist only because setAttr
    // makes them.
    ASSERT_EQ(plugOf("n", "useShadow").numElements(), 0u);
    run("setAttr n.useShadow[0] 0");
    ASSERT_EQ(plugOf("n", "useShadow").numElements(), 1u);
    // The vertex-colour channel belongs to element 1, and only element 0 exists. Nothing is
    // written, the getter answers false, and the count below stays at 1.
    tool()->setUseShadow(true);
    EXPECT_FALSE(tool()->getUseShadow());
    EXPECT_EQ(plugOf("n", "useShadow").numElements(), 1u);

    run("setAttr n.useShadow[1] 0; setAttr n.useShadow[2] 0");
    tool()->setUseShadow(true);
    EXPECT_TRUE(tool()->getUseShadow());
    // Now that element 1 exists the same call reaches it, and element 0 keeps its 0: the index is
    // chosen by the channel and is not simply the first element.
    EXPECT_EQ(run("getAttr n.useShadow[1]"), "1");
    EXPECT_EQ(run("getAttr n.useShadow[0]"), "0");

    // No channel on: nothing written, false answered.
    run("setAttr n.affectVertColor 0; setAttr n.useSSAO[0] 0; setAttr n.useSSAO[1] 0; setAttr n.useSSAO[2] 0");
    tool()->setUseSSAO(true);
    EXPECT_FALSE(tool()->getUseSSAO());
    // The three answers are joined into one text, so "000" means that none of the elements was
    // switched on.
    EXPECT_EQ(run("getAttr n.useSSAO[0]") + run("getAttr n.useSSAO[1]") + run("getAttr n.useSSAO[2]"), "000");
}

TEST_F(RealNode, VertexColourAndBakeSizeGoIntoTheirCompounds) {
    setTool();
    run("MorvekToolContext -e -vertexcolor 0.25 0.5 0.75 MorvekToolContext1");
    // Three different components are used, so a value written to the wrong child would be read
    // back as another one. The tolerance allows for the way through float and printed text.
    EXPECT_NEAR(std::stod(run("MorvekToolContext -q -vertexcolor_g MorvekToolContext1")), 0.5, 1e-6);
    EXPECT_NEAR(std::stod(run("MorvekToolContext -q -vertexcolor_b MorvekToolContext1")), 0.75, 1e-6);
    // The preview is refreshed when the colour is accepted; with the flat colour plug above it
    // must not be.
    EXPECT_TRUE(ran("MorvekUpdateBrushPreview"));
    run("MorvekToolContext -e -bakeTexHeight 256 MorvekToolContext1");
    EXPECT_EQ(run("MorvekToolContext -q -bakeTexHeight MorvekToolContext1"), "256");
    // Setting the height to 256 leaves the width at its default: the bake size keeps no proportion
    // between its sides.
    EXPECT_EQ(run("MorvekToolContext -q -bakeTexWidth MorvekToolContext1"), "512");
}

}  // namespace
