#pragma once

#include <vector>

#include "core/foundation/KPoint3.h"
#include "core/foundation/KXform.h"

namespace DorvantaSDK {

class KMesh;

// One camera that the mesh can be projected through.
struct KProjectionEntry {
    KPoint3 boundsMin;   // bounding box of the mesh in the camera's frame
    KPoint3 boundsMax;
    KXform transform;    // object space to camera space
    int id = 0;          // the caller's identifier of the camera
    bool active = false;
    float width = 0.0f;  // image size
    float height = 0.0f;
    float scaleX = 0.0f; // image units per camera unit
    float scaleY = 0.0f;
    float spare = 0.0f;  // kept for the caller, never read
    bool perspective = false;
};

// A list of camera projections of one mesh. Object-space points map to image
// coordinates (u, v) through the first active entry, either planar inside the
// mesh's bounding box as the camera sees it or through the camera's image
// plane.
class KProjection {
public:
    explicit KProjection(KMesh* mesh);
    virtual ~KProjection();

    // Adds a camera, or moves the transform and bounds of the camera that
    // already carries this id (its other values stay). The new entry is
    // inactive. False without a mesh or without vertices.
    bool AddEntry(const KXform& transform, float width, float height, float scaleX, float scaleY,
                  float spare, bool perspective, int id);

    // Makes the camera with this id the only active one, adding it when it is
    // new. An existing camera whose transform is within the tolerance keeps
    // its stored values.
    bool ActivateEntry(const KXform& transform, float width, float height, float scaleX,
                       float scaleY, float spare, bool perspective, int id, float tolerance);

    void Clear();
    bool SetActive(int index);
    // Id 0 deactivates every entry and answers true.
    bool SetActiveById(int id);

    bool ProjectPlanar(const KPoint3& point, float& u, float& v) const;
    bool Project(const KPoint3& point, float& u, float& v) const;

    int GetEntryCount() const { return static_cast<int>(entries.size()); }
    // Null for an index outside the list.
    const KProjectionEntry* GetEntry(int index) const;
    KMesh* GetMesh() const { return mesh; }

private:
    bool ComputeBounds(const KXform& transform, KPoint3& bmin, KPoint3& bmax) const;
    const KProjectionEntry* FirstActive() const;
    void DeactivateAll();
    KProjectionEntry* FindById(int id);

    KMesh* mesh;
    std::vector<KProjectionEntry> entries;
};

}  // namespace DorvantaSDK
