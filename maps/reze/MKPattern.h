#pragma once

#include <string>

#include <reze/MImage.h>

#include "maps/core/KPattern.h"

namespace DorvantaSDK {
class KNode;
}

// A brush pattern on the host: its picture read through the host's image
// class, every sample block built from it, its GL texture and its preview
// file in the user bitmaps directory. Main thread only; the texture
// operations need a current GL context.
class MKPattern : public DorvantaSDK::KPattern {
public:
    // An empty pattern.
    explicit MKPattern(DorvantaSDK::KNode* owner);
    // Loads the picture; only when that succeeds, takes the name and the
    // file (the path as given). A pattern whose picture fails stays empty.
    MKPattern(DorvantaSDK::KNode* owner, const char* imagePath, const char* name);
    ~MKPattern() override;

    // The name, or "none" when none is set.
    const char* GetName() override;
    // Uploads the colour map into the GL texture; nothing while either is
    // missing.
    void UploadTexture(float opacity, const DorvantaSDK::KPoint3* tint,
                       DorvantaSDK::KFalloffCache* falloff) override;
    // Builds every block from a host image (an MImage); null clears the
    // pattern.
    void BuildMaps(void* image) override;
    bool LoadFromFile() override;
    bool RebuildFromImage() override;

    // Reads the picture file and builds the pattern; false (and the pattern
    // cleared) when it cannot be read.
    bool Load(const char* path);
    // Makes the GL texture name when there is none, then uploads.
    void UpdateTexture(float opacity, const DorvantaSDK::KPoint3* tint, DorvantaSDK::KFalloffCache* falloff);
    void ReleaseTexture();
    void BindTexture(int unit);
    unsigned GetGlTexture() const { return m_glTexture; }

    // Writes the 60 x 60 preview into the user bitmaps directory; a
    // selected pattern gets a two-pixel green frame.
    bool WriteSwatch();
    // "kpattern_" + name + ".png", or "EMPTY.png" without a preview. The
    // name is reduced to characters that keep the result one file-name
    // component of at most 255 bytes, since names come from list files.
    std::string GetSwatchFileName();

    // The box-filtered colour of the picture at cell (column, row) of a
    // W x H grid; false (outputs untouched) for pictures of fewer than four
    // bytes a pixel.
    static bool SampleImage(const MImage& image, int column, int row, int W, int H, unsigned char& r,
                            unsigned char& g, unsigned char& b, unsigned char& a);
    // (r + g + b) * a / (3 * 255 * 255); the value is untouched on failure.
    static bool SampleImageGrey(const MImage& image, int column, int row, int W, int H, float& value);
    // The same box filter over the first three bytes, for any depth of at
    // least three bytes.
    static bool SampleImageRGB(const MImage& image, int column, int row, int W, int H, unsigned char& r,
                               unsigned char& g, unsigned char& b);

    const MImage& GetImage() const { return m_image; }

private:
    unsigned m_glTexture = 0;
    DorvantaSDK::KNode* m_owner;
    MImage m_image;
};
