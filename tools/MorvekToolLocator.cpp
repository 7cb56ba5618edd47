/*
 * Turns the shared MorvekCursorState record and two node plugs into line drawings of the brush
 * cursor. draw() reads the plugs, picks one colour for the whole cursor, has DrawParts build the
 * point lists and hands each list to the emit helper for its kind. Circle and disc share
 * LoopPoints and differ only in axis and start direction. Building an axis cross also writes to
 * the shared record.
 */
#include "tools/MorvekToolLocator.h"

#include <GL/gl.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MQuaternion.h>
#include "core/foundation/KInputState.h"
#include "reze/util/MorvekTypeIds.h"
#include "nodes/common/MorvekCursorState.h"

using namespace DorvantaSDK;

const MTypeId MorvekToolLocator::id(MorvekTypeIds::kToolLocator);
MObject MorvekToolLocator::brushShape;
MObject MorvekToolLocator::visibility2;

void* MorvekToolLocator::creator() { return new MorvekToolLocator; }

MStatus MorvekToolLocator::initialize() {
    MFnNumericAttribute n;
    // The flag setters act on the attribute created last, so each group must follow its own create
    // call. Both defaults are 1, disc shape and visible, the same values draw() starts from.
    brushShape = n.create("brushShape", "sh", MFnNumericData::kInt, 1);
    n.setHidden(true);
    n.setKeyable(false);
    n.setStorable(false);
    visibility2 = n.create("visibility2", "v2", MFnNumericData::kBoolean, 1);
    n.setHidden(true);
    n.setKeyable(false);
    n.setStorable(false);
    // A failed first add is only reported: the status answered is the second's.
    if (!addAttribute(brushShape)) MGlobal::displayError("MorvekToolLocator: can not add brushShape attribute.");
    MStatus st = addAttribute(visibility2);
    if (!st) MGlobal::displayError("MorvekToolLocator: can not add visibility2 attribute.");
    return st;
}

MBoundingBox MorvekToolLocator::boundingBox() const {
    const double r = MorvekCursorState::radius();
    MBoundingBox box(MPoint(-r, 0, 0), MPoint(r, 0, 0));
    box.expand(MPoint(0, 0, -r));
    box.expand(MPoint(0, 0, r));
    return box;
}

float MorvekToolLocator::CrossSize(float radius) {
    // Not 0.1: the cross has always been drawn at single-precision 1.1 - 1.
    const float scale = 1.1f - 1.0f;
    return radius * scale;
}

MorvekToolLocator::Colour MorvekToolLocator::CursorColour() {
    const Colour green{0, 1, 0, 1}, cyan{0, 1, 1, 1}, red{1, 0, 0, 1};
    const int m = GetKeySculptMode();
    // Shift is tested first and alone: with Shift held, Control never shows.
    if (IsShiftPressed()) return GetShiftSculptMode(m) != m ? cyan : green;
    // A modifier that maps the current mode to itself leaves the cursor green.
    if (IsCtrlPressed() && GetCtrlSculptMode(m) != m) return red;
    return green;
}

std::vector<MVector> MorvekToolLocator::LoopPoints(const MVector& axis, const MVector& start, float r, int n) {
    std::vector<MVector> out;
    if (n <= 0) return out;
    // With kSegments (30) points one step is about 0.2094 radians, or 12 degrees. The points form
    // a flat circle of radius r only if start is a unit vector perpendicular to axis.
    const float step = 6.2831854820251465f / float(n);
    const MQuaternion turn(step, axis);
    MVector dir = start;
    for (int i = 0; i < n; ++i) {
        out.push_back(dir * r);
        dir = dir.rotateBy(turn);
    }
    return out;
}

std::vector<MVector> MorvekToolLocator::CirclePoints(float r, int n) {
    const MorvekCursorState::Record& s = MorvekCursorState::state();
    return LoopPoints(s.rayDir, s.up, r, n);
}

std::vector<MVector> MorvekToolLocator::DiscPoints(float r, int n) {
    // The start is perpendicular to the normal because a.x*a.y - a.y*a.x is 0: a normal of (0, 1,
    // 0) starts the loop at (1, 0, 0).
    const MVector a = MorvekCursorState::state().discNormal;
    // A normal along z gives a zero start: every point of the loop is then the origin.
    MVector start(a.y, -a.x, 0.0);
    if (start.length() > 0.0) start.normalize();
    return LoopPoints(a, start, r, n);
}

std::vector<MVector> MorvekToolLocator::AxisCrossPoints(float size) {
    MorvekCursorState::Record& s = MorvekCursorState::state();
    const MVector A = s.rayDir * size, B = s.up * size;
    // The product's length grows with size squared (0.04 for perpendicular unit vectors at size
    // 0.2), so it is normalised before being scaled. Storing side in between keeps it independent
    // of the cursor size; a zero product is stored as zero.
    MVector C = A ^ B;
    if (C.length() > 0.0) C.normalize();
    s.side = C;
    C = C * size;
    return {A, -A, B, -B, C, -C};
}

std::vector<MVector> MorvekToolLocator::PointerCrossPoints() {
    const MorvekCursorState::Record& s = MorvekCursorState::state();
    // Pointer (120, 80) less offset (20, 10) gives (100, 70): the segments run (95, 70) to (105,
    // 70) and (100, 65) to (100, 75).
    const int x = s.pointerX - s.anchorOffsetX, y = s.pointerY - s.anchorOffsetY;
    return {MVector(x - 5, y, 0), MVector(x + 5, y, 0), MVector(x, y - 5, 0), MVector(x, y + 5, 0)};
}

// Calling this has a side effect: whenever a list includes an axis cross, side is rewritten;
// otherwise it keeps its earlier value.
std::vector<MorvekToolLocator::DrawPart> MorvekToolLocator::DrawParts(bool visible, int shape) {
    const MorvekCursorState::Record& s = MorvekCursorState::state();
    const float r = s.radius;
    std::vector<DrawPart> parts;
    if (visible) {
        if (shape == 0) {
            parts.push_back({Part::Circle, CirclePoints(r, kSegments)});
            parts.push_back({Part::AxisCross, AxisCrossPoints(CrossSize(r))});
        } else if (shape == 1) {
            parts.push_back({Part::Disc, DiscPoints(r, kSegments)});
        }
    }
    // The pointer cross does not depend on visibility2; the axis cross of the brush modes does,
    // and with shape 0 it is then drawn a second time.
    if (s.showPointerCross) parts.push_back({Part::PointerCross, PointerCrossPoints()});
    if (s.showAxisCross && visible) parts.push_back({Part::AxisCross, AxisCrossPoints(CrossSize(r))});
    return parts;
}

namespace {

void emitLoop(const std::vector<MVector>& points) {
    glBegin(GL_LINE_LOOP);
    for (const MVector& p : points) glVertex3d(p.x, p.y, p.z);
    glEnd();
}

void emitSegments(const std::vector<MVector>& points) {
    // GL_LINES takes vertices two by two, so the order of ends in AxisCrossPoints decides which
    // are joined.
    glBegin(GL_LINES);
    for (const MVector& p : points) glVertex3d(p.x, p.y, p.z);
    glEnd();
}

void emitPointerCross(const std::vector<MVector>& points, int width, int height) {
    // The attribute stacks do not hold matrices, so projection and modelview are pushed separately
    // and each is popped under its own matrix mode. The depth test is off so that scene geometry
    // cannot hide the cross.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Moves integer coordinates off the pixel edges, so rounding does not push a line into the
    // neighbouring pixel.
    glTranslatef(0.375f, 0.375f, 0.0f);
    glBegin(GL_LINES);
    for (const MVector& p : points) glVertex2i(int(p.x), int(p.y));
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopClientAttrib();
    glPopAttrib();
}

}  // namespace

void MorvekToolLocator::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) {
    bool visible = true;
    MPlug(thisMObject(), visibility2).getValue(visible);
    int shape = 1;
    MPlug(thisMObject(), brushShape).getValue(shape);

    view.beginGL();
    // Saves the current colour, which glColor3f replaces below.
    glPushAttrib(GL_CURRENT_BIT);
    const Colour c = CursorColour();
    glDisable(GL_POLYGON_SMOOTH);
    glColor3f(c.r, c.g, c.b);
    const int height = view.portHeight(), width = view.portWidth();
    for (const DrawPart& p : DrawParts(visible, shape)) {
        switch (p.part) {
        case Part::Circle:
        case Part::Disc: emitLoop(p.points); break;
        case Part::AxisCross: emitSegments(p.points); break;
        case Part::PointerCross: emitPointerCross(p.points, width, height); break;
        }
    }
    glPopAttrib();
    view.endGL();
}
