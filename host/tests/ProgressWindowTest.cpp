// The progress window: opened with its settings, edited, queried and closed; drawn in the work
// window, a terminal line elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <reze/M3dView.h>
#include <QWidget>
#include "testing/HostSession.h"
#include "ui/ProgressWindow.h"
#include "ui/Views.h"
#include "ui/Workspace.h"

using reze::testing::HostSession;

namespace {

std::string Mel(HostSession& s, const std::string& mel)
{
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << ": " << s.lastError();
    return r;
}

}  // namespace

TEST(ProgressWindowTest, TheWindowKeepsWhatItWasGivenUntilItEnds)
{
    HostSession s;
    Mel(s, "progressWindow\t\t -title \"Dorvanta\"\t\t -minValue 0\t\t -maxValue 100         -progress 0\t\t "
           "-status \"  Progress: 0%\"\t     -isInterruptable false;");
    EXPECT_EQ("Dorvanta", Mel(s, "progressWindow -query -title"));
    EXPECT_EQ("  Progress: 0%", Mel(s, "progressWindow -q -status"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -isInterruptable"));
    Mel(s, "progressWindow -edit -progress 99 -status \"  Progress 99%\";");
    EXPECT_EQ("99", Mel(s, "progressWindow -query -progress"));
    EXPECT_EQ("  Progress 99%", Mel(s, "progressWindow -query -status"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -isCancelled"));
    // Progress stays inside the window's range.
    Mel(s, "progressWindow -edit -progress 250");
    EXPECT_EQ("100", Mel(s, "progressWindow -query -progress"));
    Mel(s, "progressWindow -endProgress;");
    EXPECT_EQ("", Mel(s, "progressWindow -query -title"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -progress"));
}

TEST(ProgressWindowTest, EditingWithoutAWindowOrAnUnknownFlagFails)
{
    HostSession s;
    EXPECT_FALSE(s.mel("progressWindow -edit -progress 5"));
    EXPECT_NE(std::string::npos, s.lastError().find("No progress window is open"));
    EXPECT_FALSE(s.mel("progressWindow -colour 5"));
    EXPECT_FALSE(s.mel("progressWindow -progress"));
}

// Outside the work window the progress is one terminal line, rewritten in place at each change
// and closed at the end; not on a terminal, nothing is written.
TEST(ProgressWindowTest, BatchShowsOneRewrittenTerminalLine)
{
    std::string out;
    const auto write = reze::ProgressLine::write;
    const bool terminal = reze::ProgressLine::terminal;
    reze::ProgressLine::write = [&out](const std::string& text) { out += text; };
    reze::ProgressLine::terminal = true;
    {
        HostSession s;
        Mel(s, "progressWindow -title \"Subdividing\" -status \"level 2\" -maxValue 200 -progress 0");
        Mel(s, "progressWindow -edit -progress 100");
        Mel(s, "progressWindow -edit -progress 100");   // no change, no new line
        Mel(s, "progressWindow -edit -progress 200 -status \"done\"");
        Mel(s, "progressWindow -endProgress");
    }
    EXPECT_EQ("\rSubdividing: level 2    0%"
              "\rSubdividing: level 2   50%"
              "\rSubdividing: done  100%   "   // spaces clear the longer line before
              "\n",
              out);
    out.clear();
    reze::ProgressLine::terminal = false;
    {
        HostSession s;
        Mel(s, "progressWindow -title \"Saving\" -progress 10; progressWindow -endProgress");
    }
    EXPECT_EQ("", out);
    reze::ProgressLine::write = write;
    reze::ProgressLine::terminal = terminal;
}

// In the work window the progress is drawn: a small window over it with the status and a bar,
// gone at the end.
TEST(ProgressWindowTest, TheWorkWindowDrawsIt)
{
    HostSession::Options o;
    o.interactive = true;
    HostSession s(o);
    reze::Workspace& ws = reze::Workspace::open(s.host());
    Mel(s, "progressWindow -title \"Starting the tool\" -status \"octree\" -progress 0");
    Mel(s, "progressWindow -edit -progress 40 -status \"octree 40%\"");
    auto* panel = ws.window()->findChild<QWidget*>("progressWindow");
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ("Starting the tool", panel->windowTitle().toStdString());
    ASSERT_NE(nullptr, panel->findChild<QProgressBar*>());
    EXPECT_EQ(40, panel->findChild<QProgressBar*>()->value());
    EXPECT_EQ("octree 40%", panel->findChild<QLabel*>()->text().toStdString());
    // Drawing it redraws no view (nor runs the idle work) in the middle of the step: a change the
    // step made shows once the step is over.
    reze::View& view = *reze::Ui::get().activeView();
    M3dView::active3dView().refresh(false, true);
    Mel(s, "createNode transform -n madeByTheStep");
    const unsigned long drawn = view.drawnRevision;
    // The window's redraw is due by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Mel(s, "progressWindow -edit -progress 60");
    EXPECT_EQ(drawn, view.drawnRevision);
    QTest::qWait(100);
    EXPECT_NE(drawn, view.drawnRevision);
    Mel(s, "progressWindow -endProgress");
    EXPECT_FALSE(panel->isVisible());
}
