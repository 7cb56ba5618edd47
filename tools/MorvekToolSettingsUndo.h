#pragma once
// The undo of what the sculpt tool's settings change on its node. A setting the tool sets is a plug
// of the sculpt node, and a set may bring others with it (the brush kept for its family, projection
// editing switched off, textures shown, the other side of a projected size kept in proportion). One
// edit of the tool's command changes them inside one undo entry ("MorvekStroke -settings NODE"),
// which keeps the value before and after of every setting of the node the edit changed: its undo
// writes back the values before, its redo those after, and the tool, where it works on that node,
// follows them as it does after a set (its cursor's shape and size, the brush picture, the stencil
// locator, the pattern maps). Neither runs a code that changes what the node holds. An edit that
// changes no setting takes no entry; where the host keeps no undo (MEL run without it, an undo or
// redo running, another such entry open) the edit just runs.
//
//     MorvekToolSettingsUndo::Run(tool.node, [&] { tool.setAffectGeometry(false); });
//
// A change made in steps over several events, as a drag in the tool's manipulation modes makes it,
// is one entry the same way: each Step keeps what it changes (from the value before the first step
// that changed it), and End makes the entry of them all.
//
//     MorvekToolSettingsUndo::Step(tool.node, [&] { tool.setProjPatternRot(rot + 1); });   // each move
//     MorvekToolSettingsUndo::End();                                                          // the release
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>

class MorvekToolSettingsUndo {
public:
    // Runs `edit`, a change of settings of the sculpt node `node`, inside one undo entry of its own.
    static void Run(const MObject& node, const std::function<void()>& edit);
    // Runs `edit`, one step of a change over several events to the settings of `node`, with no
    // entry of its own; a step on another node ends the change before it.
    static void Step(const MObject& node, const std::function<void()>& edit);
    // The end of that change: one undo entry from the settings before its steps to those after
    // them; none when they are the same (or when the host keeps no undo, or the node is gone).
    static void End();

    // For the entry: runs the edit in hand and keeps every setting of `node` it changed, or takes
    // what the steps that End hands over changed. False, running nothing, when neither waits.
    bool keep(const MObject& node);
    bool changedAny() const { return !m_changes.empty(); }
    void undo() const { put(true); }
    void redo() const { put(false); }

    struct Value {
        bool isText = false;
        double number = 0.0;
        std::string text;
        bool operator==(const Value& o) const {
            return isText == o.isText && (isText ? text == o.text : number == o.number);
        }
        bool operator!=(const Value& o) const { return !(*this == o); }
    };
    // A setting's plug and the value it holds.
    struct Held {
        MPlug plug;
        Value value;
    };
    // In the order the node's attributes, elements and children come.
    using Snapshot = std::vector<Held>;

private:
    struct Change {
        MPlug plug;
        Value before, after;
    };
    // Joins what changed from `before` to `after` to the changes kept.
    void add(const Snapshot& before, const Snapshot& after);
    // Writes back each setting's value before the edit (or after it), then has the tool follow.
    void put(bool before) const;

    MObject m_node;
    std::vector<Change> m_changes;

    static MorvekToolSettingsUndo* s_steps;
};
