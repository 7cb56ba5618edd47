// The application-wide mouse watcher of one sculpt node: it follows the mouse buttons for the
// node and, at the release that ends a drag of the time slider, sends the node the empty code
// with a write of "execute", so that the host evaluates and redraws it at its full level.
#include "nodes/sculpt/KQtMouseUpWatcher2.h"

#include <QEvent>
#include <reze/MFnDependencyNode.h>
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekNodeServices.h"

namespace {
// The code that runs no operation, and the change value of the trigger after a scrub.
const int kNoOperation = -1;
const int kAfterScrub = 100;
}  // namespace

KQtMouseUpWatcher2::KQtMouseUpWatcher2(MorvekNode2* node, const MObject& nodeObject)
    : QObject(nullptr), m_node(node), m_nodeObject(nodeObject) {}

KQtMouseUpWatcher2::~KQtMouseUpWatcher2() { m_nodeObject = MObject(); }

bool KQtMouseUpWatcher2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (m_node) {
            m_node->m_mouseDown = true;
            // A press outside a sculpt session and outside a time-slider drag puts back render
            // hooks that the user may have removed.
            if (!m_node->IsSculpting() && !m_node->m_scrubbing && !m_node->m_timeScrubbed) CallAddRenderGlobalsHooks();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_node) {
        MorvekNode2& n = *m_node;
        n.m_mouseDown = false;
        if (n.m_scrubbing || n.m_timeScrubbed) {
            if (n.m_scrubbing && n.IsSculpting()) n.m_takePreDefInput = 1;
            if (n.IsSculpting()) n.m_forceUpdate = 1;
            n.m_scrubbing = 0;
            n.m_timeScrubbed = 0;
            n.changeStamp -= 100.0;
            MFnDependencyNode fn(m_nodeObject);
            fn.findPlug("commnad").setValue(kNoOperation);
            fn.findPlug("execute").setValue(kAfterScrub);
        }
    }
    return QObject::eventFilter(watched, event);
}
