// The depth a whole line draw starts from, kept by tiles, and the test of a box against it.
#include "display/reze/KDepthCover.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>

void CurrentObjectToClip(double objectToClip[16])
{
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * modelView[c * 4 + k];
            objectToClip[c * 4 + r] = sum;
        }
}

bool KDepthCover::Read(const int* rect)
{
    m_set = false;
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    if (!glIsEnabled(GL_DEPTH_TEST) || (func != GL_LESS && func != GL_LEQUAL)) return false;
    // Without a depth buffer every fragment passes; with several samples a pixel holds several
    // depths, of which a read gives one.
    GLint depthBits = 0, sampleBuffers = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (depthBits <= 0 || sampleBuffers != 0) return false;
    int viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return false;
    double objectToClip[16], range[2];
    CurrentObjectToClip(objectToClip);
    glGetDoublev(GL_DEPTH_RANGE, range);
    int x0 = 0, y0 = 0, x1 = viewport[2] - 1, y1 = viewport[3] - 1;
    if (rect) {
        x0 = std::max(x0, rect[0] - viewport[0]);
        y0 = std::max(y0, rect[1] - viewport[1]);
        x1 = std::min(x1, rect[2] - viewport[0]);
        y1 = std::min(y1, rect[3] - viewport[1]);
    }
    // Only the rectangle's pixels are read and kept: a line draw during a stroke reads a small
    // part of a large view many times. The far depth where nothing is read: a read that fails
    // hides nothing.
    const int region[4] = {x0, y0, std::max(0, x1 - x0 + 1), std::max(0, y1 - y0 + 1)};
    // The read goes into one buffer kept for the thread's reads (the thread holding the GL
    // context): a view's worth of fresh pages at every line draw cost more than the read.
    static thread_local std::vector<float> depth;
    depth.assign(static_cast<size_t>(region[2]) * static_cast<size_t>(region[3]), 1.0f);
    if (!depth.empty()) {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(viewport[0] + x0, viewport[1] + y0, region[2], region[3], GL_DEPTH_COMPONENT, GL_FLOAT,
                     depth.data());
        glPopClientAttrib();
    }
    Set(depth, region, viewport, objectToClip, range);
    return true;
}

void KDepthCover::Set(const std::vector<float>& depth, const int viewport[4], const double objectToClip[16],
                      const double depthRange[2])
{
    const int whole[4] = {0, 0, viewport[2], viewport[3]};
    Set(depth, whole, viewport, objectToClip, depthRange);
}

void KDepthCover::Set(const std::vector<float>& depth, const int region[4], const int viewport[4],
                      const double objectToClip[16], const double depthRange[2])
{
    std::copy(viewport, viewport + 4, m_viewport);
    std::copy(objectToClip, objectToClip + 16, m_objectToClip);
    m_depthRange[0] = depthRange[0];
    m_depthRange[1] = depthRange[1];
    const int w = viewport[2], h = viewport[3];
    m_set = false;
    m_tilesX = w > 0 ? (w + kTile - 1) / kTile : 0;
    m_tilesY = h > 0 ? (h + kTile - 1) / kTile : 0;
    const int rx0 = region[0], ry0 = region[1], rw = std::max(0, region[2]), rh = std::max(0, region[3]);
    if (w <= 0 || h <= 0 || depth.size() < static_cast<size_t>(rw) * static_cast<size_t>(rh)) return;
    m_farthest.assign(static_cast<size_t>(m_tilesX) * static_cast<size_t>(m_tilesY), 0.0f);
    for (int y = 0; y < rh; ++y) {
        const int py = ry0 + y;
        if (py < 0 || py >= h) continue;
        const float* row = depth.data() + static_cast<size_t>(y) * static_cast<size_t>(rw);
        float* tiles = m_farthest.data() + static_cast<size_t>(py / kTile) * static_cast<size_t>(m_tilesX);
        for (int x = 0; x < rw; ++x) {
            const int px = rx0 + x;
            if (px >= 0 && px < w) tiles[px / kTile] = std::max(tiles[px / kTile], row[x]);
        }
    }
    // A tile with a pixel of the port outside the region holds the far depth there.
    for (int ty = 0; ty < m_tilesY; ++ty)
        for (int tx = 0; tx < m_tilesX; ++tx) {
            const int tx0 = tx * kTile, ty0 = ty * kTile;
            const int tx1 = std::min(w, tx0 + kTile) - 1, ty1 = std::min(h, ty0 + kTile) - 1;
            if (tx0 < rx0 || ty0 < ry0 || tx1 >= rx0 + rw || ty1 >= ry0 + rh)
                m_farthest[static_cast<size_t>(ty) * static_cast<size_t>(m_tilesX) + static_cast<size_t>(tx)] = 1.0f;
        }
    m_set = true;
}

bool KDepthCover::Project(const float p[3], float window[3]) const
{
    const double* m = m_objectToClip;
    const double x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    const double y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    const double z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    // On or behind the eye, or nearer than the near plane: clipping makes fragments there.
    if (!(w > 1e-9) || z < -w || !std::isfinite(x + y + z)) return false;
    window[0] = static_cast<float>(m_viewport[0] + m_viewport[2] * (x / w + 1.0) * 0.5);
    window[1] = static_cast<float>(m_viewport[1] + m_viewport[3] * (y / w + 1.0) * 0.5);
    window[2] = static_cast<float>(m_depthRange[0] + (m_depthRange[1] - m_depthRange[0]) * (z / w + 1.0) * 0.5);
    return true;
}

bool KDepthCover::Hides(const float min[3], const float max[3]) const
{
    if (!m_set) return false;
    // Window position and depth over a box come to their extremes at its corners.
    float lo[3], hi[3];
    for (int k = 0; k < 8; ++k) {
        const float p[3] = {(k & 1) ? max[0] : min[0], (k & 2) ? max[1] : min[1], (k & 4) ? max[2] : min[2]};
        float at[3];
        if (!Project(p, at)) return false;
        for (int a = 0; a < 3; ++a) {
            lo[a] = k == 0 ? at[a] : std::min(lo[a], at[a]);
            hi[a] = k == 0 ? at[a] : std::max(hi[a], at[a]);
        }
    }
    return Covers(lo[0], lo[1], hi[0], hi[1], lo[2]);
}

bool KDepthCover::HidesLine(const float a[3], const float b[3]) const
{
    return m_set && Covers(std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1]),
                           std::min(a[2], b[2]));
}

bool KDepthCover::Covers(double x0, double y0, double x1, double y1, double depth) const
{
    // Pixel numbers far beyond any port stay in an int's range.
    auto pixel = [](double v) { return static_cast<int>(std::max(-1e7, std::min(1e7, v))); };
    const int px0 = std::max(0, pixel(std::floor(x0)) - kFringe - m_viewport[0]);
    const int py0 = std::max(0, pixel(std::floor(y0)) - kFringe - m_viewport[1]);
    const int px1 = std::min(m_viewport[2] - 1, pixel(std::ceil(x1)) + kFringe - m_viewport[0]);
    const int py1 = std::min(m_viewport[3] - 1, pixel(std::ceil(y1)) + kFringe - m_viewport[1]);
    if (px0 > px1 || py0 > py1) return false;
    const double limit = depth - kDepthMargin;
    for (int ty = py0 / kTile; ty <= py1 / kTile; ++ty) {
        const float* tiles = m_farthest.data() + static_cast<size_t>(ty) * static_cast<size_t>(m_tilesX);
        for (int tx = px0 / kTile; tx <= px1 / kTile; ++tx)
            if (!(tiles[tx] < limit)) return false;
    }
    return true;
}
