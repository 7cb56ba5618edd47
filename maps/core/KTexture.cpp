/*
 * Holds a painted image in memory with its stencil, stroke weights and undo copies, and applies
 * brush passes to it. FillFromPixels must succeed first, since it sizes the buffers. A stroke step
 * then sets weights, which also grow a dirty rectangle, and a pass runs over that rectangle on the
 * worker threads. Every pass goes through RunPass and WorkOn, where each worker owns a disjoint
 * set of texels, and the public pass methods do their uploads after the workers have finished.
 * SaveStrokeStart must precede the painting of a stroke, and ResetStroke empties weights and
 * rectangle for the next step.
 */
#include "maps/core/KTexture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/foundation/KRegularFile.h"
#include "core/foundation/KThreadGroup.h"

namespace DorvantaSDK {

namespace {

// Used both for the window in WorkOn and for the rows RunPass copies beforehand; the two must
// agree, and the scale below must change with it: 2 * 10 + 1 = 21, and 21 * 21 = 441.
const int kBlurRadius = 10;
const float kBlurScale = 1.0f / 441.0f;  // (2 * radius + 1) squared
// A texel whose factor is at or below this is skipped and keeps its exact bytes.
const float kMinFactor = 0.001f;
// Above this, clone copies the source bytes directly instead of mixing and truncating.
const float kFullFactor = 0.999f;

unsigned char ToByte(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// trunc(255 * value), held inside the byte range.
int ColorByte(float value)
{
    // The negated comparison sends NaN to 0 along with the negatives. 0.5 gives 127.5 and is cut
    // to 127.
    float b = 255.0f * value;
    if (!(b > 0.0f)) return 0;
    if (b >= 255.0f) return 255;
    return static_cast<int>(b);
}

// Both branches give memory that std::free releases, as FreeBuffers does.
void* AllocBytes(size_t n, bool zero)
{
    return zero ? std::calloc(n, 1) : std::malloc(n);
}

}  // namespace

enum PassKind { kPassBlur, kPassClone, kPassPaint, kPassRestore };

// The settings of one pass. RunPass fills one and copies it per worker; the copies differ only in
// i, so workers share no changing state but the target buffer.
struct KTexture::PassRecord {
    // Number of workers; worker i takes the texels whose index leaves remainder i when divided by
    // n.
    int n = 1;
    int i = 0;
    const KTexture* texture = nullptr;
    PassKind kind = kPassBlur;
    // The defaults describe an empty rectangle, over which the loops in WorkOn do nothing.
    int minRow = 0, maxRow = -1, minCol = 0, maxCol = -1;
    bool mask = false;          // attenuate by the stencil alpha
    bool stencilTarget = false; // blur: the stencil is the target
    float strength = 0.0f;      // paint and restore: 2 x the caller's strength
    int color[3] = {0, 0, 0};
    int dr = 0, dc = 0;         // clone offsets in rows and columns
    int sourceRow0 = 0;         // first image row held in the pass source
    int sourceRow1 = -1;        // last image row held in the pass source
};

KTexture::KTexture(KMaterial* m) : material(m)
{
    threads = new KThreadGroup();
}

KTexture::~KTexture()
{
    FreeBuffers();
    delete threads;
    threads = nullptr;
    ClearUndo();
}

// Every pointer is nulled after the free, so a repeated call does no harm and the null tests
// elsewhere hold. Setting screenCells to 0 keeps the cell count in step with the freed grids. Undo
// copies are separate and stay.
void KTexture::FreeBuffers()
{
    std::free(pixels);
    std::free(stencilPixels);
    std::free(strokePixels);
    std::free(originalPixels);
    std::free(weights);
    std::free(screenValues);
    std::free(screenTexels);
    std::free(backupPixels);
    std::free(texelVectors);
    std::free(cornerVectors);
    pixels = stencilPixels = strokePixels = originalPixels = backupPixels = nullptr;
    weights = nullptr;
    screenValues = nullptr;
    screenTexels = nullptr;
    texelVectors = cornerVectors = nullptr;
    screenCells = 0;
}

bool KTexture::FillFromPixels(const unsigned char* rgba, int w, int h, int viewSize)
{
    if (!rgba || w <= 0 || h <= 0) return false;
    // The old buffers go before the copy is made, so rgba must not point into this texture's own
    // buffers.
    FreeBuffers();
    // The size stays 0 until every allocation has succeeded. After a failure some buffers may
    // exist, but weights cannot be set and the dirty rectangle is never valid, so no pass runs.
    width = height = 0;
    const size_t bytes = static_cast<size_t>(w) * h * 4;

    // One row per image-sized buffer: the member to set, its size, an optional source to copy and
    // whether it starts zeroed. The stencil starts with alpha 0, so it masks nothing. The backup
    // and stroke buffers stay uninitialised until BackupPixels and SaveStrokeStart fill them.
    struct Block {
        void** slot;
        size_t size;
        const unsigned char* copyFrom;
        bool zero;
        const char* message;
    } blocks[] = {
        {reinterpret_cast<void**>(&pixels), bytes, rgba, false,
         "MKTexture::fillBuffer is running out of memory"},
        {reinterpret_cast<void**>(&originalPixels), bytes, rgba, false,
         "MKTexture::fillBuffer is running out of memory(2)"},
        {reinterpret_cast<void**>(&stencilPixels), bytes, nullptr, true,
         "MKTexture::fillBuffer is running out of memory(2a)"},
        {reinterpret_cast<void**>(&backupPixels), bytes, nullptr, false,
         "MKTexture::fillBuffer is running out of memory(6)"},
        {reinterpret_cast<void**>(&strokePixels), bytes, nullptr, false,
         "MKTexture::fillBuffer is running out of memory(3)"},
        {reinterpret_cast<void**>(&weights), static_cast<size_t>(w) * h * sizeof(float), nullptr,
         true, "MKTexture::fillBuffer is running out of memory(4)"},
    };
    // Stops at the first failure; blocks allocated before it are kept until the next FreeBuffers.
    for (Block& b : blocks) {
        *b.slot = AllocBytes(b.size, b.zero);
        if (!*b.slot) {
            ReportError(b.message);
            return false;
        }
        if (b.copyFrom) std::memcpy(*b.slot, b.copyFrom, b.size);
    }

    // The grid side only grows: after a view of 1000, one of 800 still gets 1000 * 1000 cells.
    if (viewSize > screenSize) screenSize = viewSize;
    const size_t cells = static_cast<size_t>(screenSize) * screenSize;
    screenValues = static_cast<int*>(std::calloc(cells, sizeof(int)));
    if (!screenValues) {
        ReportError("MKTexture::fillBuffer is running out of memory(4a)");
        return false;
    }
    screenTexels = static_cast<KScreenTexel*>(std::calloc(cells, sizeof(KScreenTexel)));
    if (!screenTexels) {
        ReportError("MKTexture::fillBuffer is running out of memory(4b)");
        return false;
    }
    // Set only once both grids exist, because ResetStroke uses it as the length of each.
    screenCells = cells;

    width = w;
    height = h;
    // Has to follow the size assignment, since the weights are cleared over width * height; it
    // also puts the dirty rectangle into its empty state.
    ResetStroke();
    return true;
}

// ------------------------------------------------------------- stroke support

void KTexture::SetWeight(float w, int index, int row, int col)
{
    // Only index is checked. The caller must pass the row and col that belong to it, index = row *
    // width + col, because passes walk the rectangle and look the weight up by that formula. A
    // weight of 0 also widens the rectangle.
    if (!weights || index < 0 || static_cast<size_t>(index) >= static_cast<size_t>(width) * height)
        return;
    weights[index] = w;
    dirtyMaxRow = std::max(dirtyMaxRow, row);
    dirtyMaxCol = std::max(dirtyMaxCol, col);
    dirtyMinRow = std::min(dirtyMinRow, row);
    dirtyMinCol = std::min(dirtyMinCol, col);
}

float KTexture::GetWeight(int index) const
{
    if (!weights || index < 0 || static_cast<size_t>(index) >= static_cast<size_t>(width) * height)
        return 0.0f;
    return weights[index];
}

void KTexture::ResetStroke()
{
    // Zero bytes are 0 and 0.0f: a stroke step clears millions of these, so in one call each.
    if (weights) std::memset(weights, 0, sizeof(float) * static_cast<size_t>(width) * height);
    if (screenValues) std::memset(screenValues, 0, sizeof(int) * screenCells);
    if (screenTexels)
        for (KScreenTexel* t = screenTexels; t != screenTexels + screenCells; ++t) {
            // The UVs, position and distance are not cleared, so they keep values from earlier
            // steps.
            t->selected = false;
            t->covered = false;
            t->strength = 0.0f;
        }
    // An empty rectangle in which the first SetWeight replaces all four bounds: row 40 gives
    // max(-1, 40) = 40 and min(100000, 40) = 40. Until then IsDirtyRectValid is false and passes
    // refuse to run.
    dirtyMaxRow = -1;
    dirtyMaxCol = -1;
    dirtyMinRow = 100000;
    dirtyMinCol = 100000;
}

// The paint pass mixes its colour with this snapshot rather than the current pixels, so call it
// before the stroke's first paint pass.
void KTexture::SaveStrokeStart()
{
    if (strokePixels && pixels) std::memcpy(strokePixels, pixels, GetByteCount());
}

void KTexture::SetStrokeUV(int i, const KPoint2& p)
{
    if (i == 0 || i == 1) strokeUV[i] = p;
}

KPoint2 KTexture::GetStrokeUV(int i) const
{
    return (i == 0 || i == 1) ? strokeUV[i] : KPoint2();
}

// Slot 1 is the newest stamp and slot 0 the one before it. After the very first call slot 0 holds
// no real stamp yet, which stampCount lets a reader tell.
void KTexture::PushStamp(const KPoint2& point, float radius, float angle)
{
    stampPoints[0] = stampPoints[1];
    stampRadius[0] = stampRadius[1];
    stampAngle[0] = stampAngle[1];
    stampPoints[1] = point;
    stampRadius[1] = radius;
    stampAngle[1] = angle;
    ++stampCount;
}

// Allocates on first use and afterwards only refills. The sizes are not compared, so the arrays
// depend on FreeBuffers dropping them when the image size changes. Corners form a grid one larger
// each way: a 4 x 3 image has 12 texels and 20 corners. If one array fails, the other is still
// handled.
void KTexture::ClearVectors()
{
    if (width <= 0 || height <= 0) return;
    const size_t texels = static_cast<size_t>(width) * height;
    const size_t corners = static_cast<size_t>(width + 1) * (height + 1);
    if (!texelVectors) texelVectors = static_cast<KPoint2*>(std::malloc(texels * sizeof(KPoint2)));
    if (!texelVectors) {
        ReportError("KTexture::ClearVectors() is running out of memory.");
    } else {
        std::fill(texelVectors, texelVectors + texels, KPoint2());
    }
    if (!cornerVectors) cornerVectors = static_cast<KPoint2*>(std::malloc(corners * sizeof(KPoint2)));
    if (!cornerVectors) {
        ReportError("KTexture::ClearVectors() is running out of memory (1).");
    } else {
        std::fill(cornerVectors, cornerVectors + corners, KPoint2());
    }
}

// Gives the empty-state values too, so ask IsDirtyRectValid before using the result as a range.
void KTexture::GetDirtyRect(int& minRow, int& minCol, int& maxRow, int& maxCol) const
{
    minRow = dirtyMinRow;
    minCol = dirtyMinCol;
    maxRow = dirtyMaxRow;
    maxCol = dirtyMaxCol;
}

// Both ends are tested against the image because SetWeight does not check row and col; the empty
// state fails at its -1 maximum.
bool KTexture::IsDirtyRectValid() const
{
    auto inRows = [this](int r) { return r >= 0 && r < height; };
    auto inCols = [this](int c) { return c >= 0 && c < width; };
    return inRows(dirtyMinRow) && inRows(dirtyMaxRow) && inCols(dirtyMinCol) && inCols(dirtyMaxCol) &&
           dirtyMinRow <= dirtyMaxRow && dirtyMinCol <= dirtyMaxCol;
}

// ------------------------------------------------------------- file checks

bool KTexture::CanWriteFile()
{
    if (fileName.empty()) return false;
    const char* path = fileName.c_str();
    struct stat st;
    // For an existing file the permission of the file itself decides, and nothing is opened or
    // changed.
    if (stat(path, &st) == 0) return access(path, W_OK) == 0;
    // A file that does not exist yet can be written when its directory can.
    std::string dir = fileName;
    size_t slash = dir.find_last_of('/');
    // The directory is "." for "a.png", "/" for "/a.png" and "/x" for "/x/a.png". Creating a file
    // in it takes both write and search permission.
    dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : dir.substr(0, slash));
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

bool KTexture::CanReadFile()
{
    // The file type is tested before fopen, since opening a named pipe for reading would wait for
    // a writer.
    if (fileName.empty() || KIsNotARegularFile(fileName.c_str())) return false;
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The result stays owned by the texture, and the next call overwrites it.
unsigned char* KTexture::BackupPixels()
{
    if (!backupPixels || !pixels) return nullptr;
    std::memcpy(backupPixels, pixels, GetByteCount());
    return backupPixels;
}

// The tags run parallel to the buffers, entry by entry, so both lists are emptied together.
void KTexture::ClearUndo()
{
    for (unsigned char* b : undoBuffers) std::free(b);
    undoBuffers.clear();
    undoTags.clear();
}

std::vector<std::vector<unsigned char>> KTexture::TakeUndoCopies(std::vector<long long>* tags)
{
    if (tags) *tags = undoTags;
    std::vector<std::vector<unsigned char>> out;
    out.reserve(undoBuffers.size());
    // A null buffer becomes an empty vector instead of being left out, which keeps every copy
    // lined up with its tag. Each buffer must hold GetByteCount() bytes, as that many are read.
    for (unsigned char* b : undoBuffers) out.emplace_back(b ? b : nullptr, b ? b + GetByteCount() : nullptr);
    ClearUndo();
    return out;
}

// Puts older copies in front of the present ones, so the lists run from oldest to newest.
void KTexture::PutOlderUndoCopies(const std::vector<std::vector<unsigned char>>& older, int limit,
                                  const std::vector<long long>* tags)
{
    std::vector<unsigned char*> copies;
    for (const std::vector<unsigned char>& o : older) {
        unsigned char* b = nullptr;
        // A copy of another size, or one that cannot be allocated, still takes its place as a null
        // entry so that the tags keep matching.
        if (o.size() == GetByteCount() && (b = static_cast<unsigned char*>(std::malloc(o.size()))))
            std::memcpy(b, o.data(), o.size());
        copies.push_back(b);
    }
    undoBuffers.insert(undoBuffers.begin(), copies.begin(), copies.end());
    std::vector<long long> olderTags(copies.size(), 0);
    // Tags are used only if there is one per copy; otherwise all the older entries get 0.
    if (tags && tags->size() == copies.size()) olderTags = *tags;
    undoTags.insert(undoTags.begin(), olderTags.begin(), olderTags.end());
    // Trims from the oldest end: 3 present and 4 older copies with a limit of 5 lose the first 2.
    // A negative limit keeps everything.
    while (limit >= 0 && static_cast<int>(undoBuffers.size()) > limit) {
        std::free(undoBuffers.front());
        undoBuffers.erase(undoBuffers.begin());
        undoTags.erase(undoTags.begin());
    }
}

// ------------------------------------------------------------- whole-image fills

void KTexture::Fill(const KPoint3& color)
{
    if (!pixels || width <= 0 || height <= 0) return;
    // The texel is converted once and then copied everywhere, with alpha set to full.
    const unsigned char texel[4] = {static_cast<unsigned char>(ColorByte(color.x)),
                                    static_cast<unsigned char>(ColorByte(color.y)),
                                    static_cast<unsigned char>(ColorByte(color.z)), 255};
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t k = 0; k < n; ++k) std::memcpy(pixels + 4 * k, texel, 4);
    painted = true;
}

void KTexture::Clear()
{
    if (!pixels || width <= 0 || height <= 0) return;
    // Clears alpha as well, unlike Fill with black, which leaves it at 255.
    std::memset(pixels, 0, GetByteCount());
    painted = true;
}

void KTexture::Invert()
{
    if (!pixels || width <= 0 || height <= 0) return;
    const size_t n = static_cast<size_t>(width) * height;
    // The loop stops at three channels, so alpha keeps its value.
    for (size_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) pixels[4 * k + c] = static_cast<unsigned char>(255 - pixels[4 * k + c]);
    painted = true;
}

void KTexture::ClearStencil()
{
    if (!stencilPixels || width <= 0 || height <= 0) return;
    // Alpha 0 means no masking, so after this masked passes work at full weight everywhere.
    std::memset(stencilPixels, 0, GetByteCount());
}

void KTexture::InvertStencil()
{
    if (!stencilPixels || width <= 0 || height <= 0) return;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t k = 0; k < n; ++k) {
        // Only alpha carries the mask and is inverted; red is set to 255, and green and blue are
        // left alone.
        stencilPixels[4 * k] = 255;
        stencilPixels[4 * k + 3] = static_cast<unsigned char>(255 - stencilPixels[4 * k + 3]);
    }
}

// ------------------------------------------------------------- threaded passes

bool KTexture::Blur(KNode* node) { return BlurWith(ReadNodePaintSettings(node), node); }

// Settings are read here, on the calling thread, and CloneWith does the work with that snapshot.
// PaintColor and RestoreOriginal follow the same pattern.
bool KTexture::Clone(KNode* node) { return CloneWith(ReadNodePaintSettings(node), node); }

bool KTexture::PaintColor(float strength, const KPoint3& color, KNode* node)
{
    return PaintColorWith(strength, color, ReadNodePaintSettings(node), node);
}

bool KTexture::RestoreOriginal(float strength, KNode* node)
{
    return RestoreOriginalWith(strength, ReadNodePaintSettings(node), node);
}

bool KTexture::BlurWith(const KNodePaintSettings& settings, KNode* node)
{
    PassRecord rec;
    rec.kind = kPassBlur;
    // Blur works on either the stencil or the colours. The stencil masks only the colours, so it
    // never attenuates a blur of itself.
    rec.stencilTarget = settings.affectTexStencil;
    rec.mask = !rec.stencilTarget && settings.useStencil;
    // Has to be tested here, because RunPass turns off a mask that has no stencil but would copy
    // from a null target.
    if (rec.stencilTarget && !stencilPixels) return false;
    if (!RunPass(rec)) return false;
    // The uploads follow the two attribute flags, not the target chosen above.
    if (settings.affectTextureAttr) {
        SetColorOnGpu(false);
        UploadColor();
    }
    if (settings.affectTexStencilAttr) {
        SetStencilOnGpu(false);
        UploadStencil();
    }
    UpdateDisplayMap(node);
    return true;
}

bool KTexture::CloneWith(const KNodePaintSettings& settings, KNode* node)
{
    PassRecord rec;
    rec.kind = kPassClone;
    rec.mask = settings.useStencil && !settings.affectTexStencil;
    // Turns the offset from a fraction of the image into whole texels, truncated towards zero:
    // width 101 and 0.25 give 25, so column 60 is painted from column 35.
    rec.dc = static_cast<int>(static_cast<float>(width - 1) * cloneOffset.x);
    rec.dr = static_cast<int>(static_cast<float>(height - 1) * cloneOffset.y);
    if (!RunPass(rec)) return false;
    UploadColor();
    UpdateDisplayMap(node);
    return true;
}

bool KTexture::PaintColorWith(float strength, const KPoint3& color,
                              const KNodePaintSettings& settings, KNode* node)
{
    PassRecord rec;
    rec.kind = kPassPaint;
    rec.mask = settings.useStencil && !settings.affectTexStencil;
    // The doubling means a strength of 0.5 applies the weight as it is; WorkOn caps the product at
    // 1.
    rec.strength = 2.0f * strength;
    rec.color[0] = ColorByte(color.x);
    rec.color[1] = ColorByte(color.y);
    rec.color[2] = ColorByte(color.z);
    // WorkOn reads this buffer without a test of its own.
    if (!strokePixels) return false;
    if (!RunPass(rec)) return false;
    UploadColor();
    UpdateDisplayMap(node);
    return true;
}

bool KTexture::RestoreOriginalWith(float strength, const KNodePaintSettings& settings, KNode* node)
{
    PassRecord rec;
    rec.kind = kPassRestore;
    rec.mask = settings.useStencil && !settings.affectTexStencil;
    // Scaled like the paint strength, but the mix starts from the current pixels, so repeated
    // passes move closer to the original.
    rec.strength = 2.0f * strength;
    if (!originalPixels) return false;
    if (!RunPass(rec)) return false;
    UploadColor();
    UpdateDisplayMap(node);
    return true;
}

bool KTexture::RunPass(PassRecord& shared)
{
    // Keeps WorkOn inside the buffers: it indexes by the rectangle and checks neither that nor the
    // pointers.
    if (!IsDirtyRectValid() || !pixels || !weights) return false;
    painted = true;

    shared.texture = this;
    shared.minRow = dirtyMinRow;
    shared.maxRow = dirtyMaxRow;
    shared.minCol = dirtyMinCol;
    shared.maxCol = dirtyMaxCol;
    // Without a stencil the pass runs unmasked instead of failing.
    if (shared.mask && !stencilPixels) shared.mask = false;

    // Blur reads a window around every texel and clone a shifted texel, both
    // from the buffer the pass writes. The rows they can read are copied
    // first, so every worker reads the image as it was when the pass began
    // and writes only its own texels.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (shared.kind == kPassBlur || shared.kind == kPassClone) {
        int r0, r1;
        const unsigned char* src;
        if (shared.kind == kPassBlur) {
            // Clipped to the image: with height 100, rows 5 to 50 need source rows 0 to 60.
            r0 = std::max(0, shared.minRow - kBlurRadius);
            r1 = std::min(height - 1, shared.maxRow + kBlurRadius);
            src = shared.stencilTarget ? stencilPixels : pixels;
        } else {
            // A texel in row r reads row r - dr, so the span shifts the other way: rows 80 to 95
            // with dr = -10 need 90 to 105, cut to 99 for height 100.
            r0 = std::max(0, shared.minRow - shared.dr);
            r1 = std::min(height - 1, shared.maxRow - shared.dr);
            src = pixels;
        }
        shared.sourceRow0 = r0;
        shared.sourceRow1 = r1;
        // A clone whose source lies wholly outside the image copies nothing. passSource may then
        // hold rows of an earlier pass, but the empty row range makes WorkOn skip every texel.
        if (r0 <= r1) {
            passSource.resize(static_cast<size_t>(r1 - r0 + 1) * rowBytes);
            std::memcpy(passSource.data(), src + static_cast<size_t>(r0) * rowBytes, passSource.size());
        }
    }

    int n = 1;
    if (threads) n = std::max(1, threads->GetCount());
    // The workers point into this local vector, so it must not be resized after the first Run, and
    // the wait below has to finish before it goes out of scope.
    std::vector<PassRecord> records(n, shared);
    if (threads && threads->GetCount() > 0) {
        for (int i = 0; i < n; ++i) {
            records[i].n = n;
            records[i].i = i;
            threads->Run(i, &KTexture::RunPassWorker, &records[i]);
        }
        threads->WaitAll(-1);
    } else {
        // With no worker threads the calling thread does the whole rectangle as worker 0 of 1.
        records[0].n = 1;
        records[0].i = 0;
        WorkOn(records[0]);
    }
    return true;
}

// Plain function for the thread group to call; arg is the worker's own entry in RunPass's records.
void KTexture::RunPassWorker(void* arg)
{
    if (!arg) return;
    const PassRecord* rec = static_cast<const PassRecord*>(arg);
    rec->texture->WorkOn(*rec);
}

// Handles the share of one worker. Although const, it writes through the buffer pointers; no two
// workers touch the same texel because their indices differ modulo n.
void KTexture::WorkOn(const PassRecord& rec) const
{
    const int n = rec.n;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const unsigned char* source = passSource.empty() ? nullptr : passSource.data();
    // Rows are counted from the first copied one, so the row must lie between sourceRow0 and
    // sourceRow1.
    auto sourceTexel = [&](int row, int col) {
        return source + static_cast<size_t>(row - rec.sourceRow0) * rowBytes + static_cast<size_t>(col) * 4;
    };
    unsigned char* target = (rec.kind == kPassBlur && rec.stencilTarget) ? stencilPixels : pixels;

    for (int row = rec.minRow; row <= rec.maxRow; ++row) {
        // With width 10, row 3 and minCol 2, first is 32. Worker 1 of 4 gets (1 - 32) % 4 = -3,
        // which the added n turns into a skip of 1: column 3, index 33, remainder 1. Without that
        // addition a negative remainder would start left of the rectangle.
        const long long first = static_cast<long long>(row) * width + rec.minCol;
        // First column of this row whose texel index belongs to this worker.
        const int skip = static_cast<int>(((rec.i - first) % n + n) % n);
        for (int col = rec.minCol + skip; col <= rec.maxCol; col += n) {
            const size_t k = static_cast<size_t>(row) * width + col;
            unsigned char* px = target + 4 * k;
            float f = weights[k];
            // Only paint and restore take a strength; blur and clone go by the weight alone.
            if (rec.kind == kPassPaint || rec.kind == kPassRestore) {
                f *= rec.strength;
                if (f <= kMinFactor) continue;
            }
            // Stencil alpha 255 brings the factor to 0 and protects the texel, alpha 51 leaves 0.8
            // of it, and alpha 0 changes nothing.
            if (rec.mask) f *= 1.0f - static_cast<float>(stencilPixels[4 * k + 3]) / 255.0f;
            if (f <= kMinFactor) continue;

            switch (rec.kind) {
            case kPassBlur: {
                int sum[4] = {0, 0, 0, 0};
                // The same clipping as in RunPass, so every row read here was copied. A channel
                // sums to at most 441 * 255 = 112,455, which an int holds easily.
                const int r0 = std::max(0, row - kBlurRadius), r1 = std::min(height - 1, row + kBlurRadius);
                const int c0 = std::max(0, col - kBlurRadius), c1 = std::min(width - 1, col + kBlurRadius);
                for (int r = r0; r <= r1; ++r) {
                    const unsigned char* t = sourceTexel(r, c0);
                    for (int c = c0; c <= c1; ++c, t += 4) {
                        sum[0] += t[0];
                        sum[1] += t[1];
                        sum[2] += t[2];
                        sum[3] += t[3];
                    }
                }
                if (rec.stencilTarget) {
                    const int avg = static_cast<int>(static_cast<float>(sum[3]) * kBlurScale);
                    const int a = px[3];
                    px[0] = 255;
                    px[1] = 0;
                    px[2] = 0;
                    // Moves alpha part of the way to the average: from 100 towards 160 at f = 0.5
                    // gives 130. The step is cut towards zero, so a change of less than one leaves
                    // the byte alone.
                    px[3] = ToByte(a + static_cast<int>(static_cast<float>(avg - a) * f));
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const int avg = static_cast<int>(static_cast<float>(sum[c]) * kBlurScale);
                        const int v = px[c];
                        px[c] = ToByte(v + static_cast<int>(static_cast<float>(avg - v) * f));
                    }
                }
                break;
            }
            case kPassClone: {
                const int sr = row - rec.dr, sc = col - rec.dc;
                // Texels whose source falls outside the image keep their colour; nothing wraps
                // round.
                if (sr < 0 || sr >= height || sc < 0 || sc >= width) break;
                if (sr < rec.sourceRow0 || sr > rec.sourceRow1 || !source) break;
                const unsigned char* s = sourceTexel(sr, sc);
                for (int c = 0; c < 3; ++c) {
                    // Mixing truncates and could lower a channel by one, so a practically full
                    // factor takes the source byte as it is.
                    if (f > kFullFactor)
                        px[c] = s[c];
                    else
                        px[c] = ToByte(static_cast<int>(f * s[c] + (1.0f - f) * px[c]));
                }
                break;
            }
            case kPassPaint: {
                // The doubled strength can push f above 1, where 1 - f would turn negative and
                // overshoot the colour.
                if (f > 1.0f) f = 1.0f;
                // Starting from the stroke's snapshot keeps overlapping passes from building up:
                // 100 painted with 200 at f = 0.5 gives 150 however often it is repeated.
                const unsigned char* start = strokePixels + 4 * k;
                for (int c = 0; c < 3; ++c)
                    px[c] = ToByte(static_cast<int>(start[c] * (1.0f - f) + rec.color[c] * f));
                break;
            }
            case kPassRestore: {
                if (f > 1.0f) f = 1.0f;
                // Unlike paint, this mixes with the current byte: 100 with an original of 200 at f
                // = 0.5 becomes 150, then 175 on the next pass.
                const unsigned char* orig = originalPixels + 4 * k;
                for (int c = 0; c < 3; ++c)
                    px[c] = ToByte(static_cast<int>(px[c] * (1.0f - f) + orig[c] * f));
                break;
            }
            }
        }
    }
}

}  // namespace DorvantaSDK
