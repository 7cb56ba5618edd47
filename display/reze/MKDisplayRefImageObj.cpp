// The shown reference picture as a GL texture and its textured frame.
#include "display/reze/MKDisplayRefImageObj.h"

#include <vector>

#include "core/engine/KNode.h"
#include "display/core/KRefImage.h"
#include "display/core/KRefImageCollection.h"
#include "reze/gl/GLFunctions.h"

using DorvantaSDK::KPoint3;
using DorvantaSDK::KRefImage;

namespace {

// Keeps the node's visible picture in one GL texture and draws it on a quad. UpdateTexture refills
// the texture and DrawQuad binds it, so an upload has to come before a useful draw. Both call this
// helper after binding, because it changes the bound texture object; without a non-mipmap
// minifying filter, a texture with a single level would be incomplete.
void SetSampling()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

MKDisplayRefImageObj::~MKDisplayRefImageObj()
{
    if (texture) glDeleteTextures(1, &texture);
}

void MKDisplayRefImageObj::UpdateTexture()
{
    // Stays false when there is no picture to show; the texture name then survives with its
    // earlier contents, so callers must check the flag.
    uploaded = false;
    if (!texture) glGenTextures(1, &texture);
    DorvantaSDK::KRefImageCollection* images = node ? node->GetRefImages() : nullptr;
    const KRefImage* shown = images ? images->GetVisibleImage() : nullptr;
    if (shown && shown->GetPixels()) {
        const int w = shown->GetWidth() - 1, h = shown->GetHeight() - 1;
        std::vector<float> rgb(static_cast<size_t>(w) * h * 3);
        const float* rgba = shown->GetPixels();
        // Drops alpha from tightly packed RGBA: texel 2 reads floats 8 to 10 and writes floats 6
        // to 8.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
        glBindTexture(GL_TEXTURE_2D, texture);
        SetSampling();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_FLOAT, rgb.empty() ? nullptr : rgb.data());
        uploaded = true;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void MKDisplayRefImageObj::DrawQuad()
{
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    SetSampling();
    // Resets the texture matrix so the coordinates below apply unscaled, then leaves modelview as
    // the current matrix mode.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    static const float tex[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        const KPoint3 c = GetCorner(k);
        glTexCoord2f(tex[k][0], tex[k][1]);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}
