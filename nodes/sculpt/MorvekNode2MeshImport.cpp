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
#include "core/subdiv/KSubdivMeshI.h"
#include "core/subdiv/KTopoCaches.h"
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
    const int n = mesh.GetLevelVertCount(level), f = mesh.GetLevelFaceCount(level);
    vertCount = n;
    indexCount = 3 * f;
    positions = static_cast<float*>(std::calloc(static_cast<size_t>(n) * 3 + 1, sizeof(float)));
    normals = static_cast<float*>(std::calloc(static_cast<size_t>(n) * 3 + 1, sizeof(float)));
    indices = static_cast<unsigned int*>(std::calloc(static_cast<size_t>(f) * 3 + 1, sizeof(unsigned int)));
    scale = 1.0f;
    if (!positions || !normals || !indices) return;
    for (int i = 0; i < n; ++i) {
        const KPoint3* p = mesh.GetLevelVert(i, level);
        if (!p) continue;
        positions[3 * i] = p->x, positions[3 * i + 1] = p->y, positions[3 * i + 2] = p->z;
    }
    // Each face adds its (area-weighted) normal to its three corners.
    for (int j = 0; j < f; ++j) {
        const KMeshFace* face = mesh.GetLevelFace(j, level);
        if (!face) continue;
        int v[3];
        KPoint3 p[3];
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            v[c] = face->v[c];
            indices[3 * j + c] = static_cast<unsigned int>(v[c]);
            inside = inside && v[c] >= 0 && v[c] < n;
            if (inside) p[c] = KPoint3(positions[3 * v[c]], positions[3 * v[c] + 1], positions[3 * v[c] + 2]);
        }
        if (!inside) continue;
        const KPoint3 normal = (p[1] - p[0]).Cross(p[2] - p[1]);
        for (int c = 0; c < 3; ++c) {
            normals[3 * v[c]] += normal.x;
            normals[3 * v[c] + 1] += normal.y;
            normals[3 * v[c] + 2] += normal.z;
        }
    }
    for (int i = 0; i < n; ++i) {
        KPoint3 normal(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
        normal.Normalize();
        normals[3 * i] = normal.x, normals[3 * i + 1] = normal.y, normals[3 * i + 2] = normal.z;
    }
}
