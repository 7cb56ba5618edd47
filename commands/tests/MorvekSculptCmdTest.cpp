// MorvekSculpt: the MEL batch of each mode; the full set-up on one mesh, on several meshes (the
// levels check, the lead and its followers) and on a mesh without a node; the mode switch with the
// sculpt tool current; the refusals. The sculpt tool and the main node command are stand-ins.
#include <algorithm>
#include <string>
#include <vector>
#include "nodes/common/StartSelection.h"
#include "commands/tests/SculptCommandsFixture.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"

using namespace sculptcmdtest;
using reze::testing::Line;

namespace {

using Calls = std::vector<std::string>;

// "name" is a transform with shape "nameShape", fed by sculpt node "nodeName" whose input is the
// plane "nameSrc"; skinned puts a skin cluster on the plane.
const char* const kEditorProcs =
    "global proc morvekSetUpVColorUI() { print \"vcolor ui\\n\"; }"
    "global proc morvekUpdateAffectModeList() { print \"affect list\\n\"; }";

struct SculptCmd : Linked {
    void SetUp() override {
        Linked::SetUp();
        run(sculpttest::editorStubs());
        run(kEditorProcs);
    }
    void TearDown() override {
        StartSelection().clear();
        Linked::TearDown();
    }
    void sculptedMesh(const std::string& name, const std::string& node, bool skinned = false) {
        run("polyPlane -n " + name + "Src");
        if (skinned) {
            run("deformer -type skinCluster " + name + "Src; createNode joint -n " + name + "Joint");
        }
        run("createNode transform -n " + name + "; createNode mesh -n " + name + "Shape -p " + name);
        run("createNode MorvekND -n " + node + "; connectAttr " + name + "SrcShape.outMesh " + node +
            ".inputGeom; connectAttr " + node + ".outputGeom " + name + "Shape.inMesh; connectAttr time1.outTime " +
            node + ".inTime");
    }
    ToolContextDouble* tool() { return ToolContextCommandDouble::last; }
    bool ran(const std::string& mel) {
        for (const std::string& m : melRun())
            if (m == mel) return true;
        return false;
    }
    std::vector<std::string> multiMeshes() {
        std::vector<std::string> names;
        for (unsigned int i = 0; i < StartSelection().length(); ++i)
            names.push_back(MFnDependencyNode(StartSelection()[i]).name().asChar());
        return names;
    }
};

TEST(SculptCmdBatch, LinesPerMode) {
    auto batch = [](const char* g, const char* s, const char* v, const char* t, const char* ts, const char* bm) {
        return std::string("MorvekToolContext -edit -affectgeometry ") + g + " MorvekToolContext1;" +
               "MorvekToolContext -edit -affectstencil  " + s + " MorvekToolContext1;" +
               "MorvekToolContext -edit -affectvertcolor " + v + " MorvekToolContext1;" +
               "MorvekToolContext -edit -affecttexture " + t + " MorvekToolContext1;" +
               "MorvekToolContext -edit -affecttexsten " + ts + " MorvekToolContext1;" +
               "MorvekToolContext -edit -brushMode " + bm + " MorvekToolContext1;toolPropertyWindow;";
    };
    const std::string expected[] = {
        batch("true", "false", "false", "false", "false", "0"),
        batch("true", "false", "false", "false", "false", "8"),
        batch("false", "false", "false", "true", "false", "8"),
        batch("false", "false", "false", "false", "true", "8"),
        batch("false", "false", "true", "false", "false", "8"),
        batch("false", "true", "false", "false", "false", "8"),
    };
    for (unsigned int mode = 0; mode < 6; ++mode)
        EXPECT_EQ(MorvekSculptCmd::toolBatch(mode, true).asChar(), expected[mode]) << mode;
    EXPECT_STREQ(MorvekSculptCmd::toolBatch(7, true).asChar(), "toolPropertyWindow;");
    EXPECT_STREQ(MorvekSculptCmd::toolBatch(1, false).asChar(), "toolPropertyWindow;");
}

// One mesh: it is selected and shown, the tool instance is made and made current, and the batch
// sets it up; the batch runs with the tool-switch flag set and leaves it clear.
TEST_F(SculptCmd, OneMeshSetsTheToolUpThenModesSwitch) {
    sculptedMesh("a", "na");
    run("select -r a");
    s.clearJournal();
    run("MorvekSculpt -mode 1");
    EXPECT_TRUE(ran("select -r \"aShape\""));
    EXPECT_TRUE(ran("updateAE \"aShape\""));
    EXPECT_TRUE(ran("MorvekToolContext -exists MorvekToolContext1"));
    EXPECT_TRUE(ran("MorvekToolContext MorvekToolContext1;\t\t\t\t\t\t\t\t  \t\tsetToolTo MorvekToolContext1;"));
    EXPECT_TRUE(ran(MorvekSculptCmd::toolBatch(1, true).asChar()));
    EXPECT_EQ(currentTool(), "MorvekToolContext1");
    ASSERT_NE(tool(), nullptr);
    EXPECT_EQ(tool()->calls, (Calls{"geometry=1", "stencil=0", "vertColor=0", "texture=0", "texSten=0", "brush=8"}));
    EXPECT_FALSE(IsToolSwitching());
    EXPECT_TRUE(multiMeshes().empty());
    EXPECT_TRUE(MainCommandDouble::calls.empty());

    // With the sculpt tool current only the mode changes, through the context's setters.
    tool()->calls.clear();
    s.clearJournal();
    run("MorvekSculpt -mode 4");
    EXPECT_EQ(tool()->calls, (Calls{"geometry=0", "vertColor=1", "stencil=0", "texture=0", "texSten=0", "brush=8"}));
    EXPECT_TRUE(s.saw(Line::kPrint, "vcolor ui"));
    EXPECT_TRUE(s.saw(Line::kPrint, "affect list"));
    EXPECT_FALSE(ran("select -r \"aShape\""));

    // Modes above 5 set nothing; the affect list is still refreshed.
    tool()->calls.clear();
    s.clearJournal();
    run("MorvekSculpt -mode 7");
    EXPECT_TRUE(tool()->calls.empty());
    EXPECT_TRUE(s.saw(Line::kPrint, "affect list"));

    // Paint modes are refused while the node leads a multi-mesh sculpt; the others go on.
    tool()->node = obj("na");
    run("setAttr na.multiSculpt 1");
    struct Case {
        const char* mode;
        const char* warning;
    } refused[] = {
        {"3", "Morvek: multi-mesh editing does not support texture stencil painting yet."},
        {"5", "Morvek: multi-mesh editing does not support vertex stencil painting yet."},
        {"2", "Morvek: multi-mesh editing does not support texture painting yet."},
        {"4", "Morvek: multi-mesh editing does not support vertex color painting yet."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.mode);
        s.clearJournal();
        run(std::string("MorvekSculpt -mode ") + c.mode);
        EXPECT_TRUE(s.saw(Line::kWarning, c.warning));
        EXPECT_TRUE(tool()->calls.empty());
    }
    run("MorvekSculpt");
    EXPECT_EQ(tool()->calls, (Calls{"geometry=1", "vertColor=0", "stencil=0", "texture=0", "texSten=0", "brush=0"}));
}

// Back from another tool, the instance that exists is made current again; its cleanup ran outside
// the batch.
TEST_F(SculptCmd, AnExistingInstanceIsMadeCurrent) {
    sculptedMesh("a", "na");
    run("select -r a; MorvekSculpt; setToolTo selectSuperContext");
    s.clearJournal();
    run("MorvekSculpt -mode 0");
    EXPECT_TRUE(ran("setToolTo MorvekToolContext1;"));
    EXPECT_EQ(currentTool(), "MorvekToolContext1");
    EXPECT_EQ(tool()->calls.front(), "geometry=1");
    for (const std::string& c : tool()->calls) {
        if (c.rfind("cleanup", 0) == 0) {
            EXPECT_EQ(c, "cleanup switching=0");
        }
    }
}

TEST_F(SculptCmd, RefusalsLeaveTheToolAlone) {
    sculptedMesh("a", "na");
    sculptedMesh("b", "nb");
    struct Case {
        const char* selection;
        const char* mel;
        const char* warning;
    } cases[] = {
        {"select -cl", "MorvekSculpt", "Morvek: please select mesh to sculpt."},
        {"select -r a b", "MorvekSculpt -mode 2", "Morvek: multi-mesh editing does not support texture painting yet."},
        {"select -r a.vtx[0] b.vtx[1]", "MorvekSculpt -mode 5",
         "Morvek: multi-mesh editing does not support vertex stencil painting yet."},
        // The lead of a multi-mesh sculpt selected alone.
        {"setAttr na.multiSculpt 1; select -r a", "MorvekSculpt -mode 4",
         "Morvek: multi-mesh editing does not support vertex color painting yet."},
        {"select -r a", "MorvekSculpt -mode 2", "Morvek: multi-mesh editing does not support texture painting yet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mel);
        run(c.selection);
        s.clearJournal();
        run(c.mel);
        EXPECT_TRUE(s.saw(Line::kWarning, c.warning));
        EXPECT_EQ(currentTool(), "selectSuperContext");
        EXPECT_FALSE(ran("MorvekToolContext -exists MorvekToolContext1"));
    }
    EXPECT_FALSE(s.mel("MorvekSculpt -mode -1"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekSculptCmd: can not parse arguments\n"));
}

// A node wired by hand onto a mesh without UVs is refused with the no-UVs error, as a level add
// refuses it: the command fails and the tool is not taken up (it would stay idle, each stroke
// saying it has no node).
TEST_F(SculptCmd, ANodeOnAMeshWithoutUVsIsRefused) {
    run("createNode transform -n bareSrc; createNode mesh -n bareSrcShape -p bareSrc;"
        "meshGeometry bareSrcShape -points 4 0 0 0 1 0 0 1 0 1 0 0 1 -faces 1 4 0 1 2 3;"
        "createNode transform -n bare; createNode mesh -n bareShape -p bare; createNode MorvekND -n nbare;"
        "connectAttr bareSrcShape.outMesh nbare.inputGeom; connectAttr nbare.outputGeom bareShape.inMesh;"
        "connectAttr time1.outTime nbare.inTime");
    sculptedMesh("a", "na");
    for (const char* selection : {"select -r bare", "select -r a bare"}) {
        SCOPED_TRACE(selection);
        run(selection);
        s.clearJournal();
        EXPECT_FALSE(s.mel("MorvekSculpt -mode 1"));
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{"Morvek: bareSrcShape has no UVs: give it a UV set first."});
        EXPECT_EQ(currentTool(), "selectSuperContext");
        EXPECT_FALSE(ran("MorvekToolContext -exists MorvekToolContext1"));
        EXPECT_EQ(run("MorvekFollow -q -parent nbare"), "");
    }
}

// Both nodes are asked for their levels before the refusal; nothing is linked.
TEST_F(SculptCmd, DifferentLevelCountsAreRefused) {
    sculptedMesh("a", "na");
    sculptedMesh("b", "nb");
    run("getAttr aShape.outMesh; getAttr bShape.outMesh");   // the first evaluations bind the nodes
    run("setAttr nb.commnad 97; setAttr nb.execute0 1");
    run("select -r a b");
    s.clearJournal();
    run("MorvekSculpt");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Objects have differnt number of sudivsion levels. Can't sculpt"));
    for (const char* node : {"na", "nb"}) {
        EXPECT_EQ(run(std::string("getAttr ") + node + ".commnad"), "90");
        EXPECT_EQ(run(std::string("getAttr ") + node + ".execute0"), "12345");
    }
    EXPECT_EQ(run("MorvekFollow -q -parent na"), "");
    EXPECT_EQ(currentTool(), "selectSuperContext");
}

// The skinned mesh's node leads even when selected second; the other follows, and both meshes
// make the multi-mesh list.
TEST_F(SculptCmd, TheSkinnedMeshLeadsTheOthers) {
    sculptedMesh("a", "na");
    sculptedMesh("b", "nb", true);
    run("select -r a b");
    s.clearJournal();
    run("MorvekSculpt -mode 1");
    EXPECT_TRUE(ran("MorvekFollow -connect \"nb\" \"na\""));
    EXPECT_EQ(run("MorvekFollow -q -parent na"), "nb");
    EXPECT_EQ(run("getAttr nb.multiSculpt"), "1");
    EXPECT_TRUE(ran("select -r \"bShape\""));
    EXPECT_EQ(multiMeshes(), (std::vector<std::string>{"aShape", "bShape"}));
    EXPECT_EQ(currentTool(), "MorvekToolContext1");
}

// One mesh and the components of another count one each: a paint mode is allowed, and both
// meshes go through the multi-mesh set-up.
TEST_F(SculptCmd, AMeshAndComponentsOfAnother) {
    sculptedMesh("a", "na");
    sculptedMesh("b", "nb");
    run("select -r a; select -add b.vtx[0]");
    s.clearJournal();
    run("MorvekSculpt -mode 2");
    EXPECT_FALSE(s.saw(Line::kWarning, "multi-mesh editing"));
    EXPECT_EQ(run("MorvekFollow -q -parent nb"), "na");
    EXPECT_EQ(multiMeshes(), (std::vector<std::string>{"aShape", "bShape"}));
    EXPECT_EQ(tool()->calls, (Calls{"geometry=0", "stencil=0", "vertColor=0", "texture=1", "texSten=0", "brush=8"}));
}

// A mesh without a node is given one through the main command, unless it has no UV set: then the
// dialog, and nothing else.
TEST_F(SculptCmd, AMeshWithoutANodeIsGivenOneWhenItHasUVs) {
    run("polyPlane -n bare");
    run("select -r bare");
    s.clearJournal();
    run("MorvekSculpt");
    EXPECT_EQ(MainCommandDouble::calls, (Calls{"-checkuvs -node bareShape"}));
    EXPECT_TRUE(ran("confirmDialog -title \"Dorvanta\" -message \"Can not create Morvek Node - no UV set is present\" "
                    "-button \"Continue\" -defaultButton \"Continue\""));
    EXPECT_EQ(currentTool(), "selectSuperContext");

    MainCommandDouble::calls.clear();
    MainCommandDouble::withUVs = {"bareShape"};
    run("MorvekSculpt");
    EXPECT_EQ(MainCommandDouble::calls, (Calls{"-checkuvs -node bareShape", "-create -node bareShape"}));
    EXPECT_EQ(currentTool(), "MorvekToolContext1");
}

// Scene names reach MEL as quoted strings: a name that reads like a command runs nothing.
TEST_F(SculptCmd, NamesAreQuotedInTheMelItRuns) {
    sculptedMesh("a", "na");
    sculptedMesh("b", "nb");
    MFnDependencyNode(obj("nb")).setName("nb; createNode transform -n injected");
    MFnDependencyNode(obj("aShape")).setName("aShape; createNode transform -n injected2");
    run("select -r a b");
    run("MorvekSculpt");
    EXPECT_EQ(run("objExists injected"), "0");
    EXPECT_EQ(run("objExists injected2"), "0");
    EXPECT_EQ(run("MorvekFollow -q -parent \"nb; createNode transform -n injected\""), "na");
}

}  // namespace

namespace {

// Without the tool's context command (as in a module that lacks the sculpt tool), the instance
// cannot be made and the batch keeps the property window alone. The painting modes show the
// painted textures again on the nodes that show them.
struct SculptCmdWithoutTool : Recorded {
    void SetUp() override {
        Recorded::SetUp();
        run("createNode transform -n a; createNode mesh -n aShape -p a; createNode MorvekND -n na;"
            "connectAttr na.outputGeom aShape.inMesh; select -r a");
    }
    std::vector<ProtocolWrite> shown() {
        std::vector<ProtocolWrite> out;
        for (const ProtocolWrite& w : writesOf("na"))
            if (w.trigger == "shtx") out.push_back(w);
        return out;
    }
};

TEST_F(SculptCmdWithoutTool, OnlyThePropertyWindowRunsAndPaintModesRefreshTextures) {
    s.clearJournal();
    run("MorvekSculpt -mode 3");
    const std::vector<std::string> mel = s.lines(Line::kMel);
    EXPECT_NE(std::find(mel.begin(), mel.end(), "toolPropertyWindow;"), mel.end());
    EXPECT_TRUE(shown().empty());   // "showTextures" is off

    run("setAttr na.showTextures 1");
    for (const char* mode : {"1", "2", "3"}) {
        SCOPED_TRACE(mode);
        ProtocolNode::writes.clear();
        run(std::string("MorvekSculpt -mode ") + mode);
        const bool painting = std::string(mode) != "1";
        EXPECT_EQ(shown(), painting ? (std::vector<ProtocolWrite>{{"na", -1, "shtx", 0, 0}, {"na", -1, "shtx", 1, 0}})
                                    : std::vector<ProtocolWrite>{});
    }
}

}  // namespace
