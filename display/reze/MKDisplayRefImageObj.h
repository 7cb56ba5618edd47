#pragma once
// The shown reference picture of a node as a GL texture and the textured frame that draws it. The
// reference-image locator derives from it and supplies the frame. Main thread only; the GL calls
// need the host's GL context current.
#include <GL/gl.h>

#include "display/core/KDisplayRefImageObj.h"

class MKDisplayRefImageObj : public DorvantaSDK::KDisplayRefImageObj {
public:
    explicit MKDisplayRefImageObj(DorvantaSDK::KNode* node) : KDisplayRefImageObj(node) {}
    ~MKDisplayRefImageObj() override;

    // Uploads the node's visible picture as an RGB float texture of (width - 1) x (height - 1)
    // texels; without a node, a collection or a visible picture nothing is uploaded.
    virtual void UpdateTexture();
    virtual void Show() = 0;
    // One textured quad through the four frame corners.
    virtual void DrawQuad();
    virtual void Hide() = 0;

    GLuint GetTexture() const { return texture; }
    bool IsUploaded() const { return uploaded; }

protected:
    GLuint texture = 0;
    bool uploaded = false;
};
