/*
 * Imports a named mesh into a target of the selected sculpt node, in two separate calls: -importTo
 * stores the destination index, and a later -import sends the mesh there. Between them, -topotest
 * can compare a mesh's vertex and triangle counts with the node's base level. The stored index
 * belongs to the process, not to a node, so it applies to whichever node is selected when -import
 * runs. Requests go through the node's plugs: operands first, then the code in "commnad", and last
 * the write to "execute".
 */
#include "tools/MorvekOutlinerPickCmd.h"

#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MItSelectionList.h>
#include <reze/MSelectionList.h>
#include "commands/NodeProtocol.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"
#include "tools/MorvekPickSteps.h"

using namespace MorvekCode;

namespace {

// The destination target, kept between calls; -1 until -importTo sets one.
int g_importIndex = -1;

// The first two are written to "execute" as triggers; the last two go to AskBaseLevelCount along
// with the code of the count wanted.
enum { kSwatchValue = 1, kImportValue = 100, kVertsValue = 11008, kFacesValue = 11009 };

// Whether an object of the active selection has that name.
bool isSelected(const MString& name) {
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    for (MItSelectionList it(list); !it.isDone(); it.next()) {
        MObject item;
        if (it.getDependNode(item) && MFnDependencyNode(item).name() == name) return true;
    }
    return false;
}

}  // namespace

MorvekOutlinerPickCmd::~MorvekOutlinerPickCmd() {}

void* MorvekOutlinerPickCmd::creator() { return new MorvekOutlinerPickCmd; }

MSyntax MorvekOutlinerPickCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-it", "-importTo", MSyntax::kLong);
    s.addFlag("-tt", "-topotest", MSyntax::kString);
    s.addFlag("-im", "-import", MSyntax::kString);
    s.enableQuery();
    return s;
}

// A name that is not found or a different vertex count gives false without a message; only a
// triangle mismatch is explained to the user.
bool MorvekOutlinerPickCmd::topoTest(const MObject& node, const MString& name) {
    MObject object;
    if (!FindNodeByDagName(name, object)) return false;
    const int baseVerts = AskBaseLevelCount(node, eGetLevelNumVerts, kVertsValue);
    MStatus st;
    const int verts = MFnMesh(object).numVertices(&st);
    if (!st || verts != baseVerts) return false;
    const int faces = AskBaseLevelCount(node, eGetLevelNumFaces, kFacesValue);
    MIntArray perPolygon, vertices;
    MFnMesh(object).getTriangles(perPolygon, vertices);
    // The node's face count is compared with triangles, not polygons: six quads add 2 each, so the
    // mesh matches only a count of 12.
    int triangles = 0;
    for (unsigned int i = 0; i < perPolygon.length(); ++i) triangles += perPolygon[i];
    if (triangles == faces) return true;
    MGlobal::displayInfo("topology mismatch - pick object with the same number of triangles\n");
    return false;
}

MStatus MorvekOutlinerPickCmd::doIt(const MArgList& args) {
    MObject node;
    if (!FindCommandNode(node)) {
        MGlobal::displayError("MorvekOutlinerPickCmd: no MorvekNode selected\n");
        return MStatus::kFailure;
    }
    MStatus st;
    MArgDatabase db(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekOutlinerPickCmd: can not parse arguments\n");
        return st;
    }
    MFnDependencyNode fn(node);
    MPlug param0 = FindNodePlug(fn, "param0", "MorvekOutlinerPickCmd: can not find param0 plug\n", st);
    if (!st) return st;
    MPlug commnad = FindNodePlug(fn, "commnad", "MorvekOutlinerPickCmd: can not find commnad plug\n", st);
    if (!st) return st;
    MPlug execute = FindNodePlug(fn, "execute", "MorvekOutlinerPickCmd: can not find execute plug\n", st);
    if (!st) return st;

    // One flag is served per call, tested in the order -it, -tt, -im; the first two return before
    // the modifier runs.
    if (db.isFlagSet("-it")) {
        int index = 0;
        if (!db.getFlagArgument("-it", 0, index)) {
            MGlobal::displayError("MorvekOutlinerPickCmd: can not parse the targidx flag.");
            return MStatus::kFailure;
        }
        // A negative index is stored as well, which unsets the destination: after -importTo -1, a
        // later -import only warns. An index of 0 or more also sends the node a swatch request for
        // that target.
        g_importIndex = index;
        if (index >= 0) {
            param0.setValue(index);
            commnad.setValue(static_cast<int>(eWriteTargetSwatch));
            execute.setValue(static_cast<int>(kSwatchValue));
        }
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-tt")) {
        MString name;
        if (!db.getFlagArgument("-tt", 0, name)) {
            MGlobal::displayError("MorvekOutlinerPickCmd: can not parse the topotest flag\n");
            return MStatus::kFailure;
        }
        setResult(topoTest(node, name));
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-im")) {
        if (g_importIndex < 0) {
            MGlobal::displayWarning("MorvekOutlinerPickCmd: target index is not set\n");
            return MStatus::kSuccess;
        }
        st = importNamed(db, param0, commnad, execute);
        if (!st) return st;
    }
    return m_modifier.doIt();
}

// Success does not prove that an import took place: a selected name, or one that no object has,
// also returns it, without a message.
MStatus MorvekOutlinerPickCmd::importNamed(const MArgDatabase& db, MPlug& param0, MPlug& commnad, MPlug& execute) {
    MString name;
    if (!db.getFlagArgument("-im", 0, name)) {
        MGlobal::displayError("MorvekOutlinerPickCmd: can not parse the import flag\n");
        return MStatus::kFailure;
    }
    // A selected object is the sculpted mesh itself, never a source.
    if (isSelected(name)) return MStatus::kSuccess;
    MObject source;
    if (!FindNodeByDagName(name, source)) return MStatus::kSuccess;
    MGlobal::displayInfo(MString("Picked: ") + name + "\n");
    // The index and the mesh data have to be on the node before "execute" is written below,
    // because that write starts the request.
    if (!param0.setValue(g_importIndex)) {
        MGlobal::displayError("MorvekOutlierPickCmd: can not set value of param0 plug\n");
        return MStatus::kFailure;
    }
    MPlug param2 = MFnDependencyNode(param0.node()).findPlug("param2");
    if (param2.isNull()) {
        MGlobal::displayError("MorvekOutlinerPickCmd: can not find param2 plug\n");
    } else {
        MObject data = SourceMeshData(source);
        if (data.isNull()) {
            MGlobal::displayError("MorvekPickContext: can not find mesh\n");
        } else if (!param2.setValue(data)) {
            MGlobal::displayError("MorvekOutlinerPickCmd: can not set value of param2 plug\n");
            return MStatus::kFailure;
        }
    }
    if (!commnad.setValue(static_cast<int>(eImportTarget))) {
        MGlobal::displayError("MorvekOutlinerPickCmd: can not set value of commnd plug\n");
        return MStatus::kFailure;
    }
    if (!execute.setValue(static_cast<int>(kImportValue))) {
        MGlobal::displayError("MorvekOutlinerPickCmd: can not set value of execute plug\n");
        return MStatus::kFailure;
    }
    // Reached only once the trigger write has succeeded; the outcome of these two script calls
    // does not change the result.
    MGlobal::executeCommand("MorvekUpdateSwatches", false, false);
    MGlobal::executeCommand("release_morvekOutlinerImportTargetBox", false, false);
    return MStatus::kSuccess;
}
