// The warp brushes of MKTexture: Grab, Twirl and Smudge move paint instead of
// adding it. The texels of the dirty rectangle get displacement vectors on
// the processor; the image is then redrawn into a render target as a grid of
// small quads whose corners move by the averaged vectors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine/KNode.h"
#include "maps/reze/MKTexture.h"
#include "maps/reze/MKTextureFBO.h"

using namespace DorvantaSDK;

namespace {

// Below this weight a texel gets no vector.
const float kMinWarpWeight = 0.001f;

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The Grab difference of one coordinate: across the seam when the two lie
// more than half the texture apart.
float SeamDelta(float from, float to)
{
    if (std::fabs(to - from) > 0.5f) {
        if (from < to)
            from += 1.0f;
        else
            to += 1.0f;
    }
    return to - from;
}

}  // namespace

int MKTexture::WarpCellSize(int rowSpan, int colSpan)
{
    if (rowSpan < 50 || colSpan < 50) return 1;
    if (rowSpan < 100 || colSpan < 100) return 5;
    return 10;
}

KPoint2 MKTexture::GrabOffset(const KPoint2& from, const KPoint2& to)
{
    return KPoint2(SeamDelta(from.x, to.x), SeamDelta(from.y, to.y));
}

bool MKTexture::Grab(bool keepOnGpu, KNode* node) { return Warp(WarpKind::Grab, keepOnGpu, node); }

bool MKTexture::Twirl(KNode* node) { return Warp(WarpKind::Twirl, true, node); }

bool MKTexture::Smudge(KNode* node) { return Warp(WarpKind::Smudge, true, node); }

bool MKTexture::Warp(WarpKind kind, bool keepOnGpu, KNode* node)
{
    if (!node || !IsDirtyRectValid() || !pixels || !weights || !m_colorTarget || !strokePixels) return false;
    if (kind != WarpKind::Smudge && (!texelVectors || !cornerVectors)) return false;
    const KPoint2 p0 = strokeUV[0], p1 = strokeUV[1];
    if (kind == WarpKind::Smudge) {
        if (p0 == p1) return true;
        if (!texelVectors || !cornerVectors) return false;
        painted = true;
    } else {
        painted = true;
        if (p0 == p1 || (kind == WarpKind::Twirl && twirlAngle == 0.0f)) return true;
    }
    const bool onStencil = node->getAffectTexStencil(false);
    const bool masked = node->getUseStencil() && !onStencil && stencilPixels;
    // Grab and Twirl start every step again from the stroke start.
    if (kind != WarpKind::Smudge) std::memcpy(pixels, strokePixels, GetByteCount());

    int minRow, minCol, maxRow, maxCol;
    GetDirtyRect(minRow, minCol, maxRow, maxCol);
    const KPoint2 grab = GrabOffset(p0, p1);
    const KPoint2 smudge = p1 - p0;
    for (int row = minRow; row <= maxRow; ++row)
        for (int col = minCol; col <= maxCol; ++col) {
            const int n = row * width + col;
            float w = weights[n];
            if (masked) w *= 1.0f - stencilPixels[4 * n + 3] / 255.0f;
            if (!(w > kMinWarpWeight)) continue;
            // A texel moves at most as far as the brush: the step weights carry the mode's
            // strength times the pen pressure (up to six with a pen pressed fully), and a larger
            // weight would carry the paint ahead of the brush and pile it up at its edge.
            w = std::min(w, 1.0f);
            KPoint2 v;
            if (kind == WarpKind::Grab) {
                v = grab * w;
            } else if (kind == WarpKind::Smudge) {
                v = smudge * w;
            } else {
                const KPoint2 p(static_cast<float>(col) / width, static_cast<float>(row) / height);
                const float a = twirlAngle * w;
                const float dx = p.x - p0.x, dy = p.y - p0.y;
                const KPoint2 r(dx * std::cos(a) - dy * std::sin(a) + p0.x, dx * std::sin(a) + dy * std::cos(a) + p0.y);
                v = r - p;
            }
            texelVectors[n] = v;
        }

    // The working rectangle also covers where the texels move to.
    int wr0 = minRow, wr1 = maxRow, wc0 = minCol, wc1 = maxCol;
    for (int row = minRow; row <= maxRow; ++row)
        for (int col = minCol; col <= maxCol; ++col) {
            const KPoint2& v = texelVectors[row * width + col];
            if (std::fabs(v.x) <= 0.0001f && std::fabs(v.y) <= 0.0001f) continue;
            const int r = row + static_cast<int>(height * v.y);
            const int c = col + static_cast<int>(width * v.x);
            wr0 = std::min(wr0, r);
            wr1 = std::max(wr1, r);
            wc0 = std::min(wc0, c);
            wc1 = std::max(wc1, c);
        }
    wr0 = Clamp(wr0, 0, height - 1);
    wr1 = Clamp(wr1, 0, height - 1);
    wc0 = Clamp(wc0, 0, width - 1);
    wc1 = Clamp(wc1, 0, width - 1);

    for (int r = wr0; r <= wr1; ++r)
        for (int c = wc0; c <= wc1; ++c) {
            KPoint2 sum;
            int count = 0;
            const int rows[4] = {r - 1, r - 1, r, r};
            const int cols[4] = {c - 1, c, c, c - 1};
            for (int k = 0; k < 4; ++k) {
                if (rows[k] < 0 || rows[k] >= height || cols[k] < 0 || cols[k] >= width) continue;
                sum += texelVectors[rows[k] * width + cols[k]];
                ++count;
            }
            if (sum.x != 0.0f || sum.y != 0.0f) sum /= static_cast<float>(count);
            cornerVectors[(width + 1) * r + c] = sum;
        }

    MKTextureFBO* target = m_colorTarget;
    const bool smudgeStencil = kind == WarpKind::Smudge && onStencil;
    if (kind != WarpKind::Smudge) m_colorOnGpu = false;
    if (smudgeStencil) target = m_stencilTarget;
    if (!target || (smudgeStencil && !stencilPixels)) return false;
    if (kind == WarpKind::Grab && !keepOnGpu) UploadColor();
    target->MakeCurrent();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (kind != WarpKind::Smudge) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (smudgeStencil)
        BindStencilTexture(0);
    else
        BindColorTexture(0);
    DrawUnitQuad();

    const int G = WarpCellSize(wr1 - wr0, wc1 - wc0);
    const float gu = static_cast<float>(G) / width, gv = static_cast<float>(G) / height;
    const int rowHi = std::max(wr0, wr1 - 1), colHi = std::max(wc0, wc1 - 1);
    glBegin(GL_QUADS);
    for (int r = wr0; r <= wr1; r += G)
        for (int c = wc0; c <= wc1; c += G) {
            const int cr[4] = {r, r, r + G, r + G};
            const int cc[4] = {c, c + G, c + G, c};
            const float ou[4] = {0, gu, gu, 0};
            const float ov[4] = {0, 0, gv, gv};
            float tx[4], ty[4], px[4], py[4];
            bool right = false, left = false, top = false, bottom = false;
            for (int k = 0; k < 4; ++k) {
                tx[k] = static_cast<float>(c) / width + ou[k];
                ty[k] = static_cast<float>(r) / height + ov[k];
                const KPoint2& v =
                    cornerVectors[(width + 1) * Clamp(cr[k], wr0, rowHi) + Clamp(cc[k], wc0, colHi)];
                px[k] = 2.0f * tx[k] - 1.0f + v.x;
                py[k] = 2.0f * ty[k] - 1.0f + v.y;
                right = right || px[k] > 1.0f;
                left = left || px[k] < 0.0f;
                top = top || py[k] > 1.0f;
                bottom = bottom || py[k] < 0.0f;
            }
            const auto quad = [&](float sx, float sy) {
                for (int k = 0; k < 4; ++k) {
                    glTexCoord2f(tx[k], ty[k]);
                    glVertex3f(px[k] + sx, py[k] + sy, -1.0f);
                }
            };
            quad(0, 0);
            if (kind != WarpKind::Grab) continue;
            // Content pushed over an edge shows again on the other side.
            if (right) quad(-2, 0);
            if (left) quad(2, 0);
            if (top) quad(0, -2);
            if (bottom) quad(0, 2);
        }
    glEnd();

    if (kind == WarpKind::Grab) {
        if (!keepOnGpu)
            ReadDrawnColour(pixels, true);
        else
            m_colorOnGpu = true;
    } else if (kind == WarpKind::Twirl) {
        m_colorOnGpu = true;
    } else {
        if (smudgeStencil)
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, stencilPixels);
        else
            ReadDrawnColour(pixels, true);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    target->ResetCurrent();
    if (kind == WarpKind::Smudge) {
        if (smudgeStencil)
            UploadStencil();
        else
            UploadColor();
    }
    UpdateDisplayMap(node);
    return true;
}
