// MorvekSubdivs as the editor scripts call it, with the module loaded: a cube feeding a sculpt
// node whose output feeds the selected mesh; each flag's operation and answer, the order of
// precedence, the settings, the refusals, and undo.
#include <string>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include "nodes/sculpt/tests/BoundNodeFixture.h"

using reze::testing::Line;

namespace {

struct SubdivsCmd : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(sculpttest::editorStubs());
        run("polyCube -n box; createNode transform -n sculpted; createNode mesh -n sculptedShape -p sculpted;"
            "createNode MorvekND -n n; connectAttr boxShape.outMesh n.inputGeom;"
            "connectAttr n.outputGeom sculptedShape.inMesh; connectAttr time1.outTime n.inTime;"
            "getAttr sculptedShape.outMesh; select -r sculpted");
    }
    std::vector<MPoint> pointsOf(const std::string& mesh) {
        MPointArray p;
        MFnMesh(sculpttest::obj(mesh)).getPoints(p);
        return std::vector<MPoint>(p.begin(), p.end());
    }
    // The code the node last received and its change value, as left in its plugs.
    std::string lastCode() { return run("getAttr n.commnad") + "/" + run("getAttr n.execute0"); }
};

// The cube's base: 8 vertices, 12 triangles; the new level is a quad level.
TEST_F(SubdivsCmd, EachFlagSendsItsCodeAndAnswers) {
    struct Row {
        const char* mel;
        const char* result;
        const char* sent;   // commnad/execute0 afterwards
    } rows[] = {
        {"MorvekSubdivs -q -tl", "1", "90/111"},
        {"MorvekSubdivs -q -nm 0", "0 Original [f12 v8]", "96/333"},
        {"MorvekSubdivs -n", "1", "97/99"},
        {"MorvekSubdivs -q -total", "2", "90/111"},
        {"MorvekSubdivs -q -ac", "1", "91/888"},
        {"MorvekSubdivs -q -tp 1", "1", "93/40"},
        {"MorvekSubdivs -q -nv 0", "8", "94/55"},
        {"MorvekSubdivs -q -nf 0", "12", "95/555"},
        {"MorvekSubdivs -active 0", "1", "92/9999"},
        {"MorvekSubdivs -q -ac", "0", "91/888"},
        // Only the first flag of the order acts.
        {"MorvekSubdivs -d -n", "1", "97/99"},
        {"MorvekSubdivs -q -tl", "3", "90/111"},
        {"MorvekSubdivs -delsubdiv", "1", "98/999"},
        {"MorvekSubdivs -q -tl -nm 1", "2", "90/111"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mel);
        EXPECT_EQ(run(r.mel), r.result);
        EXPECT_EQ(lastCode(), r.sent);
    }
    EXPECT_EQ(run("getAttr n.param0"), "2");
}

// A flag of the other mode, and no flag at all, send nothing and give no result.
TEST_F(SubdivsCmd, FlagsOfTheOtherModeDoNothing) {
    run("setAttr n.commnad -1; setAttr n.execute0 -1");
    for (const char* mel : {"MorvekSubdivs -q -n", "MorvekSubdivs -tl", "MorvekSubdivs -nv 0", "MorvekSubdivs"}) {
        SCOPED_TRACE(mel);
        EXPECT_EQ(run(mel), "");
        EXPECT_EQ(lastCode(), "-1/-1");
    }
}

TEST_F(SubdivsCmd, SettingsAreWrittenAndReadWithoutACode) {
    run("MorvekSubdivs -n; MorvekSubdivs -n");
    run("setAttr n.commnad -1; setAttr n.execute0 -1");
    struct Row {
        const char* set;
        const char* query;
        const char* attribute;
        const char* value;
    } rows[] = {
        {"MorvekSubdivs -ol 2", "MorvekSubdivs -q -ol", "numRenderSubdivLvls", "2"},
        {"MorvekSubdivs -frt true", "MorvekSubdivs -q -forceRenderTop", "forceRenderTopLevel", "1"},
        {"MorvekSubdivs -sg false", "MorvekSubdivs -q -sg", "doSmoothGeomSubdivs", "0"},
        {"MorvekSubdivs -smoothColor true", "MorvekSubdivs -q -sc", "doSmoothColorSubdivs", "1"},
        {"MorvekSubdivs -su true", "MorvekSubdivs -q -smoothUVs", "doSmoothUVSubdivs", "1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.set);
        EXPECT_EQ(run(r.set), "");
        EXPECT_EQ(run(std::string("getAttr n.") + r.attribute), r.value);
        EXPECT_EQ(run(r.query), r.value);
    }
    // Only the output level asks the node something: how many levels it has.
    EXPECT_EQ(lastCode(), "90/111");
    // A level flag comes before a setting flag.
    EXPECT_EQ(run("MorvekSubdivs -ol 3 -n"), "1");
    EXPECT_EQ(run("getAttr n.numRenderSubdivLvls"), "2");
}

// Undo takes back an added level, an active-level change, a setting and a deleted level with its
// detail, and redo does each again; a query takes no undo step.
TEST_F(SubdivsCmd, UndoTakesBackWhatTheCommandDid) {
    struct Row {
        const char* mel;
        const char* query;
        const char* before;
        const char* after;
    } rows[] = {
        {"MorvekSubdivs -n", "MorvekSubdivs -q -tl", "1", "2"},
        {"MorvekSubdivs -n", "MorvekSubdivs -q -tl", "2", "3"},
        {"MorvekSubdivs -ac 0", "MorvekSubdivs -q -ac", "2", "0"},
        {"MorvekSubdivs -ol 2", "MorvekSubdivs -q -ol", "0", "2"},
        {"MorvekSubdivs -sg false", "MorvekSubdivs -q -sg", "1", "0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mel);
        ASSERT_EQ(run(r.query), r.before);
        run(r.mel);
        EXPECT_EQ(run(r.query), r.after);
        s.clearJournal();
        run("undo");
        EXPECT_TRUE(s.saw(Line::kInfo, std::string("// Undo: ") + r.mel));
        EXPECT_EQ(run(r.query), r.before);
        run("redo");
        EXPECT_EQ(run(r.query), r.after);
    }
    // A sculpt that reaches the top level: a cube with one corner raised, loaded into the work area.
    run("polyCube -n shaped; createNode tweak -n tw; connectAttr shapedShape.outMesh tw.input[0].inputGeometry;"
        "setAttr tw.vlist[0].vertex[2] 0 0.5 0; connectAttr tw.outputGeometry[0] n.param2;"
        "setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; disconnectAttr tw.outputGeometry[0] n.param2;"
        "setAttr n.param0 2; setAttr n.commnad 10; setAttr n.execute 1; select -r sculpted");
    const std::vector<MPoint> top = pointsOf("sculptedShape");
    ASSERT_EQ(98u, top.size());
    EXPECT_EQ(run("MorvekSubdivs -d"), "1");
    EXPECT_EQ(run("MorvekSubdivs -q -tl"), "2");
    EXPECT_EQ(run("MorvekSubdivs -q -total"), "2");
    s.clearJournal();
    run("undo");
    EXPECT_TRUE(s.saw(Line::kInfo, "// Undo: MorvekSubdivs -d"));
    EXPECT_EQ(run("MorvekSubdivs -q -tl"), "3");
    EXPECT_EQ(run("MorvekSubdivs -q -ol"), "2");
    EXPECT_EQ(top, pointsOf("sculptedShape"));
    run("redo");
    EXPECT_EQ(run("MorvekSubdivs -q -tl"), "2");
}

TEST_F(SubdivsCmd, RefusalsAndTheirTexts) {
    run("select -cl");
    s.clearJournal();
    EXPECT_EQ(run("MorvekSubdivs -n"), "");
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekSubdivsCmd: select Morvek to display AE correctly."));
    EXPECT_EQ(run("MorvekSubdivs -q -tl"), "");

    run("select -r sculpted");
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekSubdivs -ac"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekSubdivsCmd: can not parse arguments\n"));

    // A level the node cannot delete or make active fails the command, with the node's reason.
    struct Refused {
        const char* mel;
        const char* text;
    } refused[] = {
        {"MorvekSubdivs -d", "MorvekNode2: can not delete 0 subdivion level\n"},
        {"MorvekSubdivs -ac 5",
         "MorvekNode2: can not set active subdivision level greater than number of levels present\n"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.mel);
        s.clearJournal();
        EXPECT_FALSE(s.mel(r.mel));
        EXPECT_TRUE(s.saw(Line::kError, r.text));
        EXPECT_EQ(run("MorvekSubdivs -q -tl"), "1");
    }

    // The output level is one of the node's levels.
    run("MorvekSubdivs -n");
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekSubdivs -outputLevel 7"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekSubdivsCmd: output level 7 is not one of the node's levels (0 to 1)"));
    EXPECT_EQ(run("MorvekSubdivs -q -outputLevel"), "0");
    EXPECT_EQ(run("MorvekSubdivs -outputLevel 1"), "");
    EXPECT_EQ(run("MorvekSubdivs -q -outputLevel"), "1");
}

}  // namespace
