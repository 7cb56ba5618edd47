#include "ui/QtSession.h"
#include <cstdlib>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QResizeEvent>
#include "ui/Views.h"

namespace reze {

std::function<void(View&, ViewWidget::Pointer, QMouseEvent&)> ViewWidget::pointerHook;
std::function<void(View&)> ViewWidget::enterHook;

bool ensureQtApplication() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Batch sessions and tests have no display: use the offscreen platform unless one is named.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "rezebatch";
    static char* argv[] = {name, nullptr};
    // The application lives as long as the process: plug-ins keep event filters on it.
    static QApplication* app = new QApplication(argc, argv);
    return app != nullptr;
}

ViewWidget::ViewWidget(View& view, QWidget* parent) : QWidget(parent), view_(view) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TabletTracking, true);
}

void ViewWidget::mousePressEvent(QMouseEvent* e) {
    if (pointerHook) pointerHook(view_, Pointer::Press, *e);
}

void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
    if (pointerHook) pointerHook(view_, Pointer::Move, *e);
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (pointerHook) pointerHook(view_, Pointer::Release, *e);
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
    if (!pointerHook) return;
    QMouseEvent mouse(type, e->posF(), e->posF(), e->globalPosF(), button, e->buttons(), e->modifiers(),
                      Qt::MouseEventSynthesizedByApplication);
    pointerHook(view_, kind, mouse);
}
void ViewWidget::keyPressEvent(QKeyEvent* e) { e->accept(); }
void ViewWidget::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void ViewWidget::paintEvent(QPaintEvent*) {
    const GLSurface& surface = view_.surface;
    if (surface.width < 1 || surface.height < 1 ||
        surface.pixels.size() < size_t(surface.width) * surface.height * 4)
        return;
    // GL rows run bottom-up.
    QImage picture(surface.pixels.data(), surface.width, surface.height, surface.width * 4, QImage::Format_RGBA8888);
    QPainter painter(this);
    painter.drawImage(0, 0, picture.mirrored());
}

void ViewWidget::resizeEvent(QResizeEvent* e) {
    if (Ui* ui = Ui::instance()) ui->resizeView(view_, e->size().width(), e->size().height());
}

}  // namespace reze
