#pragma once
// The main node command's plug look-ups on the node it acts on. Each operation looks its plugs up
// in one of three ways: reported with a message that ends in a newline (and answering the
// look-up's own status), reported with a message that ends in a period (answering kFailure), or
// silently, where a missing plug is a null plug whose writes do nothing and whose reads leave the
// caller's starting value.
#include <initializer_list>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MStatus.h>

enum class PlugReport { kNewline, kPeriod, kSilent };

struct MorvekCmdPlugs {
    MPlug commnad, execute, execute0, param0, param1, param2;

    // Looks the named protocol plugs up in the order given, each into the member of its name. A
    // reported kind stops at the first missing plug, after its error ("MorvekCmd: can not find
    // command plug." for "commnad", "exe" for "execute", "exe0" for "execute0", else the name).
    MStatus find(const MObject& node, PlugReport report, std::initializer_list<const char*> names);

    // The code into "commnad", then the value into the trigger: the node runs the operation inside
    // that second write, whose status (the operation's own failure, for the few that report one)
    // is the answer.
    MStatus send(int code, MPlug& trigger, int value);
};

// One plug of the node by attribute name, reported as above; `plug` is null when it is missing.
MStatus FindCmdPlug(const MObject& node, const char* name, PlugReport report, MPlug& plug);

// The plugs that feed the plug, or that it feeds; empty for a null plug.
MPlugArray SourcesOf(const MPlug& plug);
MPlugArray DestinationsOf(const MPlug& plug);
