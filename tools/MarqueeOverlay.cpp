#include "tools/MarqueeOverlay.h"

#include <GL/gl.h>

namespace {
void restore(GLenum cap, unsigned char was) {
    if (was) glEnable(cap);
    else glDisable(cap);
}
}  // namespace

// A view that cannot be drawn into (none pressed in yet, or closed) gets no GL calls at all.
MarqueeOverlay::MarqueeOverlay(M3dView& view)
    : m_view(view), m_inGL(view.isValid() && view.beginGL()), m_drawBuffer(0), m_depthTest(0), m_colorLogicOp(0),
      m_lineStipple(0) {
    if (!m_inGL) return;
    m_depthTest = glIsEnabled(GL_DEPTH_TEST);
    m_colorLogicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    m_lineStipple = glIsEnabled(GL_LINE_STIPPLE);
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    m_drawBuffer = static_cast<unsigned int>(drawBuffer);
    glDrawBuffer(GL_FRONT);
    glLineStipple(1, 0x5555);
    glLineWidth(1.0f);
    glEnable(GL_LINE_STIPPLE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, view.portWidth(), 0.0, view.portHeight(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Pixel centres: integer port positions then land on whole pixels.
    glTranslatef(0.375f, 0.375f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
}

MarqueeOverlay::~MarqueeOverlay() {
    if (!m_inGL) return;
    glFlush();
    // Back to the buffer the view draws into: the back buffer of a double-buffered view, the only
    // one of a single-buffered view (which has no back buffer to name).
    glDrawBuffer(m_drawBuffer);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    restore(GL_DEPTH_TEST, m_depthTest);
    restore(GL_COLOR_LOGIC_OP, m_colorLogicOp);
    restore(GL_LINE_STIPPLE, m_lineStipple);
    m_view.endGL();
}

void MarqueeOverlay::rectangle(short x0, short y0, short x1, short y1) const {
    if (!m_inGL) return;
    glBegin(GL_LINE_LOOP);
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
    glEnd();
}
