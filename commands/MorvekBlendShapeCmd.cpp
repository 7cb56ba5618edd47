/*
 * Answers questions about blend shapes and starts an import by writing to the current sculpt
 * node's plugs. doIt finds the node, parses the flags and then handles one operation, the first
 * set among ready, filter, import and list. An import travels over three plugs: param2 carries the
 * name, commnad the operation's code, and execute sets it going.
 */
#include "commands/MorvekBlendShapeCmd.h"

#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MObjectArray.h>
#include <reze/MStringArray.h>
#include "commands/CommandFlags.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/NodeProtocol.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

namespace {

const CommandFlag kFlags[] = {
    {"-re", "-ready"},
    {"-im", "-import", MSyntax::kString},
    {"-ft", "-filter", MSyntax::kString},
    {"-bs", "-blendshapes"},
};

// Written to the execute plug last, once the name and the code are in place.
const int kImportTrigger = 1010101;

// The counts two meshes are compared by. read stops at the first query that fails and may leave
// them partly filled, so they are used only after it returns true.
struct MeshCounts {
    int vertices = 0, polygons = 0, triangles = 0;
    bool read(const MObject& mesh) {
        MStatus st;
        MFnMesh fn(mesh, &st);
        if (!st) return false;
        vertices = fn.numVertices(&st);
        if (!st) return false;
        polygons = fn.numPolygons(&st);
        if (!st) return false;
        MIntArray perPolygon, corners;
        if (!fn.getTriangles(perPolygon, corners)) return false;
        triangles = 0;
        // There is one entry per polygon: a cube of six quads gives six entries of 2, so 12
        // triangles.
        for (unsigned int k = 0; k < perPolygon.length(); ++k) triangles += perPolygon[k];
        return true;
    }
};

}  // namespace

bool MorvekBlendShapeCmd::SameTopology(const MObject& mesh, const MObject& other) {
    MeshCounts a, b;
    // Counts are compared only after both reads succeed, so two failed reads do not pass as equal.
    return a.read(mesh) && b.read(other) && a.vertices == b.vertices && a.polygons == b.polygons &&
           a.triangles == b.triangles;
}

void* MorvekBlendShapeCmd::creator() { return new MorvekBlendShapeCmd; }

MSyntax MorvekBlendShapeCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    s.enableQuery();
    return s;
}

MStatus MorvekBlendShapeCmd::doIt(const MArgList& args) {
    MObject node, mesh;
    // A missing node is reported here but does not end the command yet, because -ready still has
    // to answer 0.
    const bool found = FindCurrentNode(node, mesh);
    if (!found) MGlobal::displayError("MorvekBlendShapeCmd: no MorvekNode selected.");
    MArgDatabase db;
    MStatus st;
    if (!ParseFlags(syntax(), args, "MorvekBlendShapeCmd can not parse arguments.", db, st)) return st;
    // Comes before the test for a node, since having none is a valid answer here and returns
    // success.
    if (db.isFlagSet("-re")) {
        setResult(found ? 1 : 0);
        return MStatus::kSuccess;
    }
    if (!found) return MStatus::kFailure;
    // All three plugs are found before the remaining flags are looked at, so -filter and
    // -blendshapes also fail when one is missing.
    MFnDependencyNode fn(node);
    MPlug param2 = FindNodePlug(fn, "param2", "MorvekBlendShapeCmd: can not find param2 plug\n", st);
    if (!st) return st;
    MPlug commnad = FindNodePlug(fn, "commnad", "MorvekBlendShapeCmd: can not find commnad plug.", st);
    if (!st) return st;
    MPlug execute = FindNodePlug(fn, "execute", "MorvekBlendShapeCmd: can not find execute plug.", st);
    if (!st) return st;

    MString name;
    if (db.isFlagSet("-ft")) {
        if (!(st = db.getFlagArgument("-ft", 0, name))) {
            MGlobal::displayError("MorvekBlendShapeCmd: can not parse the 'filter' flag.");
            return st;
        }
        MObject shape;
        // The lookup comes first because the later tests need the shape it fills in. An unknown
        // name gives the answer 0, not a failed command.
        const bool usable = FindNodeByDagName(name, shape) && HasBlendShape(shape) && !HasMorvekNode(shape) &&
                            SameTopology(shape, mesh);
        setResult(usable ? 1 : 0);
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-im")) {
        if (!(st = db.getFlagArgument("-im", 0, name))) {
            MGlobal::displayError("MorvekBlendShapeCmd: can not parse the 'import' flag.");
            return st;
        }
        // The name and the code have to be on the node before execute is written, because that
        // write starts the import and returns its outcome.
        param2.setValue(name);
        commnad.setValue(MorvekCode::eImportMixTargets);
        // The node's refusal (no targets, a mesh of another vertex count) fails the command.
        if (!execute.setValue(kImportTrigger)) return MStatus::kFailure;
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-bs")) {
        MObjectArray blendShapes;
        EnumBlendShapes(blendShapes);
        MStringArray names;
        for (unsigned int k = 0; k < blendShapes.length(); ++k)
            names.append(MFnDependencyNode(blendShapes[k]).name());
        // Set even when the scene has no blend shapes, so the caller gets an empty list.
        setResult(names);
    }
    // A call with no flags also ends here, successful and without a result.
    return MStatus::kSuccess;
}
