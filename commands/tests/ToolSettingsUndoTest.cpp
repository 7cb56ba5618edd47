// The sculpt tool's settings set through its command as a user sets them in a sculpt session,
// between strokes: each call that changes settings of the node is one undo step, whose undo gives
// back exactly the settings before it (those no save keeps among them) and whose redo those after
// it, with the tool's cursor and stencil locator following; the strokes' steps around them stay in
// their order. A call that changes nothing takes no step. Nothing is said that is not so.
#include <reze/M3dView.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/ToolSessionFixture.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "testing/ViewEvents.h"
#include "ui/Views.h"

namespace toolsettingsundo {

using reze::testing::Line;

const char* const kTool = " MorvekToolContext1";

struct ToolSettingsUndo : toolsession::BallSession {
    ToolSettingsUndo() : BallSession("toolSettingsUndo") {}

    void SetUp() override {
        BallSession::SetUp();
        if (HasFatalFailure()) return;
        // The tool up with its panel open, as the sculpt command leaves it.
        run("select -r ball; MorvekSculpt -mode 0; setAttr $n.toolSize[0] 0.3; setAttr $n.paintPressMult[0] 1;"
            "toolPropertyWindow;");
    }
    void edit(const std::string& flags) { run("MorvekToolContext -e " + flags + kTool); }
    size_t steps() { return s.host().commands().undoDepth(); }

    // What the user has: the work area the session shows, the node's state, the settings no save
    // keeps, and what the tool shows of them (its cursors' shape, the stencil locator).
    struct Seen {
        std::vector<double> shown;
        NodeState state;
        std::string unstored;
    };
    Seen seen() {
        // The ray the pointer's hover wrote last is no part of any step.
        MFnDependencyNode fn(commandtest::obj(n));
        for (const char* ray : {"rayPosX", "rayPosY", "rayPosZ", "rayDirX", "rayDirY", "rayDirZ"})
            fn.findPlug(ray).setValue(0.0f);
        std::string unstored;
        for (const char* a : {"sculptMode", "pushPullMode", "symmetry", "useFalloff", "useFalloff2", "accumulate",
                              "quickFlatten", "porjEditMush"})
            unstored += std::string(a) + "=" + run(std::string("getAttr $n.") + a) + " ";
        std::vector<std::string> meshes;
        s.melArray("ls -type mesh", meshes);
        for (const std::string& m : meshes) unstored += m + ".displayColors=" + run("getAttr " + m + ".displayColors") + " ";
        // The tool keeps its stencil locator once made: hidden, it shows nothing.
        std::vector<std::string> locators;
        s.melArray("ls -type morvekTool", locators);
        for (const std::string& l : locators) unstored += l + ".brushShape=" + run("getAttr " + l + ".brushShape") + " ";
        s.melArray("ls -type morvekStencil", locators);
        for (const std::string& l : locators)
            if (run("getAttr " + l + ".visibility") == "1") unstored += l + " shown ";
        return {toolsession::workAreaShown(n), NodeState::capture(commandtest::obj(n)), unstored};
    }
    // Where `now` parts from `want` ("" nowhere).
    static std::string parted(const Seen& want, const Seen& now) {
        if (want.shown.size() != now.shown.size()) return "the work area's size";
        for (size_t i = 0; i < want.shown.size(); ++i)
            if (std::fabs(want.shown[i] - now.shown[i]) > 1e-5) return "the work area at " + std::to_string(i / 3);
        if (want.unstored != now.unstored) return "was " + want.unstored + "\nnow " + now.unstored;
        return NodeState::difference(want.state, now.state);
    }
    // Undo (or redo) says nothing but that it ran, and leaves `want`.
    void step(const char* which, const Seen& want) {
        SCOPED_TRACE(which);
        s.clearJournal();
        run(which);
        EXPECT_EQ(parted(want, seen()), "");
        EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    }
};

// A stroke, a brush of the other family, then every channel off (a brush that changes nothing, for
// which the panel shows no strength): undo, undo, redo, redo each give back exactly what was
// there, and the stroke's own step is still the one after them.
TEST_F(ToolSettingsUndo, BrushAndChannelBetweenStrokesAreUndoneAndRedoneInTurn) {
    const Seen start = seen();
    toolsession::dragAcross(0.1);
    const Seen stroked = seen();
    ASSERT_NE(parted(start, stroked), "") << "the stroke changed nothing";
    const size_t strokeSteps = steps();
    edit("-brushMode 12");
    const Seen paintBrush = seen();
    s.clearJournal();
    edit("-affectgeometry false");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    const Seen noChannel = seen();
    EXPECT_EQ(steps(), strokeSteps + 2);
    EXPECT_NE(parted(stroked, paintBrush), "");
    EXPECT_NE(parted(paintBrush, noChannel), "");

    step("undo", paintBrush);
    step("undo", stroked);
    step("redo", paintBrush);
    step("redo", noChannel);
    step("undo", paintBrush);
    step("undo", stroked);
    // The stroke's step, which no settings step dropped or took the place of.
    s.clearJournal();
    run("undo");
    EXPECT_EQ(parted(start, seen()), "");
}

// Each kind of setting the command sets: one step, undone to exactly what was there and redone to
// exactly what the set left; set again to the value it has, it takes no step and changes nothing.
TEST_F(ToolSettingsUndo, EachSettingIsOneStepUndoneAndRedoneExactly) {
    toolsession::dragAcross(0.1);
    const Seen stroked = seen();
    const struct {
        const char* flags;
        const char* what;
    } rows[] = {
        {"-brushMode 3", "the brush and the one kept for its family; the cursors' shape"},
        {"-brushMode 9", "a paint brush"},
        {"-affectvertcolor true", "a channel"},
        {"-affectstencil true", "a channel"},
        {"-affecttexture true", "a channel, and textures shown"},
        {"-affecttexsten true", "a channel"},
        {"-affectgeometry false", "the geometry's channel"},
        {"-vertexcolor 0.2 0.4 0.6", "the paint colour's three parts"},
        {"-paintPressure 0.55", "the brush's strength for its mode and channel"},
        {"-iconSize 0.4", "the tool's size for the brush"},
        {"-useFalloff false", "a setting no save keeps"},
        {"-symmetry 1", "a setting no save keeps"},
        {"-projEditMush true", "projection editing, which the node answers by setting the brush"},
        {"-patternMode 1", "the pattern mode; the stencil locator shown"},
        {"-projPatternWidht 14", "the projected pattern's width"},
        {"-colorAsAlpha true", "a setting the pattern maps are made from"},
        {"-channel 2", "the texture channel"},
        {"-displayMode 1", "a display setting"},
        {"-useShadow true", "the shadow of the channel painted"},
        {"-bakeNormsFile \"normals.tif\"", "a text"},
        {"-refImgWidht 40", "the reference picture's width"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.flags) + ": " + row.what);
        const Seen before = seen();
        const size_t was = steps();
        s.clearJournal();
        edit(row.flags);
        // The views show the set, as they do before the user's next click.
        M3dView::active3dView().refresh(true, true);
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        const Seen after = seen();
        EXPECT_NE(parted(before, after), "") << "the set changed nothing";
        EXPECT_EQ(steps(), was + 1);
        step("undo", before);
        step("redo", after);
        edit(row.flags);
        EXPECT_EQ(steps(), was + 1) << "set again to the value it has";
        EXPECT_EQ(parted(after, seen()), "");
    }
    // Every set undone, one by one, the stroke's step comes after them.
    for (size_t k = 0; k < std::size(rows); ++k) run("undo");
    EXPECT_EQ(parted(stroked, seen()), "");
}

// An affect switch set to the value it has writes nothing and draws nothing.
TEST_F(ToolSettingsUndo, AnAffectSwitchSetToItsValueDrawsNothing) {
    const std::vector<std::unique_ptr<reze::View>>& views = reze::Ui::get().views();
    ASSERT_FALSE(views.empty());
    auto draws = [&] {
        std::vector<unsigned long> k;
        for (const auto& v : views) k.push_back(v->draws);
        return k;
    };
    for (const char* flags : {"-affectgeometry true", "-affectvertcolor false", "-affectstencil false",
                              "-affecttexture false", "-affecttexsten false"}) {
        SCOPED_TRACE(flags);
        M3dView::active3dView().refresh(true, true);
        const std::vector<unsigned long> drawn = draws();
        const Seen before = seen();
        const size_t was = steps();
        edit(flags);
        EXPECT_EQ(draws(), drawn);
        EXPECT_EQ(steps(), was);
        EXPECT_EQ(parted(before, seen()), "");
    }
}

// The sculpt command run with the tool up switches its brush and channels: one step, undone to the
// settings before and redone to those after, and the stroke's step still the one before it.
TEST_F(ToolSettingsUndo, ASculptModeSwitchWithTheToolUpIsOneStep) {
    toolsession::dragAcross(0.1);
    const Seen stroked = seen();
    const size_t was = steps();
    for (const char* mode : {"4", "1"}) {
        SCOPED_TRACE(mode);
        const Seen before = seen();
        const size_t at = steps();
        s.clearJournal();
        run(std::string("MorvekSculpt -mode ") + mode);
        M3dView::active3dView().refresh(true, true);
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        const Seen after = seen();
        EXPECT_NE(parted(before, after), "") << "the switch changed nothing";
        EXPECT_EQ(steps(), at + 1);
        step("undo", before);
        step("redo", after);
    }
    EXPECT_EQ(steps(), was + 2);
    run("undo; undo");
    EXPECT_EQ(parted(stroked, seen()), "");
}

// A drag in each of the tool's manipulation modes is one undo step, whatever number of steps it
// moved in: its undo gives back the settings before the drag, its redo those its release left, and
// the panel's slider follows both. A drag that changes nothing (the opacity held at its top) takes
// no step.
TEST_F(ToolSettingsUndo, AManipulationDragIsOneUndoStep) {
    const struct {
        const char* mode;
        const char* slider;   // null: the drag changes nothing
        const char* flag;
        int dx;
    } rows[] = {
        {"-resizeTool", "floatSliderGrp morvekIconSizeSlider", "iconSize", 12},
        {"-rotateStencil", "intSliderGrp morvekProjPatternRotSlider", "projPatternRot", 12},
        {"-resizeStencil", "floatSliderGrp morvekProjPatternSizeSlider", "projPatternWidht", 12},
        // 0.2 on a new node, less 0.12 a step while it stays at 0 or above: 0.08, then held there.
        {"-reopacStencil", "floatSliderGrp morvekProjPatternOpacSlider", "projPatternOpac", -12},
        {"-reopacStencil", nullptr, nullptr, -12},
    };
    M3dView view = M3dView::active3dView();
    int x = 0, y = 0;
    ASSERT_TRUE(view.worldToView(MPoint(0, 0, 0.9), x, y));
    using reze::testing::Mouse;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + std::to_string(row.dx));
        edit(std::string(row.mode) + " true");
        const Seen before = seen();
        const size_t was = steps();
        s.clearJournal();
        reze::testing::sendMouse(Mouse::Move, x, y, Qt::NoButton);
        reze::testing::sendMouse(Mouse::Press, x, y);
        reze::testing::sendMouse(Mouse::Move, x + row.dx, y);
        reze::testing::sendMouse(Mouse::Move, x + row.dx * 2, y);
        reze::testing::sendMouse(Mouse::Release, x + row.dx * 2, y);
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        const Seen after = seen();
        edit(std::string(row.mode) + " false");
        if (!row.slider) {
            EXPECT_EQ(parted(before, after), "");
            EXPECT_EQ(steps(), was);
            continue;
        }
        EXPECT_NE(parted(before, after), "") << "the drag changed nothing";
        EXPECT_EQ(steps(), was + 1);
        step("undo", before);
        const std::string kind = std::string(row.slider).substr(0, std::string(row.slider).find(' '));
        const std::string control = std::string(row.slider).substr(kind.size() + 1);
        EXPECT_NEAR(std::stod(run(kind + " -q -value " + control)),
                    std::stod(run(std::string("MorvekToolContextQuery ") + row.flag)), 1e-5);
        step("redo", after);
    }
}

}  // namespace toolsettingsundo
