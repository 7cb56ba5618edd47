// MKMeshObject: the shading-group material of every triangle, and the input's
// object groups carried over to the output mesh.
#include <algorithm>
#include <functional>

#include <reze/MDataHandle.h>
#include <reze/MFnGeometryData.h>
#include <reze/MFnSingleIndexedComponent.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>

#include "core/foundation/KLog.h"
#include "reze/util/ShadingTextures.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKProgressCallback.h"

// Sets every id to -1 without changing the array sizes. Clearing mtlIdsValid makes the next update
// run its query again instead of only refreshing the levels.
void MKMeshObject::ResetMtlIds()
{
    std::fill(faceMtlIds.begin(), faceMtlIds.end(), -1);
    for (std::vector<int>& level : levelFaceMtlIds) std::fill(level.begin(), level.end(), -1);
    mtlIdsValid = false;
}

// Counts as successful only when GetConnectedShaders answers more than 0; the mesh and groups it
// fills are dropped, and only the per-polygon ids go on.
bool MKMeshObject::UpdateMtlIds(const MObject& nodeObject)
{
    return UpdateMtlIdsWith([&nodeObject](MIntArray& ids) {
        MObject mesh;
        MObjectArray groups;
        return GetConnectedShaders(nodeObject, mesh, groups, ids) > 0;
    });
}

bool MKMeshObject::UpdateMtlIdsFrom(const MIntArray& perPolygon)
{
    return UpdateMtlIdsWith([&perPolygon](MIntArray& ids) {
        ids = perPolygon;
        return ids.length() > 0;
    });
}

// Spreads one id per polygon over the base triangles through poly2Faces, then lets
// UpdateLevelMtlIds refresh the levels. The query runs only while mtlIdsValid is false. A failed
// query or a count mismatch leaves the flag false, so a later call tries again.
bool MKMeshObject::UpdateMtlIdsWith(const std::function<bool(MIntArray&)>& query)
{
    DorvantaSDK::LogStepIfOpen("MKMeshObject::UpdateMtlIds()\n");
    if (!mesh) return false;
    const int f0 = mesh->GetLevelFaceCount(0);
    // Reassigned only when the triangle count changed, so ids set earlier survive a repeated call.
    if (static_cast<int>(faceMtlIds.size()) != f0) faceMtlIds.assign(static_cast<size_t>(f0), 0);
    FillLevels(levelFaceMtlIds, 0);
    const int c = mesh->GetCurrentLevel();
    // A raw pointer into the level's own vector, so it is taken again after FillLevels has had its
    // chance to resize the storage.
    if (c < static_cast<int>(levelFaceMtlIds.size())) curFaceMtlIds = levelFaceMtlIds[c].data();

    if (mtlIdsValid) {
        UpdateLevelMtlIds();
        DorvantaSDK::LogStepIfOpen("MKMeshObject::UpdateMtlIds() -- done 1\n");
        return true;
    }
    MKProgressCallback progress;
    progress.Begin();
    progress.SetProgress(0.1f);
    MIntArray indices;
    if (!query(indices)) {
        progress.End();
        DorvantaSDK::LogStepIfOpen("MKMeshObject::UpdateMtlIds() -- done 2\n");
        return false;
    }
    progress.SetProgress(0.1f);
    // Ids and polygons are paired by index, so the counts must agree: 6 polygons with 5 ids end
    // here before any id is written.
    if (poly2Faces.size() != indices.length()) {
        progress.End();
        return false;
    }
    // If polygon 2 holds triangles 4 and 5 and indices[2] is 1, both triangles get id 1. A
    // triangle number outside 0 to f0 - 1 is skipped.
    for (size_t p = 0; p < poly2Faces.size(); ++p)
        for (int32_t t : poly2Faces[p])
            if (t >= 0 && t < f0) faceMtlIds[static_cast<size_t>(t)] = indices[static_cast<unsigned>(p)];
    progress.SetProgress(0.3f);
    mtlIdsValid = true;
    UpdateLevelMtlIds();
    progress.SetProgress(0.9f);
    progress.End();
    DorvantaSDK::LogStepIfOpen("MKMeshObject::UpdateMtlIds() -- done 3\n");
    return true;
}

// -------------------------------------------------------------- object groups

bool MKMeshObject::AddObjectGroups(const MObject& input, MDataHandle& output, int level, bool quads)
{
    return AddObjectGroups(GetHostMesh(), input, output, level, quads);
}

// False does not always mean that the output is untouched: data that came back without being newly
// made is still set on the handle, and only the answer is false.
bool MKMeshObject::AddObjectGroups(MKSubdivMesh* source, const MObject& input, MDataHandle& output, int level,
                                   bool quads)
{
    bool created = false;
    MObject data = AddObjectGroupsObject(source, input, level, quads, &created);
    if (data.isNull()) return false;
    output.set(data);
    return created;
}

// Makes the mesh data first, then rebuilds each polygon group of the input on it. A group that
// can't be carried over is skipped, and the data is returned all the same.
MObject MKMeshObject::AddObjectGroupsObject(MKSubdivMesh* source, const MObject& input, int level, bool quads,
                                            bool* created)
{
    if (created) *created = false;
    if (!source || !mesh) return MObject();
    std::vector<int> faceToPolygon;
    bool made = false;
    MObject data = source->CreateMeshDataObject(input, level, quads, &faceToPolygon, &made);
    if (data.isNull() || !made) return data;
    if (created) *created = true;
    // -1 stands for the last level, so with 3 levels it becomes 2. CreateMeshDataObject has
    // already been given the value as passed.
    if (level == -1) level = mesh->GetLevelCount() - 1;
    if (poly2Faces.empty()) StorePoly2Faces(input);

    MStatus st;
    MFnGeometryData in(input, &st);
    if (!st || in.objectGroupCount() == 0) return data;
    MFnGeometryData out(data);
    // The polygon count is the largest index plus one: {0, 0, 1, 1} gives 2. An empty map is
    // handled apart because max_element would then answer end(), which must not be dereferenced.
    const size_t outputPolygons = faceToPolygon.empty()
                                      ? 0
                                      : static_cast<size_t>(*std::max_element(faceToPolygon.begin(),
                                                                              faceToPolygon.end())) + 1;
    std::vector<uint8_t> taken(outputPolygons, 0);
    for (unsigned g = 0; g < in.objectGroupCount(); ++g) {
        MStatus idStatus;
        const unsigned id = in.objectGroup(g, &idStatus);
        if (!idStatus || in.objectGroupType(id) != MFn::kMeshPolygonComponent) continue;
        MObject component = in.objectGroupComponent(id);
        if (component.isNull() || !component.hasFn(MFn::kSingleIndexedComponent)) continue;
        MFnSingleIndexedComponent listed(component);
        if (listed.elementCount() < 1) continue;

        // A group's members go through three maps: input polygon to base triangles, those to faces
        // of the chosen level, and these to output polygons.
        std::vector<int> baseFaces;
        for (int e = 0; e < listed.elementCount(); ++e) {
            const int p = listed.element(e);
            if (p < 0 || p >= static_cast<int>(poly2Faces.size())) continue;
            baseFaces.insert(baseFaces.end(), poly2Faces[p].begin(), poly2Faces[p].end());
        }
        std::vector<int> levelFaces;
        source->GetLevelFacesOf(baseFaces, levelFaces, level);

        // Cleared for each group, since a polygon may belong to several. Within one group, faces
        // sharing a polygon must list it once: if faces 4 and 5 both map to polygon 2, only the
        // first appends it.
        std::fill(taken.begin(), taken.end(), 0);
        MIntArray elements;
        for (int f : levelFaces) {
            if (f < 0 || f >= static_cast<int>(faceToPolygon.size())) continue;
            const int polygon = faceToPolygon[f];
            if (polygon < 0 || taken[polygon]) continue;
            taken[polygon] = 1;
            elements.append(polygon);
        }

        MFnSingleIndexedComponent groupFn;
        MObject groupComponent = groupFn.create(MFn::kMeshPolygonComponent, &st);
        if (!st) {
            MGlobal::displayError("MKMeshObject: can not create kMeshPolygonComponent");
            continue;
        }
        if (!groupFn.addElements(elements)) {
            MGlobal::displayError("MKMeshObject: can not addElements");
            continue;
        }
        // The group keeps the id it has on the input, and it has to exist on the output before its
        // component can be set.
        if (!out.addObjectGroup(id)) {
            MGlobal::displayError("MKMeshObject: can not addObjectGroup");
            continue;
        }
        if (!out.setObjectGroupComponent(id, groupComponent)) {
            MGlobal::displayError("MKMeshObject: can not setObjectGroupComponent");
            continue;
        }
    }
    return data;
}
