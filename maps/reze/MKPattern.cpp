// The host pattern: picture loading, the block build, the GL texture and the
// preview file.
#include "maps/reze/MKPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <reze/MGlobal.h>
#include <reze/MString.h>

#include "core/engine/KNode.h"
#include "core/foundation/KFalloffCache.h"
#include "reze/gl/GLTargets.h"
#include "reze/util/MorvekFiles.h"

using namespace DorvantaSDK;

namespace {

// The picture as the box filter reads it.
struct Picture {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;

    explicit Picture(const MImage& image)
    {
        unsigned w = 0, h = 0;
        image.getSize(w, h);
        pixels = image.pixels();
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        depth = static_cast<int>(image.depth());
        if (image.pixelType() != MImage::kByte) pixels = nullptr;
    }

    // Whether the picture can be sampled on a grid of W x H cells.
    bool Usable(int W, int H, int channels) const
    {
        return pixels && width > 0 && height > 0 && depth >= channels && W >= 2 && H >= 2;
    }

    // The pixel columns [x0, x1] of column c of a grid W cells wide, and the same for rows.
    void Columns(int c, int W, int& x0, int& x1) const { Span(c, W, width, x0, x1); }
    void Rows(int r, int H, int& y0, int& y1) const { Span(r, H, height, y0, y1); }

    // Sums the first `channels` bytes of the pixels in the cell's box;
    // false without pixels or with a grid that has a single cell side.
    bool Box(int c, int r, int W, int H, int channels, unsigned char* out) const
    {
        if (!Usable(W, H, channels)) return false;
        int x0, x1, y0, y1;
        Columns(c, W, x0, x1);
        Rows(r, H, y0, y1);
        return Sum(x0, x1, y0, y1, channels, out);
    }

    // The mean of the first `channels` bytes of the pixels in columns [x0, x1] and rows [y0, y1].
    bool Sum(int x0, int x1, int y0, int y1, int channels, unsigned char* out) const
    {
        unsigned long sum[4] = {0, 0, 0, 0};
        unsigned long count = 0;
        for (int y = y0; y <= y1; ++y) {
            const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x0) * depth;
            for (int x = x0; x <= x1; ++x, p += depth) {
                for (int k = 0; k < channels; ++k) sum[k] += p[k];
                ++count;
            }
        }
        if (!count) return false;
        for (int k = 0; k < channels; ++k) out[k] = static_cast<unsigned char>(sum[k] / count);
        return true;
    }

private:
    // The box of cell i of n along a side of `size` pixels: the pixel under the cell's centre,
    // widened by half a cell each way and kept inside the picture.
    static void Span(int i, int n, int size, int& lo, int& hi)
    {
        const int half = static_cast<int>(size * 0.5 / n);
        const float f = static_cast<float>(i) / static_cast<float>(n - 1);
        const int centre = static_cast<int>(static_cast<float>(size - 1) * f);
        lo = std::max(centre - half, 0);
        hi = std::min(centre + half, size - 1);
    }
};

// The build's running sample: a failed sample keeps the previous values.
struct Sample {
    unsigned char rgba[4] = {0, 0, 0, 0};
    float grey = 0.0f;

    void Take(const Picture& pic, int c, int r, int side)
    {
        unsigned char out[4];
        if (pic.Box(c, r, side, side, 4, out)) Set(out);
    }
    // The sample of a box already placed (the picture usable).
    void TakeBox(const Picture& pic, int x0, int x1, int y0, int y1)
    {
        unsigned char out[4];
        if (pic.Sum(x0, x1, y0, y1, 4, out)) Set(out);
    }
    void Set(const unsigned char* out)
    {
        for (int k = 0; k < 4; ++k) rgba[k] = out[k];
        grey = static_cast<float>((rgba[0] + rgba[1] + rgba[2]) * rgba[3]) / 195075.0f;
    }
    KPoint4 Colour(bool colorAsAlpha) const
    {
        if (colorAsAlpha)
            return KPoint4(1.0f, 1.0f, 1.0f, static_cast<float>((rgba[0] + rgba[1] + rgba[2]) / 3) / 255.0f);
        return KPoint4(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    }
};

// Preview texel over the dark and light checkerboard.
void PreviewTexel(const Sample& s, int c, int r, bool colorAsAlpha, unsigned char* out)
{
    const float k = ((r / 10 + c / 10) % 2 == 0) ? 50.0f : 110.0f;
    if (colorAsAlpha) {
        const int m = (s.rgba[0] + s.rgba[1] + s.rgba[2]) / 3;
        if (m > 253) {
            out[0] = out[1] = out[2] = 255;
            return;
        }
        const float f = static_cast<float>(m) / 255.0f;
        out[0] = out[1] = out[2] = static_cast<unsigned char>(f * 255.0f + k * (1.0f - f));
        return;
    }
    if (s.rgba[3] == 255) {
        for (int i = 0; i < 3; ++i) out[i] = s.rgba[i];
        return;
    }
    const float f = s.rgba[3] / 255.0f;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(s.rgba[i] * f + k * (1.0f - f));
}

std::string UserBitmapsDir()
{
    MString dir;
    MGlobal::executeCommand("internalVar -userBitmapsDir", dir, false, false);
    return dir.asChar();
}

}  // namespace

MKPattern::MKPattern(KNode* owner) : m_owner(owner) { BuildMaps(nullptr); }

MKPattern::MKPattern(KNode* owner, const char* imagePath, const char* patternName) : m_owner(owner)
{
    if (Load(imagePath)) {
        SetName(patternName);
        SetFile(imagePath);
    }
}

MKPattern::~MKPattern() { ReleaseTexture(); }

const char* MKPattern::GetName() { return name ? name : "none"; }

bool MKPattern::Load(const char* path)
{
    const MString p(path ? path : "");
    const MStatus st = m_image.readFromFile(p, MImage::kByte);
    if (!st) MGlobal::displayError("Morvek: can read pattern (" + p + ")");
    unsigned w = 0, h = 0;
    m_image.getSize(w, h);
    (void)m_image.depth();
    if (st) {
        BuildMaps(&m_image);
        return true;
    }
    BuildMaps(nullptr);
    MGlobal::displayError("MKPattern::Load can not load image file (" + p + ")\n");
    return false;
}

bool MKPattern::LoadFromFile() { return file ? Load(file) : false; }

bool MKPattern::RebuildFromImage()
{
    if (!file || !m_image.pixels()) return false;
    BuildMaps(&m_image);
    return true;
}

void MKPattern::BuildMaps(void* picture)
{
    const MImage* image = static_cast<const MImage*>(picture);
    if (!image) {
        Clear();
        return;
    }
    if (!AllocateBlocks()) {
        MGlobal::displayError("MKPattern: out of memory building the pattern blocks");
        Clear();
        return;
    }
    const bool colorAsAlpha = m_owner ? m_owner->getColorAsAlpha() : false;
    const Picture pic(*image);
    Sample s;

    // Each cell is sampled once and feeds every block of its grid.
    for (int r = 0; r < kSwatchSide; ++r)
        for (int c = 0; c < kSwatchSide; ++c) {
            s.Take(pic, c, r, kSwatchSide);
            PreviewTexel(s, c, r, colorAsAlpha, previewSwatch + 3 * (kSwatchSide * r + c));
            swatch[c + kSwatchStride * r] = s.grey;
            colorSwatch[c + kSwatchStride * r] = s.Colour(colorAsAlpha);
        }
    // The map has 600 times the swatch's cells but a picture has far fewer distinct boxes: a cell
    // whose box is the one beside it (a row whose rows of pixels are the row above's) has its
    // values. A picture that cannot be sampled leaves every cell the running sample's values.
    std::vector<float> greys(kMapSide);
    std::vector<KPoint4> colours(kMapSide);
    const bool usable = pic.Usable(kMapSide, kMapSide, 4);
    std::vector<int> x0(kMapSide), x1(kMapSide);
    for (int c = 0; c < kMapSide; ++c) pic.Columns(c, kMapSide, x0[c], x1[c]);
    int lastY0 = -1, lastY1 = -1;
    for (int r = 0; r < kMapSide; ++r) {
        int y0 = 0, y1 = 0;
        if (usable) pic.Rows(r, kMapSide, y0, y1);
        if (r == 0 || y0 != lastY0 || y1 != lastY1) {
            for (int c = 0; c < kMapSide; ++c) {
                if (c > 0 && usable && x0[c] == x0[c - 1] && x1[c] == x1[c - 1]) {
                    greys[c] = greys[c - 1];
                    colours[c] = colours[c - 1];
                    continue;
                }
                if (usable) s.TakeBox(pic, x0[c], x1[c], y0, y1);
                greys[c] = s.grey;
                colours[c] = s.Colour(colorAsAlpha);
            }
            lastY0 = y0;
            lastY1 = y1;
        }
        // Row by row in order, as the rows' blocks overlap by a cell.
        std::copy(greys.begin(), greys.end(), map + kMapStride * r);
        std::copy(colours.begin(), colours.end(), colorMap + kMapStride * r);
    }
}

bool MKPattern::SampleImage(const MImage& image, int column, int row, int W, int H, unsigned char& r,
                            unsigned char& g, unsigned char& b, unsigned char& a)
{
    unsigned char out[4];
    if (!Picture(image).Box(column, row, W, H, 4, out)) return false;
    r = out[0];
    g = out[1];
    b = out[2];
    a = out[3];
    return true;
}

bool MKPattern::SampleImageGrey(const MImage& image, int column, int row, int W, int H, float& value)
{
    unsigned char r, g, b, a;
    if (!SampleImage(image, column, row, W, H, r, g, b, a)) return false;
    value = static_cast<float>((r + g + b) * a) / 195075.0f;
    return true;
}

bool MKPattern::SampleImageRGB(const MImage& image, int column, int row, int W, int H, unsigned char& r,
                               unsigned char& g, unsigned char& b)
{
    unsigned char out[3];
    if (!Picture(image).Box(column, row, W, H, 3, out)) return false;
    r = out[0];
    g = out[1];
    b = out[2];
    return true;
}

void MKPattern::UploadTexture(float opacity, const KPoint3* tint, KFalloffCache* falloff)
{
    if (!m_glTexture || !colorMap) return;
    const bool useTint = tint && (tint->x < 0.999f || tint->y < 0.999f || tint->z < 0.999f);
    const int side = kMapStride;
    std::vector<float> staging(static_cast<size_t>(side) * side * 4);
    for (int j = 0; j < side * side; ++j) {
        KPoint4 t = colorMap[j];
        if (falloff) {
            const int dx = std::abs(j % side - 740), dy = std::abs(j / side - 740);
            float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (d > 740.0f) d = 740.0f;
            t.w *= falloff->GetValue(d, 740.0f);
        }
        if (opacity != 1.0f) t.w *= opacity;
        if (useTint) {
            t.x *= tint->x;
            t.y *= tint->y;
            t.z *= tint->z;
        }
        float* out = &staging[static_cast<size_t>(j) * 4];
        out[0] = t.x;
        out[1] = t.y;
        out[2] = t.z;
        out[3] = t.w;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_glTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_FLOAT, staging.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void MKPattern::UpdateTexture(float opacity, const KPoint3* tint, KFalloffCache* falloff)
{
    if (!m_glTexture) glGenTextures(1, &m_glTexture);
    UploadTexture(opacity, tint, falloff);
}

void MKPattern::ReleaseTexture()
{
    if (!m_glTexture) return;
    glDeleteTextures(1, &m_glTexture);
    m_glTexture = 0;
}

void MKPattern::BindTexture(int unit)
{
    if (m_glTexture) BindTextureToUnit(m_glTexture, unit, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

std::string MKPattern::GetSwatchFileName()
{
    if (!previewSwatch) return std::string("EMPTY") + ".png";
    static const size_t kMaxNameBytes = 255 - (sizeof "kpattern_" - 1) - (sizeof ".png" - 1);
    std::string safe;
    for (const char* p = GetName(); *p && safe.size() < kMaxNameBytes; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        const bool separator = ch == '/' || ch == '\\' || ch == ':';
        safe += (separator || ch < 0x20 || ch == 0x7f) ? '_' : static_cast<char>(ch);
    }
    return "kpattern_" + safe + ".png";
}

bool MKPattern::WriteSwatch()
{
    if (!previewSwatch) return false;
    MImage img;
    img.create(kSwatchSide, kSwatchSide, 4, MImage::kByte);
    unsigned char* px = img.pixels();
    if (!px) return false;
    std::fill(px, px + kSwatchTexels * 4, 255);
    const bool frame = IsSelected();
    for (int r = 0; r < kSwatchSide; ++r)
        for (int c = 0; c < kSwatchSide; ++c) {
            unsigned char* out = px + 4 * (kSwatchSide * r + c);
            const bool edge = r < 2 || c < 2 || r >= kSwatchSide - 2 || c >= kSwatchSide - 2;
            if (frame && edge) {
                out[0] = 0;
                out[1] = 255;
                out[2] = 0;
                continue;
            }
            const unsigned char* in = previewSwatch + 3 * (kSwatchSide * r + c);
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    const std::string path = UserBitmapsDir() + GetSwatchFileName();
    if (!WriteImageFile(img, path.c_str(), "png", ImageFileKind::kRedrawn)) {
        MGlobal::displayError(("MKPattern: can not write pattern preview " + path).c_str());
        return false;
    }
    return true;
}
