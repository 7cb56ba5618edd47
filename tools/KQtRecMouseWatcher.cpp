/*
 * Each mouse or tablet move in the application makes the filter look up the cursor among the 3D
 * views and store its place in the first one that holds it. The recorder's timer reads that stored
 * place at its own pace, and its start and stop create and delete the watcher through the
 * reference returned here.
 */
#include "tools/KQtRecMouseWatcher.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <reze/M3dView.h>

KQtRecMouseWatcher::KQtRecMouseWatcher() {}

KQtRecMouseWatcher::~KQtRecMouseWatcher() {}

KQtRecMouseWatcher*& RecorderMouseWatcher() {
    static KQtRecMouseWatcher* watcher = nullptr;
    return watcher;
}

bool KQtRecMouseWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::TabletMove)
        return QObject::eventFilter(watched, event);
    // The cursor, not the event: an event may come from a widget other than a view.
    const QPoint global = QCursor::pos();
    if (global == m_lastGlobal) return false;
    m_lastGlobal = global;
    const unsigned int count = M3dView::numberOf3dViews();
    for (unsigned int i = 0; i < count; ++i) {
        M3dView view;
        if (!M3dView::get3dView(i, view)) continue;
        const int width = view.portWidth(), height = view.portHeight();
        QWidget* widget = view.widget();
        if (width == 0 || height == 0 || !widget) continue;
        const QPoint local = widget->mapFromGlobal(global);
        if (local.x() >= 0 && local.x() < width && local.y() >= 0 && local.y() < height) {
            // Widget y runs down and port y runs up: in a view 400 high, local y 0 becomes 400 and
            // 399 becomes 1.
            m_viewPos = QPoint(local.x(), height - local.y());
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
