#pragma once
// The command protocol as the commands use it: the sculpt node a command acts on (from the
// selection, then the Attribute Editor, then the selected components), its protocol plugs, and
// one operation sent as its code and then its trigger value.
#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>

// The node and nothing printed, or false.
bool FindCommandNode(MObject& node);

struct ProtocolPlugs {
    MPlug commnad, execute, execute0, param0;

    // Finds the four plugs in that order; the first that is missing shows its text from
    // `missing` (commnad, execute, execute0, param0) as an error and answers the failure.
    MStatus find(const MFnDependencyNode& node, const char* const missing[4]);
    // The plugs of a node other than the one found (a lead), without messages.
    bool find(const MObject& node);

    // Writes the code, then the value into the trigger: the node runs the operation in that write.
    void send(int code, MPlug& trigger, int value);
};

// A plug the command needs besides the four; a missing one shows `missing` as an error.
MPlug FindNodePlug(const MFnDependencyNode& node, const char* name, const char* missing, MStatus& status);

// What a protocol command says in its own words when it cannot start.
struct CommandTexts {
    const char* noNode;            // a warning
    const char* missingPlug[4];    // commnad, execute, execute0, param0
    const char* badArguments;
};

// The steps every protocol command starts with: the node (else the warning, with the arguments
// not looked at), its protocol plugs, then the arguments parsed. False when the command stops
// there; `status` is then what it answers: success without a node (its modifier stays empty),
// else the failure whose error was shown.
bool StartCommand(const CommandTexts& texts, const MSyntax& syntax, const MArgList& args, MObject& node,
                  ProtocolPlugs& plugs, MArgDatabase& db, MStatus& status);
