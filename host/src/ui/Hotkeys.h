#pragma once
// The session's hot keys: name commands (a name for a MEL command), run-time commands (a name
// that also becomes a MEL command) and the key table that binds a key with its modifiers to a
// name command on press and on release. A key pressed in a view runs what its key is bound to.
// A session starts with the platform's own bindings: z and Ctrl+Z undo, Z and Ctrl+Shift+Z redo,
// f frames the selection.
#include <map>
#include <string>
#include <tuple>

class QKeyEvent;

namespace reze {

class Host;
class Mel;

class Hotkeys {
public:
    // The session's table (made with the session's first use).
    static Hotkeys& of(Host& host);
    // Starts with the platform's own bindings.
    explicit Hotkeys(Host& host);

    struct Key {
        std::string name;   // "z", "Z" (Shift), "1", "[", "Delete", ...
        bool ctrl = false, alt = false;
        bool operator<(const Key& o) const { return std::tie(name, ctrl, alt) < std::tie(o.name, o.ctrl, o.alt); }
    };
    // The key of a key event as the hotkey command names it; empty for a bare modifier key.
    static Key keyOf(const QKeyEvent& e);

    // The MEL command a key runs on press (or release); empty when it runs none.
    std::string commandFor(const Key& k, bool release) const;
    // Runs what the key is bound to; false when it is bound to nothing.
    bool run(const Key& k, bool release);

    struct Binding {
        std::string press, release;   // name commands
    };
    std::map<Key, Binding> keys;
    std::map<std::string, std::string> named;   // name command -> MEL

private:
    Host* host_;
};

void registerHotkeys(Mel& mel);

}  // namespace reze
