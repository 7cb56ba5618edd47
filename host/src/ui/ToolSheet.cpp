// MEL "toolPropertyWindow" and the sheet it opens.
#include "ui/ToolSheet.h"

#include <algorithm>
#include <set>
#include <QWidget>
#include <reze/MPxContext.h>
#include <reze/MString.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "core/SessionObjects.h"
#include "mel/Mel.h"
#include "ui/Tools.h"
#include "ui/UiControls.h"

namespace reze {

namespace {

std::set<std::string> windowNames(UiControls& ui) {
    std::set<std::string> names;
    for (auto& c : ui.controls)
        if (c.second.type == "window") names.insert(c.first);
    return names;
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

ToolSheet& ToolSheet::of(Host& host) { return sessionObject<ToolSheet>(host); }

namespace {
// An undo or redo may have put back any setting the sheet shows.
void refreshAfterUndoOrRedo(void* host) {
    if (ToolSheet* sheet = findSessionObject<ToolSheet>(static_cast<Host*>(host))) sheet->refresh();
}
// Any change the undo queue took since the sheet was filled may have set what it shows; a turn with
// none fills nothing.
void refreshWhenChanged(void* data) {
    Host* host = static_cast<Host*>(data);
    ToolSheet* sheet = findSessionObject<ToolSheet>(host);
    if (sheet && sheet->filledAt() != host->commands().edits()) sheet->refresh();
}
}  // namespace

ToolSheet::ToolSheet(Host& host) : host_(&host) {
    for (const char* event : {"Undo", "Redo", "idle"}) {
        Messages::Callback c{};
        c.kind = Messages::Callback::kEvent;
        c.name = event;
        c.basic = std::string(event) == "idle" ? refreshWhenChanged : refreshAfterUndoOrRedo;
        c.clientData = &host;
        callbacks_.push_back(host.messages().add(c));
    }
}

ToolSheet::~ToolSheet() {
    for (unsigned long id : callbacks_) host_->messages().remove(id);
}

bool ToolSheet::open() {
    Tools& tools = Tools::get();
    MPxContext* ctx = tools.current();
    if (!ctx) return false;
    // A tool switch while the sheet is open brings the new tool's sheet.
    Host* host = host_;
    tools.toolChanged = [host] {
        ToolSheet* sheet = findSessionObject<ToolSheet>(host);
        if (sheet && sheet->open_ && sheet->tool_ != Tools::get().currentName()) sheet->open();
    };
    if (tool_ != tools.currentName()) hide();
    tool_ = tools.currentName();
    open_ = true;
    MString cls;
    ctx->getClassName(cls);
    const std::string properties = std::string(cls.asChar()) + "Properties";
    UiControls& ui = UiControls::of(*host_);
    const std::set<std::string> before = windowNames(ui);
    Mel& mel = host_->mel();
    MelValue result;
    bool ok = true;
    if (mel.whatIs(properties) != "Unknown") ok = bool(mel.execute(properties, result, false));
    // Windows the procedure made now belong to the tool's sheet; the procedure builds them once,
    // and they stay the tool's for the next time.
    std::vector<std::string>& made = byTool_[cls.asChar()];
    for (const std::string& name : windowNames(ui))
        if (!before.count(name)) made.push_back(name);
    made.erase(std::remove_if(made.begin(), made.end(), [&ui](const std::string& n) { return !ui.find(n); }),
               made.end());
    windows_ = made;
    refresh();
    placeWindows();
    return ok;
}

void ToolSheet::placeWindows() {
    UiControls& ui = UiControls::of(*host_);
    for (const std::string& name : windows_) {
        UiControl* c = ui.find(name);
        if (!c) continue;
        c->shown = true;
        if (QWidget* w = c->widget.data()) {
            if (place) place(w);
            w->show();
        }
    }
}

bool ToolSheet::shown() {
    if (!open_) return false;
    if (windows_.empty()) return true;
    UiControls& ui = UiControls::of(*host_);
    for (const std::string& name : windows_)
        if (ui.find(name)) return true;
    return false;
}

void ToolSheet::refresh() {
    filledAt_ = host_->commands().edits();
    // Closed by the user (its windows deleted): filling it would build it again.
    if (!shown()) return;
    MPxContext* ctx = Tools::get().find(tool_);
    if (!ctx) return;
    MString cls;
    ctx->getClassName(cls);
    const std::string values = std::string(cls.asChar()) + "Values";
    Mel& mel = host_->mel();
    MelValue result;
    if (mel.whatIs(values) != "Unknown") mel.execute(values + " " + quoted(tool_), result, false);
}

void ToolSheet::hide() {
    UiControls& ui = UiControls::of(*host_);
    for (const std::string& name : windows_)
        if (UiControl* c = ui.find(name)) {
            c->shown = false;
            if (QWidget* w = c->widget.data()) w->hide();
        }
    windows_.clear();
}

void registerToolPropertyWindow(Mel& mel) {
    // "toolPropertyWindow": opens the current tool's property sheet (flags of the platform's
    // window placement are taken and have no effect here).
    mel.addBuiltin("toolPropertyWindow", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        for (const MelValue& w : a)
            if (w.type == MelValue::kString && w.s.size() > 1 && w.s[0] == '-' &&
                !(w.s == "-inMainWindow" || w.s == "-imw" || w.s == "-restore" || w.s == "-r"))
                return m.fail("toolPropertyWindow: Invalid flag '" + w.s + "'");
        const bool ok = ToolSheet::of(m.host()).open();
        r = MelValue::ofInt(ok);
        return MStatus(MStatus::kSuccess);
    });
}

}  // namespace reze
