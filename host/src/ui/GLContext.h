#pragma once
// Offscreen OpenGL compatibility contexts (Mesa's offscreen library on llvmpipe).
//
// All views draw with one context, each into its own colour buffer, so that the GL objects a
// plug-in creates while any view is current (textures, programs, framebuffers, display lists)
// serve every view. Swatches draw with a second context that shares objects with it, so that
// state a swatch render leaves behind never leaks into a view.
#include <memory>
#include <vector>

struct osmesa_context;

namespace reze {

// An RGBA 8-bit colour buffer that a context renders into; row 0 is the bottom row.
struct GLSurface {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    void resize(int w, int h);
};

class GLContext {
public:
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // The context of the views and the swatch context; null when no context can be made.
    static GLContext* views();
    static GLContext* swatch();
    // The context current on this thread (made current through this class), or null.
    static GLContext* current();
    // Destroys both contexts (session end).
    static void releaseAll();

    // Makes this context current, drawing into the surface. False when the library refuses.
    bool makeCurrent(GLSurface& surface);
    GLSurface* surface() const { return surface_; }

private:
    explicit GLContext(osmesa_context* ctx) : ctx_(ctx) {}
    static std::unique_ptr<GLContext> create(GLContext* share);

    osmesa_context* ctx_ = nullptr;
    GLSurface* surface_ = nullptr;
};

}  // namespace reze
