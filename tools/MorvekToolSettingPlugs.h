#pragma once
// The plug access shared by the sculpt tool's settings layers: a setting is a plug of the sculpt
// node looked up by name at each call; an action is a command-protocol exchange (operands, the
// code into "commnad", then the trigger write, inside which the node runs the operation).
//
// Without a node a getter answers its fallback and a setter or action does nothing, silently. A
// missing plug is reported through the host's error output with its message (none when the
// message is null) and then answered like a missing node.
#include <initializer_list>
#include <string>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MString.h>
#include "tools/MorvekToolContext.h"

namespace MorvekToolSettings {

// "MorvekToolContext: can not find the <name> plug\n", the common missing-setting message.
std::string missingMessage(const char* name);

// The plug `name` of the tool's node; null without a node (silently) or when missing (after
// `missing`, if given).
MPlug find(const MorvekToolContext& tool, const char* name, const char* missing);

template <typename T>
T get(const MorvekToolContext& tool, const char* name, const char* missing, T fallback) {
    if (tool.node.isNull()) return fallback;
    MPlug p = find(tool, name, missing);
    T v = fallback;
    if (!p.isNull() && !p.getValue(v)) v = fallback;
    return v;
}

// A string plug that holds no text yet answers the empty string: that is its value, and the
// fallback stands only for a missing node or plug.
inline MString get(const MorvekToolContext& tool, const char* name, const char* missing, const MString& fallback) {
    if (tool.node.isNull()) return fallback;
    MPlug p = find(tool, name, missing);
    return p.isNull() ? fallback : p.asString();
}

// True once written; false without a node or plug (the steps that follow a write are then skipped).
template <typename T>
bool set(const MorvekToolContext& tool, const char* name, const char* missing, T value) {
    if (tool.node.isNull()) return false;
    MPlug p = find(tool, name, missing);
    return !p.isNull() && bool(p.setValue(value));
}

// Refreshes every view through the active 3D view, not forced.
void refreshViews();
// Runs one MEL line without echo and without undo.
void runMel(const char* mel);
// Brush image, then the "MorvekUpdateBrushPreview" procedure; with `maps`, display maps between.
void refreshBrush(MorvekToolContext& tool, bool maps);

// One operand of an action: an int into "param0", or a string into "param2".
struct Operand {
    const char* plug;
    int number;
    const char* text;  // non-null: a string operand
};
inline Operand param0(int v) { return {"param0", v, nullptr}; }
inline Operand param2(const MString& v) { return {"param2", 0, v.asChar()}; }

// How an exchange treats a missing plug.
enum class Missing {
    kStop,        // every plug is looked up first; the first missing one ends it, nothing written
    kWriteFound,  // every missing plug is reported; the plugs found are still written
};

// An action: operands, the code into "commnad", the value into the trigger. False when a plug was
// missing. `noCommand` and `noTrigger` are the messages of those two plugs.
bool exchange(const MorvekToolContext& tool, std::initializer_list<Operand> operands, int code, const char* trigger,
              int value, const char* noCommand, const char* noTrigger, Missing missing);

// The answer of the last exchange: "param0" as an int, "param2" as a string; the fallback
// (after the plug's message) when the plug is missing.
int answerInt(const MorvekToolContext& tool, int fallback);
MString answerString(const MorvekToolContext& tool, const MString& fallback);

// Messages of the protocol plugs.
extern const char* const kNoCommand;   // "...can not find command plug\n"
extern const char* const kNoExe;       // "...can not find exe plug\n"
extern const char* const kNoExe0;      // "...can not find exe0 plug\n"
extern const char* const kNoExe0b;     // "...can not find0 exe plug\n"

}  // namespace MorvekToolSettings
