/*
 * Builds Qt input events and sends them synchronously through deliver, to the widget of a numbered
 * view or, for typeKey, to the focus widget. While g_deliverPosted is on, deliver also empties the
 * posted queue and lets an interactive host redraw its changed views, so the effects of one event
 * are in place before the next is built. Mouse and tablet events share the same conversion from
 * port to widget to global position and move the real cursor before they are sent.
 */
#include "testing/ViewEvents.h"
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>
#include <reze/M3dView.h>
#include "core/Host.h"
#include "ui/ProgressWindow.h"
#include "ui/Views.h"

namespace reze {
namespace testing {

namespace {
// Shared by the whole process and not reset between tests: whoever turns it off has to turn it on
// again.
bool g_deliverPosted = true;

bool deliver(QWidget* w, QEvent* e) {
    bool accepted = QApplication::sendEvent(w, e);
    if (g_deliverPosted) {
        QCoreApplication::sendPostedEvents();
        // The queue has run empty: an interactive host redraws the views whose scene changed, so
        // that what an event moved is shown even when no one asked for a refresh.
        Host* host = Host::current();
        Ui* ui = Ui::instance();
        if (host && host->interactive && ui && !progressIsDrawing()) ui->redrawChanged();
    }
    return accepted;
}

QWidget* viewWidget(int index) {
    M3dView v;
    if (!M3dView::get3dView((unsigned int)index, v)) return nullptr;
    return v.widget();
}
// Widget rows grow downwards; port rows grow upwards.
QPointF widgetPos(QWidget* w, int x, int y) { return QPointF(x, w->height() - y); }
}  // namespace

bool sendMouse(Mouse kind, int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int view) {
    QWidget* w = viewWidget(view);
    if (!w) return false;
    // In a widget 480 high, port row 10 becomes widget row 470.
    QPointF local = widgetPos(w, x, y);
    QPointF global = w->mapToGlobal(local.toPoint());
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButtons held = Qt::NoButton;
    Qt::MouseButton which = button;
    // As Qt reports it, held is the state after the event: a press includes its button and a
    // release no longer does. A move names no button of its own, only the held one; pass
    // Qt::NoButton for a plain hover.
    switch (kind) {
        case Mouse::Press: type = QEvent::MouseButtonPress; held = button; break;
        case Mouse::DoubleClick: type = QEvent::MouseButtonDblClick; held = button; break;
        case Mouse::Release: type = QEvent::MouseButtonRelease; held = Qt::NoButton; break;
        case Mouse::Move: type = QEvent::MouseMove; held = button; which = Qt::NoButton; break;
    }
    // Plug-ins also ask Qt where the pointer is.
    QCursor::setPos(global.toPoint());
    QMouseEvent e(type, local, local, global, which, held, modifiers);
    return deliver(w, &e);
}

bool dragMouse(const int (*points)[2], int count, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               int view) {
    if (count < 1) return false;
    bool ok = sendMouse(Mouse::Press, points[0][0], points[0][1], button, modifiers, view);
    // The send stands before "&& ok" so that a refused event does not stop the rest, and the
    // release below goes out in every case. With a single point this loop does nothing and the
    // drag is a click.
    for (int i = 1; i < count; ++i) ok = sendMouse(Mouse::Move, points[i][0], points[i][1], button, modifiers, view) && ok;
    return sendMouse(Mouse::Release, points[count - 1][0], points[count - 1][1], button, modifiers, view) && ok;
}

bool sendTablet(Tablet kind, int x, int y, double pressure, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                int view) {
    QWidget* w = viewWidget(view);
    if (!w) return false;
    QPointF local = widgetPos(w, x, y);
    QPointF global = w->mapToGlobal(local.toPoint());
    QEvent::Type type = kind == Tablet::Press ? QEvent::TabletPress
                        : kind == Tablet::Release ? QEvent::TabletRelease
                                                  : QEvent::TabletMove;
    Qt::MouseButtons held = kind == Tablet::Release ? Qt::NoButton : Qt::MouseButtons(button);
    QCursor::setPos(global.toPoint());
    // Each event comes from the same upright pen, with unique id 1 and no tilt or rotation, so
    // only position, pressure, buttons and modifiers vary.
    QTabletEvent e(type, local, global, QTabletEvent::Stylus, QTabletEvent::Pen, pressure, 0, 0, 0.0, 0.0, 0,
                   modifiers, 1, kind == Tablet::Move ? Qt::NoButton : button, held);
    return deliver(w, &e);
}

// Goes to the view's widget whatever has the focus, and carries no text; typeKey does both
// differently.
bool sendKey(bool press, int key, Qt::KeyboardModifiers modifiers, int view) {
    QWidget* w = viewWidget(view);
    if (!w) return false;
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers);
    return deliver(w, &e);
}

bool typeKey(int key, Qt::KeyboardModifiers modifiers) {
    QString text;
    // Only Shift changes a letter: Key_C gives "c", or "C" with Shift. Other printable keys give
    // their own character, and keys such as Return have no text.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        text = QChar((modifiers & Qt::ShiftModifier ? 'A' : 'a') + (key - Qt::Key_A));
    else if (key >= 0x20 && key < 0x7f)
        text = QChar(key);
    bool accepted = true;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // Looked up again for the release, because the press may have moved the focus. If it left
        // none, the result is false although the press was delivered.
        QWidget* w = QApplication::focusWidget();
        if (!w) return false;
        QKeyEvent e(type, key, modifiers, text);
        accepted = deliver(w, &e) && accepted;
    }
    return accepted;
}

bool sendEnter(int view) {
    QWidget* w = viewWidget(view);
    if (!w) return false;
    QEvent e(QEvent::Enter);
    return deliver(w, &e);
}

void deliverPostedEvents(bool afterEachEvent) { g_deliverPosted = afterEachEvent; }

void processQtEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace testing
}  // namespace reze
