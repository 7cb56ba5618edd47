// The legacy node's UV channels rebuilt from the UV sets of its deformer input mesh.
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include "nodes/common/MorvekMeshDataImport.h"
#include "nodes/legacy/MorvekNode.h"

// Walks from the "input" array to its element 0 and that element's "inputGeom" child, testing each
// plug before the next is taken from it. The first null plug is reported by its path and ends the
// import with the channels untouched.
void MorvekNode::importMeshData() {
    MStatus st;
    MPlug inputs(thisMObject(), input);
    if (inputs.isNull()) {
        MGlobal::displayError("Morvek: null 'input' plug.");
        return;
    }
    MPlug first = inputs.elementByLogicalIndex(0, &st);
    if (!st || first.isNull()) {
        MGlobal::displayError("Morvek: null 'input[0]' plug.");
        return;
    }
    MPlug geometry = first.child(inputGeom, &st);
    if (!st || geometry.isNull()) {
        MGlobal::displayError("Morvek: null 'input[0].inputGeom' plug.");
        return;
    }
    MObject data;
    geometry.getValue(data);
    MorvekImportMeshData(*this, data);
}
