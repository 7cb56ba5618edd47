#pragma once

#include <string>

#include <GL/gl.h>
#include <reze/MFloatVectorArray.h>
#include <reze/MObject.h>

#include "reze/gl/glslShadowedTexProgram.h"
#include "maps/core/KTexture.h"

class MImage;
class MKTextureFBO;

namespace DorvantaSDK {
class KUVSubdivChannel;
}

// The host side of a paint texture: the picture loaded through the host (a
// file, a file texture node, sampled colours or a fill), three GL textures
// (colour, stencil, the picture as loaded), three render targets (colour and
// stencil drawing, the display map), the undo copies and saving with the
// loaded picture kept beside the file. Main thread only, with the view's GL
// context current for everything that touches GL.
class MKTexture : public DorvantaSDK::KTexture {
public:
    // At most this many undo copies are kept; the oldest goes first.
    static const int kUndoLevels = 5;
    // Fill kinds of the blank form.
    enum FillKind { kFillGrey = 1, kFillWhite = 2, kFillBlack = 3, kFillBlackToo = 4 };

    // From a picture file; on success the path becomes the file name.
    MKTexture(const char* path, DorvantaSDK::KMaterial* material);
    MKTexture(const char* path, int uvSet, DorvantaSDK::KMaterial* material);
    // From the picture a file texture node names; the file name stays empty.
    MKTexture(const MObject& fileNode, DorvantaSDK::KMaterial* material);
    MKTexture(const MObject& fileNode, int uvSet, DorvantaSDK::KMaterial* material);
    // From width x height sampled colours in row order (colour i * width + j
    // becomes texel row i, column j; components clamped to [0, 1]), alpha 255.
    MKTexture(const MFloatVectorArray& colours, int width, int height, DorvantaSDK::KMaterial* material);
    MKTexture(const MFloatVectorArray& colours, int width, int height, int uvSet,
              DorvantaSDK::KMaterial* material);
    // A blank picture: grey 185, white, or black (kinds 3 and 4), alpha 0;
    // other kinds leave it as the host creates it (all zero).
    MKTexture(int fillKind, int width, int height, int uvSet, DorvantaSDK::KMaterial* material);
    ~MKTexture() override;

    // Makes every buffer from an RGBA picture of 8-bit channels.
    bool fillBuffer(const MImage* image);
    // Creates the GL side after loading: the size test, the three targets,
    // the three textures and the display map.
    bool UpdateGlMap(DorvantaSDK::KNode* node);
    void ReleaseGl();

    bool CanWriteFile() override;
    bool CanReadFile() override;
    unsigned char* BackupPixels() override;
    // The warps (MKTextureWarp.cpp): false when they cannot run, true
    // otherwise, also when nothing moved.
    bool Grab(bool keepOnGpu, DorvantaSDK::KNode* node) override;
    bool Twirl(DorvantaSDK::KNode* node) override;
    bool Smudge(DorvantaSDK::KNode* node) override;
    // The stampings (MKTextureStamp.cpp): false when a precondition fails,
    // true otherwise, also when nothing was drawn.
    bool DrawSpheresFBO(DorvantaSDK::KBrushVolume* volume, FaceList& faces) override;
    bool RestoreSpheresFBO(DorvantaSDK::KBrushVolume* volume, FaceList& faces) override;
    bool RestoreTexelsFBO(DorvantaSDK::KBrushVolume* volume, FaceList& faces) override;

    bool IsColorOnGpu() override { return m_colorOnGpu; }
    void SetColorOnGpu(bool on) override { m_colorOnGpu = on; }
    bool IsStencilOnGpu() override { return m_stencilOnGpu; }
    void SetStencilOnGpu(bool on) override { m_stencilOnGpu = on; }
    bool ReadBackColor() override;
    bool ReadBackStencil() override;
    // Draws the colour, then (with a node) the UV-space pattern and the
    // stencil, into the display target.
    bool UpdateDisplayMap(DorvantaSDK::KNode* node) override;
    bool UploadColor() override;
    bool UploadStencil() override;
    bool UploadOriginal();
    bool Save() override;
    bool PushUndo() override;
    bool Undo() override;
    // The texels become `rgba` (GetByteCount() bytes) as a whole edit leaves them: painted, and on
    // the card again (the redo of a clear, a fill or an invert).
    void ShowPicture(const unsigned char* rgba);
    void Fill(const DorvantaSDK::KPoint3& color) override;
    void Clear() override;
    void Invert() override;
    void ClearStencil() override;
    void InvertStencil() override;
    void ReportError(const char* text) override;

    void BindColorTexture(int unit);
    void BindStencilTexture(int unit);
    void BindOriginalTexture(int unit);
    void BindDisplayMap(int unit);

    GLuint GetColorTexture() const { return m_colorTexture; }
    GLuint GetStencilTexture() const { return m_stencilTexture; }
    GLuint GetOriginalTexture() const { return m_originalTexture; }
    MKTextureFBO* GetColorTarget() const { return m_colorTarget; }
    MKTextureFBO* GetDisplayTarget() const { return m_displayTarget; }
    MKTextureFBO* GetStencilTarget() const { return m_stencilTarget; }

    // Writes width x height RGBA texels to a picture file in the format its extension names;
    // false when the file has no extension or cannot be written.
    static bool WritePicture(const unsigned char* rgba, int width, int height, const std::string& path);

    // Base name and extension of a file name for the "_orig." copy: the
    // extension is the part after the last dot, the base everything before
    // that dot. False when the name has fewer than two parts between dots.
    static bool SplitExtension(const std::string& fileName, std::string& base, std::string& extension);

    // The texture's own shaded program; the textured display lists read
    // its brush-pattern switch.
    glslShadowedTexProgram& GetProgram() { return m_program; }

    // Draws the bound texture over a whole render target (under the
    // identity matrices that MakeCurrent sets).
    static void DrawUnitQuad();

    // The grid cell of a warp over a working rectangle of these spans:
    // 1 texel when either span is below 50, 5 below 100, else 10.
    static int WarpCellSize(int rowSpan, int colSpan);
    // Grab's move from one stroke point to the other, each coordinate taken
    // across the seam when the two lie more than half the texture apart.
    static DorvantaSDK::KPoint2 GrabOffset(const DorvantaSDK::KPoint2& from, const DorvantaSDK::KPoint2& to);

private:
    enum class WarpKind { Grab, Twirl, Smudge };
    bool Warp(WarpKind kind, bool keepOnGpu, DorvantaSDK::KNode* node);

    struct StampSettings;
    // Marks the target's picture as living on the card and sets up texel
    // drawing: no depth test, an orthographic box of the texture's size.
    void BeginTexelDrawing(bool onStencil, double zNear, double zFar);
    // The restore's blending: only alpha shrinks on the stencil target, the
    // loaded picture is mixed in by alpha on the colour target.
    static void SetRestoreBlend(bool onStencil);
    // The paint's blending: the stencil target takes the source added and is scaled by one minus
    // its alpha; the colour target mixes the paint in by its alpha in R, G and B only.
    static void SetPaintBlend(bool onStencil);
    // The colour drawn on the card into `dest` as R, G and B only: no paint operation changes a
    // texel's alpha, and the card's copy of the colour carries none of the image's (it is
    // uploaded without). Reads the colour target's texture, or with `fromFramebuffer` the
    // framebuffer now current.
    bool ReadDrawnColour(unsigned char* dest, bool fromFramebuffer);
    bool StampSpheres(DorvantaSDK::KBrushVolume* volume, FaceList& faces, bool restore);
    // True when the face's material has this texture as its texture 0.
    bool FaceIsMine(const DorvantaSDK::KMeshFace& face, DorvantaSDK::KNode* node) const;
    DorvantaSDK::KUVSubdivChannel* StampChannel(DorvantaSDK::KNode* node) const;
    // Clears the bound target to white and draws the texture's uploaded
    // image into it (with the vertex colour, when given).
    void FirstStepCopy(bool onStencil, const float* vertexColour);
    void SampleSurface(DorvantaSDK::KBrushVolume* volume, FaceList& faces, bool faceMask, bool wrap,
                       DorvantaSDK::KUVSubdivChannel* channel, int W, int H, int rect[4]);
    void StampSegment(DorvantaSDK::KNode* node, const StampSettings& s, bool restore, int step, float length,
                      const int rect[4], int W, int H);
    void DrawStampQuads(DorvantaSDK::KNode* node, const StampSettings& s, bool restore, int step, const int rect[4],
                        int W, int H);

    void LoadFile(const char* path);
    void LoadNode(const MObject& fileNode);
    void LoadColours(const MFloatVectorArray& colours, int width, int height);
    bool Upload(GLuint name, const unsigned char* data, GLint internalFormat, GLint wrap);
    enum WriteResult { kWritten, kNotWritten, kNoImage };
    // Makes a host image of the texture's size holding data and writes it
    // (no path: only made); kNoImage when the image cannot be made.
    WriteResult WriteImage(const unsigned char* data, const std::string& path, const std::string& format,
                           const char* createFailure);

    GLuint m_colorTexture = 0;
    GLuint m_stencilTexture = 0;
    GLuint m_originalTexture = 0;
    MKTextureFBO* m_colorTarget = nullptr;
    MKTextureFBO* m_displayTarget = nullptr;
    MKTextureFBO* m_stencilTarget = nullptr;
    bool m_colorOnGpu = false;
    bool m_stencilOnGpu = false;
    glslShadowedTexProgram m_program;
};
