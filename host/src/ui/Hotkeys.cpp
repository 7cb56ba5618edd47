// MEL "hotkey", "nameCommand", "runTimeCommand" and "viewFit", and keys pressed in the views.
#include "ui/Hotkeys.h"

#include <algorithm>
#include <QKeyEvent>
#include "core/Host.h"
#include "core/SessionObjects.h"
#include "mel/Mel.h"
#include "nodes/MelArgs.h"
#include "ui/QtSession.h"
#include "ui/ToolSheet.h"
#include "ui/Views.h"

namespace reze {

namespace {

// The keys without a printable character, by the names the hotkey command takes.
const std::pair<int, const char*> kNamedKeys[] = {
    {Qt::Key_Up, "Up"},         {Qt::Key_Down, "Down"},         {Qt::Key_Left, "Left"},
    {Qt::Key_Right, "Right"},   {Qt::Key_Home, "Home"},         {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "Page_Up"}, {Qt::Key_PageDown, "Page_Down"}, {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"}, {Qt::Key_Backspace, "Backspace"}, {Qt::Key_Escape, "Escape"},
    {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Return"},      {Qt::Key_Tab, "Tab"},
    {Qt::Key_Space, "Space"},   {Qt::Key_F1, "F1"},             {Qt::Key_F2, "F2"},
    {Qt::Key_F3, "F3"},         {Qt::Key_F4, "F4"},             {Qt::Key_F5, "F5"},
    {Qt::Key_F6, "F6"},         {Qt::Key_F7, "F7"},             {Qt::Key_F8, "F8"},
    {Qt::Key_F9, "F9"},         {Qt::Key_F10, "F10"},           {Qt::Key_F11, "F11"},
    {Qt::Key_F12, "F12"}};

bool isFlag(const MelValue& v, const char* shortName, const char* longName) {
    return v.type == MelValue::kString && (v.s == shortName || v.s == longName);
}

}  // namespace

Hotkeys& Hotkeys::of(Host& host) { return sessionObject<Hotkeys>(host); }

Hotkeys::Hotkeys(Host& host) : host_(&host) {
    // The platform's own bindings, which a plug-in or the user may take over.
    named = {{"UndoNameCommand", "undo"}, {"RedoNameCommand", "redo"}, {"FrameSelectedNameCommand", "viewFit"}};
    keys[{"z", false, false}].press = "UndoNameCommand";
    keys[{"z", true, false}].press = "UndoNameCommand";
    keys[{"Z", false, false}].press = "RedoNameCommand";
    keys[{"Z", true, false}].press = "RedoNameCommand";
    keys[{"f", false, false}].press = "FrameSelectedNameCommand";
}

Hotkeys::Key Hotkeys::keyOf(const QKeyEvent& e) {
    Key k;
    const int code = e.key();
    const bool shift = e.modifiers() & Qt::ShiftModifier;
    k.ctrl = e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    k.alt = e.modifiers() & Qt::AltModifier;
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        k.name = std::string(1, char((shift ? 'A' : 'a') + (code - Qt::Key_A)));
        return k;
    }
    for (const auto& named : kNamedKeys)
        if (named.first == code) {
            k.name = named.second;
            return k;
        }
    // Digits and signs: Qt already names the shifted sign (Shift+1 arrives as "!").
    if (code > 0x20 && code < 0x7f) k.name = std::string(1, char(code));
    return k;
}

std::string Hotkeys::commandFor(const Key& k, bool release) const {
    auto it = keys.find(k);
    if (it == keys.end()) return {};
    const std::string& name = release ? it->second.release : it->second.press;
    auto cmd = named.find(name);
    return cmd == named.end() ? std::string() : cmd->second;
}

bool Hotkeys::run(const Key& k, bool release) {
    const std::string cmd = commandFor(k, release);
    if (cmd.empty()) return false;
    // As typed by the user: undoable, and its errors are shown.
    MelValue result;
    host_->mel().execute(cmd, result, true);
    // What the key changed shows in the tool's settings.
    ToolSheet::of(*host_).refresh();
    return true;
}

namespace {

// "hotkey -keyShortcut K [-ctrlModifier] [-altModifier] [-name N] [-releaseName N]" binds the key
// (an empty name unbinds it); with -query it answers the name (or release name) bound, or
// whether anything is bound.
MStatus hotkeyCommand(Mel& m, const std::vector<MelValue>& words, MelValue& r) {
    const bool query = std::any_of(words.begin(), words.end(), [](const MelValue& w) { return isFlag(w, "-q", "-query"); });
    const int v = query ? 0 : 1;
    MelArgs a;
    if (!a.read(m, "hotkey", words,
                {{"k", "keyShortcut", 1}, {"n", "name", v}, {"rn", "releaseName", v}, {"ctl", "ctrlModifier", 0},
                 {"cmd", "commandModifier", 0}, {"alt", "altModifier", 0}, {"q", "query", 0},
                 {"ctx", "ctxClient", 1}, {"fs", "factorySettings", 0}}))
        return MStatus(MStatus::kFailure);
    Hotkeys& table = Hotkeys::of(m.host());
    if (a.has("factorySettings")) {
        table = Hotkeys(m.host());
        return MStatus(MStatus::kSuccess);
    }
    if (!a.has("keyShortcut") || a.str("keyShortcut").empty()) return m.fail("hotkey: A key is expected (-keyShortcut).");
    Hotkeys::Key key{a.str("keyShortcut"), a.has("ctrlModifier") || a.has("commandModifier"), a.has("altModifier")};
    if (query) {
        auto it = table.keys.find(key);
        if (a.has("name") || a.has("releaseName")) {
            const std::string bound = it == table.keys.end() ? std::string()
                                      : a.has("name")       ? it->second.press
                                                            : it->second.release;
            r = MelValue::ofString(bound);
        } else {
            r = MelValue::ofInt(it != table.keys.end());
        }
        return MStatus(MStatus::kSuccess);
    }
    Hotkeys::Binding& b = table.keys[key];
    if (a.has("name")) b.press = a.str("name");
    if (a.has("releaseName")) b.release = a.str("releaseName");
    if (b.press.empty() && b.release.empty()) table.keys.erase(key);
    return MStatus(MStatus::kSuccess);
}

// "nameCommand -command MEL [-annotation A] NAME": a name hot keys can be bound to. Answers NAME.
MStatus nameCommand(Mel& m, const std::vector<MelValue>& words, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "nameCommand", words,
                {{"c", "command", 1}, {"ann", "annotation", 1}, {"stp", "sourceType", 1}, {"d", "default", 1}}))
        return MStatus(MStatus::kFailure);
    const std::vector<std::string> names = a.positionalStrings();
    if (names.size() != 1 || names[0].empty()) return m.fail("nameCommand: One name is expected.");
    if (!a.has("command")) return m.fail("nameCommand: A command is expected (-command).");
    Hotkeys::of(m.host()).named[names[0]] = a.str("command");
    r = MelValue::ofString(names[0]);
    return MStatus(MStatus::kSuccess);
}

// "runTimeCommand -command MEL [-annotation A] [-category C] NAME": NAME becomes a MEL command
// that runs MEL, and a name hot keys can be bound to. "-exists NAME" asks for one.
MStatus runTimeCommand(Mel& m, const std::vector<MelValue>& words, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "runTimeCommand", words,
                {{"c", "command", 1}, {"ann", "annotation", 1}, {"cat", "category", 1}, {"cl", "commandLanguage", 1},
                 {"d", "default", 1}, {"e", "edit", 0}, {"ex", "exists", 0}}))
        return MStatus(MStatus::kFailure);
    const std::vector<std::string> names = a.positionalStrings();
    if (names.size() != 1 || names[0].empty()) return m.fail("runTimeCommand: One name is expected.");
    const std::string name = names[0];
    Hotkeys& table = Hotkeys::of(m.host());
    if (a.has("exists")) {
        r = MelValue::ofInt(table.named.count(name) != 0 && m.hasBuiltin(name));
        return MStatus(MStatus::kSuccess);
    }
    const bool known = table.named.count(name) != 0 && m.hasBuiltin(name);
    if (!a.has("edit") && m.whatIs(name) != "Unknown" && !known)
        return m.fail("runTimeCommand: '" + name + "' is already a command.");
    if (!a.has("command") && !known) return m.fail("runTimeCommand: A command is expected (-command).");
    if (a.has("command")) table.named[name] = a.str("command");
    m.addBuiltin(name, [name](Mel& mel, const std::vector<MelValue>&, MelValue& result) {
        const std::string cmd = Hotkeys::of(mel.host()).named[name];
        return mel.execute(cmd, result, true);
    });
    r = MelValue::ofString(name);
    return MStatus(MStatus::kSuccess);
}

}  // namespace

void registerHotkeys(Mel& mel) {
    mel.addBuiltin("hotkey", hotkeyCommand);
    mel.addBuiltin("nameCommand", nameCommand);
    mel.addBuiltin("runTimeCommand", runTimeCommand);
    // "viewFit": frames the selection (everything when nothing is selected) in the active view.
    mel.addBuiltin("viewFit", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        for (const MelValue& w : a)
            if (w.type == MelValue::kString && w.s.size() > 1 && w.s[0] == '-')
                return m.fail("viewFit: Invalid flag '" + w.s + "'");
        View* v = Ui::get().activeView();
        if (!v || !Ui::get().frameSelection(*v)) return m.fail("viewFit: There is nothing to frame.");
        return MStatus(MStatus::kSuccess);
    });
    ViewWidget::keyHook = [](View&, QKeyEvent& e) {
        Host* h = Host::current();
        if (!h || e.isAutoRepeat()) return false;
        return Hotkeys::of(*h).run(Hotkeys::keyOf(e), e.type() == QEvent::KeyRelease);
    };
}

}  // namespace reze
