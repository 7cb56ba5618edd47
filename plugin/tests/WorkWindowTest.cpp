// The plug-in in the work window of an interactive session, driven by Qt events on the offscreen
// platform: the sculpt tool's settings beside the view, the mode it is in, its brush keys, the
// brush menu, the size and strength sliders and keys, and the brush cursor following the pointer
// while it hovers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <reze/M3dView.h>
#include <reze/MPoint.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "plugin/tests/ShellFixture.h"
#include "testing/ViewEvents.h"
#include "ui/ToolSheet.h"
#include "ui/UiControls.h"
#include "ui/Views.h"
#include "ui/Workspace.h"

namespace {

using reze::testing::Mouse;
using reze::testing::sendKey;
using reze::testing::sendMouse;

reze::testing::HostSession::Options interactive() {
    reze::testing::HostSession::Options o;
    o.interactive = true;
    return o;
}

struct WorkWindow : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{interactive()};
    reze::Workspace* ws = nullptr;
    std::string node;

    std::string run(const std::string& mel) {
        std::string r;
        EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
        return r;
    }
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        ws = &reze::Workspace::open(s.host());
        run("polySphere -n head -r 1 -sx 16 -sy 12");
        node = run("Morvek -create -node head");
        run("setAttr persp.translate 0 0 4; setAttr persp.rotate 0 0 0");
        run("select -r head; MorvekSculpt -mode 0");
        QTest::qWait(1);
    }
    void TearDown() override { s.mel("setToolTo selectSuperContext"); }
    int sculptMode() { return std::atoi(run("getAttr " + node + ".sculptMode").c_str()); }
    void key(int k) {
        sendKey(true, k);
        sendKey(false, k);
    }
    void shiftKey(int k) {
        sendKey(true, k, Qt::ShiftModifier);
        sendKey(false, k, Qt::ShiftModifier);
    }
};

TEST_F(WorkWindow, TheToolsSettingsDockBesideTheViewAndKeysAndMenuChooseTheBrush) {
    reze::ToolSheet& sheet = reze::ToolSheet::of(s.host());
    ASSERT_EQ(std::vector<std::string>{"morvekToolWindow"}, sheet.windows());
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(ws->sheetArea(), panel->parentWidget());
    EXPECT_TRUE(panel->isVisible());

    // The brush keys the plug-in binds while its tool is current: 3 is lift (2), 5 inflate (4).
    key(Qt::Key_3);
    EXPECT_EQ(2, sculptMode());
    key(Qt::Key_5);
    EXPECT_EQ(4, sculptMode());

    // The menu follows the tool: it shows the mode the key chose.
    auto* menu = panel->findChild<QComboBox*>();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(4, menu->currentIndex());
    // A brush chosen in the menu becomes the node's mode: one entry up is the mode before.
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(3, sculptMode());
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(2, sculptMode());

    // Off the tool, its keys are free again.
    run("setToolTo selectSuperContext");
    key(Qt::Key_7);
    EXPECT_EQ(2, sculptMode());
}

// The panel's slider of a floatSliderGrp, and its value as the panel shows it.
QSlider* slider(QWidget* panel, const char* name) {
    QWidget* group = panel->findChild<QWidget*>(name);
    return group ? group->findChild<QSlider*>() : nullptr;
}
double shown(QSlider* s) { return s->value() / 1000.0; }

// Size (the brush's diameter as a fraction of the view's width, twice the node's toolSize) and
// Strength set the current brush's toolSize and paintPressMult, and show the brush chosen.
TEST_F(WorkWindow, SizeAndStrengthSlidersSetAndShowTheCurrentBrush) {
    run("setAttr " + node + ".toolSize[8] 0.2; setAttr " + node + ".paintPressMult[8] 3");
    run("setAttr " + node + ".toolSize[2] 0.1; setAttr " + node + ".paintPressMult[2] 0.5");
    run("setAttr " + node + ".toolSize[3] 0.07; setAttr " + node + ".paintPressMult[3] 0.25");
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    QSlider* size = slider(panel, "morvekIconSizeSlider");
    QSlider* strength = slider(panel, "morvekStrengthSlider");
    ASSERT_TRUE(size && strength);
    auto attr = [&](const std::string& a) { return std::atof(run("getAttr " + node + "." + a).c_str()); };

    // The strengths that suit the brushes lie on the slider (0 to 1); its field shows larger ones.
    QDoubleSpinBox* strengthField = panel->findChild<QWidget*>("morvekStrengthSlider")->findChild<QDoubleSpinBox*>();
    ASSERT_NE(nullptr, strengthField);
    EXPECT_EQ(1000, strength->maximum());
    EXPECT_EQ(10, strength->singleStep());
    key(Qt::Key_9);   // push, mode 8
    ASSERT_EQ(8, sculptMode());
    EXPECT_NEAR(0.4, shown(size), 1e-3);
    EXPECT_NEAR(1.0, shown(strength), 1e-3);
    EXPECT_NEAR(3.0, strengthField->value(), 1e-3);
    // Moved, they set the brush's values; the tool's size follows.
    size->setValue(500);
    EXPECT_NEAR(0.25, attr("toolSize[8]"), 1e-6);
    EXPECT_NEAR(0.5, std::atof(run("MorvekToolContext -q -iconSize MorvekToolContext1").c_str()), 1e-6);
    strength->setValue(150);
    EXPECT_NEAR(0.15, attr("paintPressMult[8]"), 1e-6);
    EXPECT_NEAR(0.15, strengthField->value(), 1e-6);
    strengthField->setValue(1.5);
    EXPECT_NEAR(1.5, attr("paintPressMult[8]"), 1e-6);

    // Another brush by key, then by the menu: the sliders show its values, the first keeps its own.
    key(Qt::Key_3);   // lift, mode 2
    EXPECT_NEAR(0.2, shown(size), 1e-3);
    EXPECT_NEAR(0.5, shown(strength), 1e-3);
    QTest::keyClick(panel->findChild<QComboBox*>(), Qt::Key_Down);
    ASSERT_EQ(3, sculptMode());
    EXPECT_NEAR(0.14, shown(size), 1e-3);
    EXPECT_NEAR(0.25, shown(strength), 1e-3);
    EXPECT_NEAR(0.25, attr("toolSize[8]"), 1e-6);
    EXPECT_NEAR(1.5, attr("paintPressMult[8]"), 1e-6);
    EXPECT_NEAR(0.1, attr("toolSize[2]"), 1e-6);
}

// The brush menu tells each brush from the others: the sharpen, smooth and restore that work by a
// drag across the screen (modes 5 to 7) from those that work under the brush (12, 13, 19).
// Choosing a level in the level list makes it the active level; a setting changed from the command
// line leaves the list as it was.
TEST_F(WorkWindow, ThePanelNamesEachBrushAndItsLevelListChoosesTheActiveLevel) {
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    auto* menu = panel->findChild<QComboBox*>();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(20, menu->count());
    for (int i = 0; i < menu->count(); ++i)
        for (int j = i + 1; j < menu->count(); ++j) EXPECT_NE(menu->itemText(i), menu->itemText(j));
    EXPECT_EQ("5 sharpen by screen drag", menu->itemText(5).toStdString());
    EXPECT_EQ("6 smooth by screen drag", menu->itemText(6).toStdString());
    EXPECT_EQ("7 restore by screen drag", menu->itemText(7).toStdString());
    EXPECT_EQ("12 smooth", menu->itemText(12).toStdString());
    EXPECT_EQ("13 sharpen", menu->itemText(13).toStdString());
    EXPECT_EQ("19 restore", menu->itemText(19).toStdString());

    run("select -r " + node + "; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; select -r head");
    auto* list = panel->findChild<QListWidget*>("morvekSubdivLevelsList");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->count());
    const std::string active = run("MorvekSubdivs -q -active");
    ASSERT_TRUE(list->item(std::atoi(active.c_str()))->isSelected());
    // A click on level 1 makes it the level the brushes work on.
    const QRect row = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ("1", run("MorvekSubdivs -q -active"));
    EXPECT_TRUE(list->item(1)->isSelected());
    // A setting typed into the command line keeps the list.
    EXPECT_TRUE(ws->run("setAttr " + node + ".toolSize[9] 0.12"));
    EXPECT_EQ(3, list->count());
    EXPECT_TRUE(list->item(1)->isSelected());
}

// Typing a line into the command line while the sculpt tool is current draws nothing: the keys
// change nothing in the scene until the line runs. So whether the keys come to the line itself or,
// as a window system delivers them, to the window first (capitals and signs with Shift held,
// which the tool keeps track of); and so for a field of the tool's panel.
TEST_F(WorkWindow, TypingIntoTheCommandLineRedrawsNothing) {
    // A brush with a strength (push), chosen in the panel: the move brush has none, and its Strength
    // field takes no keys.
    run("optionMenuGrp -e -select 9 morvekBrushModeMenu; MorvekToolPanelMode");
    M3dView::active3dView().refresh(true, true);
    QCoreApplication::processEvents();
    const unsigned long drawn = reze::Ui::get().activeView()->draws;
    QLineEdit* line = ws->commandLine();
    line->setFocus();
    QTest::keyClicks(line, "MorvekSubdivs -q -total");
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn, reze::Ui::get().activeView()->draws);
    EXPECT_EQ("MorvekSubdivs -q -total", line->text().toStdString());
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ("// Result: 1", ws->echo()->text().toStdString());

    QWindow* window = ws->window()->windowHandle();
    ASSERT_NE(nullptr, window);
    auto typeThroughTheWindow = [&](const std::string& text) {
        for (char c : text)
            QTest::keyClick(window, c, std::isupper(static_cast<unsigned char>(c)) || std::strchr("$(\")+_", c)
                                            ? Qt::ShiftModifier
                                            : Qt::NoModifier);
        QCoreApplication::processEvents();
    };
    M3dView::active3dView().refresh(true, true);
    QCoreApplication::processEvents();
    const unsigned long before = reze::Ui::get().activeView()->draws;
    line->setFocus();
    const std::string typed = "setAttr ($node + \".toolSize[9]\") 0.12; MorvekSubdivs -q -total";
    typeThroughTheWindow(typed);
    EXPECT_EQ(typed, line->text().toStdString());
    EXPECT_EQ(before, reze::Ui::get().activeView()->draws);
    line->clear();
    // A field of the panel: the Strength slider's number.
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    QDoubleSpinBox* field = panel->findChild<QWidget*>("morvekStrengthSlider")->findChild<QDoubleSpinBox*>();
    ASSERT_NE(nullptr, field);
    field->setFocus();
    ASSERT_EQ(field, ws->window()->focusWidget());
    typeThroughTheWindow("0");
    EXPECT_EQ(before, reze::Ui::get().activeView()->draws);
}

// The plug-in's warnings show beside the command line, and so does the end of the sculpt tool
// when the time moves (the node ends its session at a new time).
TEST_F(WorkWindow, WarningsShowBesideTheCommandLine) {
    EXPECT_TRUE(ws->run("currentTime 5"));
    EXPECT_EQ("selectSuperContext", run("currentCtx"));
    EXPECT_EQ("// Warning: The time change ended the tool MorvekToolContext1; choose it again to go on.",
              ws->echo()->text().toStdString());
    EXPECT_TRUE(ws->run("select -cl; MorvekSculpt -mode 0"));
    EXPECT_EQ("// Warning: Morvek: please select mesh to sculpt.", ws->echo()->text().toStdString());
}

// A wrong flag shows why under the command line: the host's reason and the command's own error,
// each whole (not cut to a part of a line), and the "Messages" button lists every message of the
// session, the lines typed among them.
TEST_F(WorkWindow, AWrongFlagShowsTheHostsReasonAndEveryMessageStaysAButtonAway) {
    EXPECT_FALSE(ws->run("select -r " + node + "; MorvekSubdivs -newsubdivs"));
    EXPECT_EQ("// Error: Invalid flag '-newsubdivs'\n// Error: MorvekSubdivsCmd: can not parse arguments",
              ws->echo()->text().toStdString());
    // A long warning wraps onto lines of the window's width and shows every word.
    run("select -r head; MorvekSculpt -mode 0");
    EXPECT_TRUE(ws->run("warning \"MorvekNode2: " + node +
                        ": at frame 7 the keyed tracks replace the sculpt no target holds; undo brings it back.\""));
    QTest::qWait(1);
    QLabel* shown = ws->echo();
    EXPECT_TRUE(shown->wordWrap());
    EXPECT_NE(-1, shown->text().indexOf("undo brings it back."));
    EXPECT_GT(shown->heightForWidth(shown->width()), shown->fontMetrics().lineSpacing());
    EXPECT_LE(shown->heightForWidth(shown->width()), shown->parentWidget()->height());

    ASSERT_FALSE(ws->history()->isVisible());
    ws->historyButton()->click();
    EXPECT_TRUE(ws->history()->isVisible());
    const std::string all = ws->history()->toPlainText().toStdString();
    for (const char* said : {"MEL: select -r ", "// Error: Invalid flag '-newsubdivs'",
                             "// Error: MorvekSubdivsCmd: can not parse arguments", "undo brings it back."})
        EXPECT_NE(std::string::npos, all.find(said)) << said << "\n" << all;
    EXPECT_LT(all.find("can not parse arguments"), all.find("undo brings it back."));
    ws->historyButton()->click();
    EXPECT_FALSE(ws->history()->isVisible());
}

// The panel shows the level the mesh shows outside the tool, which a new node puts at 0, and its
// menu sets it.
TEST_F(WorkWindow, ThePanelsOutputLevelMenuShowsAndSetsTheLevelTheMeshShows) {
    run("select -r " + node + "; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; select -r head");
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    QWidget* group = panel->findChild<QWidget*>("morvekOutputLevel");
    ASSERT_NE(nullptr, group);
    auto* menu = group->findChild<QComboBox*>();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(3, menu->count());
    EXPECT_EQ(0, menu->currentIndex());
    menu->setCurrentIndex(2);
    EXPECT_EQ("2", run("select -r " + node + "; MorvekSubdivs -q -outputLevel"));
    // Set from the command line, the menu follows.
    EXPECT_TRUE(ws->run("MorvekSubdivs -outputLevel 1; select -r head"));
    EXPECT_EQ(1, menu->currentIndex());
}

// The panel's other controls set the tool's settings behind them too, and show them back.
TEST_F(WorkWindow, PatternSlidersAndSwitchesOfThePanelSetTheTool) {
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    auto query = [&](const std::string& flag) {
        return std::atof(run("MorvekToolContext -q -" + flag + " MorvekToolContext1").c_str());
    };
    struct Slide {
        const char* control;
        int steps;   // the slider's position (thousandths for a float slider)
        const char* flag;
        double expected;
    };
    for (const Slide& c : {Slide{"morvekProjPatternRotSlider", 45, "projPatternRot", 45},
                           Slide{"morvekProjPatternSizeSlider", 2500, "projPatternWidht", 2.5},
                           Slide{"morvekProjPatternOpacSlider", 250, "projPatternOpac", 0.25}}) {
        QSlider* s = slider(panel, c.control);
        ASSERT_NE(nullptr, s) << c.control;
        s->setValue(c.steps);
        EXPECT_NEAR(c.expected, query(c.flag), 1e-5) << c.control;
    }
    QWidget* falloff = panel->findChild<QWidget*>("morvekFalloffBoxes");
    ASSERT_NE(nullptr, falloff);
    const QList<QCheckBox*> boxes = falloff->findChildren<QCheckBox*>();
    ASSERT_EQ(2, boxes.size());
    ASSERT_TRUE(boxes[0]->isChecked() && boxes[1]->isChecked());
    boxes[0]->click();
    EXPECT_EQ(0, query("useFalloff"));
    EXPECT_EQ(1, query("useFalloff2"));
    boxes[1]->click();
    EXPECT_EQ(0, query("useFalloff2"));
    // Set from the command line, the boxes follow.
    ws->run("MorvekToolContext -e -useFalloff 1 MorvekToolContext1");
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    auto* edit = panel->findChild<QCheckBox*>("morvekProjEditBox");
    ASSERT_NE(nullptr, edit);
    edit->click();
    EXPECT_EQ("1", run("getAttr " + node + ".porjEditMush"));
}

// [ and ] make the current brush smaller and larger, { and } (Shift with [ and ]) weaker and
// stronger, by a quarter at a step, and the panel follows; off the tool the keys are what they
// were before.
TEST_F(WorkWindow, BracketKeysStepTheCurrentBrushsSizeAndStrength) {
    run("setAttr " + node + ".toolSize[8] 0.2; setAttr " + node + ".paintPressMult[8] 3");
    run("setAttr " + node + ".toolSize[0] 0.1; setAttr " + node + ".paintPressMult[0] 0.5");
    auto attr = [&](const std::string& a) { return std::atof(run("getAttr " + node + "." + a).c_str()); };
    key(Qt::Key_9);   // push, mode 8
    key(Qt::Key_BracketRight);
    EXPECT_NEAR(0.25, attr("toolSize[8]"), 1e-6);
    key(Qt::Key_BracketLeft);
    key(Qt::Key_BracketLeft);
    EXPECT_NEAR(0.16, attr("toolSize[8]"), 1e-6);
    shiftKey(Qt::Key_BraceRight);
    EXPECT_NEAR(3.75, attr("paintPressMult[8]"), 1e-5);
    shiftKey(Qt::Key_BraceLeft);
    shiftKey(Qt::Key_BraceLeft);
    EXPECT_NEAR(2.4, attr("paintPressMult[8]"), 1e-5);
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    EXPECT_NEAR(0.32, shown(slider(panel, "morvekIconSizeSlider")), 1e-3);
    EXPECT_NEAR(2.4, panel->findChild<QWidget*>("morvekStrengthSlider")->findChild<QDoubleSpinBox*>()->value(), 1e-3);
    // The keys work on the brush now current; the others keep their values.
    key(Qt::Key_1);   // move, mode 0
    key(Qt::Key_BracketRight);
    shiftKey(Qt::Key_BraceRight);
    EXPECT_NEAR(0.125, attr("toolSize[0]"), 1e-6);
    EXPECT_NEAR(0.625, attr("paintPressMult[0]"), 1e-6);
    EXPECT_NEAR(0.16, attr("toolSize[8]"), 1e-6);

    // Off the tool, [ runs what it ran before the tool took it, and ] nothing.
    run("setToolTo selectSuperContext");
    run("nameCommand -command \"createNode transform -n mine\" MineNameCommand");
    run("hotkey -keyShortcut \"[\" -name MineNameCommand");
    run("select -r head; MorvekSculpt -mode 0");
    key(Qt::Key_BracketLeft);
    EXPECT_EQ("0", run("objExists mine"));
    EXPECT_NEAR(0.1, attr("toolSize[0]"), 1e-6);
    run("setToolTo selectSuperContext");
    key(Qt::Key_BracketLeft);
    EXPECT_EQ("1", run("objExists mine"));
    key(Qt::Key_BracketRight);
    EXPECT_NEAR(0.1, attr("toolSize[0]"), 1e-6);
    EXPECT_EQ("", run("hotkey -q -name -keyShortcut \"]\""));
}

// The Size slider follows every undo and redo of the brush's size, whatever runs it: the keys in
// the view, a script (a hot key's named command, a procedure), a deferred script. Each value is
// read back with no line of the command line run in between.
TEST_F(WorkWindow, TheSizeSliderFollowsEveryUndoAndRedo) {
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    QSlider* size = slider(panel, "morvekIconSizeSlider");
    ASSERT_NE(nullptr, size);
    key(Qt::Key_9);   // push, mode 8
    ASSERT_TRUE(ws->run("setAttr " + node + ".toolSize[8] 0.12"));
    ASSERT_TRUE(ws->run("setAttr " + node + ".toolSize[8] 0.1875"));
    ASSERT_NEAR(0.375, shown(size), 1e-3);
    struct Way {
        const char* name;
        std::function<void()> undo, redo;
    } ways[] = {
        {"keys", [&] { key(Qt::Key_Z); }, [&] { shiftKey(Qt::Key_Z); }},
        {"script", [&] { run("undo"); }, [&] { run("redo"); }},
        {"deferred", [&] { run("evalDeferred \"undo\""); s.pump(); },
         [&] { run("evalDeferred \"redo\""); s.pump(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.undo();
        EXPECT_NEAR(0.12, std::atof(run("getAttr " + node + ".toolSize[8]").c_str()), 1e-6);
        EXPECT_NEAR(0.24, shown(size), 1e-3);
        way.redo();
        EXPECT_NEAR(0.1875, std::atof(run("getAttr " + node + ".toolSize[8]").c_str()), 1e-6);
        EXPECT_NEAR(0.375, shown(size), 1e-3);
    }
}

// How many pixels of a square around (x, y) differ between two pictures (8-bit RGBA, rows up).
int changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int h, int x, int y,
            int half) {
    int n = 0;
    for (int j = std::max(0, y - half); j < std::min(h, y + half); ++j)
        for (int i = std::max(0, x - half); i < std::min(w, x + half); ++i) {
            const unsigned char* p = &a[(size_t(j) * w + i) * 4];
            const unsigned char* q = &b[(size_t(j) * w + i) * 4];
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ++n;
        }
    return n;
}

TEST_F(WorkWindow, TheBrushRingFollowsTheHoveringPointerInThePicture) {
    M3dView view = M3dView::active3dView();
    reze::View& v = *reze::Ui::get().activeView();
    int ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(view.worldToView(MPoint(-0.45, 0.2, 0.87), ax, ay));
    ASSERT_TRUE(view.worldToView(MPoint(0.45, -0.2, 0.87), bx, by));
    // Hovering: no button held. No refresh is asked for; the window redraws on its own.
    sendMouse(Mouse::Move, ax - 2, ay, Qt::NoButton);
    sendMouse(Mouse::Move, ax, ay, Qt::NoButton);
    QTest::qWait(150);
    const std::vector<unsigned char> atA = v.surface.pixels;
    sendMouse(Mouse::Move, bx, by, Qt::NoButton);
    QTest::qWait(150);
    const std::vector<unsigned char> atB = v.surface.pixels;
    const int w = v.width(), h = v.height();
    // The ring (some 160 pixels across here) left A and came to B; the view's corner stayed as
    // it was.
    EXPECT_GT(changed(atA, atB, w, h, ax, ay, 110), 100);
    EXPECT_GT(changed(atA, atB, w, h, bx, by, 110), 100);
    EXPECT_EQ(0, changed(atA, atB, w, h, 30, 30, 25));
}

// Closing the window with the paint tool up and answering Save writes the scene as one saved with
// the tool down: opened in a new process, the head shows its painted colours and no brush cursor
// of the tool is in it.
TEST_F(WorkWindow, ClosingWithThePaintToolUpSavesTheSceneAsWithTheToolDown) {
    const std::string file = shelltest::tempDir() + "/workWindowClosed.rza";
    std::remove(file.c_str());
    run("setAttr " + node + ".vertexPaintColor 1 0 0; select -r head; MorvekSculpt -mode 4;"
        "setAttr " + node + ".toolSize[8] 0.15; file -rename \"" + file + "\"");
    M3dView view = M3dView::active3dView();
    short x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(view.worldToView(MPoint(-0.45, 0.0, 0.89), x0, y0));
    ASSERT_TRUE(view.worldToView(MPoint(0.45, 0.0, 0.89), x1, y1));
    sendMouse(Mouse::Move, x0, y0, Qt::NoButton);
    sendMouse(Mouse::Press, x0, y0);
    for (int i = 1; i <= 6; ++i) sendMouse(Mouse::Move, x0 + (x1 - x0) * i / 6, y0);
    sendMouse(Mouse::Release, x1, y0);
    s.answerDialogs({"Save"});
    ASSERT_TRUE(ws->window()->close());
    const std::string out = shelltest::rezebatchOutput(
        "-plugin " + std::string(MORVEK_MODULE) + " -file \"" + file +
        "\" -command 'print(\"@opened \" + `getAttr headShape.displayColors` + \" \" + size(`ls -type morvekTool`) + \"\\n\")'");
    EXPECT_EQ(shelltest::taggedReports(out)["opened"], " 1 0") << out;
    std::remove(file.c_str());
}

}  // namespace

// `f` (the view's "viewFit") frames the head as the view shows it whatever the tool: with the
// sculpt tool current the view shows the sculpt through the node's own surface in place of the
// hidden mesh, and a move stroke that pulls the top of the head far out is framed as the select
// tool frames it. "@tag x y z distance" lines give the camera after each framing.
TEST(WorkWindowFraming, FFramesTheSculptedHeadTheSameWithEveryTool) {
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '"
        "global proc framed(string $tag) {"
        "  setAttr persp.translate 0 0.05 3.6; setAttr persp.rotate 0 0 0; setAttr perspShape.centerOfInterest 3.6;"
        "  viewFit; float $t[] = `getAttr persp.translate`;"
        "  print(\"@\" + $tag + \" \" + $t[0] + \" \" + $t[1] + \" \" + $t[2] + \" \" + `getAttr perspShape.centerOfInterest` + \"\\n\"); }"
        "polySphere -n head -r 1 -sx 32 -sy 24; string $nd = `Morvek -create -node head`;"
        "select -r $nd; MorvekSubdivs -newsubdiv; MorvekSubdivs -outputLevel 1; MorvekSubdivs -active 1;"
        "select -r head; MorvekSculpt -mode 0; framed(\"plain\");"
        "setAttr persp.translate 0 0.05 3.6; setAttr ($nd + \".toolSize[0]\") 0.3;"
        "viewStroke -steps 10 0.0 0.8 0.6 0.0 1.8 0.6; framed(\"sculpting\");"
        "setToolTo selectSuperContext; framed(\"selecting\");'");
    auto framing = [&](const std::string& tag) {
        std::vector<double> v(4, 0.0);
        const size_t at = out.find("@" + tag + " ");
        EXPECT_NE(at, std::string::npos) << tag << "\n" << out;
        if (at != std::string::npos)
            std::sscanf(out.c_str() + at + tag.size() + 2, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
        return v;
    };
    const std::vector<double> plain = framing("plain"), sculpting = framing("sculpting"),
                              selecting = framing("selecting");
    // The pulled top is framed: the camera stands well back from where it framed the plain head.
    EXPECT_GT(selecting[3], 1.1 * plain[3]) << out;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(selecting[i], sculpting[i], 1e-3) << i;
}

// The panel says what the strokes change, and follows the mode however it changes: the command
// that switches it (run from a script), the tool's settings typed into the command line, and the
// tool taken up again in a paint mode.
TEST_F(WorkWindow, ThePanelShowsTheCurrentMode) {
    QWidget* panel = reze::UiControls::of(s.host()).widget("morvekToolWindow");
    ASSERT_NE(nullptr, panel);
    auto* mode = panel->findChild<QLabel*>("morvekAffectModeText");
    ASSERT_NE(nullptr, mode);
    EXPECT_EQ("Mode: sculpt", mode->text().toStdString());
    const std::pair<const char*, const char*> switches[] = {
        {"MorvekSculpt -mode 4", "Mode: vertex colour paint"},
        {"MorvekSculpt -mode 5", "Mode: vertex stencil paint"},
        {"MorvekSculpt -mode 2", "Mode: texture paint"},
        {"MorvekSculpt -mode 3", "Mode: texture stencil paint"},
        {"MorvekSculpt -mode 1", "Mode: sculpt"},
    };
    for (const auto& step : switches) {
        run(step.first);
        EXPECT_EQ(step.second, mode->text().toStdString()) << step.first;
    }
    EXPECT_TRUE(ws->run("MorvekToolContext -edit -affectgeometry false MorvekToolContext1;"
                        "MorvekToolContext -edit -affectvertcolor true MorvekToolContext1"));
    EXPECT_EQ("Mode: vertex colour paint", mode->text().toStdString());
    EXPECT_TRUE(ws->run("setToolTo selectSuperContext; select -r head; MorvekSculpt -mode 5"));
    EXPECT_EQ("Mode: vertex stencil paint", mode->text().toStdString());
}

// A script that sets the brush the tool already has changes nothing the user sees: no view draws
// again, the node's brush settings and the brush cursors stay as they were, and the undo queue
// takes no step. A brush that differs in anything the set writes (the mode itself, the mode the
// node keeps for its family, the cursor's shape, projection editing left on) is a change: every
// view draws it at once.
TEST_F(WorkWindow, SettingTheBrushItHasDrawsNothingAndAnotherRedrawsEveryView) {
    reze::Commands& commands = s.host().commands();
    const std::vector<std::unique_ptr<reze::View>>& views = reze::Ui::get().views();
    ASSERT_FALSE(views.empty());
    auto draws = [&] {
        std::vector<unsigned long> n;
        for (const auto& v : views) n.push_back(v->draws);
        return n;
    };
    auto pictures = [&] {
        std::vector<std::vector<unsigned char>> all;
        for (unsigned int i = 0; i < M3dView::numberOf3dViews(); ++i) {
            M3dView view;
            EXPECT_TRUE(M3dView::get3dView(i, view));
            std::vector<unsigned char> rgba(size_t(view.portWidth()) * view.portHeight() * 4);
            EXPECT_TRUE(view.readColorBuffer(rgba.data(), unsigned(rgba.size())));
            all.push_back(std::move(rgba));
        }
        return all;
    };
    // The brush as the node and the tool's cursors keep it.
    auto brush = [&] {
        std::string state;
        for (const char* a : {"sculptMode", "lastSculptMode1", "lastSculptMode2", "porjEditMush"})
            state += std::string(a) + "=" + run("getAttr " + node + "." + a) + " ";
        std::vector<std::string> cursors;
        EXPECT_TRUE(s.melArray("ls -type morvekTool", cursors));
        EXPECT_FALSE(cursors.empty());
        for (const std::string& c : cursors) state += c + "=" + run("getAttr " + c + ".brushShape") + " ";
        return state;
    };
    auto setBrush = [&](int mode) {
        run("MorvekToolContext -edit -brushMode " + std::to_string(mode) + " MorvekToolContext1");
        QCoreApplication::processEvents();
    };

    struct Case {
        const char* label;
        int mode;              // set first, as a change
        const char* between;   // MEL run after it, before the mode is set again
        bool changes;
    } cases[] = {
        {"a geometry brush set again", 3, "", false},
        {"a paint brush set again", 12, "", false},
        {"the mode written behind the tool's back", 3, "setAttr $n.sculptMode 5", true},
        {"projection editing on", 12, "setAttr $n.porjEditMush 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setBrush(c.mode == 3 ? 12 : 3);
        setBrush(c.mode);
        std::string between = c.between;
        if (!between.empty()) run(between.replace(between.find("$n"), 2, node));
        const int mode = std::atoi(run("getAttr " + node + ".sculptMode").c_str());
        M3dView::active3dView().refresh(true, true);
        QCoreApplication::processEvents();
        const std::string before = brush();
        const auto shown = pictures();
        const std::vector<unsigned long> drawn = draws();
        const size_t undoDepth = commands.undoDepth(), redoDepth = commands.redoDepth();

        setBrush(mode);
        const std::vector<unsigned long> now = draws();
        if (!c.changes) {
            EXPECT_EQ(undoDepth, commands.undoDepth());
            EXPECT_EQ(redoDepth, commands.redoDepth());
            EXPECT_EQ(drawn, now);
            EXPECT_EQ(before, brush());
            EXPECT_TRUE(shown == pictures());
            continue;
        }
        EXPECT_NE(before, brush());
        for (size_t i = 0; i < views.size(); ++i) EXPECT_GT(now[i], drawn[i]) << "view " << i;
    }
    // A change from one family to the other shows in every view too.
    const std::vector<unsigned long> drawn = draws();
    setBrush(2);
    const std::vector<unsigned long> now = draws();
    for (size_t i = 0; i < views.size(); ++i) EXPECT_GT(now[i], drawn[i]) << "view " << i;
    EXPECT_EQ("2", run("getAttr " + node + ".lastSculptMode1"));
}
