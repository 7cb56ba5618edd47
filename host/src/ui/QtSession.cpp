#include "ui/QtSession.h"
#include <cstdlib>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWindow>
#include <QResizeEvent>
#include "ui/ViewTrace.h"
#include "ui/Views.h"

namespace reze {

std::function<void(View&, ViewWidget::Pointer, QMouseEvent&)> ViewWidget::pointerHook;
std::function<void(View&)> ViewWidget::enterHook;
std::function<bool(View&, QKeyEvent&)> ViewWidget::keyHook;

namespace {

QPointer<QWidget> g_typingTarget;

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

class HostApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override {
        // A key from the window system reaches the window first, which hands it to the widget that
        // has the keys: on the way to the typing target it passes the filters at neither step.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && g_typingTarget &&
            !isModifierKey(static_cast<QKeyEvent*>(e)->key()) &&
            (receiver == g_typingTarget.data() ||
             (receiver->isWindowType() && static_cast<QWindow*>(receiver)->focusObject() == g_typingTarget.data())))
            return static_cast<QObject*>(receiver)->event(e);
        return QApplication::notify(receiver, e);
    }
};

}  // namespace

void setTypingTarget(QWidget* widget) { g_typingTarget = widget; }

bool ensureQtApplication() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Batch sessions and tests have no display: use the offscreen platform unless one is named.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "rezebatch";
    static char* argv[] = {name, nullptr};
    // The application lives as long as the process: plug-ins keep event filters on it.
    static QApplication* app = new HostApplication(argc, argv);
    return app != nullptr;
}

ViewWidget::ViewWidget(View& view, QWidget* parent) : QWidget(parent), view_(view) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TabletTracking, true);
}

void ViewWidget::mousePressEvent(QMouseEvent* e) { pointer(Pointer::Press, *e); }
void ViewWidget::mouseMoveEvent(QMouseEvent* e) { pointer(Pointer::Move, *e); }
void ViewWidget::mouseReleaseEvent(QMouseEvent* e) { pointer(Pointer::Release, *e); }

void ViewWidget::pointer(Pointer kind, QMouseEvent& e) {
    if (viewtrace::on())
        viewtrace::input(kind == Pointer::Press ? 'p' : kind == Pointer::Move ? 'm' : 'r', e.globalPos().x(),
                         e.globalPos().y());
    if (kind == Pointer::Press && navigating_ == Qt::NoButton && (e.modifiers() & Qt::AltModifier) &&
        (e.button() == Qt::LeftButton || e.button() == Qt::MiddleButton || e.button() == Qt::RightButton)) {
        navigating_ = e.button();
        navigatedFrom_ = e.pos();
        return;
    }
    if (navigating_ != Qt::NoButton) {
        if (kind == Pointer::Press) return;
        if (Ui* ui = Ui::instance()) {
            const QPoint step = e.pos() - navigatedFrom_;
            const Ui::Navigate how = navigating_ == Qt::LeftButton ? Ui::Navigate::Tumble
                                     : navigating_ == Qt::MiddleButton ? Ui::Navigate::Track
                                                                       : Ui::Navigate::Dolly;
            // Widget rows grow downwards, port rows upwards.
            ui->navigate(view_, how, step.x(), -step.y());
        }
        navigatedFrom_ = e.pos();
        if (kind == Pointer::Release && e.button() == navigating_) navigating_ = Qt::NoButton;
        return;
    }
    if (pointerHook) pointerHook(view_, kind, e);
}

void ViewWidget::enterEvent(QEvent*) {
    if (enterHook) enterHook(view_);
}

void ViewWidget::tabletEvent(QTabletEvent* e) {
    e->accept();
    // The pen drives the current tool as the mouse does: a touch presses, a move with the pen
    // down drags, lifting it releases. The application's filters have seen the tablet event
    // itself; no second, mouse event travels through them.
    Pointer kind;
    Qt::MouseButton button = e->button();
    QEvent::Type type;
    switch (e->type()) {
        case QEvent::TabletPress: kind = Pointer::Press; type = QEvent::MouseButtonPress; break;
        case QEvent::TabletRelease: kind = Pointer::Release; type = QEvent::MouseButtonRelease; break;
        case QEvent::TabletMove: kind = Pointer::Move; type = QEvent::MouseMove; button = Qt::NoButton; break;
        default: return;
    }
    QMouseEvent mouse(type, e->posF(), e->posF(), e->globalPosF(), button, e->buttons(), e->modifiers(),
                      Qt::MouseEventSynthesizedByApplication);
    pointer(kind, mouse);
}
void ViewWidget::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (keyHook) keyHook(view_, *e);
}
void ViewWidget::keyReleaseEvent(QKeyEvent* e) {
    e->accept();
    if (keyHook) keyHook(view_, *e);
}

void ViewWidget::paintEvent(QPaintEvent*) {
    const GLSurface& surface = view_.surface;
    if (surface.width < 1 || surface.height < 1 ||
        surface.pixels.size() < size_t(surface.width) * surface.height * 4)
        return;
    // GL rows run bottom-up.
    QImage picture(surface.pixels.data(), surface.width, surface.height, surface.width * 4, QImage::Format_RGBA8888);
    QPainter painter(this);
    painter.drawImage(0, 0, picture.mirrored());
    if (viewtrace::on()) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        viewtrace::paint(view_.index, view_.draws, origin.x(), origin.y(), width(), height());
    }
}

void ViewWidget::resizeEvent(QResizeEvent* e) {
    if (Ui* ui = Ui::instance()) ui->resizeView(view_, e->size().width(), e->size().height());
}

}  // namespace reze
