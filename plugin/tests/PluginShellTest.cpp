// Loading and unloading the module in the host: registrations in table order, the start-up
// messages, the interactive-only step, a registration refused at a given row, and rezebatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include <reze/MPxCommand.h>
#include <reze/MSelectionList.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Plugins.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "plugin/MorvekRegistration.h"
#include "plugin/tests/ShellFixture.h"

using reze::testing::HostSession;
using reze::testing::Line;
using namespace shelltest;

namespace {

const char* kLoaded = "Dorvanta (v 6.5.27) is loaded.";

// Index of the first line of that kind holding the text, or -1.
int lineOf(const HostSession& s, Line::Kind kind, const std::string& text) {
    auto j = s.journal();
    for (size_t i = 0; i < j.size(); ++i)
        if (j[i].kind == kind && j[i].text.find(text) != std::string::npos) return (int)i;
    return -1;
}

bool hasDataType(HostSession& s) { return s.host().graph().dataType("MorvekBlindData") != nullptr; }
bool hasHelper(HostSession& s) { return s.host().graph().nodeType("MorvekHelper") != nullptr; }

TEST(PluginShell, LoadsUnloadsAndLoadsAgain) {
    Environment env;
    HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    // The identity given to the host.
    reze::Plugin* p = s.host().plugins().find("Morvek");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->vendor, "Brennik Inc.");
    EXPECT_EQ(p->version, "v 6.5.27");
    EXPECT_EQ(p->apiVersion, "Any");
    EXPECT_EQ(p->uiCreate, "MorvekCreateUI");
    EXPECT_EQ(p->uiDelete, "MorvekDeleteUI");
    EXPECT_TRUE(hasDataType(s));
    EXPECT_TRUE(hasHelper(s));
    // The pattern list and the icons are found beside the module, then the loaded line comes last.
    int patterns = lineOf(s, Line::kInfo, "Dorvanta: patterns configuration file is found in\n//" + moduleDir() + "/patterns/");
    int icons = lineOf(s, Line::kInfo, "Dorvanta: icons are found in\n//" + moduleDir() + "/icons/");
    int loaded = lineOf(s, Line::kInfo, kLoaded);
    EXPECT_GE(patterns, 0);
    EXPECT_GT(icons, patterns);
    EXPECT_GT(loaded, icons);
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();

    s.clearJournal();
    ASSERT_TRUE(s.unloadPlugin("Morvek")) << s.lastError();
    EXPECT_FALSE(hasDataType(s));
    EXPECT_FALSE(hasHelper(s));
    EXPECT_FALSE(s.saw(Line::kWarning, "left registrations behind"));
    EXPECT_FALSE(s.mel("createNode MorvekHelper"));

    s.clearJournal();
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    EXPECT_TRUE(s.saw(Line::kInfo, kLoaded));
    EXPECT_TRUE(hasDataType(s) && hasHelper(s));
}

// The module stays in the process after an unload, and so would the brush cursor that the sculpt
// tool last sized; a stroke given through a node's plugs starts with that cursor's radius. A load
// after an unload starts it afresh, as the first load did: the same stroke moves what it moved
// then, though the tool resized the cursor before the unload.
TEST(PluginShell, ALoadAfterAnUnloadStartsTheBrushCursorAfresh) {
    Environment env;
    HostSession s{interactiveOptions()};
    // A small sphere under a sculpt node and a stroke through its plugs that starts 1.7 units off
    // its side; the answer is the number of vertices the stroke moved.
    const std::string scene =
        "polySphere -n src -r 0.5 -sx 8 -sy 8; createNode MorvekND -n n; createNode transform -n out;"
        "createNode mesh -n outShape -p out; connectAttr srcShape.outMesh n.inputGeom;"
        "connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0];"
        "setAttr n.sculptMode 0; setAttr n.paintPressMult[0] 1;"
        "for ($r in {\"falloff\", \"falloff2\"}) {"
        "  setAttr (\"n.\" + $r + \"[0].\" + $r + \"_Position\") 0; setAttr (\"n.\" + $r + \"[0].\" + $r + \"_FloatValue\") 1;"
        "  setAttr (\"n.\" + $r + \"[1].\" + $r + \"_Position\") 1; setAttr (\"n.\" + $r + \"[1].\" + $r + \"_FloatValue\") 0;"
        "}";
    const std::string stroke =
        "proc int code(int $c) { setAttr n.param0 0; setAttr n.commnad $c; setAttr n.execute 1; return 0; }"
        "code(0); setAttr n.startX -2.2; setAttr n.startY 0; setAttr n.startZ 0;"
        "createNode transform -n cursor; setAttr cursor.translate -2.2 0 0; connectAttr cursor.matrix n.brush;"
        "for ($k = 1; $k <= 8; $k++) setAttr cursor.translate -2.2 (0.3 * $k / 8) 0;"
        "disconnectAttr cursor.matrix n.brush; delete cursor; code(1); code(105);"
        "float $w[] = `getAttr n.param2`; int $moved = 0;"
        "for ($i = 0; $i + 2 < size($w); $i += 4) $moved += abs($w[$i]) + abs($w[$i + 1]) + abs($w[$i + 2]) > 1e-6;"
        "code(106); $moved";
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    ASSERT_TRUE(s.mel(scene)) << s.lastError();
    std::string first, resized, again;
    ASSERT_TRUE(s.mel(stroke, &first)) << s.lastError();
    // The tool sizes the cursor for the mesh it takes up.
    ASSERT_TRUE(s.mel("select -r outShape; MorvekSculpt -mode 0; setToolTo selectSuperContext")) << s.lastError();
    ASSERT_TRUE(s.mel(stroke, &resized)) << s.lastError();
    ASSERT_NE(resized, first) << "the tool left the cursor's radius as it was";
    ASSERT_TRUE(s.mel("file -f -new")) << s.lastError();
    ASSERT_TRUE(s.unloadPlugin("Morvek")) << s.lastError();
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    ASSERT_TRUE(s.mel(scene)) << s.lastError();
    ASSERT_TRUE(s.mel(stroke, &again)) << s.lastError();
    EXPECT_EQ(again, first);
    EXPECT_NE(first, "0");
}

// The deregistration order names every row exactly once.
TEST(PluginShell, DeregistrationCoversEveryRowOnce) {
    size_t rows = 0, steps = 0;
    const MorvekRegistrationRow* table = MorvekRegistrationTable(rows);
    const MorvekDeregistrationStep* order = MorvekDeregistrationSteps(steps);
    ASSERT_EQ(steps, rows);
    std::set<int> seen;
    for (size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(order[i].row >= 1 && order[i].row <= (int)rows) << i;
        EXPECT_TRUE(seen.insert(order[i].row).second) << "row " << order[i].row << " twice";
    }
    // The sculpt node goes first, and every node type before the first data type.
    EXPECT_STREQ(table[order[0].row - 1].name, "MorvekND");
    auto firstData = std::find_if(order, order + steps, [&](const MorvekDeregistrationStep& s) {
        return table[s.row - 1].kind == MorvekRowKind::kData;
    });
    for (auto* s = firstData; s != order + steps; ++s) {
        MorvekRowKind k = table[s->row - 1].kind;
        EXPECT_TRUE(k == MorvekRowKind::kData || k == MorvekRowKind::kContextCommand || k == MorvekRowKind::kCommand)
            << table[s->row - 1].name;
    }
}

void* noCreator() { return nullptr; }
MStatus noInit() { return MStatus::kSuccess; }

// A name already taken in the host stops the load at its row: the row's text is printed with the
// host's status, the rows before it stay registered, nothing after it runs.
TEST(PluginShell, ATakenNameStopsTheLoadAtItsRow) {
    struct Case {
        const char* taken;
        bool isData;
        const char* failure;
        bool dataTypeFromModule;   // whether row 1 got registered before the failure
    };
    const Case cases[] = {
        {"MorvekBlindData", true, "register MorvekBlindData: ", false},
        {"MorvekHelper", false, "register Morvek helper node: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        Environment env;
        HostSession s;
        reze::Graph& g = s.host().graph();
        if (c.isData) {
            ASSERT_TRUE(g.registerDataType(c.taken, 0x7f3000, noCreator, nullptr));
        } else {
            MFn::Type api;
            const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
            ASSERT_TRUE(g.registerNodeType(c.taken, 0x7f3001, noCreator, noInit, MPxNode::kDependNode, api, base,
                                           nullptr, ""));
        }
        EXPECT_FALSE(s.loadPlugin(MORVEK_MODULE));
        EXPECT_GE(lineOf(s, Line::kError, c.failure), 0);
        EXPECT_FALSE(s.saw(Line::kInfo, kLoaded));
        EXPECT_FALSE(s.saw(Line::kInfo, "icons are found"));
        const reze::DataType* d = g.dataType("MorvekBlindData");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->plugin != nullptr, c.dataTypeFromModule);
        reze::Plugin* p = s.host().plugins().find("Morvek");
        ASSERT_NE(p, nullptr);   // what it registered keeps the library open
        EXPECT_EQ(p->uiCreate, "");
    }
}

// An unload that fails at a step stops there and gives back what the steps before it took: the
// helper node type goes after the sculpt node and before the data type, so when the helper cannot
// be deregistered the data type stays and the sculpt node type is there again.
TEST(PluginShell, AFailedDeregistrationStopsTheUnload) {
    Environment env;
    HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    reze::Plugin* p = s.host().plugins().find("Morvek");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(s.host().graph().deregisterNodeType("MorvekHelper", p));
    EXPECT_FALSE(s.unloadPlugin("Morvek"));
    EXPECT_GE(lineOf(s, Line::kError, "deregister MorvekHelper Node: "), 0);
    EXPECT_TRUE(hasDataType(s));
    EXPECT_NE(s.host().graph().nodeType("MorvekND"), nullptr);
    EXPECT_NE(s.host().plugins().find("Morvek"), nullptr);
}

// The host refuses to unload the module while a legacy node is in the scene. The refusal says why
// and leaves the module whole: a sculpt node can still be made (its creation puts a helper
// deformer on the mesh for a while), and once the scene is emptied the unload goes through.
TEST_F(Loaded, AnUnloadRefusedForALegacyNodeLeavesTheModuleWhole) {
    run("polySphere -n ball -r 1 -sx 8 -sy 6; select -r ball; deformer -type Morvek ball");
    s.clearJournal();
    EXPECT_FALSE(s.mel("unloadPlugin Morvek"));
    EXPECT_TRUE(s.saw(Line::kError, "deregister Morvek Node: "));
    EXPECT_TRUE(s.saw(Line::kError, "nodes of type \"Morvek\" still exist"));
    run("polySphere -n head -r 1 -sx 8 -sy 6");
    const std::string node = run("Morvek -create -node head");
    EXPECT_EQ(run("nodeType " + node), "MorvekND");
    run("file -f -new");
    s.clearJournal();
    EXPECT_TRUE(s.mel("unloadPlugin Morvek")) << s.lastError();
    EXPECT_FALSE(s.saw(Line::kWarning, "left registrations behind"));
}

// The display shape a sculpt node made for its session goes with the node: after the tool was taken
// up and put down once, deleting the node leaves no shape behind, and the module unloads. Undo
// brings the shape back, fed by the node; redo takes both away again.
TEST_F(Loaded, DeletingANodeTakesItsDisplayShapeAlong) {
    run("polySphere -n head -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node head`;"
        "select -r head; MorvekSculpt -mode 1; setToolTo selectSuperContext");
    const std::string transforms = run("size(`ls -type transform`)");
    ASSERT_EQ(run("size(`ls -type MorvekSurface`)"), "1");
    const std::string node = run("$n");
    run("select -r head; Morvek -delete");
    EXPECT_EQ(run("size(`ls -type MorvekSurface`)"), "0");
    EXPECT_EQ(run("size(`ls -type MorvekND`)"), "0");
    // The transform made with the shape went too; the mesh's own stays.
    EXPECT_EQ(run("size(`ls -type transform`)"), std::to_string(std::stoi(transforms) - 1));
    EXPECT_EQ(run("objExists head"), "1");
    run("undo");
    EXPECT_EQ(run("size(`ls -type MorvekSurface`)"), "1");
    EXPECT_EQ(run("size(`listConnections -type MorvekSurface " + node + ".displayCbk`)"), "1");
    run("redo");
    EXPECT_EQ(run("size(`ls -type MorvekSurface`)"), "0");
    s.clearJournal();
    EXPECT_TRUE(s.mel("unloadPlugin Morvek")) << s.lastError();
}

// The hot-key procedures run only when the host is interactive; the rest of the start-up runs
// in both states.
TEST(PluginShell, BatchSkipsTheInteractiveStep) {
    for (bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "batch");
        Environment env;
        HostSession::Options o;
        o.interactive = interactive;
        HostSession s(o);
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        int assign = lineOf(s, Line::kMel, "MorvekAssignHotkeys");
        int context = lineOf(s, Line::kMel, "MorvekToolContextHotkeys 0");
        EXPECT_EQ(assign >= 0, interactive);
        EXPECT_EQ(context > assign, interactive);
        EXPECT_TRUE(s.saw(Line::kInfo, "icons are found"));
        EXPECT_TRUE(s.saw(Line::kInfo, kLoaded));
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    }
}

TEST(PluginShell, FilesFoundNowhereAreReportedAndTheLoadGoesOn) {
    Environment env;
    ScopedEnv icons("XBMLANGPATH", "");
    HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    std::string defaultDir = tempDir() + "/no-host-install/icons/";
    EXPECT_TRUE(s.saw(Line::kError, "Dorvanta: file patterns.cfg not found in default location:\n//" + defaultDir +
                                        "\n//nor in any of paths specified by XBMLANGPATH:\n//\n//"));
    EXPECT_TRUE(s.saw(Line::kError, "Dorvanta: file mvmove.png not found"));
    EXPECT_FALSE(s.saw(Line::kInfo, "is found in"));
    EXPECT_FALSE(s.saw(Line::kInfo, "are found in"));
    EXPECT_TRUE(s.saw(Line::kInfo, kLoaded));
}

// The helper deformer leaves the mesh as it was.
TEST_F(Loaded, HelperDeformerPassesTheMeshThrough) {
    run("polyCube -n box");
    run("select -r box");
    std::string helper = run("deformer -type MorvekHelper");
    EXPECT_EQ(run("nodeType " + helper), "MorvekHelper");
    MSelectionList sel;
    sel.add("boxShape");
    MDagPath path;
    ASSERT_TRUE(sel.getDagPath(0, path));
    MPointArray pts;
    MFnMesh(path).getPoints(pts);
    ASSERT_EQ(pts.length(), 8u);
    EXPECT_DOUBLE_EQ(pts[0].x, -0.5);
    EXPECT_DOUBLE_EQ(pts[7].z, -0.5);
}

// rezebatch loads the module as a user runs it.
TEST(PluginShell, RezebatchLoadsTheModule) {
    Environment env;
    std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command 'print \"done\\n\"' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int rc = pclose(p);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(kLoaded), std::string::npos) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
}

}  // namespace

namespace {

// The UI procedures the load and the preference reader call are found along REZE_SCRIPT_PATH and
// answer their defaults.
TEST_F(Loaded, UiProceduresAreFoundAndAnswerDefaults) {
    struct Pref {
        const char* proc;
        const char* value;
    };
    const Pref prefs[] = {
        {"MorvekGetNumSmoothIterationsPref", "1"}, {"MorvekGetNumSharpenIterationsPref", "1"},
        {"MorvekGetTreeUpdateOnStrokeEndPref", "1"}, {"MVGetDoSampTexEdgesPref", "1"},
        {"MorvekGetDumpDiagsPref", "0"}, {"MorvekGetOctTreeLeafSizePref", "70"},
        {"MorvekGet2SidedFacesPref", "0"}, {"MorvekGetNfDisplayFallbackPref", "2250000"},
        {"MorvekGetDoPixPref", "1"}, {"MorvekGetDoSampPref", "1"},
        {"MorvekGetMulithSmoothPref", "1"}, {"MorvekGetRehashMtlsPref", "0"},
    };
    for (const Pref& p : prefs) EXPECT_EQ(run(p.proc), p.value) << p.proc;
    for (const char* proc : {"MorvekCreateUI", "MorvekDeleteUI", "MorvekAssignHotkeys", "MorvekToolContextHotkeys 0"})
        EXPECT_TRUE(s.mel(proc)) << proc << "\n" << s.lastError();
}

}  // namespace

namespace {

// What the loaded module has registered, as the registration table lists it: each type under its
// name and type id and of its kind, each context command as a context, and each MEL command with
// or without its syntax and with its answer to the undoable question.
TEST_F(Loaded, RegisteredTypesAndCommandsAreThoseOfTheTable) {
    reze::Graph& g = s.host().graph();
    const struct {
        const char* name;
        unsigned int id;
    } kData[] = {{"MorvekBlindData", 0x1029BE},
                 {"MorvekSurfaceCallback", 0x1029C2},
                 {"MorvekStencilCallback", 0x1029C3},
                 {"MorvekRefImageCallback", 0x1029C4}};
    for (const auto& d : kData) {
        const reze::DataType* t = g.dataType(d.name);
        ASSERT_NE(t, nullptr) << d.name;
        EXPECT_EQ(t->id, d.id) << d.name;
    }
    const struct {
        const char* name;
        unsigned int id;
        MPxNode::Type kind;
    } kNodes[] = {
        {"Morvek", 0x1029BD, MPxNode::kDeformerNode},         {"MorvekND", 0x1029C8, MPxNode::kDependNode},
        {"MorvekHelper", 0x1029C9, MPxNode::kDeformerNode},   {"morvekTool", 0x1029BF, MPxNode::kLocatorNode},
        {"MorvekSurface", 0x1029C1, MPxNode::kSurfaceShape},  {"morvekStencil", 0x1029C0, MPxNode::kLocatorNode},
        {"morvekRefImage", 0x1029C5, MPxNode::kLocatorNode},
    };
    for (const auto& n : kNodes) {
        const reze::NodeType* t = g.nodeType(n.name);
        ASSERT_NE(t, nullptr) << n.name;
        EXPECT_EQ(t->id.id(), n.id) << n.name;
        EXPECT_EQ(t->kind, n.kind) << n.name;
        EXPECT_EQ(t->classification, "") << n.name;
    }
    EXPECT_NE(g.nodeType("MorvekSurface")->uiCreator, nullptr);

    reze::Commands& c = s.host().commands();
    for (const char* context : {"MorvekToolContext", "MorvekPickContext", "MorvekGroupContext", "MorvekSelectContext"}) {
        const reze::CommandType* t = c.find(context);
        ASSERT_NE(t, nullptr) << context;
        EXPECT_TRUE(t->isContext) << context;
    }
    // The pose-part and mask commands keep what their edits change for one undo entry each.
    const struct {
        const char* name;
        bool syntax, undoable;
    } kCommands[] = {
        {"MorvekNew", true, true},           {"MorvekVersion", true, false},
        {"MorvekTime", true, true},          {"MorvekSetVer", true, true},      {"MorvekDiag", true, false},
        {"MorvekSculpt", true, true},        {"MorvekSel", false, true},        {"MorvekPick", false, false},
        {"MorvekOutlinerPick", true, false}, {"MorvekImport", true, true},      {"MorvekExport", true, true},
        {"MorvekNeutral", true, true},       {"MorvekTarget", true, true},      {"MorvekGroups", true, true},
        {"MorvekMixTarget", true, true},     {"MorvekTracks", true, true},      {"MorvekPoseParts", true, true},
        {"MorvekMasks", true, true},         {"MorvekScrub", true, false},      {"MorvekStroke", false, true},
        {"MorvekSubdivs", true, true},       {"MorvekRender", true, false},     {"MorvekPose", true, true},
        {"MorvekFlexor", true, true},        {"MorvekBlendShape", true, false}, {"MorvekFollow", true, true},
    };
    for (const auto& r : kCommands) {
        const reze::CommandType* t = c.find(r.name);
        ASSERT_NE(t, nullptr) << r.name;
        EXPECT_FALSE(t->isContext) << r.name;
        EXPECT_EQ(t->syntaxFn != nullptr, r.syntax) << r.name;
        std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(t->creator()));
        ASSERT_NE(command, nullptr) << r.name;
        EXPECT_EQ(command->isUndoable(), r.undoable) << r.name;
    }
    // The main node command takes an undo step only for an invocation that recorded graph edits,
    // so that its queries do not stand between the user's undo and the edit it should take back.
    const reze::CommandType* main = c.find("Morvek");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->syntaxFn != nullptr);
    std::unique_ptr<MPxCommand> query(static_cast<MPxCommand*>(main->creator()));
    EXPECT_FALSE(query->isUndoable());
}

}  // namespace
