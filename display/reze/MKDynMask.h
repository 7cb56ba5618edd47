#pragma once
// The host side of a dynamic mask: the mesh drawn from the current view with the kind's program
// into an off-screen target of the view's size, read back into the mask's image and values, the
// overlay shown over the view, and the pixel lookup through the active view. Main thread, with
// the view's GL context current for everything but GetValue.
#include <GL/gl.h>
#include <reze/MMatrix.h>

#include "display/core/KDynMask.h"

class M3dView;
class MKDisplayCache;
class MKRenderTarget;
class glslGenericProgram;

class MKDynMask : public DorvantaSDK::KDynMask {
public:
    MKDynMask() = default;
    ~MKDynMask() override;

    // The value under an object-space point: the pixel of its active-view projection; 0 when it
    // does not project or lies outside the image.
    float GetValue(DorvantaSDK::KNode* node, const DorvantaSDK::KPoint3& point) override;
    // Renders the mask for the view (gamma and ceiling as the node sets them, the direction in
    // whole degrees); false with the previous image kept when something is missing.
    virtual bool Render(M3dView& view, MKDisplayCache* cache, float gamma, float ceiling, int altitude,
                        int azimuth) = 0;
    // Shows the overlay over the whole view; false before the first render.
    virtual bool Draw();
    // Draws the cache's mesh with the program into the target and rebuilds image and values.
    virtual bool Update(M3dView& view, MKDisplayCache* cache, glslGenericProgram* program, float gamma,
                        float ceiling);

    // The view or a mask setting changed: render again before the next show.
    void Invalidate();
    bool IsCurrent() const { return m_current; }
    bool IsUploadPending() const { return m_uploadPending; }
    MKRenderTarget* GetRenderTarget() const { return m_renderTarget; }
    GLuint GetTexture() const { return m_texture; }

    // The direction of the edge masks for an altitude and an azimuth in whole degrees.
    static DorvantaSDK::KPoint3 Direction(int altitude, int azimuth);

    // The view's matrices at the last render, compared by the shaded draw.
    MMatrix m_projection;
    MMatrix m_modelView;

protected:
    // A target of the view's port size, replacing one of another size; false when it is not
    // ready afterwards.
    bool EnsureRenderTarget(M3dView& view);

    MKRenderTarget* m_renderTarget = nullptr;
    GLuint m_texture = 0;
    bool m_uploadPending = true;
    bool m_current = false;
};
