/*
 * Keeps the mask's two pixel buffers and turns grey levels into brush values. Resize has to
 * succeed before ApplyThreshold has pixels to work on, and ValueAt then reads the values it wrote.
 */
#include "display/core/KDynMask.h"

#include <cstdlib>

namespace DorvantaSDK {

KDynMask::KDynMask() : width(0), height(0), image(nullptr), values(nullptr) {}

KDynMask::~KDynMask()
{
    std::free(image);
    std::free(values);
}

int KDynMask::GetPixelCount() const { return width > 1 && height > 1 ? (width - 1) * (height - 1) : 0; }

float KDynMask::ValueAt(int x, int y) const
{
    if (!values || x < 0 || y < 0 || x > width - 2 || y > height - 2) return 0.0f;
    return values[y * (width - 1) + x];
}

bool KDynMask::Resize(int w, int h)
{
    if (w < 2 || h < 2) return false;
    if (image && values && w == width && h == height) return true;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Both new buffers are obtained before the old ones are freed, so a failure leaves the mask as
    // it was. They start zeroed, so values read 0 until a threshold is applied.
    unsigned char* newImage = static_cast<unsigned char*>(std::calloc(n, 4));
    float* newValues = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!newImage || !newValues) {
        std::free(newImage);
        std::free(newValues);
        return false;
    }
    std::free(image);
    std::free(values);
    image = newImage;
    values = newValues;
    width = w;
    height = h;
    return true;
}

void KDynMask::ApplyThreshold(float ceiling)
{
    const int n = GetPixelCount();
    if (!image || !values) return;
    for (int i = 0; i < n; ++i) {
        unsigned char* px = image + 4 * i;
        float g = px[0] / 255.0f;
        if (g > 1.0f) g = 1.0f;
        // With ceiling 0.7, a red byte of 102 gives g = 0.4 and t = 0.6, so the pixel is masked.
        float t = ceiling - 0.5f + g;
        if (t > 1.0f) t = 1.0f;
        const bool masked = t > 0.5f;
        values[i] = masked ? 0.0f : 1.0f;
        // The overlay overwrites the grey level, so another ceiling needs freshly read-back
        // pixels.
        px[0] = masked ? 255 : 0;
        px[1] = 0;
        px[2] = 0;
        px[3] = masked ? 255 : 0;
    }
}

}  // namespace DorvantaSDK
