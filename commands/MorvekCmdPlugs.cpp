// The main node command's plug look-ups and the one way it sends an operation.
#include "commands/MorvekCmdPlugs.h"

#include <cstring>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>

namespace {

// How the messages name a plug.
const char* spokenName(const char* name) {
    // Only the message wording changes here; the look-up itself passes the attribute's own
    // spelling, "commnad".
    if (std::strcmp(name, "commnad") == 0) return "command";
    if (std::strcmp(name, "execute") == 0) return "exe";
    if (std::strcmp(name, "execute0") == 0) return "exe0";
    return name;
}

}  // namespace

MStatus FindCmdPlug(const MObject& node, const char* name, PlugReport report, MPlug& plug) {
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (st) plug = fn.findPlug(name, &st);
    if (st && !plug.isNull()) return MStatus::kSuccess;
    // Clears whatever the caller's plug held, so a failed look-up can not leave a plug of another
    // node behind.
    plug = MPlug();
    // Success here does not mean the plug was found, so a caller that needs it has to test it for
    // null.
    if (report == PlugReport::kSilent) return MStatus::kSuccess;
    MString text = MString("MorvekCmd: can not find ") + spokenName(name) + " plug";
    text += report == PlugReport::kNewline ? "\n" : ".";
    MGlobal::displayError(text);
    // A look-up that reported success but gave a null plug still fails the operation.
    if (report == PlugReport::kPeriod || st) return MStatus::kFailure;
    return st;
}

MStatus MorvekCmdPlugs::find(const MObject& node, PlugReport report, std::initializer_list<const char*> names) {
    const struct {
        const char* name;
        MPlug MorvekCmdPlugs::*member;
    } kMembers[] = {
        {"commnad", &MorvekCmdPlugs::commnad}, {"execute", &MorvekCmdPlugs::execute},
        {"execute0", &MorvekCmdPlugs::execute0}, {"param0", &MorvekCmdPlugs::param0},
        {"param1", &MorvekCmdPlugs::param1}, {"param2", &MorvekCmdPlugs::param2},
    };
    for (const char* name : names)
        for (const auto& m : kMembers) {
            // A name outside the table matches nothing: its plug stays as it was and no error is
            // given.
            if (std::strcmp(m.name, name) != 0) continue;
            MStatus st = FindCmdPlug(node, name, report, this->*m.member);
            if (!st) return st;
        }
    return MStatus::kSuccess;
}

// Parameters the operation reads go in before this call, as activeUVSet does with "param0"; for
// recalcTMs it writes 133, then 11102 into "execute".
MStatus MorvekCmdPlugs::send(int code, MPlug& trigger, int value) {
    commnad.setValue(code);
    return trigger.setValue(value);
}

MPlugArray SourcesOf(const MPlug& plug) {
    MPlugArray a;
    if (!plug.isNull()) plug.connectedTo(a, true, false);
    return a;
}

MPlugArray DestinationsOf(const MPlug& plug) {
    MPlugArray a;
    // The flags ask for plugs this one feeds, the reverse of SourcesOf; createProxy passes a
    // NodePlug result unchecked and relies on the null test.
    if (!plug.isNull()) plug.connectedTo(a, false, true);
    return a;
}
