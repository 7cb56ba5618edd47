#pragma once
// The host's Qt application (on Qt's offscreen platform unless one is given) and view widgets.
#include <functional>
#include <QPoint>
#include <QWidget>

class QMouseEvent;
class QTabletEvent;
class QKeyEvent;

namespace reze {

struct View;

// Makes the application when there is none yet. Returns false when Qt cannot start.
bool ensureQtApplication();

// Keys typed into this widget (a line of text) are its own: the application's event filters, which
// tools install to follow every key, do not see them, save the modifier keys, whose state a tool
// keeps. Typing there then costs what typing costs. Null for none.
void setTypingTarget(QWidget* widget);

// The widget of a 3D view. Mouse events that reach it go to the current tool context.
class ViewWidget : public QWidget {
public:
    ViewWidget(View& view, QWidget* parent);
    View& view() { return view_; }

    // Pointer events as they reach the view (after the application's event filters).
    enum class Pointer { Press, Move, Release };
    static std::function<void(View&, Pointer, QMouseEvent&)> pointerHook;
    // The pointer entered the view.
    static std::function<void(View&)> enterHook;
    // A key was pressed or let go in the view (the session's hot keys); true when it ran something.
    static std::function<bool(View&, QKeyEvent&)> keyHook;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEvent* e) override;
    // The view takes pen and key input itself: it does not travel on to the main window. The
    // pen's press, move and release also reach the current tool as the mouse's would.
    void tabletEvent(QTabletEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // Shows the view's last drawn picture (on a real display; offscreen nothing looks at it).
    void paintEvent(QPaintEvent* e) override;

private:
    // Alt with the left, middle or right button moves the view's camera (tumble, track, dolly)
    // instead of driving the tool; the drag keeps its kind until its button is let go.
    void pointer(Pointer kind, QMouseEvent& e);
    View& view_;
    Qt::MouseButton navigating_ = Qt::NoButton;
    QPoint navigatedFrom_;
};

}  // namespace reze
