#pragma once
// Real Qt input events sent to a 3D view's widget, as an interactive session would get them:
// they pass through every event filter installed on the application before the view sees them.
// Positions are port positions (origin bottom-left, as M3dView uses).
#include <Qt>

namespace reze {
namespace testing {

enum class Mouse { Press, Move, Release, DoubleClick };
enum class Tablet { Press, Move, Release };

// Each returns whether the receiver accepted the event; false when the view does not exist.
bool sendMouse(Mouse kind, int x, int y, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, int view = 0);
// A press, moves to each point in turn with the button held, and a release at the last point.
bool dragMouse(const int (*points)[2], int count, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, int view = 0);
bool sendTablet(Tablet kind, int x, int y, double pressure, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier, int view = 0);
bool sendKey(bool press, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int view = 0);
// A key pressed and let go where the keys go now (the application's focus widget, as a window
// system delivers it), with its text; false when no widget has the focus.
bool typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The pointer enters the view.
bool sendEnter(int view = 0);
// Runs queued Qt events (posted events, deferred deletions).
void processQtEvents();
// After each event sent, the events posted meanwhile are delivered, as an event loop that runs
// between input events would (on by default), and then, in an interactive session, the views
// whose scene changed since they last drew are drawn again, as the host does when its queue runs
// empty. Off, posted events wait for processQtEvents or the session's pump, as when input arrives
// faster than the loop turns, and nothing is redrawn.
void deliverPostedEvents(bool afterEachEvent);

}  // namespace testing
}  // namespace reze
