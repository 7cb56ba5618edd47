// UV sets edited on the host mesh brought into a sculpt that is already subdivided: every set of
// the mesh on "inputGeom" becomes a UV channel of the sculpt object, subdivided through the quad
// levels with the object's topology caches. And one level of a subdivided mesh as flat arrays
// for drawing.
#include <cstdlib>
#include <memory>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MFnMeshData.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KTopoCaches.h"
#include "nodes/common/MorvekDisplacementPreview.h"
#include "nodes/common/MorvekMeshDataImport.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MUVSubdivChannel.h"

using namespace DorvantaSDK;

void MorvekNode2::ImportMeshData(MorvekCodeCall&) { importMeshData(); }

void MorvekNode2::importMeshData() {
    MPlug input = plug(MorvekAttr::aInputGeom);
    if (input.isNull()) {
        MGlobal::displayError("Morvek: null 'input[0].inputGeom' plug.");
        return;
    }
    MObject data;
    input.getValue(data);
    MorvekImportMeshData(*this, data);
}

void MorvekNode2::buildLevelArrays(KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount,
                                   unsigned int*& indices, float*& positions, float*& normals, float& scale) {
    morvekpreview::buildLevelArrays(mesh, level, vertCount, indexCount, indices, positions, normals, scale);
}
