// The depth a whole line draw starts from, kept by tiles, and the test of a box against it.
#include "display/reze/KDepthCover.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

bool KDepthCover::Read()
{
    m_set = false;
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    if (!glIsEnabled(GL_DEPTH_TEST) || (func != GL_LESS && func != GL_LEQUAL)) return false;
    int viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return false;
    double projection[16], modelView[16], objectToClip[16], range[2];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_DEPTH_RANGE, range);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelView[c * 4 + k];
            objectToClip[c * 4 + r] = sum;
        }
    // The far depth where nothing is read: a read that fails hides nothing.
    std::vector<float> depth(static_cast<size_t>(viewport[2]) * static_cast<size_t>(viewport[3]), 1.0f);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glPopClientAttrib();
    Set(depth, viewport, objectToClip, range);
    return true;
}

void KDepthCover::Set(const std::vector<float>& depth, const int viewport[4], const double objectToClip[16],
                      const double depthRange[2])
{
    std::copy(viewport, viewport + 4, m_viewport);
    std::copy(objectToClip, objectToClip + 16, m_objectToClip);
    m_depthRange[0] = depthRange[0];
    m_depthRange[1] = depthRange[1];
    const int w = viewport[2], h = viewport[3];
    m_tilesX = (w + kTile - 1) / kTile;
    m_tilesY = (h + kTile - 1) / kTile;
    m_farthest.assign(static_cast<size_t>(m_tilesX) * static_cast<size_t>(m_tilesY), 0.0f);
    for (int y = 0; y < h; ++y) {
        const float* row = depth.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        float* tiles = m_farthest.data() + static_cast<size_t>(y / kTile) * static_cast<size_t>(m_tilesX);
        for (int x = 0; x < w; ++x) tiles[x / kTile] = std::max(tiles[x / kTile], row[x]);
    }
    m_set = w > 0 && h > 0 && depth.size() >= static_cast<size_t>(w) * static_cast<size_t>(h);
}

bool KDepthCover::Hides(const float min[3], const float max[3]) const
{
    if (!m_set) return false;
    const double* m = m_objectToClip;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0, nearest = 0.0;
    for (int k = 0; k < 8; ++k) {
        const double p[3] = {(k & 1) ? max[0] : min[0], (k & 2) ? max[1] : min[1], (k & 4) ? max[2] : min[2]};
        const double x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        const double y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        const double z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
        const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
        // On or behind the eye, or nearer than the near plane: clipping makes fragments there.
        if (!(w > 1e-9) || z < -w || !std::isfinite(x + y + z)) return false;
        const double wx = m_viewport[0] + m_viewport[2] * (x / w + 1.0) * 0.5;
        const double wy = m_viewport[1] + m_viewport[3] * (y / w + 1.0) * 0.5;
        const double wz = m_depthRange[0] + (m_depthRange[1] - m_depthRange[0]) * (z / w + 1.0) * 0.5;
        if (k == 0 || wx < x0) x0 = wx;
        if (k == 0 || wx > x1) x1 = wx;
        if (k == 0 || wy < y0) y0 = wy;
        if (k == 0 || wy > y1) y1 = wy;
        if (k == 0 || wz < nearest) nearest = wz;
    }
    // The box's pixels, relative to the viewport and cut to it; a box wholly outside is left to
    // the draw.
    const int px0 = std::max(0, static_cast<int>(std::floor(x0)) - kFringe - m_viewport[0]);
    const int py0 = std::max(0, static_cast<int>(std::floor(y0)) - kFringe - m_viewport[1]);
    const int px1 = std::min(m_viewport[2] - 1, static_cast<int>(std::ceil(x1)) + kFringe - m_viewport[0]);
    const int py1 = std::min(m_viewport[3] - 1, static_cast<int>(std::ceil(y1)) + kFringe - m_viewport[1]);
    if (px0 > px1 || py0 > py1) return false;
    const double limit = nearest - kDepthMargin;
    for (int ty = py0 / kTile; ty <= py1 / kTile; ++ty) {
        const float* tiles = m_farthest.data() + static_cast<size_t>(ty) * static_cast<size_t>(m_tilesX);
        for (int tx = px0 / kTile; tx <= px1 / kTile; ++tx)
            if (!(tiles[tx] < limit)) return false;
    }
    return true;
}
