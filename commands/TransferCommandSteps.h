#pragma once
// The steps the target export and import commands share: the parse with -help, the sculpt node a
// script names as the command's argument or else the one the user means (the selection, then the
// Attribute Editor, then the selected components), the node's plugs found in a fixed order, and
// the index flags with what each sends. Every failure is reported in the command's own words.
#include <cstddef>
#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include "commands/NodeProtocol.h"

struct TransferTexts {
    const char* badArguments;   // error
    const char* help;           // information, for -help
    const char* namedInfo;      // information, followed by the named node's name
    const char* noCurrentNode;  // warning: nothing named and no current node
    const char* notSculptNode;  // warning: the name gives no sculpt node
};

// Parses the arguments, answers -help, then finds the node, with `named` telling that the argument
// named it. A name that matches exactly one node of another type is refused; a name that matches
// none (or several) falls back to the current node. False when the command ends here, `status`
// then being what it answers.
bool StartTransferCommand(const MSyntax& syntax, const MArgList& args, const TransferTexts& texts, MArgDatabase& db,
                          MObject& node, bool& named, MStatus& status);

// A plug the command needs and its error when the node has none.
struct NeededPlug {
    const char* name;
    const char* missing;
};
// Finds the plugs in order into `out`; the first that is missing shows its error and answers the
// failure.
template <size_t N>
MStatus FindPlugsInOrder(const MFnDependencyNode& node, const NeededPlug (&needs)[N], MPlug (&out)[N]);

// An index flag: the node operation it sends and the box of the UI scripts that it closes when the
// node was not named.
struct IndexOperation {
    const char* flag;
    const char* badIndex;   // error when the index cannot be read
    int code;
    int trigger;            // the value written into "execute"
    const char* releaseBox;
};

// Reads the flag's index (its error and the failure when it cannot), then writes the index into
// "param0", the mesh (for an import) into "param2", the code and the trigger value, and closes the
// box when the node was not named. An import into a named node drops the swatch files first.
struct IndexPlugs {
    MPlug param0, commnad, execute;
    MPlug param2;   // imports only
};
MStatus SendIndexOperation(const MArgDatabase& db, const IndexOperation& op, bool named, IndexPlugs& plugs,
                           const MObject& mesh = MObject());

// ---------------------------------------------------------------------------------------------

template <size_t N>
MStatus FindPlugsInOrder(const MFnDependencyNode& node, const NeededPlug (&needs)[N], MPlug (&out)[N]) {
    MStatus st;
    for (size_t k = 0; k < N; ++k) {
        out[k] = FindNodePlug(node, needs[k].name, needs[k].missing, st);
        if (!st) return st;
    }
    return MStatus::kSuccess;
}
