#pragma once
// A scoped drawing session on a view's front buffer for rubber-band shapes: lines drawn white in
// XOR, dotted, in port pixels. Drawing the same shape twice leaves the view as it was, which is
// how a marquee is erased without a redraw. Main thread, inside the host's mouse-event handling.
#include <reze/M3dView.h>

class MarqueeOverlay {
public:
    explicit MarqueeOverlay(M3dView& view);
    ~MarqueeOverlay();
    MarqueeOverlay(const MarqueeOverlay&) = delete;
    MarqueeOverlay& operator=(const MarqueeOverlay&) = delete;

    // One closed loop through the four corners of the rectangle from (x0, y0) to (x1, y1).
    void rectangle(short x0, short y0, short x1, short y1) const;

private:
    M3dView& m_view;
    bool m_inGL;
    unsigned int m_drawBuffer;
    unsigned char m_depthTest;
    unsigned char m_colorLogicOp;
    unsigned char m_lineStipple;
};
