// The work window, driven as a person drives it (Qt events on the offscreen platform): hot keys
// for undo, redo and framing, keys a plug-in binds, the command line, the camera on Alt drags,
// the tool's property sheet beside the view, views that redraw when what they show moves, and
// the question before a changed scene is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QCoreApplication>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MPxCommand.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"
#include "ui/QtSession.h"
#include "ui/ToolSheet.h"
#include "ui/UiControls.h"
#include "ui/Views.h"
#include "ui/Workspace.h"

namespace {

using reze::testing::HostSession;
using reze::testing::Mouse;
using reze::testing::sendEnter;
using reze::testing::sendKey;
using reze::testing::sendMouse;

HostSession::Options interactive() {
    HostSession::Options o;
    o.interactive = true;
    return o;
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(REZE_VIEW_TEST_PLUGIN)) << s.lastError();
        ws = &reze::Workspace::open(s.host());
        QTest::qWait(1);
    }
    std::string mel(const std::string& text) {
        std::string r;
        EXPECT_TRUE(s.mel(text, &r)) << text << ": " << s.lastError();
        return r;
    }
    bool exists(const std::string& node) { return mel("objExists " + node) == "1"; }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sendKey(true, k, mods);
        sendKey(false, k, mods);
    }
    reze::View& view() { return *reze::Ui::get().activeView(); }
    // A test locator (a red square) at x under a transform of its own; the transform's name.
    std::string locatorAt(double x) {
        MStatus st;
        MObject locator = MFnDagNode().create("testLocator", "locShape1", MObject::kNullObj, &st);
        if (!st) return std::string();
        const std::string xf = MFnDagNode(locator).name().asChar();
        mel("setAttr " + xf + ".translate " + std::to_string(x) + " 0 0");
        return xf;
    }
    reze::Camera& camera() {
        view().camera->sync();
        return *view().camera;
    }
    // A drag across the view's middle by (dx, dy) pixels (port rows up).
    void drag(Qt::MouseButton button, Qt::KeyboardModifiers mods, int dx, int dy) {
        const int x = view().width() / 2, y = view().height() / 2;
        sendMouse(Mouse::Press, x, y, button, mods);
        for (int i = 1; i <= 4; ++i) sendMouse(Mouse::Move, x + dx * i / 4, y + dy * i / 4, button, mods);
        sendMouse(Mouse::Release, x + dx, y + dy, button, mods);
    }

    HostSession s{interactive()};
    reze::Workspace* ws = nullptr;
};

TEST_F(WorkspaceTest, UndoAndRedoKeys) {
    mel("createNode transform -n first");
    mel("createNode transform -n second");
    // z and Ctrl+Z undo, Z (Shift) and Ctrl+Shift+Z redo.
    key(Qt::Key_Z);
    EXPECT_FALSE(exists("second"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(exists("first"));
    key(Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_TRUE(exists("first"));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(exists("second"));
    // Keys bound to nothing do nothing.
    key(Qt::Key_Q);
    EXPECT_TRUE(exists("second"));
}

TEST_F(WorkspaceTest, KeysAPluginBindsRunTheirCommands) {
    mel("nameCommand -annotation \"make one\" -command \"createNode transform -n fromKey\" MakeOneNameCommand");
    mel("hotkey -keyShortcut \"k\" -name MakeOneNameCommand");
    mel("hotkey -keyShortcut \"k\" -ctrlModifier -releaseName MakeOneNameCommand");
    EXPECT_EQ("MakeOneNameCommand", mel("hotkey -q -name -keyShortcut \"k\""));
    key(Qt::Key_K);
    EXPECT_TRUE(exists("fromKey"));
    // The release binding runs on the key's release only.
    sendKey(true, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(exists("fromKey1"));
    sendKey(false, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(exists("fromKey1"));
    // A run-time command is a MEL command too.
    mel("runTimeCommand -command \"createNode transform -n fromRunTime\" MakeTwo");
    mel("MakeTwo");
    EXPECT_TRUE(exists("fromRunTime"));
    // An empty name frees the key; the platform's own z can be taken over.
    mel("hotkey -keyShortcut \"k\" -name \"\"");
    key(Qt::Key_K);
    EXPECT_FALSE(exists("fromKey2"));
    mel("hotkey -keyShortcut \"z\" -name MakeOneNameCommand");
    key(Qt::Key_Z);
    EXPECT_TRUE(exists("fromKey2"));
    EXPECT_FALSE(s.mel("hotkey -name MakeOneNameCommand"));
    EXPECT_FALSE(s.mel("nameCommand -command \"undo\""));
}

TEST_F(WorkspaceTest, CommandLineRunsMelAndEchoesTheOutcome) {
    QLineEdit* line = ws->commandLine();
    QTest::keyClicks(line, "createNode transform -n typed");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(exists("typed"));
    EXPECT_EQ("// Result: typed", ws->echo()->text().toStdString());
    EXPECT_TRUE(line->text().isEmpty());
    // A failure shows its error; the scene is untouched.
    QTest::keyClicks(line, "noSuchCommand 3");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(0, ws->echo()->text().indexOf("// Error: ")) << ws->echo()->text().toStdString();
    // Arrays show every element; Up brings back earlier lines.
    QTest::keyClicks(line, "ls -type transform typed");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ("// Result: typed", ws->echo()->text().toStdString());
    QTest::keyClick(line, Qt::Key_Up);
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ("noSuchCommand 3", line->text().toStdString());
    QTest::keyClick(line, Qt::Key_Down);
    EXPECT_EQ("ls -type transform typed", line->text().toStdString());
    // What the command line does is undoable.
    line->clear();
    key(Qt::Key_Z);
    EXPECT_FALSE(exists("typed"));
}

// Warnings show beside the command line as errors do, whatever raised them (a line typed there,
// MEL run from anywhere else: a key, a stroke, a deferred script); after a line ran, its last
// error wins over its warnings, and its warnings over its result.
TEST_F(WorkspaceTest, WarningsAndErrorsShowBesideTheCommandLine) {
    auto shown = [&] { return ws->echo()->text().toStdString(); };
    EXPECT_TRUE(ws->run("warning \"please select mesh to sculpt\"; createNode transform -n warned"));
    EXPECT_EQ("// Warning: please select mesh to sculpt", shown());
    EXPECT_TRUE(ws->run("createNode transform -n quiet"));
    EXPECT_EQ("// Result: quiet", shown());
    mel("warning \"you need to create NEUTRAL first\"");
    EXPECT_EQ("// Warning: you need to create NEUTRAL first", shown());
    EXPECT_FALSE(ws->run("warning \"first\"; error \"then this\"; warning \"last\""));
    EXPECT_EQ(0u, shown().find("// Error: ")) << shown();
    EXPECT_NE(std::string::npos, shown().find("then this")) << shown();
}

// Says where it wrote a file, as a bake does, and answers 1.
struct WroteCmd : MPxCommand {
    static void* creator() { return new WroteCmd; }
    MStatus doIt(const MArgList&) override {
        MGlobal::displayInfo("wrote /tmp/map.png");
        setResult(1);
        return MStatus::kSuccess;
    }
};

// Information lines show beside the command line too, after a line's errors and warnings and
// before its result, and when anything else shows them (a button, a key); a command echoed (MEL
// run with its display flag, an undo named) does not replace what shows.
TEST_F(WorkspaceTest, InformationShowsBesideTheCommandLineAndEchoedCommandsDoNot) {
    ASSERT_TRUE(s.host().commands().registerCommand("wroteCmd", WroteCmd::creator, nullptr, false, nullptr));
    auto shown = [&] { return ws->echo()->text().toStdString(); };
    EXPECT_TRUE(ws->run("wroteCmd"));
    EXPECT_EQ("wrote /tmp/map.png\n// Result: 1", shown());
    EXPECT_TRUE(ws->run("warning \"careful\"; wroteCmd"));
    EXPECT_EQ("// Warning: careful\nwrote /tmp/map.png", shown());
    EXPECT_TRUE(ws->run("createNode transform -n quiet"));
    MGlobal::displayInfo("baked");
    EXPECT_EQ("baked", shown());
    MGlobal::executeCommand("createNode transform -n echoed", true, true);
    key(Qt::Key_Z);
    EXPECT_FALSE(exists("echoed"));
    EXPECT_EQ("baked", shown());
}

// A long message takes no room from the command line or the view: it is cut to the room it has,
// whole in its tool tip. The view draws again at every change of its size (a window made larger),
// without waiting for a change in the scene.
TEST_F(WorkspaceTest, ALongMessageKeepsTheCommandLineAndTheViewRedrawsAfterAResize) {
    const std::string xf = locatorAt(0);
    ASSERT_FALSE(xf.empty());
    QWidget* window = ws->window();
    QTest::qWait(50);
    const QSize viewBefore = view().widget->size();
    const int lineBefore = ws->commandLine()->width();
    const std::string longError(600, 'x');
    EXPECT_FALSE(ws->run("error \"" + longError + "\""));
    QTest::qWait(50);
    EXPECT_NE(std::string::npos, ws->echo()->toolTip().remove('\n').toStdString().find(longError));
    EXPECT_EQ(ws->commandLine()->width(), lineBefore);
    EXPECT_GE(ws->commandLine()->width(), 240);
    EXPECT_EQ(view().widget->size(), viewBefore);
    EXPECT_LE(window->width(), viewBefore.width() + 400);

    // The picture fills the resized view at once: its centre shows the red locator.
    const unsigned long drawn = view().draws;
    window->resize(window->width() + 120, window->height() + 90);
    QTest::qWait(20);
    EXPECT_GT(view().draws, drawn);
    ASSERT_EQ(view().width(), view().widget->width());
    ASSERT_EQ(view().height(), view().widget->height());
    int x = 0, y = 0;
    ASSERT_TRUE(M3dView::active3dView().worldToView(MPoint(0, 0, 0), x, y));
    const unsigned char* c = &view().surface.pixels[((size_t)y * view().width() + x) * 4];
    EXPECT_TRUE(c[0] == 255 && c[1] == 0) << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
}

// A message too long for its room is read whole in the window: the pointer held over the message
// or over the command line shows it in a tool tip that fits on the screen, in lines broken
// between words (a word longer than a line is broken inside it).
TEST_F(WorkspaceTest, ALongMessageShowsWholeInAToolTipOverItOrTheCommandLine) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "the node MorvekNode2 has no level " + std::to_string(i) + "; ";
    const std::string longWord(150, 'w');
    const std::string text = words + longWord;
    EXPECT_FALSE(ws->run("error \"" + text + "\""));
    QTest::qWait(20);
    const QString message = ws->echo()->text();
    ASSERT_EQ(QString::fromStdString("// Error: " + text), message);
    // The label cuts it to its room.
    ASSERT_LT(ws->echo()->width(), ws->echo()->fontMetrics().horizontalAdvance(message));
    const QRect screen = ws->window()->screen()->geometry();
    for (QWidget* over : {static_cast<QWidget*>(ws->echo()), static_cast<QWidget*>(ws->commandLine())}) {
        SCOPED_TRACE(over->objectName().toStdString());
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), over->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(over, &help);
        ASSERT_TRUE(QToolTip::isVisible());
        // Every character of the message, in order, the line breaks aside.
        QString shown = QToolTip::text();
        EXPECT_EQ(message, shown.remove('\n'));
        QWidget* tip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        ASSERT_NE(nullptr, tip);
        EXPECT_LE(tip->width(), screen.width());
        // Lines break after a space, but the word longer than a line is cut where the line ends.
        const QStringList lines = QToolTip::text().split('\n');
        ASSERT_GT(lines.size(), 1);
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith(' ') || lines[i + 1].startsWith('w')) << lines[i].toStdString();
    }
    QToolTip::hideText();
    // A result that follows leaves no old message behind.
    EXPECT_TRUE(ws->run("createNode transform -n after"));
    EXPECT_EQ("// Result: after", ws->commandLine()->toolTip().toStdString());
}

// Keys typed into the command line are its own: a filter on the application (as a tool that
// follows every key installs) sees none of them, save the modifier keys; whether they come to the
// line itself or, as a window system delivers them, to the window first.
TEST_F(WorkspaceTest, KeysTypedIntoTheCommandLinePassTheApplicationsFilters) {
    struct Counter : QObject {
        std::vector<int> keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    };
    QLineEdit* line = ws->commandLine();
    line->setFocus();
    QWindow* window = ws->window()->windowHandle();
    ASSERT_NE(nullptr, window);
    const std::function<void(const char*)> typeInto[] = {
        [&](const char* text) { QTest::keyClicks(line, text); },
        [&](const char* text) {
            for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
        },
    };
    for (const auto& type : typeInto) {
        line->clear();
        Counter counter;
        qApp->installEventFilter(&counter);
        type("print 1");
        QTest::keyClick(window, Qt::Key_Shift);
        qApp->removeEventFilter(&counter);
        EXPECT_EQ("print 1", line->text().toStdString());
        ASSERT_FALSE(counter.keys.empty());
        for (int k : counter.keys) EXPECT_EQ(Qt::Key_Shift, k);
    }
}

TEST_F(WorkspaceTest, AltDragsMoveTheCameraAndNotTheTool) {
    mel("testContextCmd testCtx; setToolTo testCtx");
    const MPoint centre = camera().centerOfInterestPoint();
    const MPoint eye0 = camera().eye;
    const double distance0 = (eye0 - centre).length();
    s.clearJournal();

    // Tumble: the camera turns about its centre of interest at the same distance.
    drag(Qt::LeftButton, Qt::AltModifier, 80, 0);
    const MPoint eye1 = camera().eye;
    EXPECT_GT((eye1 - eye0).length(), 1.0);
    EXPECT_NEAR(distance0, (eye1 - camera().centerOfInterestPoint()).length(), 1e-6 * distance0);
    EXPECT_LT((camera().centerOfInterestPoint() - centre).length(), 1e-6 * distance0);
    EXPECT_FALSE(s.saw(reze::testing::Line::kInfo, "testContext press"));

    // Track: eye and centre slide together, the direction stays.
    const MVector view1 = camera().view;
    drag(Qt::MiddleButton, Qt::AltModifier, 40, 30);
    EXPECT_GT((camera().eye - eye1).length(), 0.5);
    EXPECT_LT((camera().view - view1).length(), 1e-9);

    // Dolly: right or up moves in, towards the centre of interest.
    const MPoint centre2 = camera().centerOfInterestPoint();
    const double before = camera().centerOfInterest;
    drag(Qt::RightButton, Qt::AltModifier, 60, 0);
    EXPECT_LT(camera().centerOfInterest, before);
    EXPECT_LT((camera().centerOfInterestPoint() - centre2).length(), 1e-6 * before);

    // The camera's scene node holds the new placement.
    MDagPath cam;
    ASSERT_TRUE(M3dView::active3dView().getCamera(cam));
    EXPECT_NEAR(camera().eye.x, MFnDependencyNode(cam.transform()).findPlug("translateX").asDouble(), 1e-9);

    // Without Alt the drag is the tool's.
    drag(Qt::LeftButton, Qt::NoModifier, 10, 0);
    EXPECT_TRUE(s.saw(reze::testing::Line::kInfo, "testContext press"));
}

TEST_F(WorkspaceTest, FFramesTheSelection) {
    mel("polyCube -n far -w 2 -h 2 -d 2; setAttr far.translate 30 0 -10; polyCube -n near");
    mel("select -r far");
    key(Qt::Key_F);
    int x = 0, y = 0;
    ASSERT_TRUE(M3dView::active3dView().worldToView(MPoint(30, 0, -10), x, y));
    EXPECT_NEAR(view().width() / 2, x, 2);
    EXPECT_NEAR(view().height() / 2, y, 2);
    // Framed, not lost in the distance: the cube's corner is inside the view and well off the centre.
    int cx = 0, cy = 0;
    ASSERT_TRUE(M3dView::active3dView().worldToView(MPoint(31, 1, -9), cx, cy));
    EXPECT_GT(std::abs(cy - y), view().height() / 20);
    EXPECT_LT(std::abs(cy - y), view().height() / 2);
    // Nothing to frame is an error of the command, not a crash.
    mel("delete far near");
    EXPECT_FALSE(s.mel("viewFit"));
}

TEST_F(WorkspaceTest, FFramesTheBoundingSphereToFillTheView) {
    // The view is wider than high: the sphere fills its height, edge to edge, and keeps inside
    // its width. Its vertices lie on the sphere, so their outline is the sphere's within a
    // fraction of a percent.
    mel("polySphere -n ball -r 2 -sx 48 -sy 36; setAttr ball.translate 5 1 -4; select -r ball");
    key(Qt::Key_F);
    MSelectionList list;
    list.add("ballShape");
    MDagPath shape;
    ASSERT_TRUE(list.getDagPath(0, shape));
    MPointArray points;
    ASSERT_TRUE(MFnMesh(shape).getPoints(points, MSpace::kWorld));
    const int w = view().width(), h = view().height();
    ASSERT_GT(w, h);
    int lowX = w, highX = 0, lowY = h, highY = 0;
    for (const MPoint& p : points) {
        int x = 0, y = 0;
        ASSERT_TRUE(M3dView::active3dView().worldToView(p, x, y));
        lowX = std::min(lowX, x), highX = std::max(highX, x);
        lowY = std::min(lowY, y), highY = std::max(highY, y);
    }
    EXPECT_GE(highY - lowY, 0.97 * h) << lowY << " " << highY;
    EXPECT_LE(highY - lowY, h + 1);
    EXPECT_NEAR(w / 2, (lowX + highX) / 2, 2);
    EXPECT_NEAR(h / 2, (lowY + highY) / 2, 2);
    EXPECT_GT(lowX, 0);
    EXPECT_LT(highX, w);
}

// `f` frames what the view shows of the selected object: a plug-in shape drawn under the object's
// transform in place of its hidden mesh is framed by the points it gives (3 out along each axis),
// whichever of the object's shapes is selected; hidden shapes and locators are not framed.
TEST_F(WorkspaceTest, FFramesWhatTheViewShowsOfTheSelectedObject) {
    mel("polySphere -n ball -r 1 -sx 24 -sy 16; createNode testShape -n stand -p ball;"
        "createNode testLocator -n far -p ball; setAttr far.localPositionX 40");
    for (const char* chosen : {"ballShape", "ball"}) {
        SCOPED_TRACE(chosen);
        // The mesh hidden, the plug-in shape shown: the camera stands back to fit the points at 3.
        mel("setAttr ballShape.visibility 0; setAttr stand.visibility 1; select -r " + std::string(chosen));
        key(Qt::Key_F);
        const double shown = camera().centerOfInterest;
        EXPECT_LT((camera().centerOfInterestPoint() - MPoint(0, 0, 0)).length(), 1e-6);
        // The plug-in shape hidden, the mesh shown: the unit ball's sphere, a third as large.
        mel("setAttr ballShape.visibility 1; setAttr stand.visibility 0");
        key(Qt::Key_F);
        EXPECT_NEAR(3.0, shown / camera().centerOfInterest, 1e-4);
    }
}

// Types a line of letters, digits, spaces and signs where the keys go now.
void typeLine(const std::string& text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') reze::testing::typeKey(c, Qt::ShiftModifier);
        else reze::testing::typeKey(c >= 'a' && c <= 'z' ? c - 'a' + Qt::Key_A : c);
    }
}

TEST_F(WorkspaceTest, KeysGoToTheViewUnderThePointerAndToTheCommandLineWhenItIsChosen) {
    using reze::testing::typeKey;
    QLineEdit* line = ws->commandLine();
    QWidget* viewWidget = view().widget;
    // Clicked, the command line takes the keys, z among them.
    QCursor::setPos(line->mapToGlobal(line->rect().center()));
    QTest::mouseClick(line, Qt::LeftButton);
    typeLine("createNode transform -n typed");
    typeKey(Qt::Key_Return);
    EXPECT_TRUE(exists("typed"));
    typeLine("z");
    EXPECT_EQ("z", line->text().toStdString());
    EXPECT_TRUE(exists("typed"));
    line->clear();
    // The pointer comes into the view: its keys are the view's, no click needed (a click would
    // be the tool's).
    sendEnter();
    sendMouse(Mouse::Move, 40, 40, Qt::NoButton);
    typeKey(Qt::Key_Z);
    EXPECT_FALSE(exists("typed"));
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_EQ(viewWidget, QApplication::focusWidget());
    // Tab hands the keys to the command line while the pointer stays over the view, until the
    // line has run.
    typeKey(Qt::Key_Tab);
    EXPECT_EQ(line, QApplication::focusWidget());
    typeLine("createNode transform -n zed");
    typeKey(Qt::Key_Return);
    EXPECT_TRUE(exists("zed"));
    typeKey(Qt::Key_Z);
    EXPECT_FALSE(exists("zed"));
    EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(WorkspaceTest, ToolSheetDocksBesideTheViewAndFollowsTheTool) {
    mel("global proc testContextProperties() { if (`window -exists testSheet`) return; window testSheet; columnLayout; text -label \"settings\" testSheetText; }");
    mel("global proc testContextValues(string $tool) { text -e -label $tool testSheetText; }");
    mel("testContextCmd testCtx; setToolTo testCtx; toolPropertyWindow");
    reze::ToolSheet& sheet = reze::ToolSheet::of(s.host());
    ASSERT_EQ(std::vector<std::string>{"testSheet"}, sheet.windows());
    reze::UiControls& ui = reze::UiControls::of(s.host());
    QWidget* w = ui.widget("testSheet");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(ws->sheetArea(), w->parentWidget());
    EXPECT_TRUE(w->isVisible());
    // Filled from the tool by its values procedure.
    EXPECT_EQ("testCtx", mel("text -q -label testSheetText"));
    // Opened again, the sheet is not built twice.
    mel("toolPropertyWindow");
    EXPECT_EQ(1u, sheet.windows().size());
    // Another tool brings its own sheet: the select tool has none.
    mel("setToolTo selectSuperContext");
    EXPECT_TRUE(sheet.windows().empty());
    EXPECT_FALSE(w->isVisible());
    mel("setToolTo testCtx");
    EXPECT_TRUE(w->isVisible());
}

// The open sheet is filled again at the idle turn after a change the undo queue took, once for all
// changes made since; a query, or a turn with nothing new, fills nothing; an undo fills it at once.
// Closed by the user, it is not built again.
TEST_F(WorkspaceTest, ToolSheetFollowsTheChangesAtTheNextIdleTurn) {
    mel("global int $gTestFills = 0;");
    mel("global proc testContextProperties() { if (`window -exists testSheet`) return; window testSheet; columnLayout; text testSheetText; }");
    mel("global proc testContextValues(string $tool) { global int $gTestFills; $gTestFills++;"
        " if (!`window -exists testSheet`) testContextProperties(); }");
    mel("testContextCmd testCtx; setToolTo testCtx; toolPropertyWindow");
    auto fills = [&] { return std::stoi(mel("$gTestFills = $gTestFills")); };
    const int opened = fills();
    mel("createNode transform -n one; createNode transform -n two");
    EXPECT_EQ(opened, fills()) << "filled before the idle turn";
    s.pump();
    EXPECT_EQ(opened + 1, fills());
    s.pump();
    mel("getAttr one.tx");
    s.pump();
    EXPECT_EQ(opened + 1, fills());
    mel("undo");
    EXPECT_EQ(opened + 2, fills());
    s.pump();
    EXPECT_EQ(opened + 2, fills());
    // Closed: a change fills nothing and brings no window back.
    mel("deleteUI testSheet; setAttr one.tx 2");
    s.pump();
    EXPECT_EQ(opened + 2, fills());
    EXPECT_EQ("0", mel("window -exists testSheet"));
}

TEST_F(WorkspaceTest, AViewRedrawsWhenALocatorMovesWithoutARefresh) {
    const std::string xf = locatorAt(-3);
    ASSERT_FALSE(xf.empty());
    M3dView active = M3dView::active3dView();
    active.refresh(false, true);
    auto red = [&](const MPoint& p) {
        int x = 0, y = 0;
        EXPECT_TRUE(active.worldToView(p, x, y));
        const auto& px = view().surface.pixels;
        const unsigned char* c = &px[((size_t)y * view().width() + x) * 4];
        return c[0] == 255 && c[1] == 0;
    };
    EXPECT_TRUE(red(MPoint(-3, 0, 0)));
    EXPECT_FALSE(red(MPoint(3, 0, 0)));
    // Only the plug changes; the window redraws on its own.
    mel("setAttr " + xf + ".translate 3 0 0");
    QTest::qWait(120);
    EXPECT_TRUE(red(MPoint(3, 0, 0)));
    EXPECT_FALSE(red(MPoint(-3, 0, 0)));
}

// A pointer move that changes what the view shows (a plug-in's brush ring following the pointer)
// is drawn at the loop's next turn, once the events queued with it are handled, with no wait for
// the redraw timer.
TEST_F(WorkspaceTest, WhatAPointerMoveChangedIsDrawnAtTheLoopsNextTurn) {
    const std::string xf = locatorAt(-3);
    ASSERT_FALSE(xf.empty());
    M3dView::active3dView().refresh(false, true);
    struct Follower : QObject {
        std::function<void()> moved;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseMove) moved();
            return false;
        }
    } follower;
    follower.moved = [&] { mel("setAttr " + xf + ".translate 3 0 0"); };
    view().widget->installEventFilter(&follower);
    reze::testing::deliverPostedEvents(false);
    // The redraw timer has just ticked: its next tick is 30 ms away.
    QCoreApplication::processEvents();
    const unsigned long drawn = view().draws;
    sendMouse(Mouse::Move, 20, 20, Qt::NoButton);
    EXPECT_EQ(view().draws, drawn);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().draws, drawn + 1);
    reze::testing::deliverPostedEvents(true);
    view().widget->removeEventFilter(&follower);
}

TEST_F(WorkspaceTest, ClosingAChangedSceneAsksFirst) {
    QWidget* window = ws->window();
    // Nothing changed: it closes without a question.
    EXPECT_FALSE(ws->modified());
    mel("createNode transform -n work");
    EXPECT_TRUE(ws->modified());
    s.answerDialogs({"Cancel"});
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Save writes the scene under its name, then lets the window close.
    const char* dir = std::getenv("TEST_TMPDIR");
    const std::string file = std::string(dir ? dir : "/tmp") + "/workspace_close.ma";
    std::remove(file.c_str());
    mel("file -rename \"" + file + "\"");
    s.answerDialogs({"Save"});
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(std::ifstream(file).good());
    EXPECT_FALSE(ws->modified());
    window->show();
    // Undoing after the save is a change again; discarding closes without writing.
    key(Qt::Key_Z);
    EXPECT_TRUE(ws->modified());
    std::remove(file.c_str());
    s.answerDialogs({"Don't Save"});
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(std::ifstream(file).good());
    // A scene without a name cannot be saved here: the window stays.
    window->show();
    mel("file -f -new");
    mel("createNode transform -n more");
    s.answerDialogs({"Save"});
    EXPECT_FALSE(window->close());
}

}  // namespace
