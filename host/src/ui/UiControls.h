#pragma once
// The MEL UI commands that scripts build windows with (windows, layouts, buttons, check boxes,
// sliders, option menus, scroll lists, texts, separators) and the preference store optionVar.
// Every control is a record of its flag values, kept by name, so that "-q", "-e" and "-exists"
// answer in batch as in an interactive session; in an interactive session each record also has a
// real Qt widget, whose user edits go back into the record and run the control's commands.
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <QPointer>
#include <QWidget>
#include "mel/MelValue.h"

namespace reze {

class Host;
class Mel;

struct UiControl {
    std::string type;     // the command that made it
    std::string name;
    std::string parent;   // "" for windows
    // Flag values by long name (the last given wins, except the ones that collect).
    std::map<std::string, std::vector<MelValue>> flags;
    std::vector<std::string> items;    // scroll-list items and option-menu entries
    std::vector<int> selected;         // 1-based indices of the selected items
    QPointer<QWidget> widget;          // interactive sessions only
    bool shown = false;                // windows: showWindow ran
};

class UiControls {
public:
    // The session's controls (made on first use, ended with the session).
    static UiControls& of(Host& host);

    UiControl* find(const std::string& name);
    // The current parent for new controls ("" when no window is open).
    std::string currentParent() const { return m_parent; }
    // The widget of a control, or null in batch.
    QWidget* widget(const std::string& name);
    // Runs a control's command flag ("command", "changeCommand", ...) as the user's action would.
    bool runCallback(const std::string& name, const std::string& flag);

    std::map<std::string, UiControl> controls;
    std::string m_parent;        // the layout new controls go into
    std::string m_menuParent;    // the option menu new menu items go into
    int m_counter = 0;
    Host* m_host = nullptr;
};

void registerUiControls(Mel& mel);

}  // namespace reze
