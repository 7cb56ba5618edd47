#pragma once
// Tool contexts: the current tool, switching tools, and pointer events from the views.
#include <functional>
#include <memory>
#include <string>
#include <reze/MPxContext.h>
#include <reze/MStatus.h>
#include "ui/QtSession.h"

class QMouseEvent;
// The API classes are global: declared here, not inside the namespace below, so that this header
// names the same classes whatever was included before it.
class M3dView;
class MImage;

namespace reze {

class Host;
class Mel;
struct View;

class Tools {
public:
    // The session's tools (one per host session).
    static Tools& get();
    static void shutdown();

    // The context made under this name by a context command, or the built-in select tool.
    MPxContext* find(const std::string& name) const;
    // Calls the old context's toolOffCleanup, then the new one's toolOnSetup.
    MStatus setToolTo(const std::string& name, std::string* err);
    const std::string& currentName() const { return current_; }
    MPxContext* current() const { return find(current_); }
    // A context is being deleted: when it is the current tool it is cleaned up first.
    void forget(MPxContext* ctx);

    // Runs after each switch of the current tool.
    std::function<void()> toolChanged;

    // Press, drag (only between a press and its release) and release reach the current context.
    void pointer(View& view, ViewWidget::Pointer kind, QMouseEvent& e);

private:
    Tools();
    std::unique_ptr<MPxContext> select_;
    std::string current_;
    bool pressed_ = false;
    bool switching_ = false;
    std::string pending_;
    Host* host_ = nullptr;
    int pressedView_ = -1;
};

// Redraws the view and reads what it shows into an 8-bit RGBA image (bottom row first).
MStatus readView(M3dView& view, MImage& image);

// The views' and tools' MEL commands, and the hooks that tie views to the session.
void installUi(Host& host);

}  // namespace reze
