#pragma once
// One reference picture of a sculpt node: its name, the file it came from, a 60 x 60 RGB thumbnail
// and the picture itself as RGBA floats, and whether it is the one shown. Only the name, the path
// and the shown flag are stored (chunk 1664); the pixels come back from the file.
#include <vector>

namespace DorvantaSDK {

class KChunkStream;

// A picture to take pixels from: `depth` bytes a pixel (at least 4 for RGBA), rows of `width`
// pixels. Not owned.
struct KPixelView {
    const unsigned char* bytes = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;
};

class KRefImage {
public:
    static const int kSwatchSide = 60;
    static const int kSwatchBytes = kSwatchSide * kSwatchSide * 3;
    enum Tag : unsigned short { kTagImage = 1664, kTagName = 1665, kTagVisible = 1666, kTagPath = 1667 };

    KRefImage() = default;
    virtual ~KRefImage();

    // Store a copy of the text, or "none" for an empty text.
    virtual void SetName(const char* text);
    // The name; null while none was set.
    virtual const char* GetName() const;
    virtual void SetPath(const char* text);
    // The file path; null while none was set.
    virtual const char* GetPath() const;
    // Loads the picture again from the stored path.
    virtual bool Reload();
    virtual bool IsVisible() const { return visible; }
    // False clears the flag (true); true sets it only while a picture is held, else clears it and
    // answers false.
    virtual bool SetVisible(bool value);
    // Chunk 1664; the first stream error.
    virtual int Write(KChunkStream& s) const;
    // Chunk 1664, then the picture from the stored path (a file that does not load leaves the
    // image empty and hidden); only stream errors fail.
    virtual int Read(KChunkStream& s);
    // Takes the picture's pixels and thumbnail (null: drops them).
    virtual bool SetPixels(const KPixelView* picture) = 0;
    virtual bool LoadFromPath() = 0;

    // The thumbnail (60 x 60 RGB, rows of 60) and the pixels (RGBA floats, (width - 1) a row);
    // null while no picture is held.
    const unsigned char* GetSwatch() const { return swatch.empty() ? nullptr : swatch.data(); }
    const float* GetPixels() const { return pixels.empty() ? nullptr : pixels.data(); }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    // The average of every channel over the box of source pixels that output pixel (x, y) of an
    // (outW x outH) picture covers, rounded; out receives `channels` values.
    static void Sample(const KPixelView& picture, int x, int y, int outW, int outH, int channels, int* out);

protected:
    // Fills thumbnail and pixels from the picture (needs 4 bytes a pixel); false when it has fewer.
    bool FillFrom(const KPixelView& picture);
    // Drops thumbnail and pixels and hides the image.
    void FreePixels();

    std::vector<unsigned char> swatch;
    std::vector<float> pixels;
    int width = 0;
    int height = 0;
    std::vector<char> name;   // with its NUL; empty while unset
    std::vector<char> path;
    bool visible = false;

private:
    KRefImage(const KRefImage&) = delete;
    KRefImage& operator=(const KRefImage&) = delete;
};

}  // namespace DorvantaSDK
