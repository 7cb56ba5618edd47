// The legacy node's mouse-up watcher: after a time change ended a sculpt session, the next mouse
// release re-enters sculpting in the mode of the first painted channel and gives the tool its
// brush mode back; other events, and releases without a pending interruption, do nothing.
#include <QMouseEvent>
#include <string>
#include <vector>
#include "nodes/legacy/KQtMouseUpWatcher.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

struct Watcher : Registered {
    // The MEL the watcher ran for one event, in order.
    std::vector<std::string> melFor(KQtMouseUpWatcher& w, QEvent::Type type) {
        s.clearJournal();
        QMouseEvent event(type, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(w.eventFilter(nullptr, &event));
        return s.lines(Line::kMel);
    }
};

bool ran(const std::vector<std::string>& mel, const std::string& text) {
    for (const std::string& l : mel)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(Watcher, ReleaseAfterAnInterruptionRestoresTheTool) {
    MorvekNode& n = deformedPlane("n");
    KQtMouseUpWatcher w(&n);
    EXPECT_TRUE(melFor(w, QEvent::MouseButtonRelease).empty());

    // Geometry and texture painting both on: geometry wins.
    run("setAttr n.affectTexture 1");
    n.sculptInterrupted = true;
    n.interruptedSculptMode = 9;
    EXPECT_TRUE(melFor(w, QEvent::MouseButtonPress).empty());
    EXPECT_TRUE(n.sculptInterrupted);
    std::vector<std::string> mel = melFor(w, QEvent::MouseButtonRelease);
    EXPECT_FALSE(n.sculptInterrupted);
    EXPECT_TRUE(ran(mel, "MorvekSculpt -mode 0"));
    EXPECT_TRUE(ran(mel, "MorvekToolContext -e -brushMode 9 `currentCtx`;"));
    // The interface procedures the plug-in ships follow the two commands.
    EXPECT_TRUE(ran(mel, "MorvekToolContextButtonsUpdate 9"));

    // Vertex colour alone.
    run("setAttr n.affectGeometry 0; setAttr n.affectTexture 0; setAttr n.affectVertColor 1");
    n.sculptInterrupted = true;
    mel = melFor(w, QEvent::MouseButtonRelease);
    EXPECT_TRUE(ran(mel, "MorvekSculpt -mode 4"));
    EXPECT_TRUE(ran(mel, "MorvekToolContextButtonsUpdate 9"));
    EXPECT_TRUE(ran(mel, "MorvekToolsParamEnables 9"));
    // One release only.
    EXPECT_TRUE(melFor(w, QEvent::MouseButtonRelease).empty());
}
