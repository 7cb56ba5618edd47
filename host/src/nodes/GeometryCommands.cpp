// MEL commands of the geometry part: deformer insertion, polygon primitives and edge smoothing.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <reze/MDagModifier.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MItDependencyGraph.h>
#include <reze/MPlugArray.h>
#include <reze/MStringArray.h>
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/GeometryCommands.h"
#include "nodes/MelArgs.h"
#include "nodes/MeshNode.h"
#include "geometry/MeshGeom.h"

namespace reze {

namespace {

MPlug plugOf(const MObject& node, const char* name) { return MFnDependencyNode(node).findPlug(name); }

// The mesh shape an object name or selection item stands for (a transform stands for its shape).
MObject meshShapeOf(const MObject& o) {
    if (o.hasFn(MFn::kMesh)) return o;
    MDagPath p;
    if (!MDagPath::getAPathTo(o, p)) return MObject();
    if (!p.extendToShape() || !p.hasFn(MFn::kMesh)) return MObject();
    return p.node();
}

std::shared_ptr<NodeRec> parentOf(const MObject& shape) {
    auto ps = Dag::get().parents(nodeOf(shape));
    return ps.empty() ? nullptr : ps[0];
}

// ------------------------------------------------------------------ deformer -type

// Whether a tweak node lies upstream of the plug's node, the node itself included.
bool hasTweakUpstream(MPlug source) {
    MObject start = source.node();
    for (MItDependencyGraph it(start, MFn::kTweak, MItDependencyGraph::kUpstream); !it.isDone(); it.next())
        return true;
    return false;
}

// Wires one stage of a deformation chain: source -> groupParts -> the deformer's first input,
// with the groupId on both; answers the deformer's first output.
MPlug wireStage(MDagModifier& mod, const MPlug& source, const MObject& def, const MObject& gid, const MObject& gp) {
    mod.connect(source, plugOf(gp, "inputGeometry"));
    mod.connect(plugOf(gid, "groupId"), plugOf(gp, "groupId"));
    MPlug din = plugOf(def, "input").elementByLogicalIndex(0);
    mod.connect(plugOf(gid, "groupId"), din.child(1));
    mod.connect(plugOf(gp, "outputGeometry"), din.child(0));
    return plugOf(def, "outputGeometry").elementByLogicalIndex(0);
}

MStatus deformerCmd(Mel& m, const std::vector<MelValue>& words, MelValue& result) {
    MelArgs a;
    if (!a.read(m, "deformer", words, {{"type", "type", 1}, {"n", "name", 1}})) return MStatus::kFailure;
    std::string type = a.str("type");
    Graph& g = m.host().graph();
    NodeType* t = g.nodeType(type);
    if (type.empty()) return m.fail("deformer: The -type flag is required.");
    if (!t || !t->creator || !t->isA(g.nodeType("geometryFilter")))
        return m.fail("deformer: Unknown deformer type: " + type);

    std::vector<MObject> meshes;
    std::vector<std::string> names = a.positionalStrings();
    if (names.empty()) {
        for (auto& it : m.host().selection.items()) meshes.push_back(meshShapeOf(it.node));
    } else {
        for (auto& n : names) {
            auto rec = g.findNode(n);
            if (!rec) return m.fail("deformer: No object matches name: " + n);
            meshes.push_back(meshShapeOf(MObject(rec)));
        }
    }
    meshes.erase(std::remove_if(meshes.begin(), meshes.end(), [](const MObject& o) { return o.isNull(); }), meshes.end());
    if (meshes.empty()) return m.fail("deformer: No deformable objects selected.");
    MObject shape = meshes[0];
    MPlug inMesh = plugOf(shape, "inMesh");

    auto mod = std::make_shared<MDagModifier>();
    MObject def = mod->MDGModifier::createNode(MString(type));
    if (a.has("name")) mod->renameNode(def, MString(a.str("name")));
    MPlug source;
    MObject orig;
    MPlugArray feeding;
    bool history = inMesh.connectedTo(feeding, true, false) && feeding.length() > 0;
    if (history) {
        // The mesh has history: the new deformer goes between it and the mesh.
        source = feeding[0];
        mod->disconnect(source, inMesh);
    } else {
        // First deformer: the mesh's geometry moves to an intermediate "Orig" shape.
        auto xf = parentOf(shape);
        mod->createNode(MString("mesh"), xf ? MObject(xf) : MObject());
        orig = mod->lastCreated();
        std::string shapeName = MFnDependencyNode(shape).name().str();
        mod->renameNode(orig, MString(shapeName + "Orig"));
    }
    // A chain without a tweak node gets one first, with its own groupParts and groupId.
    if (!history || (type != "tweak" && !hasTweakUpstream(source))) {
        MObject tweak = mod->MDGModifier::createNode(MString("tweak"));
        MObject gid = mod->MDGModifier::createNode(MString("groupId"));
        MObject gp = mod->MDGModifier::createNode(MString("groupParts"));
        mod->doIt();   // the nodes must exist before their plugs are wired
        if (!orig.isNull()) source = plugOf(orig, "worldMesh").elementByLogicalIndex(0);
        source = wireStage(*mod, source, tweak, gid, gp);
    }
    MObject gid = mod->MDGModifier::createNode(MString("groupId"));
    MObject gp = mod->MDGModifier::createNode(MString("groupParts"));
    MStatus st = mod->doIt();
    if (!st) return m.fail("deformer: " + st.errorString().str());
    if (!orig.isNull()) {
        // The Orig shape takes the mesh's own geometry and hides.
        auto* from = dynamic_cast<MeshNode*>(nodeOf(shape)->px);
        auto* to = dynamic_cast<MeshNode*>(nodeOf(orig)->px);
        if (from && to) to->own->shareGeom(*from->own);
        plugOf(orig, "intermediateObject").setValue(true);
    }
    mod->connect(wireStage(*mod, source, def, gid, gp), inMesh);
    st = mod->doIt();
    if (!st) {
        mod->undoIt();
        return m.fail("deformer: " + st.errorString().str());
    }
    recordEdit(m.host(), "deformer -type " + type, [mod] { return mod->doIt(); }, [mod] { return mod->undoIt(); });
    result = MelValue::ofStrings({MFnDependencyNode(def).name().str()});
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ polygon primitives

struct Prim {
    std::vector<MPoint> pts;
    std::vector<int> counts, connects;
    std::vector<float> u, v;
    std::vector<int> uvIds;   // one per face-vertex
};

void quad(Prim& p, int a, int b, int c, int d, int ua, int ub, int uc, int ud) {
    p.counts.push_back(4);
    for (int x : {a, b, c, d}) p.connects.push_back(x);
    for (int x : {ua, ub, uc, ud}) p.uvIds.push_back(x);
}

Prim makePlane(double w, double h, int sx, int sy) {
    Prim p;
    for (int j = 0; j <= sy; ++j)
        for (int i = 0; i <= sx; ++i) {
            p.pts.emplace_back(-w / 2 + w * i / sx, 0.0, h / 2 - h * j / sy);
            p.u.push_back((float)i / sx);
            p.v.push_back((float)j / sy);
        }
    auto at = [&](int i, int j) { return j * (sx + 1) + i; };
    for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i) {
            int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            quad(p, a, b, c, d, a, b, c, d);
        }
    return p;
}

Prim makeCube(double w, double h, double d) {
    Prim p;
    double x = w / 2, y = h / 2, z = d / 2;
    const double c[8][3] = {{-x, -y, z}, {x, -y, z}, {-x, y, z}, {x, y, z}, {-x, y, -z}, {x, y, -z}, {-x, -y, -z}, {x, -y, -z}};
    for (auto& q : c) p.pts.emplace_back(q[0], q[1], q[2]);
    // The unfolded cross: a column of four faces and two side faces, 14 UVs.
    const float uv[14][2] = {{0.375f, 0}, {0.625f, 0}, {0.375f, 0.25f}, {0.625f, 0.25f}, {0.375f, 0.5f},
                             {0.625f, 0.5f}, {0.375f, 0.75f}, {0.625f, 0.75f}, {0.375f, 1}, {0.625f, 1},
                             {0.875f, 0}, {0.875f, 0.25f}, {0.125f, 0}, {0.125f, 0.25f}};
    for (auto& q : uv) {
        p.u.push_back(q[0]);
        p.v.push_back(q[1]);
    }
    quad(p, 0, 1, 3, 2, 0, 1, 3, 2);      // front
    quad(p, 2, 3, 5, 4, 2, 3, 5, 4);      // top
    quad(p, 4, 5, 7, 6, 4, 5, 7, 6);      // back
    quad(p, 6, 7, 1, 0, 6, 7, 9, 8);      // bottom
    quad(p, 1, 7, 5, 3, 1, 10, 11, 3);    // right
    quad(p, 6, 0, 2, 4, 12, 0, 2, 13);    // left
    return p;
}

// A cube cut into sx, sy, sz parts along x, y, z. Each side is a grid whose corners are shared
// with its neighbours; its UVs fill that side's square of the unfolded cross.
Prim makeSubdividedCube(double w, double h, double d, int sx, int sy, int sz) {
    Prim p;
    std::map<std::array<int, 3>, int> index;
    auto vertex = [&](int i, int j, int k) {
        auto it = index.find({i, j, k});
        if (it != index.end()) return it->second;
        int id = (int)p.pts.size();
        index[{i, j, k}] = id;
        p.pts.emplace_back(-w / 2 + w * i / sx, -h / 2 + h * j / sy, -d / 2 + d * k / sz);
        return id;
    };
    struct Side {
        // lattice point of grid corner (a, b); the two directions give the outward winding
        std::function<std::array<int, 3>(int, int)> at;
        int na, nb;
        float u0, v0;
    };
    const Side sides[] = {
        {[&](int a, int b) { return std::array<int, 3>{a, b, sz}; }, sx, sy, 0.375f, 0.0f},    // front
        {[&](int a, int b) { return std::array<int, 3>{b, sy, a}; }, sz, sx, 0.375f, 0.25f},   // top
        {[&](int a, int b) { return std::array<int, 3>{b, a, 0}; }, sy, sx, 0.375f, 0.5f},     // back
        {[&](int a, int b) { return std::array<int, 3>{a, 0, b}; }, sx, sz, 0.375f, 0.75f},         // bottom
        {[&](int a, int b) { return std::array<int, 3>{sx, a, b}; }, sy, sz, 0.625f, 0.0f},    // right
        {[&](int a, int b) { return std::array<int, 3>{0, b, a}; }, sz, sy, 0.125f, 0.0f},          // left
    };
    for (const Side& side : sides) {
        int uvBase = (int)p.u.size();
        for (int b = 0; b <= side.nb; ++b)
            for (int a = 0; a <= side.na; ++a) {
                p.u.push_back(side.u0 + 0.25f * (float)a / (float)side.na);
                p.v.push_back(side.v0 + 0.25f * (float)b / (float)side.nb);
            }
        auto uv = [&](int a, int b) { return uvBase + b * (side.na + 1) + a; };
        auto vx = [&](int a, int b) {
            auto l = side.at(a, b);
            return vertex(l[0], l[1], l[2]);
        };
        for (int b = 0; b < side.nb; ++b)
            for (int a = 0; a < side.na; ++a)
                quad(p, vx(a, b), vx(a + 1, b), vx(a + 1, b + 1), vx(a, b + 1), uv(a, b), uv(a + 1, b), uv(a + 1, b + 1),
                     uv(a, b + 1));
    }
    return p;
}

Prim makeSphere(double r, int sx, int sy) {
    Prim p;
    const double pi = 3.14159265358979323846;
    // Rings between the poles, then the two poles.
    for (int j = 1; j < sy; ++j) {
        double phi = pi * j / sy;
        for (int i = 0; i < sx; ++i) {
            double th = 2 * pi * i / sx;
            p.pts.emplace_back(r * std::sin(phi) * std::cos(th), -r * std::cos(phi), r * std::sin(phi) * -std::sin(th));
        }
    }
    int south = (int)p.pts.size();
    p.pts.emplace_back(0.0, -r, 0.0);
    int north = (int)p.pts.size();
    p.pts.emplace_back(0.0, r, 0.0);
    // UVs: a (sx+1) x (sy-1) grid (the seam column doubled), then one UV per pole triangle.
    for (int j = 1; j < sy; ++j)
        for (int i = 0; i <= sx; ++i) {
            p.u.push_back((float)i / sx);
            p.v.push_back((float)j / sy);
        }
    auto vtx = [&](int i, int j) { return (j - 1) * sx + (i % sx); };
    auto uvi = [&](int i, int j) { return (j - 1) * (sx + 1) + i; };
    for (int j = 1; j < sy - 1; ++j)
        for (int i = 0; i < sx; ++i)
            quad(p, vtx(i, j), vtx(i + 1, j), vtx(i + 1, j + 1), vtx(i, j + 1), uvi(i, j), uvi(i + 1, j),
                 uvi(i + 1, j + 1), uvi(i, j + 1));
    for (int i = 0; i < sx; ++i) {
        int us = (int)p.u.size();
        p.u.push_back((i + 0.5f) / sx);
        p.v.push_back(0.0f);
        p.counts.push_back(3);
        for (int x : {vtx(i + 1, 1), vtx(i, 1), south}) p.connects.push_back(x);
        for (int x : {uvi(i + 1, 1), uvi(i, 1), us}) p.uvIds.push_back(x);
        int un = (int)p.u.size();
        p.u.push_back((i + 0.5f) / sx);
        p.v.push_back(1.0f);
        p.counts.push_back(3);
        for (int x : {vtx(i, sy - 1), vtx(i + 1, sy - 1), north}) p.connects.push_back(x);
        for (int x : {uvi(i, sy - 1), uvi(i + 1, sy - 1), un}) p.uvIds.push_back(x);
    }
    return p;
}

// Regular polyhedra for polyPrimitive: type 0 octahedron, otherwise a tetrahedron.
Prim makePolyhedron(double r, int type) {
    Prim p;
    if (type == 0) {
        const double c[6][3] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
        for (auto& q : c) p.pts.emplace_back(q[0], q[1], q[2]);
        const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
        for (auto& t : f) {
            p.counts.push_back(3);
            for (int x : t) p.connects.push_back(x);
        }
    } else {
        double s = r / std::sqrt(3.0);
        const double c[4][3] = {{s, s, s}, {-s, -s, s}, {-s, s, -s}, {s, -s, -s}};
        for (auto& q : c) p.pts.emplace_back(q[0], q[1], q[2]);
        const int f[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
        for (auto& t : f) {
            p.counts.push_back(3);
            for (int x : t) p.connects.push_back(x);
        }
    }
    // One small UV triangle per face, laid out in a row.
    int nf = (int)p.counts.size();
    for (int k = 0; k < nf; ++k) {
        float x0 = (float)k / nf, x1 = (float)(k + 1) / nf;
        for (auto uv : {std::make_pair(x0, 0.0f), std::make_pair(x1, 0.0f), std::make_pair((x0 + x1) / 2, 1.0f)}) {
            p.uvIds.push_back((int)p.u.size());
            p.u.push_back(uv.first);
            p.v.push_back(uv.second);
        }
    }
    return p;
}

MStatus buildPrimitive(Mel& m, const char* cmd, const Prim& prim, const std::string& name, const std::string& base,
                       MelValue& result) {
    MFloatPointArray pts;
    for (auto& q : prim.pts) pts.append(MFloatPoint((float)q.x, (float)q.y, (float)q.z));
    MIntArray counts, connects, uvCounts, uvIds;
    counts.vec() = prim.counts;
    connects.vec() = prim.connects;
    uvIds.vec() = prim.uvIds;
    uvCounts.vec() = prim.counts;
    MFloatArray u, v;
    u.vec() = prim.u;
    v.vec() = prim.v;
    MFnMesh fn;
    MStatus st;
    MObject top = fn.create((int)pts.length(), (int)counts.length(), pts, counts, connects, MObject::kNullObj, &st);
    if (!st) return m.fail(std::string(cmd) + ": could not create the mesh");
    fn.setUVs(u, v);
    fn.assignUVs(uvCounts, uvIds);
    MObject shape = fn.object();
    // Names: "pPlane1" above "pPlaneShape1", or the given name above "<name>Shape".
    Graph& g = m.host().graph();
    std::string tn = g.uniqueName(name.empty() ? base + "1" : name, nodeOf(top));
    MFnDependencyNode(top).setName(MString(tn));
    MFnDependencyNode(shape).setName(MString(name.empty() ? base + "Shape" + tn.substr(base.size()) : tn + "Shape"));
    auto topRec = sharedNode(top);
    auto shapeRec = sharedNode(shape);
    m.host().selection.clear();
    m.host().selection.add(top);
    recordEdit(
        m.host(), cmd,
        [topRec, shapeRec] {
            Graph& gr = Host::get().graph();
            gr.addNode(topRec, false);
            gr.addNode(shapeRec, false);
            return Dag::get().addChild(topRec.get(), shapeRec.get());
        },
        [topRec, shapeRec] {
            Graph& gr = Host::get().graph();
            Dag::get().forget(shapeRec.get());
            gr.removeNode(shapeRec, nullptr);
            Dag::get().forget(topRec.get());
            gr.removeNode(topRec, nullptr);
            return MStatus(MStatus::kSuccess);
        });
    result = MelValue::ofStrings({MFnDependencyNode(top).name().str(), MFnDependencyNode(shape).name().str()});
    return MStatus::kSuccess;
}

// The most parts a primitive's side is cut into.
constexpr int kMaxSubdivisions = 1000;

// A whole count within [lo, kMaxSubdivisions]; anything else fails the command.
bool count(Mel& m, const char* cmd, const MelArgs& a, const char* flag, int def, int lo, int& out) {
    double n = a.num(flag, def);
    if (!(n >= lo && n <= kMaxSubdivisions) || n != std::floor(n)) {
        m.fail(std::string(cmd) + ": -" + flag + " must be a whole number from " + std::to_string(lo) + " to " +
               std::to_string(kMaxSubdivisions) + ".");
        return false;
    }
    out = (int)n;
    return true;
}

// A finite size above zero; anything else fails the command.
bool size(Mel& m, const char* cmd, const MelArgs& a, const char* flag, double& out) {
    out = a.num(flag, 1.0);
    if (std::isfinite(out) && out > 0) return true;
    m.fail(std::string(cmd) + ": -" + flag + " must be a finite size above zero.");
    return false;
}

// ------------------------------------------------------------------ deleting a deformer

// The plugs a plug feeds (as source).
MPlugArray destinationsOf(const MPlug& p) {
    MPlugArray out;
    p.connectedTo(out, false, true);
    return out;
}

MPlug sourceOf(const MPlug& p) {
    MPlugArray in;
    return p.connectedTo(in, true, false) && in.length() > 0 ? in[0] : MPlug();
}

// Whether every plug the source feeds belongs to one of the nodes.
bool feedsOnly(const MPlug& source, std::initializer_list<MObject> nodes) {
    MPlugArray d = destinationsOf(source);
    for (unsigned int i = 0; i < d.length(); ++i) {
        MObject n = d[i].node();
        if (std::none_of(nodes.begin(), nodes.end(), [&](const MObject& o) { return o == n; })) return false;
    }
    return true;
}

// ------------------------------------------------------------------ soft and hard edges

// The mesh whose own geometry holds the edges of a shape: the shape itself, or, when it shows
// what upstream nodes make of another mesh (a deformer's "Orig" shape), that mesh, so that the
// edges come through the chain at every evaluation. Null when there is none of the same shape.
MObject edgeHolderOf(const MObject& shape) {
    const MeshNode* mesh = nodeOf(shape) ? dynamic_cast<MeshNode*>(nodeOf(shape)->px) : nullptr;
    if (mesh && !mesh->hasHistory()) return shape;
    MFnMesh seen(shape);
    MObject start = shape;
    for (MItDependencyGraph it(start, MFn::kMesh, MItDependencyGraph::kUpstream); !it.isDone(); it.next()) {
        MObject up = it.currentItem();
        const MeshNode* m = nodeOf(up) ? dynamic_cast<MeshNode*>(nodeOf(up)->px) : nullptr;
        if (!m || m->hasHistory() || up == shape) continue;
        MFnMesh fn(up);
        if (fn.numVertices() == seen.numVertices() && fn.numPolygons() == seen.numPolygons() &&
            fn.numFaceVertices() == seen.numFaceVertices())
            return up;
    }
    return MObject();
}

// polySoftEdge [-angle A] mesh...: every edge of the meshes whose polygons meet at A degrees or
// less (default 30) becomes smooth, every other edge hard; an edge with one polygon is smooth.
// "mesh.e[i]" or "mesh.e[i:j]" limits it to those edges.
MStatus polySoftEdgeCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "polySoftEdge", w, {{"a", "angle", 1}, {"ch", "constructionHistory", 1}, {"n", "name", 1}}))
        return MStatus::kFailure;
    const double angle = a.num("angle", 30.0);
    if (!std::isfinite(angle)) return m.fail("polySoftEdge: -angle must be a number of degrees.");
    const double limit = std::cos(std::min(180.0, std::max(0.0, angle)) * M_PI / 180.0);
    struct Change {
        std::shared_ptr<NodeRec> holder;
        std::vector<unsigned char> before, after;
    };
    std::vector<Change> changes;
    std::vector<std::string> names;
    for (const std::string& word : a.positionalOrSelected(m.host())) {
        const size_t dot = word.find(".e[");
        std::shared_ptr<NodeRec> n = m.host().graph().findNode(word.substr(0, dot));
        MObject shape = n ? meshShapeOf(MObject(n)) : MObject();
        if (shape.isNull()) return m.fail("polySoftEdge: " + word + " is not a mesh.");
        MObject holder = edgeHolderOf(shape);
        if (holder.isNull()) return m.fail("polySoftEdge: the edges of " + word + " are made upstream, by no mesh of its shape.");
        const MeshGeom* g = meshGeomOf(holder, false);
        if (!g) return m.fail("polySoftEdge: " + word + " has no geometry.");
        const auto& edges = g->edges();
        const auto& ofCorner = g->faceVertexEdges();
        long from = 0, to = long(edges.size()) - 1;
        if (dot != std::string::npos) {
            std::string range = word.substr(dot + 3);
            char* end = nullptr;
            if (range.empty() || range.back() != ']') return m.fail("polySoftEdge: bad edge range " + word);
            range.pop_back();
            from = to = std::strtol(range.c_str(), &end, 10);
            if (*end == ':') to = std::strtol(end + 1, &end, 10);
            if (*end || end == range.c_str() || from < 0 || to < from || to >= long(edges.size()))
                return m.fail("polySoftEdge: bad edge range " + word);
        }
        // Each edge's polygons: its first and, when it has more, whether any meets it too steeply.
        std::vector<int> first(edges.size(), -1);
        std::vector<unsigned char> steep(edges.size(), 0);
        for (int p = 0; p < g->numPolygons(); ++p)
            for (int c = 0; c < g->counts[size_t(p)]; ++c) {
                const int e = ofCorner[size_t(g->offsets[size_t(p)] + c)];
                if (first[size_t(e)] < 0) first[size_t(e)] = p;
                else if (g->polygonNormal(first[size_t(e)]) * g->polygonNormal(p) < limit - 1e-12)
                    steep[size_t(e)] = 1;
            }
        Change ch;
        ch.holder = sharedNode(holder);
        ch.before = g->hardEdges.size() == edges.size() ? g->hardEdges.vec() : std::vector<unsigned char>();
        ch.after = ch.before.empty() ? std::vector<unsigned char>(edges.size(), 0) : ch.before;
        for (long e = from; e <= to; ++e) ch.after[size_t(e)] = steep[size_t(e)];
        changes.push_back(std::move(ch));
        names.push_back(MFnDependencyNode(shape).name().str());
    }
    if (changes.empty()) return m.fail("polySoftEdge: no mesh given or selected.");
    auto apply = [changes](bool after) {
        for (const Change& c : changes) {
            const MObject holder(c.holder);
            if (MeshGeom* g = meshGeomOf(holder, true)) {
                g->hardEdges = after ? c.after : c.before;
                meshGeomChanged(holder);
            }
        }
        return MStatus(MStatus::kSuccess);
    };
    apply(true);
    recordEdit(m.host(), "polySoftEdge", [apply] { return apply(true); }, [apply] { return apply(false); });
    r = MelValue::ofStrings(names);
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ UV sets

// The UV sets of the mesh `holder` (whose geometry is `g`) replaced by `after`, an undoable edit.
void replaceUVSets(Mel& m, const char* command, const MObject& holder, const MeshGeom& g, const std::vector<UVSet>& after) {
    const std::vector<UVSet> before = g.uvSets;
    auto apply = [rec = sharedNode(holder)](const std::vector<UVSet>& sets) {
        const MObject h(rec);
        if (MeshGeom* geom = meshGeomOf(h, true)) {
            geom->uvSets = sets;
            if (geom->currentUV >= int(sets.size())) geom->currentUV = sets.empty() ? -1 : 0;
            meshGeomChanged(h);
        }
        return MStatus(MStatus::kSuccess);
    };
    apply(after);
    recordEdit(m.host(), command, [apply, after] { return apply(after); }, [apply, before] { return apply(before); });
}

// The one mesh a UV command names (or the selection gives): its name and shape; a null shape when
// there is none, `failed` then saying so.
MObject uvCommandShape(Mel& m, const MelArgs& a, const std::string& command, std::string& mesh, MStatus& failed) {
    const std::vector<std::string> words = a.positionalOrSelected(m.host());
    if (words.size() != 1) {
        failed = m.fail(command + ": one mesh is expected.");
        return MObject();
    }
    mesh = words[0];
    std::shared_ptr<NodeRec> n = m.host().graph().findNode(mesh);
    const MObject shape = n ? meshShapeOf(MObject(n)) : MObject();
    if (shape.isNull()) failed = m.fail(command + ": " + mesh + " is not a mesh.");
    return shape;
}

// The mesh that holds the UVs of `shape` (see polyUVSet) and its geometry; null when there is
// none, `failed` then saying so.
const MeshGeom* uvHolderOf(Mel& m, const std::string& command, const std::string& mesh, const MObject& shape,
                           MObject& holder, MStatus& failed) {
    holder = edgeHolderOf(shape);
    if (holder.isNull()) {
        failed = m.fail(command + ": the UVs of " + mesh + " are made upstream, by no mesh of its shape.");
        return nullptr;
    }
    const MeshGeom* g = meshGeomOf(holder, false);
    if (!g) failed = m.fail(command + ": " + mesh + " has no geometry.");
    return g;
}

// polyUVSet -create -newUVSet NAME mesh: an empty UV set; polyUVSet -copy [-uvSet FROM] -newUVSet
// NAME mesh: a copy of set FROM (the current set by default); polyUVSet -query -allUVSets mesh: the
// sets' names. The set is made on the mesh whose own geometry holds the shape's (as polySoftEdge
// finds it), so that it comes through the deformers below to the shape and is saved with the scene.
MStatus polyUVSetCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "polyUVSet", w,
                {{"cr", "create", 0}, {"cp", "copy", 0}, {"uvs", "uvSet", 1}, {"nuv", "newUVSet", 1},
                 {"q", "query", 0}, {"auv", "allUVSets", 0}}))
        return MStatus::kFailure;
    std::string mesh;
    MStatus failed;
    const MObject shape = uvCommandShape(m, a, "polyUVSet", mesh, failed);
    if (shape.isNull()) return failed;
    if (a.has("query")) {
        if (!a.has("allUVSets")) return m.fail("polyUVSet: -query needs -allUVSets.");
        MStringArray names;
        MFnMesh(shape).getUVSetNames(names);
        std::vector<std::string> out;
        for (unsigned int i = 0; i < names.length(); ++i) out.push_back(names[i].str());
        r = MelValue::ofStrings(out);
        return MStatus::kSuccess;
    }
    if (a.has("create") == a.has("copy")) return m.fail("polyUVSet: give -create or -copy.");
    const std::string name = a.str("newUVSet");
    if (name.empty()) return m.fail("polyUVSet: -newUVSet names the new set.");
    MObject holder;
    const MeshGeom* g = uvHolderOf(m, "polyUVSet", mesh, shape, holder, failed);
    if (!g) return failed;
    if (g->findUVSet(name) >= 0) return m.fail("polyUVSet: " + mesh + " has a UV set named " + name + " already.");
    UVSet made;
    if (a.has("copy")) {
        const int from = a.has("uvSet") ? g->findUVSet(a.str("uvSet")) : g->currentUV;
        if (from < 0 || from >= int(g->uvSets.size())) return m.fail("polyUVSet: " + mesh + " has no such UV set to copy.");
        made = g->uvSets[size_t(from)];
    } else {
        made.ids.edit().assign(g->connects.size(), -1);
    }
    made.name = name;
    std::vector<UVSet> after = g->uvSets;
    after.push_back(made);
    replaceUVSets(m, "polyUVSet", holder, *g, after);
    r = MelValue::ofStrings({name});
    return MStatus::kSuccess;
}

// polyEditUV [-uvSetName NAME] [-angle DEGREES] [-pivotU PU -pivotV PV] [-u DU] [-v DV] mesh: every
// UV of the set (the current set by default) turned by the angle about the pivot (0.5, 0.5 by
// default), then moved by (DU, DV). Made on the mesh that holds the shape's UVs, as polyUVSet does.
// polyEditUV -query [-uvSetName NAME] mesh: the set's UVs on the shape, u and v of each in turn.
MStatus polyEditUVCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "polyEditUV", w,
                {{"uvs", "uvSetName", 1}, {"a", "angle", 1}, {"pu", "pivotU", 1}, {"pv", "pivotV", 1}, {"u", "u", 1},
                 {"v", "v", 1}, {"q", "query", 0}}))
        return MStatus::kFailure;
    std::string mesh;
    MStatus failed;
    const MObject shape = uvCommandShape(m, a, "polyEditUV", mesh, failed);
    if (shape.isNull()) return failed;
    if (a.has("query")) {
        MFnMesh fn(shape);
        MFloatArray u, v;
        const MString name(a.str("uvSetName").c_str());
        if (!fn.getUVs(u, v, a.has("uvSetName") ? &name : nullptr))
            return m.fail("polyEditUV: " + mesh + " has no such UV set.");
        r.type = MelValue::kFloatArray;
        for (unsigned int i = 0; i < u.length() && i < v.length(); ++i) r.fa.push_back(u[i]), r.fa.push_back(v[i]);
        return MStatus::kSuccess;
    }
    const double angle = a.num("angle", 0.0), pu = a.num("pivotU", 0.5), pv = a.num("pivotV", 0.5), du = a.num("u", 0.0),
                 dv = a.num("v", 0.0);
    for (double x : {angle, pu, pv, du, dv})
        if (!std::isfinite(x)) return m.fail("polyEditUV: the angle, pivot and moves must be numbers.");
    MObject holder;
    const MeshGeom* g = uvHolderOf(m, "polyEditUV", mesh, shape, holder, failed);
    if (!g) return failed;
    const int set = a.has("uvSetName") ? g->findUVSet(a.str("uvSetName")) : g->currentUV;
    if (set < 0 || set >= int(g->uvSets.size())) return m.fail("polyEditUV: " + mesh + " has no such UV set.");
    std::vector<UVSet> after = g->uvSets;
    UVSet& edited = after[size_t(set)];
    const double c = std::cos(angle * M_PI / 180.0), s = std::sin(angle * M_PI / 180.0);
    std::vector<float>&u = edited.u.edit(), &v = edited.v.edit();
    for (size_t i = 0; i < u.size() && i < v.size(); ++i) {
        const double x = u[i] - pu, y = v[i] - pv;
        u[i] = float(pu + c * x - s * y + du);
        v[i] = float(pv + s * x + c * y + dv);
    }
    replaceUVSets(m, "polyEditUV", holder, *g, after);
    r = MelValue::ofStrings({edited.name});
    return MStatus::kSuccess;
}

}  // namespace

void queueNodeDeletion(MDagModifier& mod, const MObject& node) {
    Graph& g = Host::get().graph();
    NodeRec* rec = nodeOf(node);
    bool deformer = rec && rec->type && rec->type->isA(g.nodeType("geometryFilter"));
    mod.deleteNode(node);
    if (!deformer) return;
    // The chain closes over the deformer: what fed its groupParts feeds what it fed, and the
    // groupParts and groupId that served only this deformer go with it.
    MPlug outputs = plugOf(node, "outputGeometry");
    MPlug inputs = plugOf(node, "input");
    for (unsigned int i = 0; i < outputs.numElements(); ++i) {
        MPlug out = outputs.elementByPhysicalIndex(i);
        MPlug in = inputs.elementByLogicalIndex(out.logicalIndex()).child(0);
        MPlug source = sourceOf(in);
        if (source.isNull()) continue;
        MObject gp = source.node();
        if (gp.hasFn(MFn::kGroupParts) && feedsOnly(source, {node})) {
            MPlug gidSource = sourceOf(plugOf(gp, "groupId"));
            if (!gidSource.isNull() && feedsOnly(gidSource, {node, gp})) mod.deleteNode(gidSource.node());
            mod.deleteNode(gp);
            source = sourceOf(plugOf(gp, "inputGeometry"));
            if (source.isNull()) continue;
        }
        MPlugArray dests = destinationsOf(out);
        for (unsigned int d = 0; d < dests.length(); ++d) mod.connect(source, dests[d]);
    }
}

void registerGeometryCommands(Mel& mel) {
    mel.addBuiltin("deformer", deformerCmd);
    mel.addBuiltin("polySoftEdge", polySoftEdgeCmd);
    mel.addBuiltin("polyUVSet", polyUVSetCmd);
    mel.addBuiltin("polyEditUV", polyEditUVCmd);
    mel.addBuiltin("polyPlane", [](Mel& m, const std::vector<MelValue>& w, MelValue& r) {
        MelArgs a;
        if (!a.read(m, "polyPlane", w,
                    {{"w", "width", 1}, {"h", "height", 1}, {"sx", "subdivisionsX", 1}, {"sy", "subdivisionsY", 1},
                     {"n", "name", 1}, {"ch", "constructionHistory", 1}, {"ax", "axis", 3}, {"cuv", "createUVs", 1}}))
            return MStatus(MStatus::kFailure);
        double width, height;
        int sx, sy;
        if (!size(m, "polyPlane", a, "width", width) || !size(m, "polyPlane", a, "height", height) ||
            !count(m, "polyPlane", a, "subdivisionsX", 10, 1, sx) || !count(m, "polyPlane", a, "subdivisionsY", 10, 1, sy))
            return MStatus(MStatus::kFailure);
        Prim p = makePlane(width, height, sx, sy);
        return buildPrimitive(m, "polyPlane", p, a.str("name"), "pPlane", r);
    });
    mel.addBuiltin("polyCube", [](Mel& m, const std::vector<MelValue>& w, MelValue& r) {
        MelArgs a;
        if (!a.read(m, "polyCube", w,
                    {{"w", "width", 1}, {"h", "height", 1}, {"d", "depth", 1}, {"sx", "subdivisionsX", 1},
                     {"sy", "subdivisionsY", 1}, {"sz", "subdivisionsZ", 1}, {"n", "name", 1},
                     {"ch", "constructionHistory", 1}, {"cuv", "createUVs", 1}}))
            return MStatus(MStatus::kFailure);
        double width, height, depth;
        int sx, sy, sz;
        if (!size(m, "polyCube", a, "width", width) || !size(m, "polyCube", a, "height", height) ||
            !size(m, "polyCube", a, "depth", depth) || !count(m, "polyCube", a, "subdivisionsX", 1, 1, sx) ||
            !count(m, "polyCube", a, "subdivisionsY", 1, 1, sy) || !count(m, "polyCube", a, "subdivisionsZ", 1, 1, sz))
            return MStatus(MStatus::kFailure);
        // The plain cube keeps its own vertex order and the 14 UVs of the unfolded cross.
        Prim p = sx == 1 && sy == 1 && sz == 1 ? makeCube(width, height, depth)
                                               : makeSubdividedCube(width, height, depth, sx, sy, sz);
        return buildPrimitive(m, "polyCube", p, a.str("name"), "pCube", r);
    });
    mel.addBuiltin("polySphere", [](Mel& m, const std::vector<MelValue>& w, MelValue& r) {
        MelArgs a;
        if (!a.read(m, "polySphere", w,
                    {{"r", "radius", 1}, {"sx", "subdivisionsX", 1}, {"sy", "subdivisionsY", 1}, {"n", "name", 1},
                     {"ch", "constructionHistory", 1}, {"ax", "axis", 3}, {"cuv", "createUVs", 1}}))
            return MStatus(MStatus::kFailure);
        double radius;
        int sx, sy;
        if (!size(m, "polySphere", a, "radius", radius) || !count(m, "polySphere", a, "subdivisionsX", 20, 3, sx) ||
            // Two height bands make a valid sphere (a bipyramid over the equator ring); the axis
            // needs three parts to enclose any volume.
            !count(m, "polySphere", a, "subdivisionsY", 20, 2, sy))
            return MStatus(MStatus::kFailure);
        Prim p = makeSphere(radius, sx, sy);
        return buildPrimitive(m, "polySphere", p, a.str("name"), "pSphere", r);
    });
    mel.addBuiltin("polyPrimitive", [](Mel& m, const std::vector<MelValue>& w, MelValue& r) {
        MelArgs a;
        if (!a.read(m, "polyPrimitive", w,
                    {{"r", "radius", 1}, {"pt", "polyType", 1}, {"n", "name", 1}, {"ch", "constructionHistory", 1},
                     {"ax", "axis", 3}}))
            return MStatus(MStatus::kFailure);
        double radius;
        if (!size(m, "polyPrimitive", a, "radius", radius)) return MStatus(MStatus::kFailure);
        double type = a.num("polyType", 0);
        if (!(type >= 0 && type <= 1) || type != std::floor(type))
            return m.fail("polyPrimitive: -polyType must be 0 (octahedron) or 1 (tetrahedron).");
        Prim p = makePolyhedron(radius, (int)type);
        return buildPrimitive(m, "polyPrimitive", p, a.str("name"), "pSolid", r);
    });
}

}  // namespace reze
