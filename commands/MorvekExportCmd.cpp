#include "commands/MorvekExportCmd.h"

#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/NamedSculptNode.h"
#include "commands/NodeProtocol.h"
#include "nodes/sculpt/MorvekNode2Codes.h"

namespace {

const CommandFlag kFlags[] = {
    {"-ti", "-targidx", MSyntax::kLong},
    {"-pi", "-poseidx", MSyntax::kLong},
    {"-h", "-help"},
};

const NamedNodeTexts kNodeTexts = {
    "MorvekExportCmd: exporting from ",
    "MorvekExportCmd: can not find Morvek node.",
    "MorvekExportCmd: Morvek node not found or not specified.",
};

// What each index flag sends and the export box it closes when the node was not named.
struct Extraction {
    const char* flag;
    const char* badIndex;
    int code;
    int trigger;
    const char* releaseBox;
};
const Extraction kExtractions[] = {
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
    MArgDatabase db;
    MStatus st;
    if (!ParseFlags(syntax(), args, "MorvekExportCmd: can not parse arguments.", db, st)) return st;
    if (db.isFlagSet("-h")) {
        MGlobal::displayInfo(kHelp);
        return MStatus::kSuccess;
    }
    MObject node;
    bool named = false;
    if (!(st = FindNamedSculptNode(db, kNodeTexts, node, named))) return st;
    MFnDependencyNode fn(node);
    MPlug param0 = FindNodePlug(fn, "param0", "MorvekExportCmd: can not find param0 plug\n", st);
    if (!st) return st;
    MPlug commnad = FindNodePlug(fn, "commnad", "MorvekExportCmd: can not find command plug\n", st);
    if (!st) return st;
    MPlug execute = FindNodePlug(fn, "execute", "MorvekExportCmd: can not find execute plug\n", st);
    if (!st) return st;

    // The target wins when both are given.
    for (const Extraction& e : kExtractions) {
        if (!db.isFlagSet(e.flag)) continue;
        int index = 0;
        if (!(st = db.getFlagArgument(e.flag, 0, index))) {
            MGlobal::displayError(e.badIndex);
            return st;
        }
        param0.setValue(index);
        commnad.setValue(e.code);
        execute.setValue(e.trigger);
        if (!named) MGlobal::executeCommand(e.releaseBox, false, false);
        return redoIt();
    }
    MGlobal::displayError("MorvekExportCmd: targidx flag is needed\n");
    return MStatus::kFailure;
}
