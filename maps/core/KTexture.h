#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "maps/core/KNodePaintSettings.h"
#include "maps/core/KScreenTexel.h"

namespace DorvantaSDK {

class KBrushVolume;
class KMaterial;
class KNode;
class KThreadGroup;
struct KMeshFace;

// The host-independent part of a paintable RGBA8 texture. It owns the texel
// buffers a stroke works on, the dirty rectangle of the current stroke, the
// undo copies and a worker pool of its own, and runs the processor passes
// (blur, clone, colour paint, restore) over the dirty rectangle. Whatever
// needs the graphics card, the host's images or its messages is a virtual
// operation of the host subclass.
//
// Texel (row, col) has index row * width + col and its four bytes R, G, B, A
// start at 4 * index. Floats become bytes as trunc(255 * value).
class KTexture {
public:
    // The stamping operations take the faces touched by the brush.
    typedef std::vector<KMeshFace*> FaceList;

    explicit KTexture(KMaterial* material);
    virtual ~KTexture();

    // --- virtual operations (host-only ones are pure)
    virtual bool CanWriteFile();
    virtual bool CanReadFile();
    // Copies the colour into the backup buffer; the destination, or null when
    // either buffer is missing.
    virtual unsigned char* BackupPixels();
    virtual bool Grab(bool keepOnGpu, KNode* node) = 0;
    virtual bool Twirl(KNode* node) = 0;
    virtual bool Blur(KNode* node);
    virtual bool Clone(KNode* node);
    virtual bool Smudge(KNode* node) = 0;
    virtual bool PaintColor(float strength, const KPoint3& color, KNode* node);
    virtual bool RestoreOriginal(float strength, KNode* node);
    virtual bool IsColorOnGpu() = 0;
    virtual void SetColorOnGpu(bool on) = 0;
    virtual bool IsStencilOnGpu() = 0;
    virtual void SetStencilOnGpu(bool on) = 0;
    virtual bool ReadBackColor() = 0;
    virtual bool ReadBackStencil() = 0;
    virtual bool UpdateDisplayMap(KNode* node) = 0;
    virtual bool UploadColor() = 0;
    virtual bool UploadStencil() = 0;
    virtual bool DrawSpheresFBO(KBrushVolume* volume, FaceList& faces) = 0;
    virtual bool RestoreSpheresFBO(KBrushVolume* volume, FaceList& faces) = 0;
    virtual bool RestoreTexelsFBO(KBrushVolume* volume, FaceList& faces) = 0;
    virtual bool Save() = 0;
    virtual bool PushUndo() = 0;
    virtual bool Undo() = 0;
    virtual void ClearUndo();
    virtual void Fill(const KPoint3& color);
    virtual void Clear();
    virtual void Invert();
    virtual void ClearStencil();
    virtual void InvertStencil();
    virtual void ReportError(const char* text) = 0;

    // --- the passes with the node settings already read (main thread); the
    // virtual forms read them from the node and come here.
    bool BlurWith(const KNodePaintSettings& settings, KNode* node);
    bool CloneWith(const KNodePaintSettings& settings, KNode* node);
    bool PaintColorWith(float strength, const KPoint3& color, const KNodePaintSettings& settings,
                        KNode* node);
    bool RestoreOriginalWith(float strength, const KNodePaintSettings& settings, KNode* node);

    // --- stroke support
    // Stores the weight of texel index and grows the dirty rectangle by
    // (row, col); an index outside the image is ignored.
    void SetWeight(float w, int index, int row, int col);
    float GetWeight(int index) const;
    void ResetStroke();
    void SaveStrokeStart();
    void SetStrokeUV(int i, const KPoint2& p);
    KPoint2 GetStrokeUV(int i) const;
    void SetCloneOffset() { cloneOffset = strokeUV[1] - strokeUV[0]; }
    KPoint2 GetCloneOffset() const { return cloneOffset; }
    void SetTwirlAngle(float a) { twirlAngle = a; }
    float GetTwirlAngle() const { return twirlAngle; }
    int GetUVChannel() const { return uvChannel; }
    void SetUVChannel(int c) { uvChannel = c; }
    const char* GetFileName() const { return fileName.c_str(); }
    void SetFileName(const char* name) { fileName = name ? name : ""; }
    bool IsPainted() const { return painted; }
    // Moves the current stamp to the previous one and stores the new one.
    void PushStamp(const KPoint2& point, float radius, float angle);
    void SetStampCount(int n) { stampCount = n; }
    int GetStampCount() const { return stampCount; }
    const KPoint2& GetStampPoint(int i) const { return stampPoints[i]; }
    float GetStampRadius(int i) const { return stampRadius[i]; }
    float GetStampAngle(int i) const { return stampAngle[i]; }
    // Allocates (when missing) and zeroes the displacement vectors of the
    // warps.
    void ClearVectors();

    // --- state
    KMaterial* GetMaterial() const { return material; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    unsigned char* GetPixels() const { return pixels; }
    unsigned char* GetStencilPixels() const { return stencilPixels; }
    unsigned char* GetOriginalPixels() const { return originalPixels; }
    unsigned char* GetStrokePixels() const { return strokePixels; }
    unsigned char* GetBackupPixels() const { return backupPixels; }
    float* GetWeights() const { return weights; }
    int GetScreenSize() const { return screenSize; }
    int* GetScreenValues() const { return screenValues; }
    KScreenTexel* GetScreenTexels() const { return screenTexels; }
    KPoint2* GetTexelVectors() const { return texelVectors; }
    KPoint2* GetCornerVectors() const { return cornerVectors; }
    int GetUndoCount() const { return static_cast<int>(undoBuffers.size()); }
    // Each undo copy carries the number of the undo entry of the stroke it takes back (0 for a
    // stroke without one): the next copy made carries `tag`; the newest copy's, 0 when none.
    void SetUndoTag(long long tag) { undoTag = tag; }
    long long NewestUndoTag() const { return undoTags.empty() ? 0 : undoTags.back(); }
    // The undo copies, oldest first, taken out of the texture (each GetByteCount() bytes; an
    // empty one where a copy could not be made), with their entries' numbers in `tags`, for a
    // texture that goes while its strokes can still be undone.
    std::vector<std::vector<unsigned char>> TakeUndoCopies(std::vector<long long>* tags = nullptr);
    // Copies taken from an earlier texture of the same picture, oldest first, with their
    // entries' numbers (0 for each when none are given): they go before the texture's own, the
    // oldest dropped beyond `limit` in all. A copy of another size is taken as one that could not
    // be made.
    void PutOlderUndoCopies(const std::vector<std::vector<unsigned char>>& older, int limit,
                            const std::vector<long long>* tags = nullptr);
    KThreadGroup* GetThreads() const { return threads; }
    void GetDirtyRect(int& minRow, int& minCol, int& maxRow, int& maxCol) const;
    // Every bound inside the image.
    bool IsDirtyRectValid() const;
    // Bytes of one buffer: width * height * 4.
    size_t GetByteCount() const { return static_cast<size_t>(width) * height * 4; }

    // Makes every buffer from an RGBA8 image of width x height texels: the
    // colour and the original as copies, the stencil zeroed, the backup, the
    // stroke snapshot and the weights; then the two screen buffers for a
    // view side of at least viewSize. Failures are reported through
    // ReportError and leave the size at 0.
    bool FillFromPixels(const unsigned char* rgba, int width, int height, int viewSize);

protected:
    struct PassRecord;
    static void RunPassWorker(void* record);
    // Runs one of the four threaded passes over the dirty rectangle.
    bool RunPass(PassRecord& shared);
    void WorkOn(const PassRecord& rec) const;
    void FreeBuffers();

    KPoint2 stampPoints[4];
    float stampRadius[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float stampAngle[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int stampCount = 0;
    KMaterial* material;
    std::string fileName;
    unsigned char* pixels = nullptr;
    unsigned char* stencilPixels = nullptr;
    unsigned char* originalPixels = nullptr;
    unsigned char* strokePixels = nullptr;
    std::vector<unsigned char*> undoBuffers;
    // One entry number for each undo copy, and the one the next copy takes.
    std::vector<long long> undoTags;
    long long undoTag = 0;
    float* weights = nullptr;
    int screenSize = 1024;
    int* screenValues = nullptr;
    KScreenTexel* screenTexels = nullptr;
    unsigned char* backupPixels = nullptr;
    int uvChannel = 0;
    int width = 0;
    int height = 0;
    bool painted = false;
    int dirtyMaxRow = -1;
    int dirtyMaxCol = -1;
    int dirtyMinRow = 100000;
    int dirtyMinCol = 100000;
    float twirlAngle = 0.0f;
    KPoint2 strokeUV[2];
    KPoint2 cloneOffset;
    KPoint2* texelVectors = nullptr;
    KPoint2* cornerVectors = nullptr;
    KThreadGroup* threads = nullptr;

    // Number of records in the two screen buffers as allocated.
    size_t screenCells = 0;
    // Rows of the pass source read by blur and clone, copied before the
    // workers start so that no worker reads a texel another one writes.
    std::vector<unsigned char> passSource;

private:
    KTexture(const KTexture&) = delete;
    KTexture& operator=(const KTexture&) = delete;
};

}  // namespace DorvantaSDK
