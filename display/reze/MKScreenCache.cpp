/*
 * Copies a view's colour and depth into memory with glReadPixels and puts them back with
 * glDrawPixels, once for the whole port and once for a rectangle. The grabs resize their buffers
 * to the port, while the restores need a saved screen of the port's size, so GrabScreen has to
 * come first. GrabRegion packs the rectangle's rows at the start of port-sized buffers and does
 * not record their width, so a restore must be given the same corners. After a region is restored,
 * the saved screen again matches what the port shows.
 */
#include "display/reze/MKScreenCache.h"

#include <algorithm>

#include <GL/gl.h>
#include <reze/MGlobal.h>
#include "display/reze/DisplayState.h"
#include "reze/gl/GLFunctions.h"

namespace {

const char* const kSizeMismatch = "MKScreenCache: can not write buffers - size mismatch.";

// Saves every GL attribute for the life of the scope; with `pixels`, lighting and blending are
// off for reading and drawing pixels. The read and draw buffers go back to the back buffer.
class SavedGLState {
public:
    explicit SavedGLState(bool pixels) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        if (pixels) {
            glDisable(GL_LIGHTING);
            glDisable(GL_BLEND);
        }
        // Rows must follow each other without padding, because RestoreScreenAndRegion computes its
        // offsets from the width alone. An alignment of 8 would pad rows with an odd number of
        // four-byte pixels.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~SavedGLState() {
        glReadBuffer(GL_BACK);
        glDrawBuffer(GL_BACK);
        glPopClientAttrib();
        glPopAttrib();
    }
};

void PortSize(M3dView& view, unsigned int& w, unsigned int& h) {
    w = static_cast<unsigned int>(view.portWidth());
    h = static_cast<unsigned int>(view.portHeight());
}

bool SizeIs(const MImage& image, unsigned int w, unsigned int h) {
    unsigned int iw = 0, ih = 0;
    image.getSize(iw, ih);
    return iw == w && ih == h;
}

// Makes the picture and its depth the port's size when they are not.
void FitTo(MImage& image, std::vector<unsigned int>& depth, unsigned int w, unsigned int h) {
    // Picture and depth are resized together, so checking the picture's size covers both. An 800 x
    // 600 port gives 480000 depth values; the product is taken in size_t so that it cannot wrap in
    // 32 bits.
    if (SizeIs(image, w, h)) return;
    image.create(w, h, 4, MImage::kByte);
    depth.assign(static_cast<size_t>(w) * h, 0u);
}

// The rectangle cut to the port: the region buffers hold a port's worth of pixels.
void ClampToPort(int& x0, int& y0, int& x1, int& y1, unsigned int w, unsigned int h) {
    // Corners are cut one by one, so a rectangle outside the port comes out inverted rather than
    // empty: with w = 800, x from 900 to 950 becomes 900 to 800, a width of -100. Callers
    // therefore have to test for a positive size before using it.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > static_cast<int>(w) ? static_cast<int>(w) : x1;
    y1 = y1 > static_cast<int>(h) ? static_cast<int>(h) : y1;
}

void Read(int x, int y, int w, int h, MImage& image, std::vector<unsigned int>& depth) {
    if (w <= 0 || h <= 0) return;
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels());
    glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
}

// Colour without depth testing, then depth without colour writes, at the window position.
void Draw(int x, int y, int w, int h, const MImage& image, const std::vector<unsigned int>& depth) {
    MorvekGL& gl = GLFn();
    if (gl.glWindowPos2i)
        gl.glWindowPos2i(x, y);
    else
        glRasterPos2i(x, y);
    // With the depth test off, the colour pixels land whatever depth is there and leave the depth
    // buffer alone. GL writes depth only while the test is enabled, so it goes back on for the
    // second draw; the colour mask then keeps the depth pixels from painting the current raster
    // colour over the picture.
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels());
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

MKScreenCache::MKScreenCache() : m_region{0, 0, 0, 0} {}

MKScreenCache::MKScreenCache(M3dView& view) : MKScreenCache() { view.getCamera(m_camera); }

MKScreenCache::~MKScreenCache() {}

bool MKScreenCache::IsForView(M3dView& view) const {
    MDagPath camera;
    view.getCamera(camera);
    return camera == m_camera;
}

bool MKScreenCache::ScreenFits(M3dView& view, unsigned int& w, unsigned int& h) const {
    PortSize(view, w, h);
    // HasScreen is needed as well as the size: a port of 0 x 0 would otherwise match a picture
    // that was never grabbed.
    if (SizeIs(m_screen, w, h) && HasScreen()) return true;
    MGlobal::displayError(kSizeMismatch);
    return false;
}

bool MKScreenCache::HasScreen() const {
    unsigned int w = 0, h = 0;
    m_screen.getSize(w, h);
    return w > 0 && h > 0;
}

void MKScreenCache::GrabScreen(M3dView& view) {
    if (!MorvekDisplay::ScreenCacheOn()) return;
    unsigned int w, h;
    PortSize(view, w, h);
    SavedGLState saved(true);
    FitTo(m_screen, m_screenDepth, w, h);
    Read(0, 0, static_cast<int>(w), static_cast<int>(h), m_screen, m_screenDepth);
}

void MKScreenCache::RestoreScreen(M3dView& view) {
    if (!MorvekDisplay::ScreenCacheOn()) return;
    unsigned int w, h;
    if (!ScreenFits(view, w, h)) return;
    SavedGLState saved(true);
    Draw(0, 0, static_cast<int>(w), static_cast<int>(h), m_screen, m_screenDepth);
}

void MKScreenCache::GrabRegion(M3dView& view, int x0, int y0, int x1, int y1) {
    if (!MorvekDisplay::ScreenCacheOn()) return;
    unsigned int w, h;
    PortSize(view, w, h);
    SavedGLState saved(true);
    FitTo(m_regionImage, m_regionDepth, w, h);
    ClampToPort(x0, y0, x1, y1, w, h);
    Read(x0, y0, x1 - x0, y1 - y0, m_regionImage, m_regionDepth);
}

void MKScreenCache::RestoreRegion(M3dView& view, int x0, int y0, int x1, int y1) {
    if (!MorvekDisplay::ScreenCacheOn()) return;
    unsigned int w, h;
    if (!ScreenFits(view, w, h)) return;
    if (m_regionDepth.empty()) return;
    {
        // The inner scope ends the saved state before GrabScreen opens its own, so the grab starts
        // from the caller's GL state and not from the one set up for drawing.
        SavedGLState saved(true);
        ClampToPort(x0, y0, x1, y1, w, h);
        if (x1 > x0 && y1 > y0) {
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glEnable(GL_SCISSOR_TEST);
            Draw(x0, y0, x1 - x0, y1 - y0, m_regionImage, m_regionDepth);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    GrabScreen(view);
}

void MKScreenCache::RestoreScreenAndRegion(M3dView& view, int x0, int y0, int x1, int y1) {
    if (!MorvekDisplay::ScreenCacheOn()) return;
    unsigned int w = 0, h = 0;
    PortSize(view, w, h);
    // Tested here without a message, since each of the two steps reports the mismatch itself.
    if (!SizeIs(m_screen, w, h) || !HasScreen()) {
        // Refused as the two steps refuse it.
        RestoreScreen(view);
        RestoreRegion(view, x0, y0, x1, y1);
        return;
    }
    // The region buffers hold the rectangle's rows one after the other, as read: the grab of the
    // port after drawing them over the saved picture would read the same values.
    ClampToPort(x0, y0, x1, y1, w, h);
    if (x1 > x0 && y1 > y0 && !m_regionDepth.empty() && SizeIs(m_regionImage, w, h)) {
        const size_t rw = static_cast<size_t>(x1 - x0);
        for (int r = 0; r < y1 - y0; ++r) {
            // Source rows are rw pixels apart, target rows w pixels apart. For w = 800 and the
            // rectangle (100, 50) to (140, 80), rw is 40; row 2 is read from pixel 80 and written
            // at 52 * 800 + 100 = 41700. Colour offsets are four times that, in bytes.
            const size_t at = static_cast<size_t>(y0 + r) * w + static_cast<size_t>(x0);
            std::copy(m_regionImage.pixels() + 4 * rw * r, m_regionImage.pixels() + 4 * rw * (r + 1),
                      m_screen.pixels() + 4 * at);
            std::copy(m_regionDepth.begin() + rw * r, m_regionDepth.begin() + rw * (r + 1), m_screenDepth.begin() + at);
        }
    }
    SavedGLState saved(true);
    Draw(0, 0, static_cast<int>(w), static_cast<int>(h), m_screen, m_screenDepth);
}

bool MKScreenCache::SetRegion(int x0, int y0, int x1, int y1) {
    // Stored before the tests, so GetRegion returns this rectangle even when the result is false,
    // and the corners are not cut to the port. (10, 20) to (30, 50) is kept as 10, 20, 20, 30.
    m_region[0] = x0;
    m_region[1] = y0;
    m_region[2] = x1 - x0;
    m_region[3] = y1 - y0;
    if (x0 >= x1 || y0 >= y1) return false;
    unsigned int sw = 0, sh = 0, rw = 0, rh = 0;
    m_screen.getSize(sw, sh);
    m_regionImage.getSize(rw, rh);
    if (sw != rw || sh != rh) return false;
    return m_screen.pixels() && m_regionImage.pixels() && !m_screenDepth.empty() && !m_regionDepth.empty();
}
