#pragma once

#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"

namespace DorvantaSDK {

class KChunkStream;
class KFalloffCache;

// A brush pattern: an image that modulates a stroke. The core keeps the
// precomputed sample blocks and the rules by which brushes, stampings and the
// display read them; the host subclass loads images, builds the blocks and
// owns the graphics texture.
//
// Blocks are addressed with a row length one shorter than the grid side
// (value of column c, row r at c + (side - 1) r), so the last column of a row
// shares its index with the first column of the next row; the builder writes
// rows in increasing order and the shared index holds the later write.
class KPattern {
public:
    static const int kSwatchSide = 60;
    static const int kSwatchStride = 59;
    static const int kMapSide = 1480;
    static const int kMapStride = 1479;
    static const int kSwatchTexels = kSwatchSide * kSwatchSide;       // 3,600
    static const int kMapTexels = kMapSide * kMapSide;                 // 2,190,400
    static const unsigned kPreviewBytes = kSwatchTexels * 3;           // 10,800
    static const unsigned kSwatchBytes = kSwatchTexels * sizeof(float);  // 14,400

    KPattern();
    virtual ~KPattern();

    // An empty text stores "none".
    virtual void SetName(const char* text);
    virtual const char* GetName();
    virtual void SetFile(const char* text);
    virtual const char* GetFile();
    // The name and the file of `other` as they are (one not set stays not set).
    void CopyNameAndFile(const KPattern& other);
    virtual bool Reload();
    virtual bool Rebuild();
    virtual bool IsSelected();
    // Selecting needs the swatch and the preview; without them the pattern
    // stays unselected and the answer is false.
    virtual bool Select(bool on);
    virtual void UploadTexture(float opacity, const KPoint3* tint, KFalloffCache* falloff) = 0;
    virtual int Write(KChunkStream& stream);
    virtual int Read(KChunkStream& stream);
    // Builds every sample block from an image of the subclass's own kind
    // (the core does not know the host's image type); null clears them.
    virtual void BuildMaps(void* image) = 0;
    virtual bool LoadFromFile() = 0;
    virtual bool RebuildFromImage() = 0;

    // Frees the preview, both maps and both replacement maps and clears the
    // selection; the swatches stay allocated for the next build.
    void Clear();

    // Allocates every block that is still missing (existing ones are reused)
    // and drops the replacement maps; false when memory runs out.
    bool AllocateBlocks();

    unsigned char* GetPreviewSwatch() const { return previewSwatch; }
    float* GetSwatch() const { return swatch; }
    KPoint4* GetColorSwatch() const { return colorSwatch; }
    float* GetMap() const { return map; }
    KPoint4* GetColorMap() const { return colorMap; }
    float* GetAltMap() const { return altMap; }
    KPoint4* GetAltColorMap() const { return altColorMap; }
    // Installs a replacement map (a malloc'ed block of the map's size); the
    // pattern owns it from then on.
    void SetAltMap(float* block);
    void SetAltColorMap(KPoint4* block);

    // Three bytes of the preview texel (column, row); zeros outside the
    // preview or without one.
    void GetPreviewRGB(int column, int row, unsigned char& r, unsigned char& g,
                       unsigned char& b) const;

    // Brush-space lookup, u and v in [-1, 1]; 0 outside.
    float SampleSwatch(float u, float v) const;
    // Brush-space colour lookup; a white opaque texel outside.
    const KPoint4& GetSwatchPixel(float u, float v) const;
    // Texture-space lookup, u and v in [0, 1], read mirrored in u.
    float SampleMap(float u, float v) const;
    const KPoint4& GetMapTexel(float u, float v) const;

    float GetSwatchValue(int i) const { return swatch[i]; }
    float GetMapValue(int i) const { return map[i]; }
    float GetAltMapValue(int i) const { return altMap[i]; }

protected:
    unsigned char* previewSwatch = nullptr;
    float* swatch = nullptr;
    KPoint4* colorSwatch = nullptr;
    float* map = nullptr;
    KPoint4* colorMap = nullptr;
    float* altMap = nullptr;
    KPoint4* altColorMap = nullptr;
    char* name = nullptr;
    char* file = nullptr;
    bool selected = false;

private:
    int MapIndex(float u, float v) const;
    KPattern(const KPattern&) = delete;
    KPattern& operator=(const KPattern&) = delete;
};

}  // namespace DorvantaSDK
