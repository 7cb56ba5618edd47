/*
 * Implements the view handle that plug-ins use. A handle holds just an index; its methods look the
 * View up through viewOf() on each call and report failure when there is none, so no pointer to a
 * View is kept between calls. Queries read the View's size, camera and display settings, and
 * conversions between world and window go through its matrices. Drawing and reading back are
 * bracketed by the session's beginGL and endGL, which must be paired once beginGL has succeeded.
 */
#include <reze/M3dView.h>
#include <climits>
#include <cmath>
#include <QWidget>
#include <memory>
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MImage.h>
#include "ui/CameraNode.h"
#include "ui/GLApi.h"
#include "ui/QtSession.h"
#include "ui/Views.h"

using reze::Ui;
using reze::View;

namespace {
// Asks for the instance, which may be null, so a handle used without a session gets null here.
View* viewOf(int index) {
    Ui* ui = Ui::instance();
    return ui ? ui->view(index) : nullptr;
}
MStatus setSt(MStatus* st, MStatus::MStatusCode c) {
    if (st) *st = c;
    return c;
}
}  // namespace

// Without an active view the handle carries index -1 and the status is failure.
M3dView M3dView::active3dView(MStatus* st) {
    Ui& ui = Ui::get();
    View* v = ui.activeView();
    setSt(st, v ? MStatus::kSuccess : MStatus::kFailure);
    return M3dView(v ? v->index : -1);
}

unsigned int M3dView::numberOf3dViews() { return (unsigned int)Ui::get().views().size(); }

MStatus M3dView::get3dView(unsigned int index, M3dView& view) {
    View* v = Ui::get().view((int)index);
    if (!v) return MStatus::kInvalidParameter;
    view = M3dView(v->index);
    return MStatus::kSuccess;
}

bool M3dView::isValid() const { return viewOf(index_) != nullptr; }

int M3dView::portWidth(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v ? MStatus::kSuccess : MStatus::kFailure);
    return v ? v->width() : 0;
}

int M3dView::portHeight(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v ? MStatus::kSuccess : MStatus::kFailure);
    return v ? v->height() : 0;
}

MStatus M3dView::viewport(unsigned int& x, unsigned int& y, unsigned int& width, unsigned int& height) const {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    x = y = 0;
    width = (unsigned int)v->width();
    height = (unsigned int)v->height();
    return MStatus::kSuccess;
}

MStatus M3dView::beginGL() {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    // Drawn into from outside a refresh, the picture is no longer the scene's alone.
    if (!v->drawing) {
        // Both marks are cleared before the context is bound, so they stay cleared even when
        // beginGL then fails.
        v->picture.known = false;
        v->shapes.kept = false;
    }
    return Ui::get().beginGL(*v) ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus M3dView::endGL() {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    Ui::get().endGL(*v);
    return MStatus::kSuccess;
}

// With 'all', a view that fails does not stop the others from being refreshed; one failure makes
// the whole result a failure. This handle's own view must exist even then.
MStatus M3dView::refresh(bool all, bool force) {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    Ui& ui = Ui::get();
    if (!all) return ui.refresh(*v, force);
    MStatus result = MStatus::kSuccess;
    for (auto& each : ui.views())
        if (!ui.refresh(*each, force)) result = MStatus::kFailure;
    return result;
}

bool M3dView::worldToView(const MPoint& world, int& x, int& y, MStatus* st) const {
    View* v = viewOf(index_);
    if (!v || !v->camera) {
        setSt(st, MStatus::kFailure);
        return false;
    }
    double wx, wy;
    if (!reze::projectToWindow(v->modelView(), v->projection(), v->width(), v->height(), world, wx, wy)) {
        setSt(st, MStatus::kFailure);
        return false;
    }
    // A point whose pixel no int can name (nearly in the eye's plane, or not a finite point) has
    // no pixel.
    const double px = std::floor(wx), py = std::floor(wy);
    // Written as a negated <= because comparisons with NaN are false: a NaN pixel is refused here,
    // while a plain > test would let it through to the cast.
    if (!(std::fabs(px) <= double(INT_MAX) - 1) || !(std::fabs(py) <= double(INT_MAX) - 1)) {
        setSt(st, MStatus::kFailure);
        return false;
    }
    setSt(st, MStatus::kSuccess);
    // The pixel that holds the point.
    x = (int)px;
    y = (int)py;
    return true;
}

bool M3dView::worldToView(const MPoint& world, short& x, short& y, MStatus* st) const {
    int ix, iy;
    if (!worldToView(world, ix, iy, st)) return false;
    // A pixel such as 40000 succeeds in the int version but fails here instead of wrapping to a
    // negative short; x and y are then left untouched.
    if (ix < -32768 || ix > 32767 || iy < -32768 || iy > 32767) {
        setSt(st, MStatus::kFailure);
        return false;
    }
    x = (short)ix;
    y = (short)iy;
    return true;
}

// Pixel 10 is sent as 10.5, which worldToView floors back to 10. An edge value of 10.0 could come
// back as 9.99 and name pixel 9.
MStatus M3dView::viewToWorld(short x, short y, MPoint& nearPt, MPoint& farPt) const {
    View* v = viewOf(index_);
    if (!v || !v->camera) return MStatus::kFailure;
    // Through the centre of the pixel, so that worldToView gives the same pixel back.
    if (!reze::unprojectFromWindow(v->modelView(), v->projection(), v->width(), v->height(), x + 0.5, y + 0.5,
                                   nearPt, farPt))
        return MStatus::kFailure;
    return MStatus::kSuccess;
}

// Gives the pixel's ray as a start at the near point and a unit vector towards the far point.
MStatus M3dView::viewToWorld(short x, short y, MPoint& source, MVector& direction) const {
    MPoint n, f;
    MStatus st = viewToWorld(x, y, n, f);
    if (!st) return st;
    source = n;
    direction = (f - n).normal();
    return MStatus::kSuccess;
}

MStatus M3dView::projectionMatrix(MMatrix& m) const {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    m = v->projection();
    return MStatus::kSuccess;
}

MStatus M3dView::modelViewMatrix(MMatrix& m) const {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    m = v->modelView();
    return MStatus::kSuccess;
}

MString M3dView::cameraName(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v && v->camera ? MStatus::kSuccess : MStatus::kFailure);
    return v && v->camera ? MString(v->camera->name.c_str()) : MString();
}

unsigned int M3dView::objectDisplay(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v ? MStatus::kSuccess : MStatus::kFailure);
    return v ? v->displayMask : 0u;
}

// Only stores the mask; no refresh is requested here.
MStatus M3dView::setObjectDisplay(unsigned int mask) {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    v->displayMask = mask;
    return MStatus::kSuccess;
}

M3dView::DisplayStyle M3dView::displayStyle(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v ? MStatus::kSuccess : MStatus::kFailure);
    return v ? (DisplayStyle)v->displayStyle : kGouraudShaded;
}

MStatus M3dView::setDisplayStyle(DisplayStyle style) {
    View* v = viewOf(index_);
    // The range test relies on kBoundingBox being the first and kPoints the last style of the
    // enum.
    if (!v || style < kBoundingBox || style > kPoints) return MStatus::kFailure;
    v->displayStyle = style;
    return MStatus::kSuccess;
}

namespace {
// Reads a whole buffer of the view: 'perPixel' values of the format and type each.
MStatus readBuffer(int index, void* dest, unsigned int size, unsigned int perPixel, GLenum format, GLenum type) {
    View* v = viewOf(index);
    if (!v || !dest) return MStatus::kFailure;
    // The size counts values, not bytes: a 640 by 480 view needs 1228800 for colour and 307200 for
    // depth.
    if (size < (unsigned int)(v->width() * v->height()) * perPixel) return MStatus::kInvalidParameter;
    // Reading leaves the picture as it is.
    Ui& ui = Ui::get();
    // Binds through the session directly, since M3dView::beginGL would mark the picture as
    // changed.
    if (!ui.beginGL(*v)) return MStatus::kFailure;
    reze::GLApi& g = reze::gl();
    g.Finish();
    // Packs rows without padding. At an alignment of 4, a 15-byte row would take 16 bytes and
    // break the size computed above.
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.ReadPixels(0, 0, v->width(), v->height(), format, type, dest);
    ui.endGL(*v);
    return MStatus::kSuccess;
}
}  // namespace

MStatus M3dView::readColorBuffer(unsigned char* rgba, unsigned int size) const {
    return readBuffer(index_, rgba, size, 4, GL_RGBA, GL_UNSIGNED_BYTE);
}

MStatus M3dView::readDepthBuffer(float* depth, unsigned int size) const {
    return readBuffer(index_, depth, size, 1, GL_DEPTH_COMPONENT, GL_FLOAT);
}

MStatus M3dView::readColorBuffer(MImage& image, bool) const {
    View* v = viewOf(index_);
    if (!v) return MStatus::kFailure;
    std::vector<unsigned char> px((size_t)v->width() * v->height() * 4);
    MStatus st = readColorBuffer(px.data(), (unsigned int)px.size());
    if (!st) return st;
    st = image.create((unsigned int)v->width(), (unsigned int)v->height(), 4, MImage::kByte);
    if (!st) return st;
    return image.setPixels(px.data(), (unsigned int)v->width(), (unsigned int)v->height());
}

QWidget* M3dView::widget(MStatus* st) const {
    View* v = viewOf(index_);
    setSt(st, v && v->widget ? MStatus::kSuccess : MStatus::kFailure);
    return v ? v->widget : nullptr;
}

MStatus M3dView::getCamera(MDagPath& camera) {
    View* v = viewOf(index_);
    // A camera may be set while its shape's path is no longer valid; that counts as failure too.
    if (!v || !v->camera || !v->camera->shape.isValid()) return MStatus::kFailure;
    camera = v->camera->shape;
    return MStatus::kSuccess;
}

MStatus M3dView::setCamera(const MDagPath& camera) {
    View* v = viewOf(index_);
    Ui* ui = Ui::instance();
    if (!v || !ui) return MStatus::kFailure;
    MDagPath p(camera);
    if (!p.hasFn(MFn::kCamera)) {
        unsigned int n = 0;
        // A transform is accepted in place of the camera: the path is extended to the shape below
        // it.
        if (p.numberOfShapesDirectlyBelow(n) && n > 0) p.extendToShape();
    }
    reze::Camera probe;
    if (!reze::CameraNode::read(p, probe)) return MStatus::kInvalidParameter;
    // A shape already listed is shared, so views looking through the same camera use one Camera
    // object.
    for (auto& c : ui->cameras())
        if (c->shape == p) {
            v->camera = c.get();
            return MStatus::kSuccess;
        }
    auto c = std::make_unique<reze::Camera>(probe);
    c->shape = p;
    // The list owns the camera through a unique_ptr, so this raw pointer stays good when the list
    // grows.
    v->camera = c.get();
    ui->cameras().push_back(std::move(c));
    return MStatus::kSuccess;
}
