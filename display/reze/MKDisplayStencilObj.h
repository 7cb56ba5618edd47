#pragma once

#include <GL/gl.h>
#include <reze/MDagPath.h>

#include "display/core/KDisplayStencilObj.h"
#include "display/core/KStencilProjection.h"

// The host side of the brush stencil: the camera it floats in front of, the
// grey and colour GL textures made from the selected pattern, the draws of
// the frame (plain or warped), the projection of the node's vertices through
// the camera into the frame, and the warp mode in which the artist edits the
// picture and then bakes the warp into the pattern.
//
// The stencil locator derives from it and supplies the frame (Show, Hide and
// the four frame getters). The object registers itself with the node's
// engine as the stencil projection; the node reaches it through Of. Main
// thread only; the GL calls need the host's GL context current.
class MKDisplayStencilObj : public DorvantaSDK::KDisplayStencilObj, public DorvantaSDK::KStencilProjection {
public:
    // Texels on a side of both textures; the pattern maps keep rows of this
    // many texels in buffers of room kMapSide x kMapSide.
    static const int kTextureSide = 1479;
    static const int kMapSide = 1480;

    explicit MKDisplayStencilObj(DorvantaSDK::KNode* node);
    ~MKDisplayStencilObj() override;

    // The stencil display object the node's engine holds (its registered
    // stencil projection), or null.
    static MKDisplayStencilObj* Of(DorvantaSDK::KNode* node);

    // Makes the two textures when missing and uploads the selected pattern's
    // grey and colour maps (zeros without a pattern); needs the node and its
    // pattern collection.
    virtual void UpdateTextures();
    virtual void Show() = 0;
    // Draws the frame as one textured quad and keeps the camera's eye point.
    virtual void DrawQuad();
    virtual void Hide() = 0;
    // The identity warp, then fresh textures.
    void Reset() override;
    // The previous warp, then a redraw of the active view.
    void Undo() override;

    // Draws the 1,600 cells of the shown warp grid.
    void DrawWarped();
    // Binds the colour texture on texture unit 0 + unit for the texture
    // painter.
    void BindColorTexture(int unit);
    // Warp mode: fresh textures, then the locator draws DrawWarped.
    void BeginWarpMode();
    // Leaves warp mode and writes the warp into the selected pattern's maps
    // and both textures.
    void BakeWarp();

    // KStencilProjection's host slots.
    DorvantaSDK::KNode* GetProjectionNode() const override { return GetNode(); }
    bool GetFrame(DorvantaSDK::KPoint3& axis, DorvantaSDK::KPoint3& centre, DorvantaSDK::KPoint3 corners[4]) override;
    bool GetView(DorvantaSDK::KPoint3& eye, DorvantaSDK::KMat4& objToWorld) override;
    // The colour texture, once UpdateTextures has made it.
    bool BindPaintTexture(int unit) override;

    bool IsWarpMode() const { return warpMode; }
    bool HasPattern() const { return hasPattern; }
    GLuint GetGreyTexture() const { return greyTexture; }
    GLuint GetColorTexture() const { return colorTexture; }
    // The sculpt mode kept while the picture is warped, restored after it.
    int GetSavedSculptMode() const { return savedSculptMode; }
    void SetSavedSculptMode(int mode) { savedSculptMode = mode; }
    const DorvantaSDK::KPoint3& GetEyePoint() const { return eyePoint; }
    void SetEyePoint(const DorvantaSDK::KPoint3& eye) { eyePoint = eye; }

protected:
    bool ProjectToFrame(const DorvantaSDK::KPoint3& p, DorvantaSDK::KPoint2& xy) override { return Project(p, xy); }
    void ForgetFrame() override { frameCached = false; }
    // The node's projectiveSize in units of half the shorter side of the
    // active view at the camera's near plane, times the tiling unless the
    // tiling fits the frame; (10, 10) without a node.
    void GetHalfSizes(float& hx, float& hy) override;
    // The camera's world-space eye point; false without a camera.
    bool CameraEyePoint(DorvantaSDK::KPoint3& eye);
    // Binds the texture the node paints through: colour for vertex colour or
    // texture painting (outside sculpt mode 9), else grey.
    void BindDrawTexture(GLint wrap);

    int savedSculptMode = 0;
    MDagPath camera;
    DorvantaSDK::KPoint3 eyePoint;
    bool hasPattern = false;
    GLuint greyTexture = 0;
    GLuint colorTexture = 0;
    bool warpMode = false;
};
