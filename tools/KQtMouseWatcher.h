#pragma once
// The sculpt tool's pointer watcher: a Qt event filter on the application object, installed by the
// tool's set-up and deleted by its clean-up. Each new pointer position over a 3D view becomes one
// MorvekToolContext::brushMoveUpdate, which moves the cursor onto the surface (or, during a stroke,
// along the new ray). It never consumes an event. Main thread only.
//
// Every mouse move of a drag is a stroke sample, however late it is handled: the position is the
// event's own (the pointer may be far on by then), and the window system does not merge moves
// while the tool is on. The view is redrawn once for the moves that arrive while a sample is in
// flight: the drag's redraw waits for the pacing event, which comes back after the queued moves.
#include <QEvent>
#include <QObject>

class MorvekToolContext;

// The watcher's pacing event: posted to the application's active window after a press or an
// accepted tablet sample and seen again by the watcher when Qt delivers it, after every event
// queued before it. Qt's queue owns and deletes it.
class NotBusyEvent : public QEvent {
public:
    static const QEvent::Type kType = QEvent::Type(4500);
    NotBusyEvent() : QEvent(kType) {}
};

class KQtMouseWatcher : public QObject {
public:
    // The context is not owned: it owns the watcher.
    explicit KQtMouseWatcher(MorvekToolContext* context);
    ~KQtMouseWatcher() override;

    MorvekToolContext* context() const { return m_context; }

    // A pacing event is in flight (set by a press and by a drag's move, cleared when it comes back
    // and by a release).
    bool busy = false;
    // A drag event skipped its redraw while busy: the pacing event's return draws it.
    bool redrawOwed = false;
    // The tablet pen touches.
    bool penDown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MorvekToolContext* m_context;
    bool m_compressedMoves = true;   // the application's setting before the tool was on
};
