// The host paint texture: loading through the host, the GL textures and
// render targets, the display map, undo and saving.
#include "maps/reze/MKTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "reze/gl/GLFunctions.h"
#include "reze/gl/GLTargets.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKTextureFBO.h"
#include "reze/util/MorvekFiles.h"

using namespace DorvantaSDK;

namespace {

// The largest port side of the host's 3D views (0 without views).
int LargestViewSide()
{
    int side = 0;
    const unsigned n = M3dView::numberOf3dViews();
    for (unsigned i = 0; i < n; ++i) {
        M3dView view;
        // A view the host cannot hand over is skipped, so it does not count towards the maximum.
        if (!M3dView::get3dView(i, view)) continue;
        side = std::max(side, view.portHeight());
        side = std::max(side, view.portWidth());
    }
    return side;
}

// Turns a colour component into a byte by truncation, not rounding: 0.5 gives 127.5, stored as
// 127. Only exactly 1 or more reaches 255 through the early return.
unsigned char ColourByte(float v)
{
    // Sampled colours may leave [0, 1] (lights, negative values); they are
    // held inside instead of wrapping around in the byte.
    if (!(v > 0.0f)) return 0;
    // The test above is written as a negation so that NaN, which fails every comparison, also
    // becomes 0 and never reaches the cast below.
    if (v >= 1.0f) return 255;
    return static_cast<unsigned char>(255.0f * v);
}

// Binds a GL texture for drawing: nearest filters, the given wrap, identity
// texture matrix (which stays the matrix mode).
void BindName(GLuint name, int unit, GLint wrap)
{
    // A zero name binds nothing, so whatever the unit held before stays bound.
    if (name) BindTextureToUnit(name, unit, GL_NEAREST, wrap);
}

}  // namespace

// The leading "::" selects the free function; without it the member would call itself without end.
void MKTexture::DrawUnitQuad() { ::DrawUnitQuad(); }

// ------------------------------------------------------------- construction

MKTexture::MKTexture(const char* path, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.1.) \n");
    LoadFile(path);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(const char* path, int uvSet, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.2.) \n");
    uvChannel = uvSet;
    LoadFile(path);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(const MObject& fileNode, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.3.) \n");
    LoadNode(fileNode);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(const MObject& fileNode, int uvSet, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.4.) \n");
    uvChannel = uvSet;
    LoadNode(fileNode);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(const MFloatVectorArray& colours, int w, int h, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.5.) \n");
    LoadColours(colours, w, h);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(const MFloatVectorArray& colours, int w, int h, int uvSet, KMaterial* m) : KTexture(m)
{
    LogStepIfOpen("MKTexture::MKTexture(.6.) \n");
    uvChannel = uvSet;
    LoadColours(colours, w, h);
    LogStepIfOpen("MKTexture::MKTexture() -- done \n");
}

MKTexture::MKTexture(int fillKind, int w, int h, int uvSet, KMaterial* m) : KTexture(m)
{
    uvChannel = uvSet;
    // The constructor cannot report failure: a bad size or a failed create returns early, with the
    // UV set stored but no picture filled in.
    if (w <= 0 || h <= 0) return;
    MImage img;
    if (!img.create(static_cast<unsigned>(w), static_cast<unsigned>(h), 4, MImage::kByte)) return;
    unsigned char* px = img.pixels();
    unsigned char value = 0;
    bool fill = true;
    switch (fillKind) {
    case kFillGrey: value = 185; break;
    case kFillWhite: value = 255; break;
    case kFillBlack:
    case kFillBlackToo: value = 0; break;
    default: fill = false; break;
    }
    if (fill && px)
        for (size_t k = 0, n = static_cast<size_t>(w) * h; k < n; ++k) {
            px[4 * k] = px[4 * k + 1] = px[4 * k + 2] = value;
            // Alpha is 0 for the fill kinds, unlike LoadColours, which writes 255.
            px[4 * k + 3] = 0;
        }
    fillBuffer(&img);
}

// Deletes GL textures and render targets, so the texture has to be destroyed while its GL context
// is current.
MKTexture::~MKTexture() { ReleaseGl(); }

void MKTexture::LoadFile(const char* path)
{
    MImage img;
    if (!path || !img.readFromFile(path, MImage::kByte)) return;
    // The name is kept only once the pixels have been accepted. Save refuses an empty fileName, so
    // a picture that failed to load cannot be written over its file through this name.
    if (fillBuffer(&img)) fileName = path;
}

// Takes the picture from a host texture node. No fileName is set here, unlike LoadFile.
void MKTexture::LoadNode(const MObject& fileNode)
{
    MImage img;
    if (!img.readFromTextureNode(fileNode, MImage::kByte)) return;
    fillBuffer(&img);
}

void MKTexture::LoadColours(const MFloatVectorArray& colours, int w, int h)
{
    // The array must hold at least w * h colours, row after row; extra entries are ignored.
    if (w <= 0 || h <= 0 || colours.length() < static_cast<unsigned>(w) * static_cast<unsigned>(h)) return;
    MImage img;
    if (!img.create(static_cast<unsigned>(w), static_cast<unsigned>(h), 4, MImage::kByte)) return;
    unsigned char* px = img.pixels();
    if (!px) return;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Row-major index: with w = 4, row 2 and column 3 give k = 11, whose RGBA bytes start
            // at 44.
            const unsigned k = static_cast<unsigned>(i * w + j);
            unsigned char* t = px + 4 * static_cast<size_t>(k);
            t[0] = ColourByte(colours[k].x);
            t[1] = ColourByte(colours[k].y);
            t[2] = ColourByte(colours[k].z);
            t[3] = 255;
        }
    fillBuffer(&img);
}

// The common end of all the loaders: checks that the image has pixels, a size and four bytes a
// pixel, then hands it to FillFromPixels together with the largest view side. A null image or a
// zero size fails without a message; the other refusals are reported.
bool MKTexture::fillBuffer(const MImage* image)
{
    if (!image) return false;
    const unsigned char* px = image->pixels();
    if (!px) {
        ReportError("MKTexture: MImage::pixels() is NULL.");
        return false;
    }
    unsigned w = 0, h = 0;
    image->getSize(w, h);
    if (!w || !h) return false;
    // Four bytes a pixel is a firm requirement, because the uploads pass the buffers to GL as
    // GL_RGBA bytes and the copies step through them in fours.
    if (image->depth() != 4) {
        ReportError("MKTexture: RGBA image is expected.");
        return false;
    }
    return FillFromPixels(px, static_cast<int>(w), static_cast<int>(h), LargestViewSide());
}

// ------------------------------------------------------------- GL side

bool MKTexture::UpdateGlMap(KNode* node)
{
    if (!width || !height || !pixels) return false;
    // The size is tried on the GL proxy before anything is created; a width of 0 means the card
    // refuses it.
    if (ProxyTextureWidth(GL_RGB, width, height) == 0) {
        char text[512];
        std::snprintf(text, sizeof text, "MKTexture::UpdateGlMap GL_RGBA texture with size %ix%i is not supported by GPU.",
                      width, height);
        ReportError(text);
        m_colorTexture = 0;
        m_stencilTexture = 0;
        return false;
    }
    MGlobal::displayInfo("create FBOs");
    for (MKTextureFBO** target : {&m_colorTarget, &m_stencilTarget, &m_displayTarget}) {
        // Targets that exist already are kept; only missing ones are created and initialised.
        if (!*target) {
            *target = new MKTextureFBO(width, height);
            (*target)->Init(0);
        }
        PrintGLErrors();
    }
    glGenTextures(1, &m_colorTexture);
    UploadColor();
    glGenTextures(1, &m_stencilTexture);
    UploadStencil();
    glGenTextures(1, &m_originalTexture);
    UploadOriginal();
    // Must come last: it draws into the display target from the colour and stencil textures, which
    // have to be uploaded by then.
    UpdateDisplayMap(node);
    return true;
}

// Each name and pointer is cleared after its release, so calling this again does nothing. It needs
// the GL context current.
void MKTexture::ReleaseGl()
{
    for (GLuint* name : {&m_colorTexture, &m_stencilTexture, &m_originalTexture})
        if (*name) {
            glDeleteTextures(1, name);
            *name = 0;
        }
    for (MKTextureFBO** target : {&m_colorTarget, &m_displayTarget, &m_stencilTarget})
        if (*target) {
            (*target)->Release();
            delete *target;
            *target = nullptr;
        }
}

// The source is always RGBA bytes, while internalFormat decides what the card keeps: GL_RGB drops
// the alpha. Returns false without touching GL when the size, the data or the name is missing.
bool MKTexture::Upload(GLuint name, const unsigned char* data, GLint internalFormat, GLint wrap)
{
    if (!width || !height || !data || !name) return false;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    // Only level 0 is supplied, and GL's default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and would not sample.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// The colour map is stored without alpha, so the alpha in pixels exists only on the host side.
// ReadDrawnColour therefore leaves the destination's alpha alone.
bool MKTexture::UploadColor() { return Upload(m_colorTexture, pixels, GL_RGB, GL_REPEAT); }

// The stencil keeps its alpha on the card, since UpdateDisplayMap uses it as the blend weight.
bool MKTexture::UploadStencil() { return Upload(m_stencilTexture, stencilPixels, GL_RGBA, GL_REPEAT); }

bool MKTexture::UploadOriginal() { return Upload(m_originalTexture, originalPixels, GL_RGB, GL_CLAMP_TO_EDGE); }

bool MKTexture::ReadBackColor()
{
    if (m_colorTarget && pixels) ReadDrawnColour(pixels, false);
    return true;
}

// Copies the drawn red, green and blue into dest, which must hold GetByteCount() bytes, and keeps
// dest's own alpha. With fromFramebuffer the pixels come from the framebuffer bound for reading,
// otherwise from the colour target. The read goes through a temporary buffer, so a failed target
// read leaves dest untouched.
bool MKTexture::ReadDrawnColour(unsigned char* dest, bool fromFramebuffer)
{
    if (!dest || !width || !height) return false;
    std::vector<unsigned char> drawn(GetByteCount());
    if (fromFramebuffer)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    else if (!m_colorTarget || !m_colorTarget->ReadPixels(drawn.data()))
        return false;
    // Three of every four bytes are copied: the texel at k = 8 takes bytes 8 to 10, and byte 11,
    // the alpha, stays.
    for (size_t k = 0; k < drawn.size(); k += 4) std::memcpy(dest + k, drawn.data() + k, 3);
    return true;
}

bool MKTexture::ReadBackStencil()
{
    // Unlike the colour, the stencil is read straight into its buffer, alpha included.
    if (m_stencilTarget && stencilPixels) m_stencilTarget->ReadPixels(stencilPixels);
    return true;
}

// While m_colorOnGpu is set, the render target holds the current picture and is bound; otherwise
// the texture uploaded from pixels is. Code that changes pixels directly must clear the flag and
// upload, or the old drawing stays in view.
void MKTexture::BindColorTexture(int unit)
{
    if (m_colorOnGpu && m_colorTarget)
        m_colorTarget->BindTexture(unit);
    else
        BindName(m_colorTexture, unit, GL_REPEAT);
}

void MKTexture::BindStencilTexture(int unit)
{
    if (m_stencilOnGpu && m_stencilTarget)
        m_stencilTarget->BindTexture(unit);
    else
        BindName(m_stencilTexture, unit, GL_REPEAT);
}

void MKTexture::BindOriginalTexture(int unit) { BindName(m_originalTexture, unit, GL_CLAMP); }

void MKTexture::BindDisplayMap(int unit)
{
    if (m_displayTarget) m_displayTarget->BindTexture(unit);
}

// Composes the display map in layers: the colour picture, then the selected pattern, then the
// stencil. Drawing goes to the display target between MakeCurrent and ResetCurrent, so any new
// early return in between must still reset it. A null node gives the colour picture alone.
bool MKTexture::UpdateDisplayMap(KNode* node)
{
    LogStepIfOpen("MKTexture::UpdateDisplayMap() \n");
    if (!m_displayTarget) {
        LogStepIfOpen("MKTexture::UpdateDisplayMap() -- done2 (NULL fbo2)\n");
        return false;
    }
    LogStepIfOpen("_fbo2()->MakeCurrent() \n");
    m_displayTarget->MakeCurrent();
    LogStepIfOpen("draw 1x1 quad \n");
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    BindColorTexture(0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawUnitQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (node) {
        LogStepIfOpen("get params \n");
        KPatternCollection* patterns = node->GetPatternCollection();
        // The pattern is laid over the picture only in pattern mode 2 and with a pattern selected.
        KPattern* pattern = (node->getPatternMode() == 2 && patterns) ? patterns->GetSelected() : nullptr;
        if (pattern) {
            LogStepIfOpen("use pattern \n");
            glEnable(GL_BLEND);
            // Additive blending: the pattern, weighted by its alpha, is added and the picture is
            // not dimmed. A picture value of 0.5 with a pattern value of 0.4 at weight 0.5 gives
            // 0.7.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            static_cast<MKPattern*>(pattern)->BindTexture(0);
            glColor4f(1.0f, 1.0f, 1.0f, node->getUvsetpatternOpac());
            DrawUnitQuad();
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        if (node->getAffectTexStencil(false) || (node->getAffectTexture(false) && node->getUseStencil())) {
            LogStepIfOpen("show stencil \n");
            glEnable(GL_BLEND);
            // Replaces the additive function with ordinary blending: a stencil alpha of 0.25
            // leaves three quarters of what is underneath.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            BindStencilTexture(0);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            DrawUnitQuad();
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    LogStepIfOpen("_fbo2()->ResetCurrent() \n");
    m_displayTarget->ResetCurrent();
    LogStepIfOpen("MKTexture::UpdateDisplayMap() -- done\n");
    return true;
}

// ------------------------------------------------------------- files

bool MKTexture::CanWriteFile()
{
    // The base class makes the decision; this override only adds the warning for the user.
    const bool ok = KTexture::CanWriteFile();
    if (!ok) MGlobal::displayWarning(("Dorvanta: can not write texture " + fileName + ". Please, check your permissions.").c_str());
    return ok;
}

bool MKTexture::CanReadFile()
{
    const bool ok = KTexture::CanReadFile();
    if (!ok) MGlobal::displayWarning(("Dorvanta: can not write texture " + fileName + ". Please, check your permissions.").c_str());
    return ok;
}

unsigned char* MKTexture::BackupPixels() { return KTexture::BackupPixels(); }

// Returns false for a name that does not split into at least two parts at the dots; base and
// extension are then left as they were.
bool MKTexture::SplitExtension(const std::string& name, std::string& base, std::string& extension)
{
    MStringArray parts;
    if (MString(name.c_str()).split('.', parts) < 2) return false;
    extension = parts[parts.length() - 1].asChar();
    // The base is the name up to the dot before the last part, so that the
    // dots of "./" and "../" stay in the path.
    const size_t at = name.rfind(extension);
    // The extra 1 drops the dot itself: in "../tex/wood.png" the extension starts at 12, so the
    // base is the first 11 characters, "../tex/wood".
    base = name.substr(0, at == 0 ? 0 : at - 1);
    return true;
}

// Copies data, which must hold GetByteCount() bytes, into a host image and writes it. kNoImage
// means no image could be made, and Save gives up at once; kNotWritten means only this file
// failed, and Save still goes on to the other one.
MKTexture::WriteResult MKTexture::WriteImage(const unsigned char* data, const std::string& path,
                                             const std::string& format, const char* createFailure)
{
    MImage img;
    if (!img.create(static_cast<unsigned>(width), static_cast<unsigned>(height), 4, MImage::kByte)) {
        MString s(createFailure);
        s += width;
        s += "x";
        s += height;
        ReportError(s.asChar());
        return kNoImage;
    }
    unsigned char* px = img.pixels();
    if (!px) {
        ReportError("MKTexture::Save(..) NULL MImage pixels");
        return kNoImage;
    }
    std::memcpy(px, data, GetByteCount());
    // An empty path is how Save passes on a name it could not split; Save itself reports that
    // name.
    if (path.empty()) return kNotWritten;
    if (!WriteImageFile(img, path.c_str(), format.c_str(), ImageFileKind::kUsers)) {
        ReportError(("MKTexture: can not write file " + path).c_str());
        return kNotWritten;
    }
    return kWritten;
}

// Writes a picture of any size, independent of this texture's own buffers. The extension of the
// path selects the format, and a path without one is refused. Failures are returned without a
// message.
bool MKTexture::WritePicture(const unsigned char* rgba, int w, int h, const std::string& path)
{
    std::string base, extension;
    MImage img;
    if (!rgba || w <= 0 || h <= 0 || !SplitExtension(path, base, extension) ||
        !img.create(static_cast<unsigned>(w), static_cast<unsigned>(h), 4, MImage::kByte) || !img.pixels())
        return false;
    // The cast comes first so that the whole product is computed in size_t instead of overflowing
    // int on large pictures.
    std::memcpy(img.pixels(), rgba, static_cast<size_t>(w) * h * 4);
    return WriteImageFile(img, path.c_str(), extension.c_str(), ImageFileKind::kUsers);
}

// Writes the painted pixels to fileName and, if there is none yet, a copy of the original beside
// it. A failed write of the first does not prevent the second, but the result is then false.
bool MKTexture::Save()
{
    if (!width || !height || fileName.empty()) return false;
    bool result = true;
    std::string base, extension;
    if (pixels) {
        const bool named = SplitExtension(fileName, base, extension);
        const WriteResult r = WriteImage(pixels, named ? fileName : std::string(), extension,
                                         "MKTexture::Save(..) can not create MImage with size ");
        if (r == kNoImage) return false;
        if (!named) ReportError(("MKTexture: incorrect name " + fileName).c_str());
        if (r != kWritten) result = false;
    } else {
        ReportError("MKTexture: NULL pixels ");
        result = false;
    }
    if (!originalPixels) {
        ReportError("MKTexture: NULL pixels ");
        return false;
    }
    // The loaded picture goes beside the file, under "_orig." before the
    // extension, unless a copy is there already: a texture loaded again
    // (a later session, or the material set rebuilt within one) was loaded
    // from the painted file, and the copy of the user's own image stays.
    const bool named = SplitExtension(fileName, base, extension);
    // For "tex/wood.png" the copy is "tex/wood_orig.png".
    const std::string copy = named ? base + "_orig." + extension : std::string();
    // Returns result, not true, so that a failed write of the painted picture is still reported to
    // the caller.
    if (!copy.empty() && FileExists(copy.c_str())) return result;
    const WriteResult r = WriteImage(originalPixels, copy, extension,
                                     "MKTexture::Save(..) can not crate MImage with size ");
    if (r == kNoImage) return false;
    if (!named) ReportError(("MKTexture: incorrect name " + fileName).c_str());
    if (r != kWritten) result = false;
    return result;
}

// Saves the current picture as the newest undo step. undoBuffers and undoTags run in parallel, so
// every push, pop or erase has to be made on both.
bool MKTexture::PushUndo()
{
    if (!pixels) return false;
    // At kUndoLevels steps the oldest one is freed to make room.
    if (static_cast<int>(undoBuffers.size()) >= kUndoLevels) {
        std::free(undoBuffers.front());
        undoBuffers.erase(undoBuffers.begin());
        undoTags.erase(undoTags.begin());
    }
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(GetByteCount()));
    if (!copy) {
        // A null entry marks a step that could not be saved. Undo uses it up and returns false,
        // instead of jumping back to an older picture.
        undoBuffers.push_back(nullptr);
        undoTags.push_back(undoTag);
        return false;
    }
    // The whole buffer is copied first to get the alpha; if the card holds newer colours, they are
    // then read over the copy.
    std::memcpy(copy, pixels, GetByteCount());
    if (m_colorOnGpu && !ReadDrawnColour(copy, false)) {
        std::free(copy);
        return false;
    }
    undoBuffers.push_back(copy);
    undoTags.push_back(undoTag);
    return true;
}

bool MKTexture::Undo()
{
    if (!pixels || undoBuffers.empty()) return false;
    unsigned char* copy = undoBuffers.back();
    undoBuffers.pop_back();
    undoTags.pop_back();
    // The entry has been popped by now, so a further Undo goes on to the step before it.
    if (!copy) return false;
    // From here pixels is the current picture, so BindColorTexture must stop using the render
    // target.
    m_colorOnGpu = false;
    std::memcpy(pixels, copy, GetByteCount());
    std::free(copy);
    // The picture taken back differs from its file now: the set's end writes it.
    painted = true;
    UploadColor();
    return true;
}

// Replaces the picture, alpha included, with rgba, which must hold GetByteCount() bytes at this
// texture's size. No undo step is pushed here, and the display map is not redrawn.
void MKTexture::ShowPicture(const unsigned char* rgba)
{
    if (!pixels || !rgba) return;
    m_colorOnGpu = false;
    std::memcpy(pixels, rgba, GetByteCount());
    painted = true;
    UploadColor();
}

// ------------------------------------------------------------- whole-image operations

// A whole-image edit makes the texels the picture: the view and the file show them, not what the
// card drew for the last stroke.
void MKTexture::Fill(const KPoint3& color)
{
    // The base class changes the texels first; uploading before that would send the old picture to
    // the card.
    KTexture::Fill(color);
    m_colorOnGpu = false;
    UploadColor();
}

void MKTexture::Clear()
{
    KTexture::Clear();
    m_colorOnGpu = false;
    UploadColor();
}

void MKTexture::Invert()
{
    // The inversion works on pixels, so strokes that so far exist only on the card are fetched
    // first; otherwise they would be lost.
    if (m_colorOnGpu) ReadBackColor();
    KTexture::Invert();
    m_colorOnGpu = false;
    UploadColor();
}

void MKTexture::ClearStencil()
{
    KTexture::ClearStencil();
    UploadStencil();
}

void MKTexture::InvertStencil()
{
    KTexture::InvertStencil();
    UploadStencil();
}

// Null text is shown as an empty error, so that no null pointer reaches the host.
void MKTexture::ReportError(const char* text) { MGlobal::displayError(text ? text : ""); }
