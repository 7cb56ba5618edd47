#pragma once
// Keeps the pointer's position inside the 3D view under it while the group recorder runs, so that
// the recorder can read the pointer with no button held. Watches the whole application and never
// consumes an event. Main thread only.
#include <QObject>
#include <QPoint>

class KQtRecMouseWatcher : public QObject {
public:
    KQtRecMouseWatcher();
    ~KQtRecMouseWatcher() override;

    // The position in the view under the pointer, x to the right and y upwards from the view's
    // bottom edge (port coordinates); it keeps its value while the pointer is over no view.
    const QPoint& viewPos() const { return m_viewPos; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint m_lastGlobal;
    QPoint m_viewPos;
};

// The recorder's watcher, null when none is installed.
KQtRecMouseWatcher*& RecorderMouseWatcher();
