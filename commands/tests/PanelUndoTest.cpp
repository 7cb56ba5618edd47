// The sculpt tool's panel as a user clicks it: each control changed and its command run as the
// control runs it, then undo and redo. One change is one undo entry; its undo gives back the node
// (state and pulled points) and the panel as they were, and its redo as the change left them; no
// message is printed that is not true. The controls come from the panel itself, so that a control
// added to it later has to have its row here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <reze/MFnAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPoint.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "plugin/tests/ShellFixture.h"
#include "ui/UiControls.h"

namespace {

using reze::testing::Line;

// The flags that hold a control's commands, in the order a user's change runs them.
const char* const kPanelCallbacks[] = {"command", "changeCommand1", "changeCommand2", "changeCommand", "selectCommand",
                                  "dragCommand"};

// A user's change of one control: the edit that gives the control its new value, and the
// command flag that the change runs. `knownFault` names a fault left for others to mend: the row
// runs, and is reported as skipped when it fails.
struct PanelChange {
    const char* control;
    const char* flag;
    const char* edit;
    const char* knownFault;
};

// Every control of the panel that runs a command (the window's own Close aside), with a value
// other than the one the panel shows on a new node in push mode.
const PanelChange kPanelChanges[] = {
    {"morvekBrushModeMenu", "changeCommand", "optionMenuGrp -e -select 4", ""},
    {"morvekIconSizeSlider", "changeCommand", "floatSliderGrp -e -value 0.3", ""},
    {"morvekStrengthSlider", "changeCommand", "floatSliderGrp -e -value 0.5", ""},
    {"morvekFalloffBoxes", "changeCommand1", "checkBoxGrp -e -value1 0", ""},
    {"morvekFalloffBoxes", "changeCommand2", "checkBoxGrp -e -value2 0", ""},
    {"morvekOutputLevel", "changeCommand", "optionMenuGrp -e -select 2", ""},
    {"morvekProjPatternRotSlider", "changeCommand", "intSliderGrp -e -value 45", ""},
    {"morvekProjPatternSizeSlider", "changeCommand", "floatSliderGrp -e -value 5", ""},
    {"morvekProjPatternOpacSlider", "changeCommand", "floatSliderGrp -e -value 0.5", ""},
    {"morvekProjEditBox", "changeCommand", "checkBox -e -value 1", ""},
    {"morvekSubdivLevelsList", "selectCommand", "textScrollList -e -selectIndexedItem 1", ""},
};

// A sphere's sculpt node with a second level, the sculpt tool up on it and its panel filled.
struct ToolPanelUndo : shelltest::Loaded {
    std::string n;
    std::vector<std::string> skipped;

    void SetUp() override {
        Loaded::SetUp();
        run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run("Morvek -create -node head");
        run("select -r " + n + "; MorvekSubdivs -newsubdiv; select -r head; MorvekSculpt -mode 1;"
            "MorvekToolContextProperties; MorvekToolContextValues MorvekToolContext1;");
    }
    void TearDown() override {
        for (const std::string& s : skipped) std::printf("skipped for a known fault: %s\n", s.c_str());
    }
    reze::UiControls& ui() { return reze::UiControls::of(s.host()); }
    size_t entries() { return s.host().commands().undoDepth(); }

    bool inPanel(const reze::UiControl& c) {
        for (const reze::UiControl* p = &c; p; p = ui().find(p->parent))
            if (p->name == "morvekToolWindow") return true;
        return false;
    }
    // What the panel shows: each control's value by name.
    std::map<std::string, std::string> shown() {
        static const std::map<std::string, std::vector<const char*>> kQueries = {
            {"floatSliderGrp", {"-value", "-enable"}}, {"intSliderGrp", {"-value"}},       {"checkBox", {"-value"}},
            {"checkBoxGrp", {"-value1", "-value2"}}, {"optionMenuGrp", {"-select"}},
            {"textScrollList", {"-selectIndexedItem", "-allItems"}}, {"text", {"-label"}}};
        std::map<std::string, std::string> out;
        for (const auto& [name, c] : ui().controls) {
            const auto q = kQueries.find(c.type);
            if (q == kQueries.end() || !inPanel(c)) continue;
            for (const char* flag : q->second) {
                std::vector<std::string> value;
                s.melArray(c.type + " -q " + flag + " " + name, value);
                std::string joined;
                for (const std::string& v : value) joined += v + ";";
                out[name + " " + flag] = joined;
            }
        }
        return out;
    }
    // The panel filled again from the tool and its node, as the host fills it after an undo.
    std::map<std::string, std::string> filled() {
        MGlobal::executeCommand("MorvekToolContextValues MorvekToolContext1", false, false);
        return shown();
    }
    static std::string apart(const std::map<std::string, std::string>& want,
                             const std::map<std::string, std::string>& got) {
        std::string out;
        // A number shows as the control holds it, the setting as the node holds it (a float).
        auto same = [](const std::string& a, const std::string& b) {
            char *endA = nullptr, *endB = nullptr;
            const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
            if (a == b) return true;
            return *endA == ';' && *endB == ';' && std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(y));
        };
        for (const auto& [k, v] : want) {
            const auto g = got.find(k);
            if (g == got.end() || !same(g->second, v)) out += " " + k + " shows " + (g == got.end() ? "?" : g->second) + " for " + v;
        }
        return out;
    }
    std::string off(const std::vector<MPoint>& want) {
        const std::vector<MPoint> now = playtest::pulledPoints(s, "head");
        size_t at = 0;
        if (now.size() != want.size()) return " points " + std::to_string(now.size()) + " for " + std::to_string(want.size());
        const double d = playtest::apart(now, want, at);
        return d > 1e-5 ? " point " + std::to_string(at) + " " + std::to_string(d) + " off" : "";
    }

    // Runs `act` (a user's change) and checks it as one undo step; what went wrong with the undo, "" when nothing. What the panel shows right
    // after the change is what the node and tool hold; what differs goes to `unfollowed`.
    std::string oneStep(const std::function<void()>& act, std::string& unfollowed) {
        // A change that made no entry of its own must not have the checks' undo take back what
        // built the scene.
        run("flushUndo");
        const MObject node = commandtest::obj(n);
        const std::vector<MPoint> before = playtest::pulledPoints(s, "head");
        const NodeState was = NodeState::capture(node);
        const std::map<std::string, std::string> panelBefore = shown();
        const size_t depth = entries();
        s.clearJournal();
        act();
        std::string out;
        for (const std::string& line : s.lines(Line::kError)) out += " error: " + line;
        for (const std::string& line : s.lines(Line::kWarning)) out += " warning: " + line;
        const NodeState done = NodeState::capture(node);
        const std::map<std::string, std::string> panelNow = shown();
        // What the panel shows for the node as the change left it.
        const std::map<std::string, std::string> panelAfter = filled();
        unfollowed = apart(panelAfter, panelNow);
        if (entries() != depth + 1) out += " " + std::to_string(entries() - depth) + " undo entries";
        const std::vector<MPoint> after = playtest::pulledPoints(s, "head");
        // The points are pulled before the state is read, as they were when it was kept.
        run("undo");
        if (const std::string d = off(before); !d.empty()) out += " undo:" + d;
        if (const std::string d = NodeState::difference(was, NodeState::capture(node)); !d.empty()) out += " undo: " + d;
        if (const std::string d = apart(panelBefore, shown()); !d.empty()) out += " undo:" + d;
        run("redo");
        if (const std::string d = off(after); !d.empty()) out += " redo:" + d;
        if (const std::string d = NodeState::difference(done, NodeState::capture(node)); !d.empty()) out += " redo: " + d;
        if (const std::string d = apart(panelAfter, shown()); !d.empty()) out += " redo:" + d;
        // The next row starts from the node and panel as they were.
        run("undo");
        return out;
    }
    // A user's change as one undo step, the panel showing what it left.
    void expectOneStep(const std::string& label, const char* knownFault, const std::function<void()>& act) {
        std::string unfollowed;
        const std::string fault = oneStep(act, unfollowed);
        EXPECT_EQ(unfollowed, "") << label << ": the panel right after it";
        if (!fault.empty() && *knownFault) skipped.push_back(label + " (" + knownFault + "):" + fault);
        else EXPECT_EQ(fault, "") << label;
    }
};

// Each control of the panel changed as a user changes it is one undo step, whose undo gives back
// the node and the panel as they were and whose redo gives them back as the change left them.
TEST_F(ToolPanelUndo, EachControlsChangeIsOneUndoStep) {
    std::set<std::pair<std::string, std::string>> rows;
    for (const PanelChange& c : kPanelChanges) rows.insert({c.control, c.flag});
    for (const auto& [name, c] : ui().controls) {
        if (!inPanel(c)) continue;
        for (const char* flag : kPanelCallbacks) {
            const auto f = c.flags.find(flag);
            if (f == c.flags.end() || f->second.empty()) continue;
            if (f->second[0].asString().rfind("deleteUI ", 0) == 0) continue;   // the window's Close
            if (std::string(flag) == "dragCommand") continue;                     // a drag: see below
            EXPECT_TRUE(rows.count({name, flag})) << "no row for " << name << " " << flag;
        }
    }
    for (const PanelChange& c : kPanelChanges) {
        const std::string label = std::string(c.control) + " " + c.flag;
        expectOneStep(label, c.knownFault, [&] {
            run(std::string(c.edit) + " " + c.control);
            ASSERT_TRUE(ui().runCallback(c.control, c.flag)) << label;
        });
    }
}

// A slider dragged in steps and let go is one change: one undo step from the value before the
// drag to the value it was let go at.
TEST_F(ToolPanelUndo, ASliderDragIsOneUndoStep) {
    for (const auto& control : ui().controls) {
        const std::string name = control.first, type = control.second.type;
        if (!inPanel(control.second) || !control.second.flags.count("dragCommand")) continue;
        const double low = std::stod(run(type + " -q -minValue " + name));
        const double high = std::stod(run(type + " -q -maxValue " + name));
        expectOneStep(name + " dragged", "", [&] {
            for (double at : {0.2, 0.4, 0.6}) {
                const double v = low + (high - low) * at;
                run(type + " -e -value " + std::to_string(type == "intSliderGrp" ? double(int(v)) : v) + " " + name);
                ui().runCallback(name, "dragCommand");
            }
            ASSERT_TRUE(ui().runCallback(name, "changeCommand")) << name;
        });
    }
}

// A drag step's set of the tool, which takes no undo entry, gives the undo state back also when
// the set fails.
TEST_F(ToolPanelUndo, ADragStepThatFailsGivesTheUndoStateBack) {
    EXPECT_FALSE(s.mel("MorvekToolSetUnrecorded noSuchSetting 1"));
    EXPECT_EQ(run("undoInfo -q -state"), "1");
}

// Each control the Attribute Editor template builds for the node (the settings it adds, and the
// falloff ramps it shows among the extra controls), changed as the editor writes it while the
// tool is up, is one undo step, whose undo and redo give the node and the tool's panel back.
TEST_F(ToolPanelUndo, EachAttributeEditorControlIsOneUndoStep) {
    std::ifstream in(std::string(MORVEK_SOURCE_DIR) + "/mel/AEMorvekNDTemplate.mel");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> plugs;
    const std::regex added("-addControl \"(\\w+)\"");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), added); m != std::sregex_iterator(); ++m)
        plugs.push_back((*m)[1]);
    ASSERT_FALSE(plugs.empty());
    MFnDependencyNode fn(commandtest::obj(n));
    for (unsigned int i = 0; i < fn.attributeCount(); ++i) {
        MFnAttribute a(fn.attribute(i));
        if (a.parent().isNull() && !a.isHidden() && a.isArray() && a.object().hasFn(MFn::kCompoundAttribute))
            plugs.push_back(std::string(a.name().asChar()) + "[1]." + a.name().asChar() + "_Position");
    }
    for (const std::string& plug : plugs) {
        const std::string was = run("getAttr " + n + "." + plug);
        // Another value: a switch turned over, a number moved by one, a ramp point moved in.
        std::string value = was == "0" ? "1" : was == "1" ? "0" : std::to_string(std::stoi(was) + 1);
        if (plug.find("_Position") != std::string::npos) value = "0.75";
        // The editor's write is shown at the host's next idle turn.
        expectOneStep(plug + " " + was + " to " + value, "", [&] {
            run("setAttr " + n + "." + plug + " " + value);
            s.pump();
        });
    }
}

// A change made outside the panel while the tool is up (a setAttr, a command typed or run by a
// script) is shown by the panel at the host's next idle turn, the settings its brush does not use
// disabled; its undo and redo are one step and the panel follows them too.
TEST_F(ToolPanelUndo, AChangeMadeOutsideThePanelIsShownAtTheNextIdleTurn) {
    const struct {
        const char* mel;
        std::map<std::string, std::string> shows;
    } rows[] = {
        {"setAttr $n.sculptMode 2", {{"morvekBrushModeMenu -select", "3;"}, {"morvekStrengthSlider -enable", "0;"}}},
        {"setAttr $n.sculptMode 12", {{"morvekBrushModeMenu -select", "13;"}, {"morvekStrengthSlider -enable", "1;"}}},
        {"MorvekToolContext -e -brushMode 3 MorvekToolContext1",
         {{"morvekBrushModeMenu -select", "4;"}, {"morvekStrengthSlider -enable", "0;"}}},
        // The Size slider shows the brush's diameter, twice its toolSize.
        {"setAttr $n.toolSize[8] 0.2", {{"morvekIconSizeSlider -value", "0.4;"}}},
        {"setAttr $n.paintPressMult[8] 0.7", {{"morvekStrengthSlider -value", "0.7;"}}},
        {"setAttr $n.useFalloff2 0", {{"morvekFalloffBoxes -value2", "0;"}}},
        {"setAttr $n.projectiveRot 30", {{"morvekProjPatternRotSlider -value", "30;"}}},
        {"setAttr $n.projectiveOpac 0.3", {{"morvekProjPatternOpacSlider -value", "0.3;"}}},
        {"setAttr $n.porjEditMush 1", {{"morvekProjEditBox -value", "1;"}}},
        {"setAttr $n.affectGeometry 0", {{"morvekAffectModeText -label", "Mode: none;"}}},
        {"MorvekSubdivs -active 0", {{"morvekSubdivLevelsList -selectIndexedItem", "1;"}}},
        {"MorvekSubdivs -outputLevel 1", {{"morvekOutputLevel -select", "2;"}}},
    };
    for (const auto& row : rows) {
        std::string mel = row.mel;
        if (const size_t at = mel.find("$n"); at != std::string::npos) mel.replace(at, 2, n);
        expectOneStep(mel, "", [&] {
            run(mel);
            s.pump();
            EXPECT_EQ(apart(row.shows, shown()), "") << mel;
        });
    }
}

}  // namespace

namespace {

// The materials read again after the mesh's shading groups changed are upkeep: they take no undo
// entry, so that the next undo takes back the user's own last change; the undo state is left as
// it was, also when the reading fails.
TEST(MaterialsReadAgain, TakeNoUndoEntryAndLeaveTheUndoStateAsItWas) {
    shelltest::Environment env;
    reze::testing::HostSession s;
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    auto run = [&s](const std::string& mel) { return shelltest::runIn(s, mel); };
    run("polySphere -n ball -r 1 -sx 12 -sy 8; createAndAssignShader lambert ball;");
    const std::string n = run("Morvek -create -node ball");
    run("createNode transform -n t; setAttr t.tx 1;");
    reze::Commands& queue = s.host().commands();
    const size_t depth = queue.undoDepth();
    run("morvekRehasMaterials " + n);
    EXPECT_EQ(queue.undoDepth(), depth);
    EXPECT_EQ(run("undoInfo -q -state"), "1");
    run("undo");
    EXPECT_EQ(run("getAttr t.tx"), "0");

    run("undoInfo -stateWithoutFlush off; morvekRehasMaterials " + n);
    EXPECT_EQ(run("undoInfo -q -state"), "0");
    run("undoInfo -stateWithoutFlush on");

    // The operation plug driven from elsewhere: the writes fail, and say so.
    run("connectAttr t.tx " + n + ".commnad;");
    s.clearJournal();
    EXPECT_FALSE(s.mel("morvekRehasMaterials " + n));
    EXPECT_EQ(run("undoInfo -q -state"), "1");
    EXPECT_FALSE(s.lines(Line::kError).empty());
}

}  // namespace
