/*
 * Creates the two offscreen contexts on demand and binds them to memory buffers. The swatch
 * context is made from the views' context, so asking for it first creates the other. The globals
 * hold ownership, remembered failures and the context bound last.
 */
#include "ui/GLContext.h"
#include <GL/osmesa.h>
#include "ui/GLApi.h"
#include "ui/LibraryAllocations.h"

namespace reze {

namespace {
std::unique_ptr<GLContext> g_views, g_swatch;
// A failed creation is remembered, so later calls return null without trying again until
// releaseAll() clears the flags.
bool g_viewsFailed = false, g_swatchFailed = false;
GLContext* g_current = nullptr;
}  // namespace

// Sizes below 1 become 1, so 0 by 0 gives one pixel of 4 bytes. A real change of size clears the
// picture.
void GLSurface::resize(int w, int h) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w == width && h == height && !pixels.empty()) return;
    width = w;
    height = h;
    pixels.assign((size_t)w * (size_t)h * 4, 0);
}

GLContext::~GLContext() {
    if (g_current == this) g_current = nullptr;
    if (ctx_) OSMesaDestroyContext(ctx_);
}

std::unique_ptr<GLContext> GLContext::create(GLContext* share) {
    const int attribs[] = {OSMESA_FORMAT,  OSMESA_RGBA,           OSMESA_DEPTH_BITS, 24, OSMESA_STENCIL_BITS, 8,
                           OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    OSMesaContext c;
    {
        LibraryAllocations keptByTheLibrary;
        c = OSMesaCreateContextAttribs(attribs, share ? share->ctx_ : nullptr);
    }
    if (!c) return nullptr;
    return std::unique_ptr<GLContext>(new GLContext(c));
}

GLContext* GLContext::views() {
    if (!g_views && !g_viewsFailed) {
        g_views = create(nullptr);
        g_viewsFailed = !g_views;
    }
    return g_views.get();
}

GLContext* GLContext::swatch() {
    if (!g_swatch && !g_swatchFailed) {
        GLContext* v = views();
        if (v) g_swatch = create(v);
        g_swatchFailed = !g_swatch;
    }
    return g_swatch.get();
}

GLContext* GLContext::current() { return g_current; }

void GLContext::releaseAll() {
    // Unbinds first, so that no context is destroyed while current.
    if (g_current) OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
    g_current = nullptr;
    g_swatch.reset();
    g_views.reset();
    g_viewsFailed = g_swatchFailed = false;
}

// The library keeps the address of the pixels, so the surface must outlive the binding and be
// bound again after a resize.
bool GLContext::makeCurrent(GLSurface& s) {
    if (s.pixels.empty()) s.resize(s.width, s.height);
    {
        // The first binding of a context to a buffer of a size makes the library's framebuffer
        // objects, which it keeps.
        LibraryAllocations keptByTheLibrary;
        if (!OSMesaMakeCurrent(ctx_, s.pixels.data(), GL_UNSIGNED_BYTE, s.width, s.height)) return false;
    }
    // Row 0 of the buffer is the bottom row, as GL reads pixels back.
    OSMesaPixelStore(OSMESA_Y_UP, 1);
    g_current = this;
    surface_ = &s;
    return gl().loaded;
}

}  // namespace reze
