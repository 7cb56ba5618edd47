/*
 * Has a sculpt node extract one of its targets or poses, picked by index, and keeps track of the
 * nodes made so that undo can remove them. doIt parses the arguments and finds the node, looks up
 * the three plugs an operation is sent through, then walks the extraction table and sends the
 * first row whose flag was given. The sending is bracketed by noteNodes and keepMadeNodes, and
 * redoIt finishes a successful call.
 */
#include "commands/MorvekExportCmd.h"

#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/TransferCommandSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"

namespace {

const CommandFlag kFlags[] = {
    {"-ti", "-targidx", MSyntax::kLong},
    {"-pi", "-poseidx", MSyntax::kLong},
    {"-h", "-help"},
};

// The order matters: doIt passes the found plugs on to IndexPlugs by position. A row added or
// moved here needs the same change there and in the size of the plugs array.
const NeededPlug kPlugs[] = {
    {"param0", "MorvekExportCmd: can not find param0 plug\n"},
    {"commnad", "MorvekExportCmd: can not find command plug\n"},
    {"execute", "MorvekExportCmd: can not find execute plug\n"},
};

// The target wins when both are given.
const IndexOperation kExtractions[] = {
    {"-ti", "MorvekExportCmd: can not parse the targidx flag.", MorvekCode::eExtractTarget, 111,
     "release_morvekExportTargetBox"},
    {"-pi", "MorvekExportCmd: can not parse the poseidx flag.", MorvekCode::eExtractPose, 1111,
     "release_morvekExportPoseBox"},
};

}  // namespace

// Printed as it stands, misspellings included.
const char* const MorvekExportCmd::kHelp =
    "\n"
    "Usage of MorvekExport command.\n"
    "\n"
    "Command flags:\n"
    "\t1) Command help.\n"
    "\t\tShort: h\n"
    "\t\tLong: help\n"
    "\t\tDisplays information about command usage in script editor.\n"
    "\n"
    "\t2) Source Pose target index (required).\n"
    "\t\tShort: pi\n"
    "\t\tLong: poseidx\n"
    "\t\tValue: unsigned integer\n"
    "\t\tZero based index of source Pose target to export.\n"
    "\n"
    "\t3) Source Phoneme target index (required).\n"
    "\t\tShort: ti\n"
    "\t\tLong: targidx\n"
    "\t\tValue: unsigned integer\n"
    "\t\tZero based index of source Phoneme target to export.\n"
    "\tNote: Pose index and Phoneme index are mutually exclusive. \n"
    "\t\tOnly one of these two should be specified.\n"
    "\n"
    "Command arguments:\n"
    "\t1) Morvek node name (optional).\n"
    "\t\tValue: string\n"
    "\t\tYou may skip the argument if want to perform export from Morvek AE focus is set to.\n"
    "\n"
    "Syntax:\n"
    "\tMorvekExport <string> [-help] [-poseidx|-targidx integer];\n"
    "\n"
    "Samples:\n"
    "\tMorvekExport -poseidx 4;\n"
    "\t\tExport geometry from pose 4 of Morvek node displayed in AE.\n"
    "\n"
    "\tMorvekExport Morvek1 -poseidx 4;\n"
    "\t\tImport geometry from pose 4 of Morvek1 node.\n"
    "\n"
    "\tMorvekExport -targidx 2;\n"
    "\t\tImport geometry from  phoneme 2 of Morvek node displayed in AE.\n"
    "\n"
    "\tMorvekExport Morvek1 -targidx 2;\n"
    "\t\tImport geometry from phoneme 2 of Morvek1 node.\n";

void* MorvekExportCmd::creator() { return new MorvekExportCmd; }

MSyntax MorvekExportCmd::newSyntax() {
    MSyntax s;
    s.addArg(MSyntax::kString);
    AddFlags(s, kFlags);
    return s;
}

MStatus MorvekExportCmd::doIt(const MArgList& args) {
    const TransferTexts texts = {
        "MorvekExportCmd: can not parse arguments.",
        kHelp,
        "MorvekExportCmd: exporting from ",
        "MorvekExportCmd: can not find Morvek node.",
        "MorvekExportCmd: Morvek node not found or not specified.",
    };
    MArgDatabase db;
    MObject node;
    bool named = false;
    MStatus st;
    // When this answers false the command is over, and st already holds the status to return.
    if (!StartTransferCommand(syntax(), args, texts, db, node, named, st)) return st;
    MPlug plugs[3];
    // The status is assigned inside the test, so a failed look-up is returned as it came and
    // nothing has been sent to the node yet.
    if (!(st = FindPlugsInOrder(MFnDependencyNode(node), kPlugs, plugs))) return st;
    IndexPlugs operands{plugs[0], plugs[1], plugs[2], MPlug()};
    // The mesh the node makes goes with the undo.
    for (const IndexOperation& e : kExtractions)
        if (db.isFlagSet(e.flag)) {
            // The nodes must be noted before the operation and the new ones kept after it.
            // keepMadeNodes runs before st is looked at, so it is reached for a failed operation
            // too. The return ends the loop, so one call does one extraction.
            noteNodes();
            st = SendIndexOperation(db, e, named, operands);
            keepMadeNodes();
            return st ? redoIt() : st;
        }
    // Reached when neither index flag was given; the node was found, but no operation was sent to
    // it.
    MGlobal::displayError("MorvekExportCmd: targidx flag is needed\n");
    return MStatus::kFailure;
}
