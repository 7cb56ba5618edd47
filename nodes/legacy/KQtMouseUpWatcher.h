#pragma once
// The application-wide mouse watcher of one legacy node. A time change during a sculpt session
// ends the session through the tool and marks the node (sculptInterrupted); at the next mouse
// release anywhere in the application the watcher re-enters sculpting in the mode the node paints
// in and gives the tool back its brush mode. It never consumes an event. Main thread only.
#include <QObject>

class MorvekNode;

class KQtMouseUpWatcher : public QObject {
public:
    // The node is not owned; the node owns the watcher.
    explicit KQtMouseUpWatcher(MorvekNode* node) : QObject(nullptr), m_node(node) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MorvekNode* m_node;
};
