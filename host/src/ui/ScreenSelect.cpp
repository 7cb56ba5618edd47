// Selection from the screen: which objects the active view shows at a point or inside a rectangle.
#include <reze/MGlobal.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <reze/MBoundingBox.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
#include <reze/MPointArray.h>
#include <reze/MPxLocatorNode.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/Records.h"
#include "geometry/MeshGeom.h"
#include <reze/M3dView.h>
#include "ui/Camera.h"
#include "ui/ScreenSelect.h"
#include "ui/SceneDraw.h"
#include "ui/Views.h"

namespace reze {

// Turns a pixel or a rectangle of the active view into a change of the active selection. Both
// selectFromScreen forms end in select, which walks the visible shapes and projects their points
// into the window. For whole objects it tests those points and triangles itself and collects
// transforms; in component mode pickFaces gathers faces per mesh and applyFaces merges them into
// the current list. The state returned here decides between the two paths. A pick that fails
// returns before the active list is touched.
SelectState& selectState() {
    static SelectState s;
    return s;
}

namespace {

// A point in window pixels with its window depth; when ok is false the other values must not be
// used.
struct Projected {
    double x, y, depth;
    bool ok;
};

// Holds one view's matrices and size for the length of a pick. Points are row vectors, so the
// shape's world matrix is applied on the right, before the view's own matrices.
struct Projector {
    MMatrix mv, proj;
    int w, h;
    Projected operator()(const MPoint& local, const MMatrix& world) const {
        Projected p{0, 0, 0, false};
        p.ok = projectToWindow(mv, proj, w, h, local * world, p.x, p.y, &p.depth);
        return p;
    }
};

// Depth of the nearest point of a triangle under (x, y), or +inf.
double triangleHit(const Projected& a, const Projected& b, const Projected& c, double x, double y) {
    // One corner that did not project drops the whole triangle; nothing is clipped.
    if (!a.ok || !b.ok || !c.ok) return std::numeric_limits<double>::infinity();
    // Twice the signed area. Dividing by it makes the weights independent of winding. With a
    // (0,0), b (10,0), c (0,10) and the point (2,3), d is 100 and the weights come to 0.5, 0.2 and
    // 0.3.
    double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    // A triangle seen edge-on has no area to hit and would divide by almost zero.
    if (std::fabs(d) < 1e-12) return std::numeric_limits<double>::infinity();
    double l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
    double l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
    double l3 = 1.0 - l1 - l2;
    // Zero weights pass, so a point exactly on an edge counts as a hit.
    if (l1 < 0 || l2 < 0 || l3 < 0) return std::numeric_limits<double>::infinity();
    return l1 * a.depth + l2 * b.depth + l3 * c.depth;
}

// The points that stand for a shape on the screen and, for meshes, its triangles.
void shapePoints(const VisibleShape& s, MPointArray& pts, std::vector<int>& tris) {
    if (s.kind == VisibleShape::kMesh) {
        MFnMesh fn(s.path);
        fn.getPoints(pts, MSpace::kObject);
        MIntArray loop;
        for (int p = 0; p < fn.numPolygons(); ++p) {
            if (!fn.getPolygonVertices(p, loop)) continue;
            // Fans the polygon from its first corner: a loop 0 1 2 3 gives the triangles 0 1 2 and
            // 0 2 3.
            for (unsigned int k = 2; k < loop.length(); ++k) {
                int t[3] = {loop[0], loop[k - 1], loop[k]};
                bool ok = true;
                // Callers index their projected points with these numbers unchecked, so a triangle
                // with a bad index is left out here.
                for (int i : t) ok = ok && i >= 0 && (unsigned int)i < pts.length();
                if (ok) tris.insert(tris.end(), t, t + 3);
            }
        }
        return;
    }
    MBoundingBox box;
    bool bounded = false;
    if (s.kind == VisibleShape::kLocator) {
        auto* l = static_cast<MPxLocatorNode*>(s.node->px);
        bounded = l->isBounded();
        if (bounded) box = l->boundingBox();
    } else if (s.kind == VisibleShape::kPluginShape) {
        auto* sh = static_cast<MPxSurfaceShape*>(s.node->px);
        bounded = sh->isBounded();
        if (bounded) box = sh->boundingBox();
    }
    // Without a box of some size the local origin stands for the shape. It brings no triangles, so
    // a click has to land near that point.
    if (!bounded || box.width() + box.height() + box.depth() <= 0.0) {
        pts.append(MPoint(0, 0, 0));
        return;
    }
    MPoint a = box.min(), b = box.max();
    // The bits of i choose the corner: i = 5 takes the maximum x, the minimum y and the maximum z.
    for (int i = 0; i < 8; ++i) pts.append(MPoint(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z));
    // The box's faces as triangles, so that a click inside it hits.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto& f : faces) tris.insert(tris.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
}

// Faces of each mesh: the faces picked, as one polygon component per mesh shape.
using FacePicks = std::vector<std::pair<MObject, std::vector<int>>>;

bool hilited(const VisibleShape& s) {
    // An empty hilite list lets every mesh through; otherwise naming either the shape or its
    // transform is enough.
    const MSelectionList& h = Host::get().hilite;
    return h.isEmpty() || h.hasItem(s.path.node()) || h.hasItem(s.path.transform());
}

// The faces whose centre the view shows inside the rectangle (hidden ones are not taken: the
// centre must not lie behind what the view drew there), or the nearest face under a point.
MStatus pickFaces(View& v, int x0, int y0, int x1, int y1, bool point, FacePicks& out) {
    M3dView view(v.index);
    std::vector<float> depth((size_t)v.width() * v.height(), 1.0f);
    // The rectangle needs a fresh draw so that the depths read match the scene as it is now. A
    // point pick only compares faces with each other and never reads the buffer.
    if (!point) {
        if (!view.refresh(false, true)) return MStatus::kFailure;
        if (!view.readDepthBuffer(depth.data(), (unsigned int)depth.size())) return MStatus::kFailure;
    }
    Projector pr{v.modelView(), v.projection(), v.width(), v.height()};
    // The corners may come in any order. The upper bounds are exclusive, hence the added one: x
    // from 10 to 12 takes centres from 10 up to, but not including, 13.
    double minX = std::min(x0, x1), maxX = std::max(x0, x1) + 1, minY = std::min(y0, y1), maxY = std::max(y0, y1) + 1;
    const double px = x0 + 0.5, py = y0 + 0.5;
    double nearestDepth = std::numeric_limits<double>::infinity();
    MObject nearestMesh;
    int nearestFace = -1;
    SceneDraw::forEachVisibleShape(v, [&](const VisibleShape& s) {
        if (s.kind != VisibleShape::kMesh || !hilited(s)) return;
        MFnMesh fn(s.path);
        MPointArray pts;
        fn.getPoints(pts, MSpace::kObject);
        std::vector<Projected> sp(pts.length());
        for (unsigned int i = 0; i < pts.length(); ++i) sp[i] = pr(pts[i], s.world);
        std::vector<int> faces;
        MIntArray loop;
        for (int f = 0; f < fn.numPolygons(); ++f) {
            if (!fn.getPolygonVertices(f, loop) || loop.length() < 3) continue;
            bool okIdx = true;
            // The whole loop is checked before any use, as its numbers index both the points and
            // their projections.
            for (unsigned int k = 0; k < loop.length(); ++k) okIdx = okIdx && loop[k] >= 0 && (unsigned int)loop[k] < pts.length();
            if (!okIdx) continue;
            if (point) {
                for (unsigned int k = 2; k < loop.length(); ++k) {
                    double d = triangleHit(sp[loop[0]], sp[loop[k - 1]], sp[loop[k]], px, py);
                    // The nearest values live outside the callback, so faces compete across all
                    // meshes. A miss is infinite and never passes, and on a tie the first face
                    // found stays.
                    if (d < nearestDepth) {
                        nearestDepth = d;
                        nearestMesh = s.path.node();
                        nearestFace = f;
                    }
                }
                continue;
            }
            MPoint c(0, 0, 0);
            // The centre is the plain average of the corners, taken in object space and projected
            // afterwards.
            for (unsigned int k = 0; k < loop.length(); ++k) c = c + MVector(pts[loop[k]].x, pts[loop[k]].y, pts[loop[k]].z);
            c = MPoint(c.x / loop.length(), c.y / loop.length(), c.z / loop.length());
            Projected cp = pr(c, s.world);
            if (!cp.ok || cp.x < minX || cp.x >= maxX || cp.y < minY || cp.y >= maxY) continue;
            int ix = (int)std::floor(cp.x), iy = (int)std::floor(cp.y);
            // The rectangle may reach past the view's edge; this keeps the depth index inside the
            // buffer.
            if (ix < 0 || iy < 0 || ix >= v.width() || iy >= v.height()) continue;
            // Compared as distances: window depths crowd together far from the eye.
            double drawn = v.camera->eyeDistance(depth[(size_t)iy * v.width() + ix]);
            double mine = v.camera->eyeDistance(cp.depth);
            // The slack lets a face pass against its own drawn depth despite rounding. It grows
            // with distance: 0.05 at 50 units, but never less than 0.001.
            if (mine > drawn + 1e-3 * std::max(1.0, drawn)) continue;
            faces.push_back(f);
        }
        if (!faces.empty()) out.push_back({s.path.node(), faces});
    });
    if (point && nearestFace >= 0) out.push_back({nearestMesh, {nearestFace}});
    return MStatus::kSuccess;
}

// Applies picked faces to the active list as the adjustment says, face by face.
MStatus applyFaces(const FacePicks& picks, MGlobal::ListAdjustment mode) {
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    MSelectionList result;
    if (mode == MGlobal::kReplaceList) {
        // Objects stay hilited; the faces replace what was selected.
        active.clear();
    }
    auto facesOf = [](const MObject& comp) {
        std::vector<int> out;
        auto* c = dynamic_cast<ComponentRec*>(comp.rec());
        if (c) out = c->elements;
        return out;
    };
    std::vector<std::pair<MObject, std::vector<int>>> merged;
    // Face components are taken apart into one entry each; all other items go to the result
    // untouched.
    for (auto& it : active.items()) {
        if (!it.component.isNull() && it.component.apiType() == MFn::kMeshPolygonComponent)
            merged.push_back({it.node, facesOf(it.component)});
        else
            result.items().push_back(it);
    }
    for (auto& p : picks) {
        auto m = std::find_if(merged.begin(), merged.end(), [&](auto& e) { return e.first == p.first; });
        if (m == merged.end()) {
            merged.push_back({p.first, {}});
            // Adding an entry may move the vector's storage, so the iterator is taken afresh.
            m = merged.end() - 1;
        }
        std::vector<int>& cur = m->second;
        for (int f : p.second) {
            auto at = std::find(cur.begin(), cur.end(), f);
            // With faces 3 and 5 selected and 5 and 7 picked, XOR leaves 3 and 7, removal leaves
            // 3, and the other modes give 3, 5 and 7.
            if (mode == MGlobal::kRemoveFromList || (mode == MGlobal::kXORWithList && at != cur.end())) {
                if (at != cur.end()) cur.erase(at);
            } else if (at == cur.end()) {
                cur.push_back(f);
            }
        }
    }
    for (auto& m : merged) {
        // A mesh whose last face was removed drops out of the list instead of staying with an
        // empty component.
        if (m.second.empty()) continue;
        std::sort(m.second.begin(), m.second.end());
        auto c = std::make_shared<ComponentRec>(MFn::kMeshPolygonComponent);
        c->elements = m.second;
        MSelectionList::Item item;
        item.node = m.first;
        item.component = MObject(c);
        result.items().push_back(item);
    }
    // The adjustment is already worked into the result, so it replaces the list whatever the mode
    // was.
    return MGlobal::setActiveSelectionList(result, MGlobal::kReplaceList);
}

MStatus select(int x0, int y0, int x1, int y1, bool point, MGlobal::ListAdjustment mode) {
    Ui* ui = Ui::instance();
    View* v = ui ? ui->activeView() : nullptr;
    if (!v || !v->camera) return MStatus::kFailure;
    if (selectState().componentMode) {
        // With faces switched off, component mode picks nothing; it does not fall back to whole
        // objects.
        if (!selectState().facets) return MGlobal::setActiveSelectionList(MSelectionList(), mode);
        FacePicks picks;
        MStatus st = pickFaces(*v, x0, y0, x1, y1, point, picks);
        if (!st) return st;
        return applyFaces(picks, mode);
    }
    Projector pr{v->modelView(), v->projection(), v->width(), v->height()};
    double minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    // A click counts at the centre of its pixel and catches points a few pixels away.
    const double px = x0 + 0.5, py = y0 + 0.5, reach = 4.0;
    MSelectionList hits;
    MObject nearest;
    double nearestDepth = std::numeric_limits<double>::infinity();
    SceneDraw::forEachVisibleShape(*v, [&](const VisibleShape& s) {
        MPointArray pts;
        std::vector<int> tris;
        shapePoints(s, pts, tris);
        std::vector<Projected> sp(pts.length());
        // Projections keep the order of the points, so the triangle numbers index them directly.
        for (unsigned int i = 0; i < pts.length(); ++i) sp[i] = pr(pts[i], s.world);
        MObject xf = s.path.transform();
        if (point) {
            double best = std::numeric_limits<double>::infinity();
            for (size_t t = 0; t + 2 < tris.size(); t += 3)
                best = std::min(best, triangleHit(sp[tris[t]], sp[tris[t + 1]], sp[tris[t + 2]], px, py));
            // Points near the click compete by depth with the triangles, which makes shapes
            // without triangles clickable. A click on pixel 100 counts at 100.5 and catches points
            // from 96.5 to 104.5.
            for (auto& p : sp)
                if (p.ok && std::fabs(p.x - px) <= reach && std::fabs(p.y - py) <= reach) best = std::min(best, p.depth);
            // Strictly nearer wins, so at equal depth the shape met first in the walk is kept.
            if (best < nearestDepth) {
                nearestDepth = best;
                nearest = xf;
            }
        } else {
            // One projected point inside the rectangle and between the near and far planes takes
            // the object; triangles play no part. The added one covers the last pixel's full
            // width.
            for (auto& p : sp)
                if (p.ok && p.depth >= 0 && p.depth <= 1 && p.x >= minX && p.x <= maxX + 1 && p.y >= minY &&
                    p.y <= maxY + 1) {
                    hits.add(xf);
                    break;
                }
        }
    });
    // After a miss the list is still applied, empty, so that the mode decides what a click on
    // nothing does.
    if (point && !nearest.isNull()) hits.add(nearest);
    return MGlobal::setActiveSelectionList(hits, mode);
}

}  // namespace

}  // namespace reze

MStatus MGlobal::selectFromScreen(const short& x, const short& y, ListAdjustment mode, SelectionMethod) {
    return reze::select(x, y, x, y, true, mode);
}

// Equal corners here still mean a rectangle, one pixel in size, not a click: the flag passed on
// decides, not the coordinates.
MStatus MGlobal::selectFromScreen(const short& startX, const short& startY, const short& endX, const short& endY,
                                  ListAdjustment mode, SelectionMethod) {
    return reze::select(startX, startY, endX, endY, false, mode);
}
