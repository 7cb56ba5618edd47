#include "ui/Views.h"
#include <cmath>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <reze/MBoundingBox.h>
#include <reze/MDagPath.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include <reze/MPxGeometryIterator.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <memory>
#include <reze/MGlobal.h>
#include <reze/MItDag.h>
#include <reze/MSceneMessage.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "ui/CameraNode.h"
#include "ui/GLApi.h"
#include "ui/LibraryAllocations.h"
#include "ui/MeshBuffers.h"
#include "ui/MeshLook.h"
#include "ui/QtSession.h"
#include "ui/SceneDraw.h"
#include "ui/Tools.h"
#include "ui/ViewTrace.h"

namespace reze {

namespace {
Ui* g_ui = nullptr;
// The revision of a view whose buffer holds no picture (just resized).
const unsigned long kStale = ~0ul;

std::unique_ptr<Camera> makeCamera(const std::string& name, const MPoint& eye, const MPoint& at, const MVector& up,
                                   bool ortho) {
    auto c = std::make_unique<Camera>();
    c->name = name;
    c->orthographic = ortho;
    c->lookAt(eye, at, up);
    return c;
}
}  // namespace

MMatrix View::modelView() const {
    if (!camera) return MMatrix();
    camera->sync();
    return camera->worldToCamera();
}

MMatrix View::projection() const {
    if (!camera) return MMatrix();
    camera->sync();
    return camera->projection(width(), height());
}

Ui* Ui::instance() { return g_ui; }

Ui& Ui::get() {
    // Views belong to one session: a new session gets new views.
    if (g_ui && g_ui->host_ != Host::current()) shutdown();
    if (!g_ui) {
        g_ui = new Ui();
        if (Host* h = Host::current()) h->shutdownHooks.push_back([] { Ui::shutdown(); });
    }
    return *g_ui;
}

void Ui::shutdown() {
    // The current tool ends while the views still stand: its cleanup may draw (a paint tool shows
    // its texture back on the mesh), and a draw after the views went would make new views over a
    // new GL context, where no GL object that plug-ins made in the old one exists.
    Tools::shutdown();
    delete g_ui;
    g_ui = nullptr;
}

Ui::Ui() : host_(Host::current()) {
    ensureQtApplication();
    // The four standard cameras: a perspective one and three orthographic ones.
    cameras_.push_back(makeCamera("persp", MPoint(28, 21, 28), MPoint(0, 0, 0), MVector(0, 1, 0), false));
    cameras_.push_back(makeCamera("top", MPoint(0, 100, 0), MPoint(0, 0, 0), MVector(0, 0, -1), true));
    cameras_.push_back(makeCamera("front", MPoint(0, 0, 100), MPoint(0, 0, 0), MVector(0, 1, 0), true));
    cameras_.push_back(makeCamera("side", MPoint(100, 0, 0), MPoint(0, 0, 0), MVector(0, 1, 0), true));

    // With a session, the cameras are nodes of the scene that views follow.
    bindCameras();
    if (Host::current()) {
        auto rebind = [](void*) {
            if (g_ui) g_ui->bindCameras();
        };
        sceneCallbacks_.push_back(MSceneMessage::addCallback(MSceneMessage::kAfterNew, rebind));
        sceneCallbacks_.push_back(MSceneMessage::addCallback(MSceneMessage::kAfterOpen, rebind));
        // Shape UIs come from plug-ins: none may outlive the code that made it. They are made
        // again on the next draw.
        sceneCallbacks_.push_back(
            MSceneMessage::addCallback(MSceneMessage::kBeforePluginUnload, [](void*) { SceneDraw::releaseAll(); }));
    }

    SceneDraw::install(*this);

    {
        // The first widget reads the font configuration, which the library keeps: read here.
        LibraryAllocations keptByTheLibrary;
        (void)QGuiApplication::font();
    }
    mainWindow_ = new QWidget();
    mainWindow_->setObjectName("MainWindow");
    mainWindow_->setWindowTitle("Reze");
    mainWindow_->resize(640, 480);
    addView("modelPanel4", cameras_[0].get(), 640, 480);
    // On a display a person looks at, the window shows once the work window has laid it out and
    // drawn its view (Workspace::open): shown now, it would stand black, taking no input, while
    // the session's scripts run. Offscreen nobody looks, and the view is shown at once.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") {
        mainWindow_->show();
        mainWindow_->activateWindow();
        QApplication::setActiveWindow(mainWindow_);
    }
    makeViewsCurrent();
}

void Ui::makeViewsCurrent() {
    // The views' context stays current between draws: plug-ins may touch GL at any time on the
    // main thread (load, node initialisation) and expect the host's context then.
    if (View* v = activeView()) bindView(*v);
}

void Ui::bindCameras() {
    Host* h = Host::current();
    if (!h || !h->graph().nodeType("camera")) return;
    for (auto& c : cameras_) {
        if (c->shape.isValid() && static_cast<NodeRec*>(c->shape.node().rec())->alive) continue;
        c->shape = MDagPath();
        auto n = h->graph().findNode(c->name + "Shape");
        if (n && n->alive && MObject(n).hasFn(MFn::kCamera)) {
            MDagPath::getAPathTo(MObject(n), c->shape);
        } else {
            MStatus st;
            c->shape = CameraNode::make(*c, &st);
        }
        c->sync();
    }
}

Ui::~Ui() {
    for (unsigned long id : sceneCallbacks_) MMessage::removeCallback(id);
    SceneDraw::releaseAll();
    // Nothing may stay current on a view's surface once the views are gone: a context left
    // current there (a swatch render after a view draw, say) would flush into freed pixels.
    GLContext::releaseAll();
    meshbuffers::releaseAll(true);   // their context went with it
    meshlook::releaseAll(true);
    delete mainWindow_;   // and the view widgets
    views_.clear();
    cameras_.clear();
    GLContext::releaseAll();
}

Camera* Ui::camera(const std::string& name) const {
    for (auto& c : cameras_)
        if (c->name == name || c->name + "Shape" == name) return c.get();
    return nullptr;
}

View* Ui::addView(const std::string& name, Camera* cam, int w, int h) {
    auto v = std::make_unique<View>();
    v->index = (int)views_.size();
    v->name = name;
    v->camera = cam;
    v->surface.resize(w, h);
    View* raw = v.get();
    views_.push_back(std::move(v));
    raw->widget = new ViewWidget(*raw, mainWindow_);
    raw->widget->setObjectName(QString::fromStdString(name));
    raw->widget->setGeometry(0, 0, w, h);
    return raw;
}

void Ui::resizeView(View& v, int w, int h) {
    if (w == v.surface.width && h == v.surface.height) return;
    v.surface.resize(w, h);
    // A resized buffer must be bound again before the next draw.
    GLContext* c = GLContext::current();
    if (c && c->surface() == &v.surface) c->makeCurrent(v.surface);
    // The resized buffer holds no picture: a shown view draws one once the layout has settled
    // (a window made larger or smaller, a message that took room from it; one change of layout
    // resizes a view several times), a hidden one at its next chance.
    v.shapes.kept = false;
    v.picture.known = false;
    v.drawnRevision = kStale;
    QWidget* shown = v.widget;
    if (!shown || !shown->isVisible() || shown->property("redrawQueued").toBool()) return;
    shown->setProperty("redrawQueued", true);
    View* view = &v;
    QTimer::singleShot(0, shown, [this, view, shown] {
        shown->setProperty("redrawQueued", false);
        if (view->drawnRevision == kStale && !view->drawing && view->inGL == 0) refresh(*view);
    });
}

void Ui::navigate(View& v, Navigate how, int dx, int dy) {
    Camera* cam = v.camera;
    if (!cam || (dx == 0 && dy == 0)) return;
    cam->sync();
    const int w = std::max(1, v.width());
    switch (how) {
        case Navigate::Tumble:
            // Half a turn across the width of the view.
            cam->tumble(-dx * 3.14159265358979 / w, dy * 3.14159265358979 / w);
            break;
        case Navigate::Track: {
            // The point under the pointer stays under it at the centre of interest's depth.
            const double across = cam->orthographic
                                      ? cam->orthoWidth
                                      : 2.0 * cam->centerOfInterest * std::tan(0.5 * cam->horizontalFieldOfView());
            cam->track(-dx * across / w, -dy * across / w);
            break;
        }
        case Navigate::Dolly: {
            // Right or up moves in; a drag across the view covers the centre of interest's distance.
            const double reach = cam->orthographic ? cam->orthoWidth : cam->centerOfInterest;
            cam->dolly((dx + dy) * reach / w);
            break;
        }
    }
    CameraNode::place(*cam);
    refresh(v);
}

namespace {

bool plugFlag(const MObject& node, const char* name, bool otherwise) {
    MStatus st;
    MPlug p = MFnDependencyNode(node).findPlug(name, &st);
    return st && !p.isNull() ? p.asBool() : otherwise;
}

// Adds the world points of what the view shows of the object at `path` and below: every mesh's
// vertices, and the points of the plug-in surface shapes, whose own iterators give them (or the
// corners of their boxes when they give none). Hidden and intermediate shapes, locators (a brush
// circle, a cursor) and everything below a hidden node stay out.
void addShownPoints(MDagPath& path, std::vector<MPoint>& points, MBoundingBox& box) {
    const MObject node = path.node();
    if (!plugFlag(node, "visibility", true)) return;
    auto add = [&](const MPoint& p) {
        box.expand(p);
        points.push_back(p);
    };
    const MMatrix world = path.inclusiveMatrix();
    if (node.hasFn(MFn::kMesh)) {
        MPointArray vertices;
        if (!plugFlag(node, "intermediateObject", false) && MFnMesh(path).getPoints(vertices, MSpace::kWorld))
            for (const MPoint& p : vertices) add(p);
    } else if (auto* shape = dynamic_cast<MPxSurfaceShape*>(MFnDependencyNode(node).userNode())) {
        if (!plugFlag(node, "intermediateObject", false)) {
            MObjectArray components;
            MObject none;
            std::unique_ptr<MPxGeometryIterator> it(shape->geometryIteratorSetup(components, none, true));
            if (it) {
                for (it->reset(); !it->isDone(); it->next()) add(it->point() * world);
            } else if (shape->isBounded()) {
                const MBoundingBox b = shape->boundingBox();
                const MPoint a = b.min(), c = b.max();
                for (int i = 0; i < 8; ++i) add(MPoint(i & 1 ? c.x : a.x, i & 2 ? c.y : a.y, i & 4 ? c.z : a.z) * world);
            }
        }
    }
    for (unsigned int i = 0; i < path.childCount(); ++i) {
        path.push(path.child(i));
        addShownPoints(path, points, box);
        path.pop();
    }
}

}  // namespace

bool Ui::frameSelection(View& v) {
    Camera* cam = v.camera;
    if (!cam) return false;
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    // The framed points: what the view shows of the selected objects (a selected shape stands for
    // its object, so that a shape drawn in place of a hidden one is framed as the view shows it).
    std::vector<MPoint> points;
    MBoundingBox box;
    std::vector<MDagPath> objects;
    for (unsigned int i = 0; i < selected.length(); ++i) {
        MDagPath chosen;
        if (!selected.getDagPath(i, chosen)) continue;
        if (!chosen.hasFn(MFn::kTransform) && chosen.length() > 1) chosen.pop();
        // An object once, and not again below a chosen parent.
        bool known = false;
        for (const MDagPath& o : objects)
            for (MDagPath up = chosen; up.length() > 0 && !known; up.pop()) known = up == o;
        if (known) continue;
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const MDagPath& o) {
                                         for (MDagPath up = o; up.length() > 0; up.pop())
                                             if (up == chosen) return true;
                                         return false;
                                     }),
                      objects.end());
        objects.push_back(chosen);
    }
    for (MDagPath& o : objects) addShownPoints(o, points, box);
    // Everything the view shows when the selection shows nothing.
    if (points.empty())
        for (MItDag top(MItDag::kBreadthFirst); !top.isDone(); top.next()) {
            MDagPath path;
            top.getPath(path);
            if (path.length() != 1) continue;
            addShownPoints(path, points, box);
        }
    if (points.empty()) return false;
    cam->sync();
    // The bounding sphere about the box's centre: as tight as the farthest point.
    const MPoint centre = box.center();
    double radius = 0.0;
    for (const MPoint& p : points) radius = std::max(radius, (p - centre).length());
    cam->frame(centre, radius, double(std::max(1, v.width())) / std::max(1, v.height()));
    CameraNode::place(*cam);
    refresh(v);
    return true;
}

int Ui::redrawChanged() {
    int drawn = 0;
    for (auto& v : views_)
        if (v->drawnRevision != Graph::revision() && draw(*v, false, true)) ++drawn;
    return drawn;
}

bool Ui::bindView(View& v) {
    GLContext* c = GLContext::views();
    if (!c) return false;
    if (GLContext::current() == c && c->surface() == &v.surface) return true;
    return c->makeCurrent(v.surface);
}

bool Ui::beginGL(View& v) {
    bool outer = v.inGL++ == 0;
    if (!bindView(v)) {
        --v.inGL;
        return false;
    }
    // Inside a refresh the host has set up the matrices of what is being drawn; a plug-in's own
    // beginGL keeps them.
    if (outer && !v.drawing) {
        GLApi& g = gl();
        g.Viewport(0, 0, v.width(), v.height());
        MMatrix p = v.projection(), mv = v.modelView();
        g.MatrixMode(GL_PROJECTION);
        g.LoadMatrixd(&p.matrix[0][0]);
        g.MatrixMode(GL_MODELVIEW);
        g.LoadMatrixd(&mv.matrix[0][0]);
    }
    return true;
}

void Ui::endGL(View& v) {
    if (v.inGL > 0 && --v.inGL == 0) gl().Flush();
}

bool ViewPicture::operator==(const ViewPicture& o) const {
    return known && o.known && width == o.width && height == o.height && style == o.style &&
           std::equal(background, background + 4, o.background) && modelView == o.modelView &&
           projection == o.projection && meshes == o.meshes;
}

MStatus Ui::refresh(View& v, bool force) { return draw(v, force, false); }

void Ui::keepShapes(View& v, const ViewPicture& shapes) {
    GLApi& g = gl();
    const size_t n = size_t(v.width()) * v.height();
    v.shapes.color.resize(n * 4);
    v.shapes.depth.resize(n);
    g.PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.ReadPixels(0, 0, v.width(), v.height(), GL_RGBA, GL_UNSIGNED_BYTE, v.shapes.color.data());
    g.ReadPixels(0, 0, v.width(), v.height(), GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, v.shapes.depth.data());
    g.PopClientAttrib();
    v.shapes.picture = shapes;
    v.shapes.kept = true;
}

#ifndef GL_CURRENT_PROGRAM
#define GL_CURRENT_PROGRAM 0x8B8D
#endif

void Ui::putShapesBack(View& v) {
    GLApi& g = gl();
    // Plain fragments: no program, texture, light, blend or test but the one the depths need.
    GLint program = 0;
    g.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program) g.UseProgram(0);
    g.PushAttrib(GL_ALL_ATTRIB_BITS);
    g.PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum cap : {GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_STENCIL_TEST,
                       GL_SCISSOR_TEST, GL_DEPTH_TEST})
        g.Disable(cap);
    g.Viewport(0, 0, v.width(), v.height());
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.WindowPos2i(0, 0);
    g.DrawPixels(v.width(), v.height(), GL_RGBA, GL_UNSIGNED_BYTE, v.shapes.color.data());
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_ALWAYS);
    g.DepthMask(GL_TRUE);
    g.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    g.WindowPos2i(0, 0);
    g.DrawPixels(v.width(), v.height(), GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, v.shapes.depth.data());
    g.PopClientAttrib();
    g.PopAttrib();
    if (program) g.UseProgram(GLuint(program));
}

MStatus Ui::draw(View& v, bool force, bool overKeptShapes) {
    if (v.drawing) return MStatus::kSuccess;   // a draw asked to redraw its own view
    // Only the scene's own drawing can be told: other drawers draw what the host cannot see.
    const bool sceneOnly = drawers.size() == 1;
    if (!force && sceneOnly && v.picture.known) {
        ViewPicture now;
        if (SceneDraw::describe(v, now) && now == v.picture) {
            v.drawnRevision = Graph::revision();
            return MStatus::kSuccess;
        }
    }
    // The locators draw over the meshes and shapes, whose picture is kept: when nothing but the
    // locators changed since, that picture comes back instead of a draw of the meshes.
    ViewPicture shapes;
    const bool layered = sceneOnly && v.index >= 0 && SceneDraw::describeShapes(v, shapes);
    const bool reuse = layered && overKeptShapes && !force && v.shapes.kept && shapes == v.shapes.picture;
    if (!layered) v.shapes.kept = false;
    if (!beginGL(v)) return MStatus::kFailure;
    v.drawing = true;
    ++v.draws;
    if (v.index >= 0) viewtrace::draw(v.index, v.draws);
    GLApi& g = gl();
    auto camera = [&] {
        // Each drawer starts from the camera's matrices whatever the one before left.
        g.MatrixMode(GL_PROJECTION);
        MMatrix p = v.projection(), mv = v.modelView();
        g.LoadMatrixd(&p.matrix[0][0]);
        g.MatrixMode(GL_MODELVIEW);
        g.LoadMatrixd(&mv.matrix[0][0]);
    };
    if (reuse) {
        putShapesBack(v);
    } else {
        g.ClearColor(background[0], background[1], background[2], background[3]);
        g.ClearDepth(1.0);
        g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    g.Enable(GL_DEPTH_TEST);
    g.DepthFunc(GL_LEQUAL);
    if (layered) {
        if (!reuse) {
            camera();
            SceneDraw::draw(v, SceneDraw::Layer::Shapes);
            keepShapes(v, shapes);
            g.Enable(GL_DEPTH_TEST);
            g.DepthFunc(GL_LEQUAL);
        }
        camera();
        SceneDraw::draw(v, SceneDraw::Layer::Locators);
    } else {
        for (auto& d : drawers) {
            camera();
            d(v);
        }
    }
    g.Finish();
    v.drawing = false;
    v.drawnRevision = Graph::revision();
    if (!sceneOnly || !SceneDraw::describe(v, v.picture)) v.picture.known = false;
    endGL(v);
    if (v.widget) v.widget->update();
    return MStatus::kSuccess;
}

}  // namespace reze

namespace reze {

MStatus Ui::renderImage(Camera* cam, int w, int h, std::vector<unsigned char>& rgba) {
    if (!cam || w < 1 || h < 1 || w > 8192 || h > 8192) return MStatus::kInvalidParameter;
    // A view of its own that no one lists: same drawing, its own buffer and size.
    View v;
    v.index = -1;
    v.name = "render";
    v.camera = cam;
    v.surface.resize(w, h);
    MStatus st = refresh(v);
    if (st) {
        rgba.assign((size_t)w * h * 4, 0);
        if (beginGL(v)) {
            GLApi& g = gl();
            g.PixelStorei(GL_PACK_ALIGNMENT, 1);
            g.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            endGL(v);
        } else {
            st = MStatus::kFailure;
        }
    }
    // Back to a listed view: the buffer of this one goes away now.
    makeViewsCurrent();
    return st;
}

}  // namespace reze
