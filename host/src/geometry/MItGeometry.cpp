/*
 * Walks the points of a mesh through a list of point numbers, indices_, and a cursor, pos_.
 * Construction runs bind(), which lists every point; the group constructor may then narrow that
 * list. Calls that touch geometry look it up again through meshGeomOf, asking for the writable
 * geometry only when they move points, and writers end with meshGeomChanged so that the owner
 * hears of the edit. Without a mesh the list stays empty, so a loop on isDone() ends at once.
 */
#include <reze/MItGeometry.h>

#include <algorithm>
#include "geometry/MeshGeom.h"

using reze::MeshGeom;

MItGeometry::MItGeometry(MDataHandle& h, unsigned int groupId, bool readOnly, MStatus* st) {
    bind(h.data(), readOnly);
    // A group id names an object group of the geometry: only its polygons' points are visited.
    if (MeshGeom* g = reze::meshGeomOf(geom_, false))
        for (auto& gr : g->groups)
            if (gr.id == groupId) {
                auto* c = dynamic_cast<reze::ComponentRec*>(gr.component.rec());
                // A complete or unreadable component leaves the full list from bind() in place, as
                // does a group id that is not found.
                if (!c || c->complete) break;
                // Flagging points first lists a point shared by several polygons once, in
                // ascending order. With quads (0,1,2,3) and (1,4,5,2), a group holding polygon 1
                // gives 1, 2, 4, 5.
                std::vector<char> used(g->points.size(), 0);
                for (int p : c->elements)
                    if (p >= 0 && p < g->numPolygons())
                        for (int k = 0; k < g->counts[p]; ++k) used[g->loop(p)[k]] = 1;
                indices_.clear();
                for (size_t v = 0; v < used.size(); ++v)
                    if (used[v]) indices_.push_back((int)v);
            }
    if (st) *st = geom_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MItGeometry::MItGeometry(MDataHandle& h, bool readOnly, MStatus* st) {
    bind(h.data(), readOnly);
    if (st) *st = geom_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MItGeometry::MItGeometry(const MObject& o, MStatus* st) {
    bind(o, false);
    if (st) *st = geom_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MItGeometry::MItGeometry(const MDagPath& p, MStatus* st) {
    // extendToShape() changes the path it is called on, so it works on a copy.
    MDagPath s = p;
    s.extendToShape();
    bind(s.node(), false);
    if (st) *st = geom_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

void MItGeometry::bind(const MObject& o, bool readOnly) {
    readOnly_ = readOnly;
    const MeshGeom* g = reze::meshGeomOf(o, false);
    // geom_ is set only past this test, which is why the constructors can report failure from
    // geom_.isNull().
    if (!g) return;
    geom_ = o;
    indices_.resize(g->points.size());
    for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = (int)i;
}

bool MItGeometry::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ >= indices_.size();
}

MStatus MItGeometry::next() {
    if (pos_ >= indices_.size()) return MStatus::kFailure;
    ++pos_;
    return MStatus::kSuccess;
}

MStatus MItGeometry::reset() {
    pos_ = 0;
    return MStatus::kSuccess;
}

int MItGeometry::index(MStatus* st) const {
    bool ok = pos_ < indices_.size();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? indices_[pos_] : -1;
}

int MItGeometry::count(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return (int)indices_.size();
}

MPoint MItGeometry::position(MSpace::Space, MStatus* st) const {
    const MeshGeom* g = reze::meshGeomOf(geom_, false);
    bool ok = g && pos_ < indices_.size();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? g->points[indices_[pos_]] : MPoint();
}

MStatus MItGeometry::setPosition(const MPoint& p, MSpace::Space) {
    MeshGeom* g = reze::meshGeomOf(geom_, true);
    if (!g || pos_ >= indices_.size()) return MStatus::kFailure;
    MPoint q = p;
    // Points are stored with w = 1, since readers use x, y and z directly.
    q.cartesianize();
    g->points.edit()[indices_[pos_]] = q;
    reze::meshGeomChanged(geom_);
    return MStatus::kSuccess;
}

MVector MItGeometry::normal(MSpace::Space, MStatus* st) const {
    const MeshGeom* g = reze::meshGeomOf(geom_, false);
    bool ok = g && pos_ < indices_.size();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? g->vertexNormal(indices_[pos_]) : MVector();
}

float MItGeometry::weight(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return 1.0f;
}

MStatus MItGeometry::allPositions(MPointArray& points, MSpace::Space) const {
    const MeshGeom* g = reze::meshGeomOf(geom_, false);
    if (!g) return MStatus::kFailure;
    points.clear();
    // Entry k belongs to indices_[k], the same order setAllPositions expects back.
    for (int i : indices_) points.append(g->points[i]);
    return MStatus::kSuccess;
}

MStatus MItGeometry::setAllPositions(const MPointArray& points, MSpace::Space) {
    MeshGeom* g = reze::meshGeomOf(geom_, true);
    // The array must match the visited points, not the whole mesh, and a mismatch is refused
    // before any point moves.
    if (!g || points.length() != indices_.size()) return MStatus::kInvalidParameter;
    for (size_t k = 0; k < indices_.size(); ++k) {
        MPoint q = points[(unsigned)k];
        q.cartesianize();
        g->points.edit()[indices_[k]] = q;
    }
    // One notice covers the whole batch.
    reze::meshGeomChanged(geom_);
    return MStatus::kSuccess;
}
