/*
 * Hands the mesh of a named shape to a sculpt node through the node's own plugs: an operand and a
 * code are written, then a trigger plug sets the operation off. The node and its plugs are found
 * first, then the source shape is resolved to a mesh object and its vertex count is compared with
 * the node's base mesh. Once these checks have passed, the node's content is kept for undo and the
 * import codes are sent. The order matters, because the count question and the import share the
 * same operand and code plugs.
 */
#include "commands/MorvekImportCmd.h"

#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/TransferCommandSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeQueries.h"

namespace {

// An entry without an argument type, such as -help, is a plain switch. The source is taken as a
// string because the shape is looked up by name in doIt.
const CommandFlag kFlags[] = {
    {"-ti", "-targidx", MSyntax::kLong},
    {"-pi", "-poseidx", MSyntax::kLong},
    {"-src", "-source", MSyntax::kString},
    {"-h", "-help"},
};

// The order is part of the contract: doIt picks the found plugs by their place here, so a row
// added or moved must be matched there. The names are looked up on the node, so "commnad" has to
// keep its spelling.
const NeededPlug kPlugs[] = {
    {"param0", "MorvekImportCmd: can not find param0 plug."},
    {"param2", "MorvekImportCmd: can not find param2 plug."},
    {"commnad", "MorvekImportCmd: can not find command plug."},
    {"execute", "MorvekImportCmd: can not find execute plug."},
};

// The target first when both are given.
const IndexOperation kImports[] = {
    {"-ti", "MorvekImportCmd: can not parse the targidx flag.", MorvekCode::eImportTarget, 1111,
     "release_morvekImportTargetBox"},
    {"-pi", "MorvekImportCmd: can not parse the poseidx flag.", MorvekCode::eImportPose, 11111,
     "release_morvekImportPoseBox"},
};

// The change value of the base vertex-count question, which dirties nothing.
const int kCountQuestion = 94;

// The number of vertices of the node's base mesh, as the node compares an imported shape with it;
// 0 when the node holds no mesh yet.
int baseVertexCount(MPlug& param0, MPlug& commnad, MPlug& execute0) {
    // param0 carries the question and its answer: 0 goes in as the level asked about, the base
    // mesh, and the count is read back from the same plug.
    param0.setValue(0);
    commnad.setValue(MorvekCode::eGetLevelNumVerts);
    // The trigger is written last, since the node must find the operand and the code in place when
    // it is set off.
    execute0.setValue(kCountQuestion);
    return param0.asInt();
}

}  // namespace

// Printed as it stands, misspellings included.
const char* const MorvekImportCmd::kHelp =
    "\n"
    "Usage of MorvekImort command.\n"
    "\n"
    "Command flags:\n"
    "\t1) Command help.\n"
    "\t\tShort: h\n"
    "\t\tLong: help\n"
    "\t\tDisplays information about command usage in script editor.\n"
    "\n"
    "\t2) Destination Pose target index (required).\n"
    "\t\tShort: pi\n"
    "\t\tLong: poseidx\n"
    "\t\tValue: unsigned integer\n"
    "\t\tZero based index of destination Pose target to import into.\n"
    "\n"
    "\t3) Destination Phoneme target index (required).\n"
    "\t\tShort: ti\n"
    "\t\tLong: targidx\n"
    "\t\tValue: unsigned integer\n"
    "\t\tZero based index of destination Phoneme target to import into.\n"
    "\tNote: Pose index and Phoneme index are mutually exclusive. \n"
    "\t\tOnly one of these two should be specified.\n"
    "\n"
    "\t4) Geometry source shape name (required).\n"
    "\t\tShort: src\n"
    "\t\tLong: source\n"
    "\t\tValue: string\n"
    "\t\tThe name of the shape you want to import geometry from.\n"
    "\tNote: Source shape should have the same topology ( face count and vertex count) as the the top Morvek subdivision level.\n"
    "\n"
    "Command arguments:\n"
    "\t1) Morvek node name (optional).\n"
    "\t\tValue: string\n"
    "\t\tYou may skip the argument if want to perform import for Morvek AE focus is set to.\n"
    "\n"
    "Syntax:\n"
    "\tMorvekImport <string> [-help] [-poseidx|-targidx integer] [-source string];\n"
    "\n"
    "Samples:\n"
    "\tMorvekImport -poseidx 4 -source polySurfaceShape1;\n"
    "\t\tImport geometry from polySurfaceShape1 to pose 4 of Morvek node displayed in AE.\n"
    "\n"
    "\tMorvekImport Morvek1 -poseidx 4 -source polySurfaceShape1;\n"
    "\t\tImport geometry from polySurfaceShape1 to pose 4 of Morvek1 node.\n"
    "\n"
    "\tMorvekImport -targidx 2 -source polySurfaceShape1;\n"
    "\t\tImport geometry from polySurfaceShape1 to phoneme 2 of Morvek node displayed in AE.\n"
    "\n"
    "\tMorvekImport Morvek1 -targidx 2 -source polySurfaceShape1;\n"
    "\t\tImport geometry from polySurfaceShape1 to phoneme 2 of Morvek1 node.\n";

void* MorvekImportCmd::creator() { return new MorvekImportCmd; }

MSyntax MorvekImportCmd::newSyntax() {
    MSyntax s;
    s.addArg(MSyntax::kString);
    AddFlags(s, kFlags);
    return s;
}

// A failing check returns before keepContent, so a refused command has sent no import and the
// node's targets and poses are as they were.
MStatus MorvekImportCmd::doIt(const MArgList& args) {
    const TransferTexts texts = {
        "MorvekImportCmd: can not parse arguments.",
        kHelp,
        "MorvekImportCmd: importing to ",
        "MorvekImportCmd: can not find Morvek node.",
        "MorvekImportCmd: Morvek node not found or not specified.",
    };
    MArgDatabase db;
    MObject node;
    bool named = false;
    MStatus st;
    // A false answer ends the command here, with whatever status was left in st.
    if (!StartTransferCommand(syntax(), args, texts, db, node, named, st)) return st;
    MFnDependencyNode fn(node);
    MPlug plugs[4];
    if (!(st = FindPlugsInOrder(fn, kPlugs, plugs))) return st;
    // The plugs are regrouped here, not passed in the order found: param0, commnad, execute and
    // then param2, which kPlugs lists second.
    IndexPlugs operands{plugs[0], plugs[2], plugs[3], plugs[1]};

    if (!db.isFlagSet("-src")) {
        MGlobal::displayError("MorvekImportCmd: -source flag argument should be specified.");
        return MStatus::kFailure;
    }
    MString name;
    if (!(st = db.getFlagArgument("-src", 0, name))) {
        MGlobal::displayError("MorvekImportCmd: can not parse the 'source' flag.");
        return st;
    }
    MObject source;
    if (!FindNodeByName(name, source)) {
        MGlobal::displayError("MorvekImportCmd: can not find specifed node " + name);
        return MStatus::kFailure;
    }
    // The source is accepted for having an outMesh plug, not for its node type, so a name that
    // resolves to a node without one, such as a transform, ends here.
    MPlug outMesh = MFnDependencyNode(source).findPlug("outMesh");
    if (outMesh.isNull()) {
        MGlobal::displayError("MorvekImportCmd: can not find 'outMesh' plug.");
        return MStatus::kFailure;
    }
    MObject mesh;
    MStatus read = outMesh.getValue(mesh);
    // The count call writes its own status into read, so the test below covers both the plug read
    // and the count. The null check keeps the function set off an empty object.
    const int sourceCount = read && !mesh.isNull() ? MFnMesh(mesh).numVertices(&read) : 0;
    if (!read || mesh.isNull()) {
        MGlobal::displayError("MorvekImportCmd: can not get mesh.");
        return MStatus::kFailure;
    }
    // Either index is enough. With both given, the loop at the end imports the same mesh into the
    // target and into the pose.
    if (!db.isFlagSet("-ti") && !db.isFlagSet("-pi")) {
        MGlobal::displayError("MorvekImportCmd: targidx flag is needed.");
        return MStatus::kFailure;
    }
    // The node clears the target before it compares the counts, and then says nothing: a shape of
    // another vertex count would silently empty it.
    MPlug execute0 = fn.findPlug("execute0");
    // A count of 0 means there is nothing to compare with, either because execute0 is absent or
    // because the node has no mesh yet, and the import goes on. With a base of 1200 vertices, a
    // source of 1202 is refused and one of 1200 passes.
    const int baseCount = execute0.isNull() ? 0 : baseVertexCount(operands.param0, operands.commnad, execute0);
    if (baseCount > 0 && sourceCount != baseCount) {
        MString text("MorvekImportCmd: ");
        text += name + " has ";
        text += sourceCount;
        text += " vertices and the Morvek node's base mesh ";
        text += baseCount;
        MGlobal::displayError(text + "; nothing is imported.");
        return MStatus::kFailure;
    }

    // This has to come before the first send, because undo restores what is kept here; taken
    // later, it would hold the imported shape.
    keepContent(node);
    // The first failure ends the command with its status, so a failed target import is not
    // followed by the pose.
    for (const IndexOperation& im : kImports)
        if (db.isFlagSet(im.flag) && !(st = SendIndexOperation(db, im, named, operands, mesh))) return st;
    // The import has already taken effect in the loop; the modifier holds no edits of this command
    // to carry out.
    return redoIt();
}
