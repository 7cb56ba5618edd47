#pragma once
#include <QObject>
#include <reze/MObject.h>

class MorvekNode2;

// Reports the mouse presses and releases of the whole application to one node: a press or
// release anywhere sets or clears the node's m_mouseDown, and the release that ends a drag of
// the time slider re-evaluates the node at its full level. It never consumes an event.
class KQtMouseUpWatcher2 : public QObject {
public:
    KQtMouseUpWatcher2(MorvekNode2* node, const MObject& nodeObject);
    ~KQtMouseUpWatcher2() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MorvekNode2* m_node;
    MObject m_nodeObject;
};
