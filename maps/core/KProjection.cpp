/*
 * Keeps a list of cameras for one mesh and turns object-space points into image coordinates
 * through the active one. Each entry stores its transform with the mesh's bounding box in that
 * camera's frame, and the two are always replaced together. Entries are found by the caller's id,
 * and the activating methods clear all flags before setting one. The bounds are not refreshed when
 * the mesh changes, and the mesh is neither copied nor deleted here.
 */
#include "maps/core/KProjection.h"

#include <cmath>

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

KProjection::KProjection(KMesh* m) : mesh(m) {}

KProjection::~KProjection() = default;

bool KProjection::ComputeBounds(const KXform& transform, KPoint3& bmin, KPoint3& bmax) const
{
    if (!mesh || mesh->GetVertCount() == 0) return false;
    // Passing the transform makes the box that of the transformed vertices, the frame in which
    // ProjectPlanar compares.
    return mesh->GetBBox(bmin, bmax, &transform);
}

// The pointer leads into the vector, so it is invalid once an entry is added or the list cleared.
KProjectionEntry* KProjection::FindById(int id)
{
    for (KProjectionEntry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

void KProjection::DeactivateAll()
{
    for (KProjectionEntry& e : entries) e.active = false;
}

const KProjectionEntry* KProjection::FirstActive() const
{
    for (const KProjectionEntry& e : entries)
        if (e.active) return &e;
    return nullptr;
}

bool KProjection::AddEntry(const KXform& transform, float width, float height, float scaleX,
                           float scaleY, float spare, bool perspective, int id)
{
    KPoint3 bmin, bmax;
    if (!ComputeBounds(transform, bmin, bmax)) return false;
    // Ids stay unique because a known id is updated in place and this method is the only one that
    // appends.
    if (KProjectionEntry* e = FindById(id)) {
        e->transform = transform;
        e->boundsMin = bmin;
        e->boundsMax = bmax;
        return true;
    }
    KProjectionEntry e;
    e.boundsMin = bmin;
    e.boundsMax = bmax;
    e.transform = transform;
    e.id = id;
    e.active = false;
    e.width = width;
    e.height = height;
    e.scaleX = scaleX;
    e.scaleY = scaleY;
    e.spare = spare;
    e.perspective = perspective;
    entries.push_back(e);
    return true;
}

bool KProjection::ActivateEntry(const KXform& transform, float width, float height, float scaleX,
                                float scaleY, float spare, bool perspective, int id,
                                float tolerance)
{
    // Tested before the flags are cleared, so a missing or empty mesh leaves the active camera as
    // it was.
    if (!mesh || mesh->GetVertCount() == 0) return false;
    DeactivateAll();
    if (KProjectionEntry* e = FindById(id)) {
        // Within the tolerance even a changed image size or scale is ignored; the stored camera is
        // just made active again.
        if (!e->transform.IsNear(transform, tolerance)) {
            KPoint3 bmin, bmax;
            if (!ComputeBounds(transform, bmin, bmax)) return false;
            e->transform = transform;
            e->boundsMin = bmin;
            e->boundsMax = bmax;
            e->scaleX = scaleX;
            e->scaleY = scaleY;
            e->spare = spare;
            e->perspective = perspective;
            e->width = width;
            e->height = height;
        }
        e->active = true;
        return true;
    }
    if (!AddEntry(transform, width, height, scaleX, scaleY, spare, perspective, id)) return false;
    // The id was not found above, so AddEntry has appended and the last entry is the new one.
    entries.back().active = true;
    return true;
}

void KProjection::Clear() { entries.clear(); }

bool KProjection::SetActive(int index)
{
    // A bad index keeps the current active entry, whereas SetActiveById clears the flags even for
    // an unknown id.
    if (index < 0 || index >= static_cast<int>(entries.size())) return false;
    DeactivateAll();
    entries[index].active = true;
    return true;
}

bool KProjection::SetActiveById(int id)
{
    DeactivateAll();
    if (id == 0) return true;
    if (KProjectionEntry* e = FindById(id)) {
        e->active = true;
        return true;
    }
    return false;
}

const KProjectionEntry* KProjection::GetEntry(int index) const
{
    if (index < 0 || index >= static_cast<int>(entries.size())) return nullptr;
    return &entries[index];
}

// The two comparisons also cover a flat box: with lo equal to hi one of them returns before the
// division by zero. Otherwise 3 between 1 and 5 gives 0.5.
static float PlanarCoord(float q, float lo, float hi)
{
    if (q <= lo) return 0.0f;
    if (q >= hi) return 1.0f;
    return (q - lo) / (hi - lo);
}

bool KProjection::ProjectPlanar(const KPoint3& point, float& u, float& v) const
{
    const KProjectionEntry* e = FirstActive();
    if (!e) return false;
    KPoint3 q = e->transform.TransformPoint(point);
    u = PlanarCoord(q.x, e->boundsMin.x, e->boundsMax.x);
    v = PlanarCoord(q.y, e->boundsMin.y, e->boundsMax.y);
    return true;
}

bool KProjection::Project(const KPoint3& point, float& u, float& v) const
{
    const KProjectionEntry* e = FirstActive();
    if (!e) return false;
    KPoint3 q = e->transform.TransformPoint(point);
    // With width 200, scaleX 100 and q.x = 0.5, px is 50 and pu is (100 + 50) / 200 = 0.75; a
    // perspective camera at q.z = 2 halves px and gives 0.625. v is flipped, unlike in
    // ProjectPlanar, and neither value is clamped, so points beside the image fall outside [0, 1].
    float px = e->scaleX * q.x;
    float py = e->scaleY * q.y;
    if (e->perspective) {
        px /= q.z;
        py /= q.z;
    }
    float pu = (0.5f * e->width + px) / e->width;
    float pv = 1.0f - (0.5f * e->height + py) / e->height;
    // A point on the camera plane of a perspective camera (or an image of
    // size 0) has no image position; say so instead of handing out
    // infinities.
    if (!std::isfinite(pu) || !std::isfinite(pv)) return false;
    u = pu;
    v = pv;
    return true;
}

}  // namespace DorvantaSDK
