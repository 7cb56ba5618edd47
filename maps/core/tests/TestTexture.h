/*
 * Stands in for a texture in tests that have no graphics card. Pixel data is filled through the
 * base class, while uploads, display updates and flag changes are recorded in public counters and
 * flags that a test reads afterwards. Strokes, sphere drawing, saving and undo answer false, and
 * read-backs answer true without touching the pixels. Error texts are collected in order instead
 * of being shown.
 */
#pragma once

#include <string>
#include <vector>

#include "maps/core/KTexture.h"

namespace DorvantaSDK {

// A texture whose graphics-card operations only count their calls.
class TestTexture : public KTexture {
public:
    // The flag is optional and borrowed: it must outlive the texture, because the destructor
    // writes to it.
    explicit TestTexture(KMaterial* m = nullptr, bool* deleted = nullptr) : KTexture(m), deletedFlag(deleted) {}
    ~TestTexture() override
    {
        // Lets a test see that an owner deleted the texture, since the object itself can no longer
        // be asked.
        if (deletedFlag) *deletedFlag = true;
    }

    // A width x height image whose texels all hold (r, g, b, a).
    bool MakeSolid(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
    {
        // Four bytes per texel; the cast comes first so that the whole product is computed in
        // size_t rather than int.
        std::vector<unsigned char> img(static_cast<size_t>(w) * h * 4);
        for (size_t k = 0; k < img.size(); k += 4) {
            img[k] = r;
            img[k + 1] = g;
            img[k + 2] = b;
            img[k + 3] = a;
        }
        return FillFromPixels(img.data(), w, h, 0);
    }
    // Points at the first of the texel's four bytes: with width 8, row 2, column 3 is at 4 x (2 x
    // 8 + 3) = 76. The caller keeps row and column inside the image.
    unsigned char* Texel(int row, int col) { return pixels + 4 * (static_cast<size_t>(row) * width + col); }
    unsigned char* StencilTexel(int row, int col)
    {
        return stencilPixels + 4 * (static_cast<size_t>(row) * width + col);
    }
    // Passes the texel both as a flat index and as row and column, computed together so that they
    // agree.
    void Weigh(int row, int col, float w) { SetWeight(w, row * width + col, row, col); }
    void SetFileNameForTest(const std::string& s) { fileName = s; }

    bool Grab(bool, KNode*) override { return false; }
    bool Twirl(KNode*) override { return false; }
    bool Smudge(KNode*) override { return false; }
    bool IsColorOnGpu() override { return colorOnGpu; }
    void SetColorOnGpu(bool on) override
    {
        colorOnGpu = on;
        // Counts every call, also one that sets the value the flag already had.
        ++setColorOnGpuCalls;
    }
    bool IsStencilOnGpu() override { return stencilOnGpu; }
    void SetStencilOnGpu(bool on) override
    {
        stencilOnGpu = on;
        ++setStencilOnGpuCalls;
    }
    bool ReadBackColor() override { return true; }
    bool ReadBackStencil() override { return true; }
    bool UpdateDisplayMap(KNode*) override
    {
        ++displayMapUpdates;
        return true;
    }
    bool UploadColor() override
    {
        ++colorUploads;
        return true;
    }
    bool UploadStencil() override
    {
        ++stencilUploads;
        return true;
    }
    bool DrawSpheresFBO(KBrushVolume*, FaceList&) override { return false; }
    bool RestoreSpheresFBO(KBrushVolume*, FaceList&) override { return false; }
    bool RestoreTexelsFBO(KBrushVolume*, FaceList&) override { return false; }
    bool Save() override { return false; }
    bool PushUndo() override { return false; }
    bool Undo() override { return false; }
    // Stores a copy, so the caller's text need not outlive the call; it must not be null.
    void ReportError(const char* text) override { errors.push_back(text); }

    bool colorOnGpu = true;
    bool stencilOnGpu = true;
    int setColorOnGpuCalls = 0;
    int setStencilOnGpuCalls = 0;
    int displayMapUpdates = 0;
    int colorUploads = 0;
    int stencilUploads = 0;
    std::vector<std::string> errors;
    bool* deletedFlag;
};

}  // namespace DorvantaSDK
