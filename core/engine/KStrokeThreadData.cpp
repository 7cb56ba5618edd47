/*
 * Serves the workers of a stroke pass around their run: cuts a list into one range per worker,
 * sizes each record's scratch buffers and gathers the texels written. Each worker grows rectangles
 * in its own record without a lock; the merge touches the textures only afterwards.
 */
#include "core/engine/KStrokeThreadData.h"

#include <algorithm>
#include <cstdlib>

#include "maps/core/KTexture.h"

namespace DorvantaSDK {

void SplitRange(uint32_t n, int workers, int k, uint32_t& start, uint32_t& count)
{
    start = 0;
    count = 0;
    if (workers <= 0 || k < 0 || k >= workers) return;
    // The + 1 covers the remainder: 10 entries on 4 workers give 3, 3, 3, 1, but 8 give 3, 3, 2,
    // 0. 64 bits keep chunk * k from wrapping.
    const uint64_t chunk = uint64_t(n) / uint64_t(workers) + 1;
    const uint64_t s = chunk * uint64_t(k);
    if (s >= n) return;
    start = uint32_t(s);
    count = uint32_t(std::min<uint64_t>(chunk, uint64_t(n) - s));
}

bool KStrokeThreadData::SizeScratch(uint32_t count)
{
    if (newPositions && newValues && meshVertCount == count) return true;
    // A successful realloc ends the old block, so each result is stored before either failure is
    // handled; FreeScratch then frees valid pointers. Count 0 still asks for one element, as a
    // zero-size realloc may return null.
    KPoint3* p = static_cast<KPoint3*>(std::realloc(newPositions, std::max<size_t>(1, count) * sizeof(KPoint3)));
    if (p) newPositions = p;
    float* v = static_cast<float*>(std::realloc(newValues, std::max<size_t>(1, count) * sizeof(float)));
    if (v) newValues = v;
    if (!p || !v) {
        FreeScratch();
        return false;
    }
    meshVertCount = count;
    return true;
}

void KStrokeThreadData::FreeScratch()
{
    std::free(newPositions);
    std::free(newValues);
    newPositions = nullptr;
    newValues = nullptr;
    meshVertCount = 0;
}

void KStrokeThreadData::GrowRect(KTexture* t, int row, int col)
{
    for (TextureRect& r : textureRects) {
        if (r.texture != t) continue;
        r.minRow = std::min(r.minRow, row);
        r.maxRow = std::max(r.maxRow, row);
        r.minCol = std::min(r.minCol, col);
        r.maxCol = std::max(r.maxCol, col);
        return;
    }
    // A first texel is both corners, bounds inclusive.
    textureRects.push_back({t, row, col, row, col});
}

void MergeTextureRects(std::vector<KStrokeThreadData>& records)
{
    for (KStrokeThreadData& d : records) {
        for (const KStrokeThreadData::TextureRect& r : d.textureRects) {
            // Setting a corner texel to its own weight grows the texture's
            // rectangle to that corner; the two opposite corners give the
            // whole rectangle.
            KTexture* t = r.texture;
            const int w = t->GetWidth();
            const int a = r.minRow * w + r.minCol, b = r.maxRow * w + r.maxCol;
            t->SetWeight(t->GetWeight(a), a, r.minRow, r.minCol);
            t->SetWeight(t->GetWeight(b), b, r.maxRow, r.maxCol);
        }
        // Otherwise the next merge would apply these rectangles again.
        d.textureRects.clear();
    }
}

}  // namespace DorvantaSDK
