// The reference picture's name, path and shown flag, its chunk, and the thumbnail and pixels taken
// from a loaded picture.
#include "display/core/KRefImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

namespace {

// A null or empty text is stored as "none", so after a set the slot is never empty. The
// terminating NUL is stored with the text, which lets TextOf hand out the buffer as a C string.
void StoreText(std::vector<char>& slot, const char* text)
{
    const char* value = text && *text ? text : "none";
    slot.assign(value, value + std::strlen(value) + 1);
}

// The pointer leads into the slot itself and goes stale once the slot is assigned or cleared.
const char* TextOf(const std::vector<char>& slot) { return slot.empty() ? nullptr : slot.data(); }

// Takes a string item of the stream into a slot (a stored empty string leaves the slot unset).
int ReadText(KChunkStream& s, std::vector<char>& slot)
{
    char* text = nullptr;
    // On a stream error the slot keeps its earlier text.
    const int rc = s.ReadString(text);
    if (rc == 0) {
        if (text)
            slot.assign(text, text + std::strlen(text) + 1);
        else
            slot.clear();
    }
    // The slot holds its own copy by now, and freeing null does nothing, so one call serves all
    // outcomes.
    std::free(text);
    return rc;
}

}  // namespace

KRefImage::~KRefImage() = default;

void KRefImage::SetName(const char* text) { StoreText(name, text); }
const char* KRefImage::GetName() const { return TextOf(name); }
void KRefImage::SetPath(const char* text) { StoreText(path, text); }
const char* KRefImage::GetPath() const { return TextOf(path); }
bool KRefImage::Reload() { return LoadFromPath(); }

bool KRefImage::SetVisible(bool value)
{
    if (!value) {
        visible = false;
        return true;
    }
    // Both the thumbnail and the pixels must be present.
    visible = GetSwatch() && GetPixels();
    return visible;
}

// An unset name or path is left out of the chunk, so reading into a new image leaves it unset too.
// The first error returns at once, without closing the chunk.
int KRefImage::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTagImage))) return rc;
    if (GetName() && (rc = s.WriteMemberString(kTagName, GetName()))) return rc;
    if (GetPath() && (rc = s.WriteMemberString(kTagPath, GetPath()))) return rc;
    if ((rc = s.WriteMemberInt(kTagVisible, visible ? 1 : 0))) return rc;
    return s.EndChunk();
}

int KRefImage::Read(KChunkStream& s)
{
    const int rc = s.ReadObject(kTagImage, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagName: return ReadText(s, name);
        case kTagPath: return ReadText(s, path);
        case kTagVisible: {
            int32_t v = 0;
            const int r = s.ReadInt(v);
            // Taken as stored, without the check in SetVisible, because the pixels are loaded only
            // after the whole chunk is read.
            if (r == 0) visible = v != 0;
            return r;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) return rc;
    // The picture is never stored: it comes back from its file, or the entry stays empty.
    if (GetPath() && !LoadFromPath()) visible = false;
    // This also covers an entry without a path, for which no load is tried.
    if (!GetPixels()) visible = false;
    return 0;
}

void KRefImage::Sample(const KPixelView& picture, int x, int y, int outW, int outH, int channels, int* out)
{
    const int W = picture.width, H = picture.height;
    // Half the box size, truncated. For W = 600 and outW = 60, hx is 5; x = 1 gives cx = 10 and
    // columns 5 to 15, while x = 59 gives cx = 599 and the box is clipped to 594 to 599.
    const int hx = static_cast<int>(0.5 * W / outW), hy = static_cast<int>(0.5 * H / outH);
    const int cx = outW > 1 ? static_cast<int>(static_cast<double>(W - 1) * x / (outW - 1)) : 0;
    const int cy = outH > 1 ? static_cast<int>(static_cast<double>(H - 1) * y / (outH - 1)) : 0;
    // Four sums, so channels must not exceed 4, nor the picture's depth.
    long sums[4] = {0, 0, 0, 0};
    long count = 0;
    for (int r = cy - hy; r <= cy + hy; ++r) {
        if (r < 0 || r >= H) continue;
        for (int c = cx - hx; c <= cx + hx; ++c) {
            if (c < 0 || c >= W) continue;
            const unsigned char* p = picture.bytes + (static_cast<size_t>(r) * W + c) * picture.depth;
            for (int k = 0; k < channels; ++k) sums[k] += p[k];
            ++count;
        }
    }
    for (int k = 0; k < channels; ++k)
        out[k] = count ? static_cast<int>(std::lround(static_cast<double>(sums[k]) / count)) : 0;
}

bool KRefImage::FillFrom(const KPixelView& picture)
{
    // Tested before anything is changed, so a refused picture leaves the present one in place.
    if (!picture.bytes || picture.width <= 0 || picture.height <= 0 || picture.depth < 4) return false;
    width = picture.width;
    height = picture.height;
    pixels.assign(static_cast<size_t>(width) * height * 4, 0.0f);
    swatch.assign(kSwatchBytes, 0);
    int v[4];
    for (int y = 0; y < kSwatchSide; ++y)
        for (int x = 0; x < kSwatchSide; ++x) {
            Sample(picture, x, y, kSwatchSide, kSwatchSide, 3, v);
            for (int k = 0; k < 3; ++k) swatch[y * kSwatchSide * 3 + x * 3 + k] = static_cast<unsigned char>(v[k]);
        }
    // The last row and column of the picture are not used.
    for (int y = 0; y < height - 1; ++y)
        for (int x = 0; x < width - 1; ++x) {
            // With equal input and output sizes the half box is 0, so this reads exactly the pixel
            // (x, y).
            Sample(picture, x, y, width, height, 4, v);
            // Rows are packed width - 1 pixels apart: with width 4, row 1 starts at float 12.
            float* p = &pixels[(static_cast<size_t>(y) * (width - 1) + x) * 4];
            for (int k = 0; k < 4; ++k) p[k] = v[k] / 255.0f;
        }
    return true;
}

// The emptied vectors make GetSwatch and GetPixels answer null; width and height keep their
// values.
void KRefImage::FreePixels()
{
    swatch.clear();
    pixels.clear();
    visible = false;
}

}  // namespace DorvantaSDK
