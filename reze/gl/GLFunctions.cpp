// The run-time lookup of the GL entry points, the capability report and the
// framebuffer diagnostics.
#include "reze/gl/GLFunctions.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <reze/MGlobal.h>
#include <reze/MString.h>

namespace {

// Fills one shared table of GL function pointers by name and prints what the current context and
// its bound framebuffer can do. InitGLFunctionPointers has to run first: the framebuffer calls go
// through the table from GLFn and give up early while the pointer they test is null. The two flags
// record the outcome of the lookup, and GLFunctionsReady joins them. Limits, extensions and
// texture sizes are asked through plain GL calls, so they need a current context but not the
// table. Messages go to the host through Info and Error, and two replaceable hooks stand in for
// the driver's answers.
bool g_initialized = false;
// Means that no lookup has missed so far, so it is true before the first lookup too and says
// nothing on its own.
bool g_allFound = true;
// Null in either hook selects the built-in function, PlatformLookup here and RealProxyWidth for
// the proxy test.
GLProcLookup g_lookup = nullptr;
ProxyTextureTest g_proxyTest = nullptr;

// The platform lookup: the offscreen GL library's own resolver when the
// process has one, else the dynamic linker.
void* PlatformLookup(const char* name)
{
    typedef void* (*Resolver)(const char*);
    // Looked up on the first call and kept, so a resolver that is loaded into the process later is
    // not noticed.
    static Resolver resolver = reinterpret_cast<Resolver>(dlsym(RTLD_DEFAULT, "OSMesaGetProcAddress"));
    void* fn = resolver ? resolver(name) : nullptr;
    // The fallback works name by name: one entry point that the resolver does not know can still
    // come from the linker.
    return fn ? fn : dlsym(RTLD_DEFAULT, name);
}

void Info(const MString& s) { MGlobal::displayInfo(s); }
void Error(const MString& s) { MGlobal::displayError(s); }

// Puts nothing between text and number, so the text has to end with its own blank or tab.
MString WithNumber(const char* text, double n)
{
    MString s(text);
    s += n;
    return s;
}

// Asks whether a texture of this size and format would fit, without creating one. An accepted 4096
// x 4096 request answers 4096, a refused one 0.
int RealProxyWidth(GLenum internalFormat, int width, int height)
{
    // The proxy target only records the would-be state: no storage is allocated, no pixels are
    // read, and the bound 2D texture is left alone.
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Prints the heading and a description of what is attached, or nothing at all for an empty
// attachment point. It calls through the table unchecked, so the caller must have tested the query
// pointer, as ReportFBOAttachments does.
void ReportAttachment(GLenum attachment, const char* heading)
{
    MorvekGL& gl = GLFn();
    GLint type = GL_NONE;
    gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
    // The object name may be asked for only once the type shows that there is an object.
    if (type == GL_NONE) return;
    GLint name = 0;
    gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
    Info(heading);
    if (type == GL_TEXTURE)
        Info(("GL_TEXTURE, " + GetTextureParameters(static_cast<GLuint>(name))).c_str());
    else if (type == GL_RENDERBUFFER_EXT)
        Info(("GL_RENDERBUFFER_EXT,  " + GetRenderbufferParameters(static_cast<GLuint>(name))).c_str());
}

}  // namespace

// The table is built on first use with null pointers and handed out by reference, so a reference
// taken before the lookup sees the pointers it fills in.
MorvekGL& GLFn()
{
    static MorvekGL table;
    return table;
}

// Only stores the hook. Pointers already in the table stay until InitGLFunctionPointers runs
// again.
void SetGLProcLookup(GLProcLookup lookup) { g_lookup = lookup; }

// Each run overwrites the whole table. The result is true even when entry points are missing, so
// callers learn of a miss from AllGLFunctionsFound or GLFunctionsReady.
bool InitGLFunctionPointers()
{
    Info("InitGLFunctionPointers");
    MorvekGL& gl = GLFn();
    GLProcLookup lookup = g_lookup ? g_lookup : PlatformLookup;
    bool failed = false;
// Expanded once per row of the entry point list, which also declares the table's members, so a new
// row gets both its pointer and its lookup. A missing row with checked false leaves a null pointer
// without a message. The search goes on after a miss, so one run reports them all.
#define MORVEK_GL_LOOKUP(ret, name, args, checked)                                                  \
    gl.name = reinterpret_cast<ret(*) args>(lookup(#name));                                         \
    if (!gl.name && checked) {                                                                      \
        const int code = errno;                                                                     \
        if (!std::strcmp(#name, "glGetFramebufferAttachmentParameterivEXT") ||                      \
            !std::strcmp(#name, "glFramebufferTexture2DEXT")) {                                     \
            std::printf("%s not found (error %i)\n", #name, code);                                  \
            std::fflush(stdout);                                                                    \
        }                                                                                           \
        MString s(#name " not found (error");                                                       \
        s += static_cast<double>(code);                                                             \
        s += ")";                                                                                   \
        Info(s);                                                                                    \
        failed = true;                                                                              \
    }
    MORVEK_GL_ENTRY_POINTS(MORVEK_GL_LOOKUP)
#undef MORVEK_GL_LOOKUP
    g_initialized = true;
    // Only ever cleared here: a later run that finds everything does not set it back to true.
    if (failed) g_allFound = false;
    return true;
}

bool IsGLInitialized() { return g_initialized; }
bool AllGLFunctionsFound() { return g_allFound; }
// Leaves the table and the found flag as they are, so an earlier miss still counts after the next
// lookup.
void ResetGLInitialized() { g_initialized = false; }
// Both are needed: at load the found flag is already true while the lookup has not run, which
// gives false.
bool GLFunctionsReady() { return g_initialized && g_allFound; }

// Resets the flags alone. The table keeps its pointers and both hooks stay installed.
void ResetGLFlagsForTest()
{
    g_initialized = false;
    g_allFound = true;
}

void ReportGLCapabilities()
{
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    // glGetString gives null without a current context, so this stops before the limits are
    // queried.
    if (!version || !renderer) {
        Error("OpenGL is not supported.");
        return;
    }
    Info(MString("GL_VERSION   ") + reinterpret_cast<const char*>(version));
    Info(MString("GL_RENDERER  ") + reinterpret_cast<const char*>(renderer));
    ReadGLLimits([](const char* label, int value) { Info(WithNumber(label, value)); });
}

// Calls use once per row, in table order, while the loop runs. The tabs and blanks that end the
// labels are the column spacing of the printed report.
void ReadGLLimits(const std::function<void(const char* label, int value)>& use)
{
    static const struct {
        const char* label;
        GLenum limit;
    } kLimits[] = {
        {"GL_MAX_TEXTURE_UNITS\t\t\t", GL_MAX_TEXTURE_UNITS},
        {"GL_MAX_TEXTURE_IMAGE_UNITS\t", GL_MAX_TEXTURE_IMAGE_UNITS},
        {"GL_MAX_TEXTURE_SIZE\t\t\t", GL_MAX_TEXTURE_SIZE},
        {"GL_MAX_TEXTURE_COORDS\t\t\t", GL_MAX_TEXTURE_COORDS},
        {"GL_MAX_VARYING_FLOATS\t\t\t", GL_MAX_VARYING_FLOATS},
        {"GL_MAX_VERTEX_ATTRIBS\t\t\t", GL_MAX_VERTEX_ATTRIBS},
        {"GL_MAX_VERTEX_UNIFORM_COMPONENTS ", GL_MAX_VERTEX_UNIFORM_COMPONENTS},
        {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS ", GL_MAX_FRAGMENT_UNIFORM_COMPONENTS},
    };
    for (const auto& row : kLimits) {
        // Set to 0 for each row because a failed glGetIntegerv leaves its output untouched: a
        // limit the context does not know reads as 0, not as the previous row's value.
        GLint v = 0;
        glGetIntegerv(row.limit, &v);
        use(row.label, v);
    }
}

bool CheckGLExtensions()
{
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    if (!version || !renderer) {
        Error("OpenGL is not supported.");
        return false;
    }
    Info(MString("GL_VERSION   ") + reinterpret_cast<const char*>(version));
    Info(MString("GL_RENDERER  ") + reinterpret_cast<const char*>(renderer));
    static const char* kNeeded[] = {"GL_ARB_shading_language_100", "GL_ARB_shader_objects",
                                    "GL_ARB_fragment_shader", "GL_ARB_vertex_shader", "GL_EXT_framebuffer_object"};
    // The loop does not stop at the first miss, so the user sees every unsupported extension in
    // one go.
    bool ok = true;
    for (const char* name : kNeeded)
        if (!HasGLExtension(name)) {
            Error(MString(name) + " - NOT SUPPORTED");
            ok = false;
        }
    std::fflush(stdout);
    return ok;
}

// Walks the blank-separated list and compares whole tokens. Searching "GL_ARB_shader" in
// "GL_ARB_shader_objects" fails: the first 13 characters agree, but the token is 21 long. A null
// argument gives false.
bool HasExtensionToken(const char* extensions, const char* name)
{
    if (!extensions || !name) return false;
    const size_t n = std::strlen(name);
    const char* p = extensions;
    while (*p) {
        const char* end = std::strchr(p, ' ');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len == n && std::strncmp(p, name, n) == 0) return true;
        if (!end) break;
        // Steps over one blank. After a trailing blank this lands on the terminator and ends the
        // loop.
        p = end + 1;
    }
    return false;
}

// Without a current context the extension string is null, which the token test answers with false.
bool HasGLExtension(const char* name)
{
    return HasExtensionToken(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// Judges the framebuffer bound at the moment of the call. False can also mean that the entry point
// is missing, and in that case nothing is printed.
bool CheckFBOStatus()
{
    MorvekGL& gl = GLFn();
    if (!gl.glCheckFramebufferStatusEXT) return false;
    const GLenum status = gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // Kept for any status without a case below, including the 0 that GL returns when the check
    // itself fails.
    const char* text = "Unknow FBO error.";
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
        Info("Framebuffer complete.");
        return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        text = "Framebuffer incomplete: Attachment is NOT complete.";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        text = "Framebuffer incomplete: No image is attached to FBO.";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        text = "Framebuffer incomplete: Attached images have different dimensions.";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        text = "Framebuffer incomplete: Color attached images have different internal formats.";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        text = "Framebuffer incomplete: Draw buffer.";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        text = "Framebuffer incomplete: Read buffer.";
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
        text = "Unsupported by FBO implementation.";
        break;
    default:
        break;
    }
    Error(text);
    return false;
}

void ReportFBOAttachments()
{
    MorvekGL& gl = GLFn();
    if (!gl.glGetFramebufferAttachmentParameterivEXT) return;
    Info("FBO Status");
    // Stays 0 when the query fails, and then the loop over color attachments does nothing.
    GLint n = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &n);
    Info(WithNumber("Max Number of Color Buffer Attachment Points: ", n));
    // The window's own framebuffer has no attachment points to query: asking it for them is an
    // invalid-enum error, which the next report of pending GL errors shows as the host's error.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    if (bound == 0) return;
    for (GLint i = 0; i < n; ++i) {
        GLint type = GL_NONE;
        gl.glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i,
                                                    GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &type);
        // Skips empty points before a heading is built for them.
        if (type == GL_NONE) continue;
        // The attachment enums are consecutive, so adding i gives the i-th one. The heading's
        // temporary string lives until the call returns, which keeps the pointer valid.
        ReportAttachment(GL_COLOR_ATTACHMENT0_EXT + i, WithNumber("Color Attachment ", i).asChar());
    }
    ReportAttachment(GL_DEPTH_ATTACHMENT_EXT, "Depth Attachment:");
    ReportAttachment(GL_STENCIL_ATTACHMENT_EXT, "Stencil Attachment: ");
}

// Describes level 0 of a 2D texture, for example "512x256, GL_RGBA8". A name that was generated
// but never bound is not a texture yet and gets the refusal text.
std::string GetTextureParameters(GLuint texture)
{
    if (!glIsTexture(texture)) return "Not texture object";
    GLint w = 0, h = 0, f = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
    // Leaves no 2D texture bound on the active unit, whatever was bound before, so a caller that
    // still needs its texture has to bind it again.
    glBindTexture(GL_TEXTURE_2D, 0);
    return std::to_string(w) + "x" + std::to_string(h) + ", " + InternalFormatName(static_cast<GLenum>(f));
}

std::string GetRenderbufferParameters(GLuint renderbuffer)
{
    MorvekGL& gl = GLFn();
    // The pointer is tested first, so before the lookup has run this answers with the refusal text
    // instead of calling through null.
    if (!gl.glIsRenderbufferEXT || !gl.glIsRenderbufferEXT(renderbuffer)) return "Not Renderbuffer object";
    GLint w = 0, h = 0, f = 0;
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
    gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &w);
    gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &h);
    gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_INTERNAL_FORMAT_EXT, &f);
    // As with textures, the binding ends at 0 and not at its earlier value.
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    return std::to_string(w) + "x" + std::to_string(h) + ", " + InternalFormatName(static_cast<GLenum>(f));
}

// Returns string literals, so the result stays valid and must not be freed.
const char* InternalFormatName(GLenum format)
{
// The # operator takes the argument's spelling before expansion, so the text is the enum's name
// while the case label uses its value. Two names with the same value would not compile.
#define MORVEK_FORMAT_NAME(e) \
    case e:                   \
        return #e;
    switch (format) {
        MORVEK_FORMAT_NAME(GL_STENCIL_INDEX)
        MORVEK_FORMAT_NAME(GL_DEPTH_COMPONENT)
        MORVEK_FORMAT_NAME(GL_ALPHA)
        MORVEK_FORMAT_NAME(GL_RGB)
        MORVEK_FORMAT_NAME(GL_RGBA)
        MORVEK_FORMAT_NAME(GL_LUMINANCE)
        MORVEK_FORMAT_NAME(GL_LUMINANCE_ALPHA)
        MORVEK_FORMAT_NAME(GL_R3_G3_B2)
        MORVEK_FORMAT_NAME(GL_ALPHA4)
        MORVEK_FORMAT_NAME(GL_ALPHA8)
        MORVEK_FORMAT_NAME(GL_ALPHA12)
        MORVEK_FORMAT_NAME(GL_ALPHA16)
        MORVEK_FORMAT_NAME(GL_LUMINANCE4)
        MORVEK_FORMAT_NAME(GL_LUMINANCE8)
        MORVEK_FORMAT_NAME(GL_LUMINANCE12)
        MORVEK_FORMAT_NAME(GL_LUMINANCE16)
        MORVEK_FORMAT_NAME(GL_LUMINANCE4_ALPHA4)
        MORVEK_FORMAT_NAME(GL_LUMINANCE6_ALPHA2)
        MORVEK_FORMAT_NAME(GL_LUMINANCE8_ALPHA8)
        MORVEK_FORMAT_NAME(GL_LUMINANCE12_ALPHA4)
        MORVEK_FORMAT_NAME(GL_LUMINANCE12_ALPHA12)
        MORVEK_FORMAT_NAME(GL_LUMINANCE16_ALPHA16)
        MORVEK_FORMAT_NAME(GL_INTENSITY)
        MORVEK_FORMAT_NAME(GL_INTENSITY4)
        MORVEK_FORMAT_NAME(GL_INTENSITY8)
        MORVEK_FORMAT_NAME(GL_INTENSITY12)
        MORVEK_FORMAT_NAME(GL_INTENSITY16)
        MORVEK_FORMAT_NAME(GL_RGB4)
        MORVEK_FORMAT_NAME(GL_RGB5)
        MORVEK_FORMAT_NAME(GL_RGB8)
        MORVEK_FORMAT_NAME(GL_RGB10)
        MORVEK_FORMAT_NAME(GL_RGB12)
        MORVEK_FORMAT_NAME(GL_RGB16)
        MORVEK_FORMAT_NAME(GL_RGBA2)
        MORVEK_FORMAT_NAME(GL_RGBA4)
        MORVEK_FORMAT_NAME(GL_RGB5_A1)
        MORVEK_FORMAT_NAME(GL_RGBA8)
        MORVEK_FORMAT_NAME(GL_RGB10_A2)
        MORVEK_FORMAT_NAME(GL_RGBA12)
        MORVEK_FORMAT_NAME(GL_RGBA16)
    default:
        // Also the answer for real formats that have no row, such as the sized depth formats.
        return "Unknown Format";
    }
#undef MORVEK_FORMAT_NAME
}

void SetProxyTextureTest(ProxyTextureTest test) { g_proxyTest = test; }

// With a test hook installed no GL call is made, so it then works without a context.
int ProxyTextureWidth(GLenum internalFormat, int width, int height)
{
    return (g_proxyTest ? g_proxyTest : RealProxyWidth)(internalFormat, width, height);
}
