#include "ui/Tools.h"
#include <cstdlib>
#include <QMouseEvent>
#include <reze/MGlobal.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "ui/Views.h"

namespace reze {

namespace {
Tools* g_tools = nullptr;

// The built-in selection tool, the host's default: a click selects the nearest object under the
// pointer, a drag the objects inside its rectangle. Shift toggles, Control removes, both add.
class SelectSuperContext : public MPxContext {
public:
    SelectSuperContext() {
        setTitleString("Select Tool");
        setImage("aselect.png");
    }
    MString stringClassName() const override { return "selectSuperContext"; }
    MStatus doPress(MEvent& e) override {
        e.getPosition(x0_, y0_);
        return MStatus::kSuccess;
    }
    MStatus doRelease(MEvent& e) override {
        short x, y;
        e.getPosition(x, y);
        MGlobal::ListAdjustment mode = MGlobal::kReplaceList;
        bool shift = e.isModifierShift(), ctrl = e.isModifierControl();
        if (shift && ctrl) mode = MGlobal::kAddToList;
        else if (shift) mode = MGlobal::kXORWithList;
        else if (ctrl) mode = MGlobal::kRemoveFromList;
        if (std::abs(x - x0_) < 3 && std::abs(y - y0_) < 3) return MGlobal::selectFromScreen(x0_, y0_, mode);
        return MGlobal::selectFromScreen(x0_, y0_, x, y, mode);
    }

private:
    short x0_ = 0, y0_ = 0;
};
}  // namespace

Tools& Tools::get() {
    if (g_tools && g_tools->host_ != Host::current()) shutdown();
    if (!g_tools) {
        g_tools = new Tools();
        if (Host* h = Host::current()) h->shutdownHooks.push_back([] { Tools::shutdown(); });
    }
    return *g_tools;
}

void Tools::shutdown() {
    // The session ends before plug-ins unload: the current tool is cleaned up while it can be.
    if (g_tools && g_tools->host_ && g_tools->host_ == Host::current()) g_tools->setToolTo("selectSuperContext", nullptr);
    delete g_tools;
    g_tools = nullptr;
    ViewWidget::pointerHook = nullptr;
    ViewWidget::enterHook = nullptr;
}

Tools::Tools() : select_(new SelectSuperContext()), current_("selectSuperContext"), host_(Host::current()) {
    if (host_) host_->commands().onContextDropped = [](MPxContext* ctx) {
        if (g_tools) g_tools->forget(ctx);
    };
    ViewWidget::pointerHook = [](View& v, ViewWidget::Pointer k, QMouseEvent& e) {
        if (g_tools) g_tools->pointer(v, k, e);
    };
    ViewWidget::enterHook = [](View&) {
        MPxContext* ctx = g_tools ? g_tools->current() : nullptr;
        MEvent ev;
        if (ctx) ctx->doEnterRegion(ev);
    };
}

MPxContext* Tools::find(const std::string& name) const {
    if (name == "selectSuperContext") return select_.get();
    Host* h = Host::current();
    if (!h) return nullptr;
    auto& all = h->commands().contexts;
    auto it = all.find(name);
    return it == all.end() ? nullptr : it->second.context.get();
}

MStatus Tools::setToolTo(const std::string& name, std::string* err) {
    MPxContext* next = find(name);
    if (!next) {
        if (err) *err = "setToolTo: Object '" + name + "' not found.";
        return MStatus::kFailure;
    }
    // A tool's cleanup or setup may switch tools itself: that switch follows this one.
    if (switching_) {
        pending_ = name;
        return MStatus::kSuccess;
    }
    switching_ = true;
    std::string target = name;
    for (int guard = 0; guard < 16; ++guard) {
        MPxContext* to = find(target);
        if (!to) break;
        if (MPxContext* old = current()) old->toolOffCleanup();
        // A press that began under the old tool is not continued by the new one.
        pressed_ = false;
        current_ = target;
        if (Host* h = Host::current()) h->commands().currentContext = target;
        MEvent ev;
        to->toolOnSetup(ev);
        if (pending_.empty() || pending_ == current_) break;
        target = pending_;
        pending_.clear();
    }
    pending_.clear();
    switching_ = false;
    if (toolChanged) {
        // The follower may itself run MEL that switches tools: it sees the switch once.
        auto follow = toolChanged;
        follow();
    }
    return MStatus::kSuccess;
}

void Tools::forget(MPxContext* ctx) {
    // The tool is going away: it is cleaned up while its code is still there, and the select
    // tool takes over.
    if (ctx && ctx == current()) setToolTo("selectSuperContext", nullptr);
}

void Tools::pointer(View& view, ViewWidget::Pointer kind, QMouseEvent& e) {
    MPxContext* ctx = current();
    if (!ctx) return;
    // Port rows grow upwards from the bottom of the widget.
    short x = (short)e.pos().x();
    short y = (short)(view.height() - e.pos().y());
    int mods = 0;
    if (e.modifiers() & Qt::ShiftModifier) mods |= MEvent::shiftKey;
    if (e.modifiers() & Qt::ControlModifier) mods |= MEvent::controlKey;
    if (e.modifiers() & Qt::AltModifier) mods |= MEvent::altKey;
    if (e.buttons() & Qt::MiddleButton) mods |= MEvent::middleMouseButton;
    Qt::MouseButton b = e.button();
    if (b == Qt::NoButton) {
        b = (e.buttons() & Qt::LeftButton) ? Qt::LeftButton
            : (e.buttons() & Qt::MiddleButton) ? Qt::MiddleButton
            : (e.buttons() & Qt::RightButton) ? Qt::RightButton
                                              : Qt::LeftButton;
    }
    MEvent::MouseButtonType button = b == Qt::MiddleButton ? MEvent::kMiddleMouse
                                     : b == Qt::RightButton ? MEvent::kRightMouse
                                                            : MEvent::kLeftMouse;
    MEvent ev;
    ev.set(x, y, button, mods);
    // Tools draw feedback (marquees, rubber bands) straight into the view they work in.
    if (Ui* ui = Ui::instance()) ui->bindView(view);
    switch (kind) {
        case ViewWidget::Pointer::Press:
            // The view under the pointer becomes the active view.
            if (Ui* ui = Ui::instance()) ui->setActive(view.index);
            pressed_ = true;
            pressedView_ = view.index;
            ctx->doPress(ev);
            break;
        case ViewWidget::Pointer::Move:
            if (pressed_ && pressedView_ == view.index) ctx->doDrag(ev);
            break;
        case ViewWidget::Pointer::Release:
            if (!pressed_) break;
            pressed_ = false;
            ctx->doRelease(ev);
            break;
    }
}

}  // namespace reze
