/*
 * Looks up OpenGL functions by name through OSMesa and keeps them in one shared table, filled on
 * first use by gl().
 */
#include "ui/GLApi.h"
#include <GL/osmesa.h>

namespace reze {

void* glProcAddress(const char* name) {
    return name ? reinterpret_cast<void*>(OSMesaGetProcAddress(name)) : nullptr;
}

bool GLApi::load(const char** missing) {
    bool ok = true;
#define REZE_GL_LOOKUP(ret, fn, args)                                                 \
    fn = reinterpret_cast<ret(*) args>(glProcAddress("gl" #fn));                      \
    if (!fn && ok) {                                                                  \
        ok = false;                                                                   \
        if (missing) *missing = "gl" #fn;                                             \
    }
    // Expands once per listed function; lookups continue after a failure, but only the first
    // missing name is reported.
    REZE_GL_FUNCTIONS(REZE_GL_LOOKUP)
#undef REZE_GL_LOOKUP
    loaded = ok;
    return ok;
}

GLApi& gl() {
    static GLApi api;
    // A failed load leaves loaded false, so the next call tries again.
    if (!api.loaded) api.load();
    return api;
}

}  // namespace reze
