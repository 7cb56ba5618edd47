#include "ui/SceneDraw.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MDrawInfo.h>
#include <reze/MDrawRequestQueue.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPxLocatorNode.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "geometry/MeshGeom.h"
#include "ui/GLApi.h"
#include "ui/MeshBuffers.h"
#include "ui/MeshLook.h"
#include "ui/Views.h"

namespace reze {

namespace {

// UI objects of the shapes, by node; a UI goes when its node leaves the session.
struct UiEntry {
    std::weak_ptr<ObjectRec> node;
    std::unique_ptr<MPxSurfaceShapeUI> ui;
};
std::map<const NodeRec*, UiEntry> g_uis;

bool boolAttr(NodeRec* n, const char* name, bool fallback) {
    MObject o(n->shared_from_this());
    Attribute* a = n->findAttr(name);
    if (!a) return fallback;
    MPlug p(o, MObject(a->shared_from_this()));
    return p.isNull() ? fallback : p.asBool();
}

void loadWorld(View& v, const MMatrix& world) {
    GLApi& g = gl();
    MMatrix mv = v.modelView();
    g.MatrixMode(GL_MODELVIEW);
    g.LoadMatrixd(&mv.matrix[0][0]);
    g.MultMatrixd(&world.matrix[0][0]);
}

// The corners a shaded draw of a mesh with this look takes: the colour set's colours (unset ones in
// their face's material colour), or UVs when a material has a texture; a group per material.
meshbuffers::Corners cornersOf(const MeshLook& look) {
    meshbuffers::Corners c;
    c.groups = int(look.materials.size());
    c.faceGroup = look.faceMaterial;
    if (look.colorSet) {
        c.kind = meshbuffers::Corners::kColors;
        for (const MeshLook::Material& m : look.materials) {
            std::array<unsigned char, 4> unset = {0, 0, 0, 255};
            for (int k = 0; k < 3; ++k) {
                const float f = m.color[k] >= 0.0f ? m.color[k] : 0.0f;
                unset[size_t(k)] = f >= 1.0f ? 255 : (unsigned char)(f * 255.0f + 0.5f);
            }
            c.unset.push_back(unset);
        }
    } else if (look.textured()) {
        c.kind = meshbuffers::Corners::kUVs;
    }
    return c;
}

// Sets a material's surface state for the faces drawn with it: its texture, under its placement,
// lit white, or its colour.
void useMaterial(const MeshLook::Material& m, GLuint texture) {
    GLApi& g = gl();
    if (!texture) {
        g.Disable(GL_TEXTURE_2D);
        g.Color4f(m.color[0], m.color[1], m.color[2], 1.0f);
        return;
    }
    g.Enable(GL_TEXTURE_2D);
    g.BindTexture(GL_TEXTURE_2D, texture);
    g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const TexturePlacement& t = m.placement;
    const GLfloat border[4] = {t.outside[0], t.outside[1], t.outside[2], 1.0f};
    g.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrap[0] ? GL_REPEAT : GL_CLAMP_TO_BORDER);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrap[1] ? GL_REPEAT : GL_CLAMP_TO_BORDER);
    // The surface's (u, v) turned about the tile's middle, repeated, then offset, column-major.
    const double c = std::cos(t.rotate), s = std::sin(t.rotate);
    const double ru = t.repeat[0], rv = t.repeat[1];
    const GLdouble matrix[16] = {ru * c, rv * s, 0, 0, -ru * s, rv * c, 0, 0, 0, 0, 1, 0,
                                 ru * (0.5 - 0.5 * c + 0.5 * s) + t.offset[0],
                                 rv * (0.5 - 0.5 * s - 0.5 * c) + t.offset[1], 0, 1};
    g.MatrixMode(GL_TEXTURE);
    g.LoadMatrixd(matrix);
    g.MatrixMode(GL_MODELVIEW);
    g.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// The view's lights, which every draw of a shape or locator sees: one head light, its direction
// given in eye space so that it follows the camera, switched on. Whether a draw is lit is the
// draw's own choice (GL_LIGHTING); a plug-in that switches lighting on gets this light.
void setViewLights() {
    GLApi& g = gl();
    g.MatrixMode(GL_MODELVIEW);
    g.PushMatrix();
    g.LoadIdentity();
    const GLfloat dir[4] = {0.3f, 0.6f, 1.0f, 0.0f};   // from above the eye, a little to the right
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    g.Lightfv(GL_LIGHT0, GL_POSITION, dir);
    g.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    g.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    g.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    g.PopMatrix();
    g.Enable(GL_LIGHT0);
    g.Enable(GL_NORMALIZE);
}

void drawMesh(View& v, NodeRec* shape, const MDagPath& path, const MMatrix& world, bool active) {
    const std::shared_ptr<const MeshGeom> geom = sharedMeshGeomOf(path.node());
    if (!geom) return;
    GLApi& g = gl();
    g.PushAttrib(GL_ALL_ATTRIB_BITS);
    setViewLights();
    loadWorld(v, world);
    bool wire = v.displayStyle == M3dView::kWireFrame;
    meshbuffers::Corners corners;
    meshbuffers::BeginGroup begin;
    MeshLook look;
    std::vector<GLuint> textures;
    bool placed = false;   // the texture matrix was set
    if (wire) {
        g.Disable(GL_LIGHTING);
        g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        if (active) g.Color4f(0.26f, 1.0f, 0.64f, 1.0f);
        else g.Color4f(0.0f, 0.0f, 0.4f, 1.0f);
    } else {
        g.Enable(GL_LIGHTING);
        // The colour (of the material, the colour set or the texture's white) lights as the
        // surface's ambient and diffuse colour.
        g.Enable(GL_COLOR_MATERIAL);
        g.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        g.ShadeModel(GL_SMOOTH);
        g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        look = meshLookOf(shape, *geom);
        bool anyTexture = false;
        for (const MeshLook::Material& m : look.materials) {
            textures.push_back(look.colorSet ? 0 : meshlook::texture(m));
            anyTexture |= textures.back() != 0;
        }
        // Unreadable textures draw their material's colour; with none left no UVs are needed.
        if (!anyTexture)
            for (MeshLook::Material& m : look.materials) m.texture.clear();
        corners = cornersOf(look);
        if (look.colorSet) {
            g.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        } else if (look.materials.size() == 1) {
            useMaterial(look.materials[0], textures[0]);
            placed = textures[0] != 0;
        } else {
            placed = anyTexture;
            begin = [&](int group) { useMaterial(look.materials[size_t(group)], textures[size_t(group)]); };
        }
    }
    meshbuffers::draw(shape, geom, wire, v.index, corners, begin);
    if (placed) {
        g.MatrixMode(GL_TEXTURE);
        g.LoadIdentity();
        g.MatrixMode(GL_MODELVIEW);
    }
    g.PopAttrib();
}

M3dView::DisplayStatus statusOf(const MObject& node, const MObject& xf, const MSelectionList& active) {
    return active.hasItem(node) || active.hasItem(xf) ? M3dView::kLead : M3dView::kDormant;
}

void drawLocator(View& v, MPxLocatorNode* loc, const MDagPath& path, const MMatrix& world,
                 M3dView::DisplayStatus status) {
    GLApi& g = gl();
    g.PushAttrib(GL_ALL_ATTRIB_BITS);
    setViewLights();
    loadWorld(v, world);
    M3dView view(v.index);
    loc->draw(view, path, (M3dView::DisplayStyle)v.displayStyle, status);
    g.MatrixMode(GL_MODELVIEW);
    g.PopAttrib();
}

void drawSurfaceShape(View& v, NodeRec* n, const MDagPath& path, const MMatrix& world,
                      M3dView::DisplayStatus status) {
    MPxSurfaceShapeUI* ui = SceneDraw::uiOf(n);
    if (!ui) return;
    M3dView view(v.index);
    MDrawRequest proto;
    proto.setView(view);
    proto.setDisplayStyle((M3dView::DisplayStyle)v.displayStyle);
    proto.setDisplayStatus(status);
    proto.setWorldMatrix(world);
    MDrawInfo info;
    info.set(proto, v.modelView() * v.projection());
    MDrawRequestQueue queue;
    ui->getDrawRequests(info, false, queue);
    GLApi& g = gl();
    while (!queue.isEmpty()) {
        MDrawRequest r = queue.remove();
        g.PushAttrib(GL_ALL_ATTRIB_BITS);
        setViewLights();
        loadWorld(v, world);
        ui->draw(r, view);
        g.MatrixMode(GL_MODELVIEW);
        g.PopAttrib();
    }
}

void walk(const View& v, MDagPath& path, const std::function<void(const VisibleShape&)>& fn) {
    MObject node = path.nodes().back();
    NodeRec* n = static_cast<NodeRec*>(node.rec());
    if (!n || !n->alive) return;
    if (!boolAttr(n, "visibility", true)) return;   // hides everything below too
    if (Dag::isShape(n)) {
        if (boolAttr(n, "intermediateObject", false)) return;
        VisibleShape s{path, n, path.inclusiveMatrix(), VisibleShape::kOther};
        unsigned int mask = v.displayMask;
        if (n->px && n->type && n->type->kind == MPxNode::kLocatorNode) {
            s.kind = VisibleShape::kLocator;
            if (mask & M3dView::kDisplayLocators) fn(s);
        } else if (n->px && n->type && n->type->kind == MPxNode::kSurfaceShape) {
            s.kind = VisibleShape::kPluginShape;
            if (mask & M3dView::kDisplayPluginShapes) fn(s);
        } else if (node.hasFn(MFn::kMesh)) {
            s.kind = VisibleShape::kMesh;
            if (mask & M3dView::kDisplayMeshes) fn(s);
        }
    }
    for (auto& c : Dag::get().children(n)) {
        path.nodes().push_back(MObject(c));
        walk(v, path, fn);
        path.nodes().pop_back();
    }
}

}  // namespace

MPxSurfaceShapeUI* SceneDraw::uiOf(NodeRec* n) {
    for (auto it = g_uis.begin(); it != g_uis.end();)
        it = it->second.node.expired() ? g_uis.erase(it) : std::next(it);
    auto it = g_uis.find(n);
    if (it != g_uis.end()) return it->second.ui.get();
    MCreatorFunction creator = nullptr;
    for (NodeType* t = n->type; t && !creator; t = t->parent) creator = t->uiCreator;
    if (!creator || !n->px) return nullptr;
    auto* ui = static_cast<MPxSurfaceShapeUI*>(creator());
    if (!ui) return nullptr;
    ui->setSurfaceShape(static_cast<MPxSurfaceShape*>(n->px));
    UiEntry& e = g_uis[n];
    e.node = n->shared_from_this();
    e.ui.reset(ui);
    return ui;
}

void SceneDraw::forEachVisibleShape(const View& v, const std::function<void(const VisibleShape&)>& fn) {
    for (auto& root : Dag::get().roots()) {
        MDagPath path;
        path.nodes().push_back(MObject(root));
        walk(v, path, fn);
    }
}

void SceneDraw::draw(View& v, Layer layer) {
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    const bool shapes = layer != Layer::Locators, locators = layer != Layer::Shapes;
    std::vector<std::pair<VisibleShape, M3dView::DisplayStatus>> transparent;
    forEachVisibleShape(v, [&](const VisibleShape& s) {
        M3dView::DisplayStatus status = statusOf(s.path.node(), s.path.transform(), active);
        switch (s.kind) {
            case VisibleShape::kLocator:
                if (!locators) break;
                if (static_cast<MPxLocatorNode*>(s.node->px)->isTransparent())
                    transparent.push_back({s, status});
                else
                    drawLocator(v, static_cast<MPxLocatorNode*>(s.node->px), s.path, s.world, status);
                break;
            case VisibleShape::kPluginShape:
                if (shapes) drawSurfaceShape(v, s.node, s.path, s.world, status);
                break;
            case VisibleShape::kMesh:
                if (shapes) drawMesh(v, s.node, s.path, s.world, status != M3dView::kDormant);
                break;
            default: break;
        }
    });
    for (auto& t : transparent) {
        if (!t.first.node->alive) continue;   // a draw before may have deleted it
        drawLocator(v, static_cast<MPxLocatorNode*>(t.first.node->px), t.first.path, t.first.world, t.second);
    }
    // The mesh buffers a draw did not use go; a draw of the locators alone used none.
    if (shapes) meshbuffers::endViewDraw(v.index);
}

namespace {
// What a draw of the view would show now. Of everything (shapes false): known when it holds
// nothing but meshes. Of the meshes and shapes alone (shapes true): a plug-in shape is told by the
// revision at which its node last changed, and the picture is known when there are locators to
// draw over it and none of them is transparent (which draws between the shapes).
bool describeView(View& v, ViewPicture& out, bool shapes) {
    out = ViewPicture();
    out.width = v.width();
    out.height = v.height();
    out.style = v.displayStyle;
    out.modelView = v.modelView();
    out.projection = v.projection();
    if (Ui* ui = Ui::instance())
        for (int i = 0; i < 4; ++i) out.background[i] = ui->background[i];
    MSelectionList active;
    MGlobal::getActiveSelectionList(active);
    bool known = true, locators = false;
    SceneDraw::forEachVisibleShape(v, [&](const VisibleShape& s) {
        if (!known || s.kind == VisibleShape::kOther) return;
        if (s.kind == VisibleShape::kLocator && shapes) {
            locators = true;
            if (static_cast<MPxLocatorNode*>(s.node->px)->isTransparent()) known = false;
            return;
        }
        if (s.kind != VisibleShape::kMesh && !(shapes && s.kind == VisibleShape::kPluginShape)) {
            known = false;
            return;
        }
        unsigned long shown = 1;
        unsigned long long look = 0;
        if (s.kind == VisibleShape::kMesh) {
            const std::shared_ptr<const MeshGeom> geom = sharedMeshGeomOf(s.path.node());
            const bool wire = v.displayStyle == M3dView::kWireFrame;
            const MeshLook seen = geom && !wire ? meshLookOf(s.node, *geom) : MeshLook();
            shown = meshbuffers::shown(s.node, geom, wire, cornersOf(seen));
            look = seen.key();
        }
        if (!shown) known = false;
        // A shape's picture follows its node: any plug of it written or dirtied changes it.
        out.meshes.push_back({s.node, shown, s.world, int(statusOf(s.path.node(), s.path.transform(), active)),
                              shapes ? s.node->changed : 0, look});
    });
    out.known = known && (locators || !shapes);
    return out.known;
}
}  // namespace

bool SceneDraw::describe(View& v, ViewPicture& out) { return describeView(v, out, false); }

bool SceneDraw::describeShapes(View& v, ViewPicture& out) { return describeView(v, out, true); }

void SceneDraw::releaseAll() { g_uis.clear(); }

void SceneDraw::install(Ui& ui) {
    ui.drawers.push_back([](View& v) { SceneDraw::draw(v); });
    // A shape's UI goes with its node, while the plug-in that made it is still loaded.
    if (Host* h = Host::current()) {
        Graph& g = h->graph();
        auto before = g.onNodeRemoved;
        g.onNodeRemoved = [before](const std::shared_ptr<NodeRec>& n) {
            g_uis.erase(n.get());
            meshbuffers::forget(n.get());
            if (before) before(n);
        };
    }
}

}  // namespace reze
