// Qt events sent to a view's widget reach application event filters as in an interactive session.
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>
#include <reze/M3dView.h>
#include "core/Host.h"
#include "core/Messages.h"
#include "dg/Graph.h"
#include "ui/Views.h"
#include "testing/ViewEvents.h"

namespace {

// What a plug-in's watcher on the application object records.
class Recorder : public QObject {
public:
    struct Seen {
        QEvent::Type type;
        QObject* target;
        QPointF pos;
        double pressure;
        int key;
        Qt::KeyboardModifiers mods;
    };
    std::vector<Seen> seen;
    QObject* only = nullptr;   // unaccepted events travel on to the parents; count the view's

protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (only && target != only) return false;
        switch (e->type()) {
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease: {
                auto* t = static_cast<QTabletEvent*>(e);
                seen.push_back({e->type(), target, t->posF(), t->pressure(), 0, t->modifiers()});
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(e);
                seen.push_back({e->type(), target, m->localPos(), 0.0, 0, m->modifiers()});
                break;
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                seen.push_back({e->type(), target, QPointF(), 0.0, k->key(), k->modifiers()});
                break;
            }
            default: break;
        }
        return false;
    }
};

class ViewEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<reze::Host>();
        host->echo = false;
        view = M3dView::active3dView();
        rec.only = view.widget();
        qApp->installEventFilter(&rec);
    }
    void TearDown() override {
        qApp->removeEventFilter(&rec);
        host.reset();
    }
    std::unique_ptr<reze::Host> host;
    M3dView view;
    Recorder rec;
};

TEST_F(ViewEventsTest, TabletPressureReachesApplicationFilter) {
    using reze::testing::Tablet;
    ASSERT_TRUE(qApp);
    reze::testing::sendTablet(Tablet::Press, 100, 50, 0.5);
    reze::testing::sendTablet(Tablet::Move, 110, 60, 0.75);
    reze::testing::sendTablet(Tablet::Release, 110, 60, 0.0);
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_EQ(rec.seen[0].type, QEvent::TabletPress);
    EXPECT_DOUBLE_EQ(rec.seen[0].pressure, 0.5);
    EXPECT_EQ(rec.seen[0].target, static_cast<QObject*>(view.widget()));
    // Port y 50 from the bottom is widget row height - 50.
    EXPECT_EQ(rec.seen[0].pos, QPointF(100, view.portHeight() - 50));
    EXPECT_EQ(rec.seen[1].type, QEvent::TabletMove);
    EXPECT_DOUBLE_EQ(rec.seen[1].pressure, 0.75);
    EXPECT_EQ(rec.seen[2].type, QEvent::TabletRelease);
}

TEST_F(ViewEventsTest, MouseAndKeyEventsCarryModifiers) {
    using reze::testing::Mouse;
    reze::testing::sendMouse(Mouse::Press, 10, 20, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendMouse(Mouse::Move, 12, 22, Qt::LeftButton, Qt::ShiftModifier);
    reze::testing::sendMouse(Mouse::Release, 12, 22, Qt::LeftButton);
    reze::testing::sendKey(true, Qt::Key_Control, Qt::ControlModifier);
    reze::testing::sendKey(false, Qt::Key_Control);
    ASSERT_EQ(rec.seen.size(), 5u);
    EXPECT_EQ(rec.seen[0].type, QEvent::MouseButtonPress);
    EXPECT_TRUE(rec.seen[0].mods & Qt::ShiftModifier);
    EXPECT_EQ(rec.seen[1].type, QEvent::MouseMove);
    EXPECT_EQ(rec.seen[2].type, QEvent::MouseButtonRelease);
    EXPECT_FALSE(rec.seen[2].mods & Qt::ShiftModifier);
    EXPECT_EQ(rec.seen[3].type, QEvent::KeyPress);
    EXPECT_EQ(rec.seen[3].key, Qt::Key_Control);
    EXPECT_EQ(rec.seen[4].type, QEvent::KeyRelease);
    // Qt knows where the pointer is, and the session's main window is the active one.
    QPoint global = view.widget()->mapToGlobal(QPoint(12, view.portHeight() - 22));
    EXPECT_EQ(QCursor::pos(), global);
    EXPECT_NE(QApplication::activeWindow(), nullptr);
    // A view that does not exist gets nothing.
    EXPECT_FALSE(reze::testing::sendMouse(Mouse::Press, 1, 1, Qt::LeftButton, Qt::NoModifier, 5));
    EXPECT_EQ(rec.seen.size(), 5u);
}

}  // namespace

namespace {

// Paces tablet input the way a brush watcher does: busy from a sample until its posted
// "not busy" event comes back.
class Pacer : public QObject {
public:
    static constexpr int kNotBusy = 4500;
    bool busy = false;
    int taken = 0, dropped = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == (QEvent::Type)kNotBusy) busy = false;
        if (e->type() == QEvent::TabletMove) {
            if (busy) {
                ++dropped;
            } else {
                ++taken;
                busy = true;
                QCoreApplication::postEvent(QApplication::activeWindow(), new QEvent((QEvent::Type)kNotBusy));
            }
        }
        return false;
    }
};

TEST_F(ViewEventsTest, PostedEventsComeBetweenInputEventsOrAtThePump) {
    using reze::testing::Tablet;
    Pacer pacer;
    qApp->installEventFilter(&pacer);
    // An event loop turning between samples: every sample is taken.
    for (int i = 0; i < 3; ++i) reze::testing::sendTablet(Tablet::Move, 10 + i, 10, 0.5);
    EXPECT_EQ(pacer.taken, 3);
    EXPECT_EQ(pacer.dropped, 0);
    // Samples arriving faster than the loop: the ones before the posted event comes back drop.
    reze::testing::deliverPostedEvents(false);
    for (int i = 0; i < 3; ++i) reze::testing::sendTablet(Tablet::Move, 20 + i, 10, 0.5);
    EXPECT_EQ(pacer.taken, 4);
    EXPECT_EQ(pacer.dropped, 2);
    EXPECT_TRUE(pacer.busy);
    // The session's pump delivers what was posted.
    host->messages().pump();
    EXPECT_FALSE(pacer.busy);
    reze::testing::deliverPostedEvents(true);
    qApp->removeEventFilter(&pacer);
}

// A pen sample that changes the scene while its posted event is out: once the queue has run
// empty, an interactive host draws the views again; the sample itself asked for no refresh.
TEST_F(ViewEventsTest, AnInteractiveHostRedrawsWhatAnEventChangedOnceItsQueueIsEmpty) {
    using reze::testing::Tablet;
    struct Mover : Pacer {
        bool touch = true;
        bool eventFilter(QObject* target, QEvent* e) override {
            const bool taken = e->type() == QEvent::TabletMove && !busy;
            const bool seen = Pacer::eventFilter(target, e);
            if (taken && touch) reze::Graph::touch();
            return seen;
        }
    } mover;
    qApp->installEventFilter(&mover);
    reze::Ui& ui = reze::Ui::get();
    std::vector<bool> drawnWhileBusy;
    const size_t slot = ui.drawers.size();
    ui.drawers.push_back([&](reze::View& v) {
        if (v.index == 0) drawnWhileBusy.push_back(mover.busy);
    });
    view.refresh(true, true);
    drawnWhileBusy.clear();

    struct Case {
        bool interactive, changes, loopTurns;
        size_t draws;
    };
    int x = 10;
    for (const Case& c : {Case{true, true, true, 1}, Case{true, false, true, 0}, Case{false, true, true, 0},
                          Case{true, true, false, 0}}) {
        host->interactive = c.interactive;
        mover.touch = c.changes;
        reze::testing::deliverPostedEvents(c.loopTurns);
        drawnWhileBusy.clear();
        reze::testing::sendTablet(Tablet::Move, x++, 10, 0.5);
        EXPECT_EQ(drawnWhileBusy.size(), c.draws) << c.interactive << c.changes << c.loopTurns;
        // The redraw comes after the posted event was delivered.
        for (bool busy : drawnWhileBusy) EXPECT_FALSE(busy);
        reze::testing::deliverPostedEvents(true);
        host->messages().pump();
        view.refresh(true, true);
    }
    ui.drawers.erase(ui.drawers.begin() + long(slot));
    qApp->removeEventFilter(&mover);
}

}  // namespace
