#include "tools/KQtMouseWatcher.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MStringArray.h>
#include "core/foundation/KInputState.h"
#include "display/reze/DisplayState.h"
#include "reze/binding/MKPenPressure.h"
#include "tools/MorvekToolContext.h"

using namespace DorvantaSDK;

namespace {

QPoint g_lastGlobalPos(0, 0);
QPoint g_lastPortPos(0, 0);
bool g_falloffCheckPending = true;
MStringArray g_lastFalloff2Curve;

void postNotBusy() {
    // With no active window (a window system without a window manager) the application takes it:
    // the watcher sees it all the same, and the drag is not left without redraws.
    QObject* to = QApplication::activeWindow();
    if (!to) to = QCoreApplication::instance();
    if (to) QCoreApplication::postEvent(to, new NotBusyEvent);
}

// Where the pointer was when the event happened (the system cursor may be far on by the time a
// queued event is handled).
QPoint eventPosition(QEvent* event) {
    if (event->type() == QEvent::MouseMove) return static_cast<QMouseEvent*>(event)->globalPos();
    return static_cast<QTabletEvent*>(event)->globalPos();
}

// The first 3D view holding the global position, and the position in its port (origin bottom left).
bool viewUnder(const QPoint& global, M3dView& view, QPoint& port) {
    for (unsigned int i = 0; i < M3dView::numberOf3dViews(); ++i) {
        M3dView v;
        if (!M3dView::get3dView(i, v)) continue;
        QWidget* w = v.widget();
        const int width = v.portWidth(), height = v.portHeight();
        if (!w || width <= 0 || height <= 0) continue;
        const QPoint local = w->mapFromGlobal(global);
        if (local.x() >= 0 && local.x() < width && local.y() >= 0 && local.y() < height) {
            view = v;
            port = QPoint(local.x(), height - local.y());
            return true;
        }
    }
    return false;
}

// Whether a key goes to a field where text is typed (the command line, a field of the panel)
// rather than to a 3D view or another control.
bool typedIntoText(QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !widget->testAttribute(Qt::WA_InputMethodEnabled)) return false;
    for (unsigned int i = 0; i < M3dView::numberOf3dViews(); ++i) {
        M3dView v;
        if (M3dView::get3dView(i, v) && v.widget() == widget) return false;
    }
    return true;
}

// Qt hands a key from the window system to the window first, then to the widget that has the
// keys and, when that one leaves it, to each of its parents in turn: a key is acted on once, where
// it is meant to go.
bool firstDelivery(QObject* receiver) {
    if (receiver->isWindowType()) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    QWidget* focus = widget ? widget->window()->focusWidget() : nullptr;
    return !focus || widget == focus || !widget->isAncestorOf(focus);
}

bool sameCurve(const MStringArray& a, const MStringArray& b) {
    if (a.length() != b.length()) return false;
    for (unsigned int i = 0; i < a.length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The event types the watcher acts on; it sees every event of the application and lets the rest
// pass at once.
bool handled(int type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TabletMove:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletEnterProximity:
        case QEvent::TabletLeaveProximity:
        case NotBusyEvent::kType:
            return true;
        default:
            return false;
    }
}

}  // namespace

KQtMouseWatcher::KQtMouseWatcher(MorvekToolContext* context) : QObject(nullptr), m_context(context) {
    // Each move of a drag is a sample of the stroke: none may be merged into the next. For as long
    // as the tool is on, not from the press: a busy window reads a drag's moves from the window
    // system before its press reaches the tool.
    m_compressedMoves = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
}

KQtMouseWatcher::~KQtMouseWatcher() {
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, m_compressedMoves);
}

bool KQtMouseWatcher::eventFilter(QObject* watched, QEvent* event) {
    const int type = event->type();
    if (!handled(type)) return QObject::eventFilter(watched, event);
    if (type == NotBusyEvent::kType) {
        busy = false;
        if (redrawOwed) {
            // The moves queued behind the sample are all applied: one redraw shows them.
            redrawOwed = false;
            M3dView::active3dView().refresh(true, false);
        }
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::TabletPress) && !busy) {
        busy = true;
        postNotBusy();
    }
    if (type == QEvent::MouseButtonRelease || type == QEvent::TabletRelease) busy = false;
    if (type == QEvent::MouseButtonRelease) {
        M3dView view;
        QPoint port;
        // A release outside the views may have ended an edit of the falloff curve in the UI, or
        // of a setting that rebuilt the node's display cache: the views show the new one now.
        if (!viewUnder(QCursor::pos(), view, port)) {
            g_falloffCheckPending = true;
            if (MorvekDisplay::RefreshPending()) {
                MorvekDisplay::SetRefreshPending(false);
                M3dView::active3dView().refresh(true, true);
            }
        }
    }
    if (type == QEvent::TabletPress) penDown = true;
    if (type == QEvent::TabletRelease) penDown = false;
    if (type == QEvent::MouseMove || type == QEvent::TabletPress || type == QEvent::TabletRelease ||
        type == QEvent::TabletEnterProximity || type == QEvent::TabletLeaveProximity)
        event->accept();

    if (type == QEvent::MouseMove || type == QEvent::TabletMove) {
        if (g_falloffCheckPending) {
            MStringArray curve;
            MGlobal::executeCommand("MorvekGetFalloffCurve2", curve, false, false);
            if (!sameCurve(curve, g_lastFalloff2Curve)) {
                m_context->updateBrushImage();
                MGlobal::executeCommand("MorvekUpdateBrushPreview", false, false);
                g_lastFalloff2Curve = curve;
            }
            g_falloffCheckPending = false;
        }
        if (type == QEvent::MouseMove) {
            if (penDown) return false;
            Tablet_SetPressure(1.0f);
            // A drag's redraw waits until the moves queued behind this one are applied.
            if (!busy && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) {
                busy = true;
                postNotBusy();
            }
        } else {
            // One tablet sample in flight: the rest are passed on until the pacing event returns.
            if (busy) return false;
            busy = true;
            postNotBusy();
            Tablet_SetPressure(float(static_cast<QTabletEvent*>(event)->pressure() * 6.0));
        }
        const QPoint global = eventPosition(event);
        if (global == g_lastGlobalPos) return false;
        g_lastGlobalPos = global;
        M3dView view;
        QPoint port;
        if (viewUnder(global, view, port)) {
            m_context->brushMoveUpdate(view, short(port.x()), short(port.y()));
            g_lastPortPos = port;
        }
    }

    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && firstDelivery(watched)) {
        const bool press = type == QEvent::KeyPress;
        const int mode = m_context->getSculptMode();
        SetKeySculptMode(mode);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Control) {
            SetCtrlPressed(press);
            if (press && mode == 0) m_context->setCursorShape(1);
            if (!press && mode == 2) m_context->setCursorShape(0);
        }
        if (key == Qt::Key_Shift) SetShiftPressed(press);
        // A key typed into a text field changes nothing the views show: the flags above are kept
        // for the next stroke, but redrawing the views and replaying the cursor for every key
        // would hold the typing back behind the draws.
        if (typedIntoText(watched)) return QObject::eventFilter(watched, event);
        M3dView active = M3dView::active3dView();
        active.refresh(true, true);
        m_context->brushMoveUpdate(active, short(g_lastPortPos.x()), short(g_lastPortPos.y()));
    }
    return QObject::eventFilter(watched, event);
}
