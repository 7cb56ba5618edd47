// The host display cache: the cell grid, the vertex-to-cell lists that
// route a change to the cells it dirties, the bounding box, the dirty-box
// projection and the brush-pattern texture.
#include "display/reze/MKDisplayCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MDagPath.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"
#include "display/core/KDisplayCellGrid.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/KDisplayCell.h"
#include "display/reze/KGLVoxel.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"

using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMeshComp;
using DorvantaSDK::KSubdivMeshI;

// Splits one subdivision level of a source mesh into a fixed cube of cells and turns vertex and
// face edits into dirty marks on them. BuildCells makes the cells and, for each vertex, a run of
// keys naming the cells its faces lie in. An edit goes to the base class first and then through
// those keys to MarkDirty. The keys may come later than the cells: the grid then waits in
// pendingKeys until TakeCellKeys moves its arrays over, which has to happen before a lookup. With
// no cells built, edits still reach the base class but mark nothing.
MKDisplayCache::MKDisplayCache(int lvl, DorvantaSDK::KNode* node, KSubdivMeshI* src, KSubdivMeshI* dlt,
                               DorvantaSDK::KColorDelta* colours)
    : KDisplayCache(node, src, dlt, colours)
{
    level = lvl;
}

MKDisplayCache::~MKDisplayCache()
{
    FreeCells();
    FreeScreenCaches();
    if (patternTexture) glDeleteTextures(1, &patternTexture);
}

DorvantaSDK::KMeshObject* MKDisplayCache::GetMeshObject() const { return owner ? owner->GetMeshObject() : nullptr; }

// Without an owner there is no placement, so object space is taken as world space.
KPoint3 MKDisplayCache::ObjectToWorld(const KPoint3& p) const
{
    if (!owner) return p;
    KPoint3 out;
    owner->objectToWorld(p, out);
    return out;
}

void MKDisplayCache::CalcAll()
{
    KDisplayCache::CalcAll();
    // Cells made for a level set the source no longer has (a level removed or rebuilt under the
    // cache) name faces it lacks: they go, and the next draw makes them afresh.
    if (!cells.empty() && !CellsFitSource()) FreeCells();
    for (KDisplayCell* cell : cells)
        if (cell) cell->UpdateBox();
}

// Compares face counts only, against the count BuildCells recorded. Level 0 skips the level-count
// test.
bool MKDisplayCache::CellsFitSource() const
{
    if (!source || (level > 0 && level >= source->GetLevelCount())) return false;
    return source->GetLevelFaceCount(level) == m_cellsFaceCount;
}

void MKDisplayCache::VertChanged(int i)
{
    KDisplayCache::VertChanged(i);
    if (i < 0 || i >= vertexCount || cells.empty()) return;
    TakeCellKeys();
    MarkVertCells(i);
}

void MKDisplayCache::FaceChanged(int i) { FaceVertsChanged(i, false); }

// With once false, each corner marks its cells right away. With once true, corners are only
// collected in m_vertsMetList, so the caller must have sized m_vertsMet for vertexCount
// beforehand, and must mark the cells and clear both afterwards, as FacesChanged does.
void MKDisplayCache::FaceVertsChanged(int i, bool once)
{
    KDisplayCache::FaceChanged(i);
    TakeCellKeys();
    if (i < 0 || i >= faceCount || vertCellFirst.empty() || cells.empty() || !source) return;
    const KMeshFace* face = source->GetFace(i);
    if (!face) return;
    KSubdivMeshComp* comp = source->IsComposite() ? static_cast<KSubdivMeshComp*>(source) : nullptr;
    for (int k = 0; k < 3; ++k) {
        // In a composite mesh the face's stored corner index is not the cache's vertex index; the
        // composite translates it for this face and level.
        const int v = comp ? comp->GetFaceVertIndex(face->v[k], i, level) : face->v[k];
        if (!once) {
            VertChanged(v);
            continue;
        }
        // The caller marks the cells of the vertices met, all at once.
        if (v < 0 || v >= vertexCount) continue;
        // One bit per vertex, 64 to a word: vertex 130 is bit 2 of word 2. A set bit means an
        // earlier face already recorded this vertex.
        uint64_t& word = m_vertsMet[static_cast<size_t>(v) >> 6];
        const uint64_t bit = uint64_t(1) << (v & 63);
        if (word & bit) continue;
        word |= bit;
        m_vertsMetList.push_back(v);
        KDisplayCache::VertChanged(v);
    }
}

void MKDisplayCache::MarkCellsOf(const std::vector<int>& verts)
{
    if (cells.empty()) return;
    // Must come before the workers start. Taking the keys changes members and may rebuild the
    // cells; once it is done, GetVertCells only reads and can run on several threads.
    TakeCellKeys();
    const int n = static_cast<int>(verts.size());
    // A long list's cells are found on the workers (each vertex's list is a scattered read), then
    // each found cell marked once; the marks are the ones vertex after vertex would make.
    const int kOnWorkers = 4096;
    if (n < kOnWorkers) {
        for (int v : verts)
            if (v >= 0 && v < vertexCount) MarkVertCells(v);
        return;
    }
    // The flags are zero when made, and the loop at the end clears each one it finds set, so the
    // array can be used again as long as the number of cells stays the same.
    if (m_cellsMetCount != cells.size()) {
        m_cellsMet.reset(new std::atomic<unsigned char>[cells.size()]());
        m_cellsMetCount = cells.size();
    }
    std::atomic<unsigned char>* met = m_cellsMet.get();
    DorvantaSDK::KParallelFor(n, kOnWorkers / 4, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const int v = verts[static_cast<size_t>(k)];
            if (v < 0 || v >= vertexCount) continue;
            // Several workers may flag the same cell at once. They all store 1, so order does not
            // matter, but the store has to be atomic to avoid a data race.
            for (const CellKey& key : GetVertCells(v)) met[key.index].store(1, std::memory_order_relaxed);
        }
    });
    // MarkDirty is called here on the calling thread, once per flagged cell, so the cells need no
    // locking of their own.
    for (size_t c = 0; c < m_cellsMetCount; ++c)
        if (met[c].load(std::memory_order_relaxed)) {
            met[c].store(0, std::memory_order_relaxed);
            if (cells[c]) cells[c]->MarkDirty(-1);
        }
}

void MKDisplayCache::MarkVertCells(int i)
{
    // A cell comes once for each of the vertex's faces in it, one after another: one mark does.
    int marked = -1;
    for (const CellKey& key : GetVertCells(i)) {
        if (key.index == marked) continue;
        marked = key.index;
        if (KDisplayCell* cell = cells[key.index]) cell->MarkDirty(-1);
    }
}

// Repeated vertices are not filtered out: the base class hears of each occurrence.
void MKDisplayCache::VertsChanged(const std::vector<int>& verts)
{
    for (int v : verts) KDisplayCache::VertChanged(v);
    MarkCellsOf(verts);
}

void MKDisplayCache::FacesChanged(const std::vector<KMeshFace*>& faces, const KMeshFace* base, int count)
{
    // Neighbouring faces share their vertices: each vertex is recorded the first time one of the
    // faces names it, as face after face would, and its cells marked once.
    const size_t words = (static_cast<size_t>(std::max(vertexCount, 0)) + 63) >> 6;
    // Rounds up to whole words: 65 vertices need 2. The array only grows, and its bits are all
    // zero between calls.
    if (m_vertsMet.size() < words) m_vertsMet.resize(words, 0);
    for (const KMeshFace* f : faces) {
        // A pointer outside the base array, or a null base, becomes -1. The base class is still
        // told, but no corners are read.
        const std::ptrdiff_t i = base ? f - base : -1;
        FaceVertsChanged(i >= 0 && i < count ? static_cast<int>(i) : -1, true);
    }
    MarkCellsOf(m_vertsMetList);
    // Zeroing just the words that were touched keeps the cost in step with the edit, not with the
    // size of the mesh.
    for (int v : m_vertsMetList) m_vertsMet[static_cast<size_t>(v) >> 6] = 0;
    m_vertsMetList.clear();
}

void MKDisplayCache::Invalidate()
{
    for (KDisplayCell* cell : cells)
        if (cell) cell->MarkDirty(-1);
}

// The box is computed at the first request and kept while boxValid holds. Without positions the
// answer is a default box, and nothing is cached.
MBoundingBox MKDisplayCache::GetBoundingBox()
{
    if (boxValid || ComputeBoundingBox()) return MBoundingBox(boxMin, boxMax);
    return MBoundingBox();
}

bool MKDisplayCache::ComputeBoundingBox()
{
    if (!positions || vertexCount <= 0) return false;
    KPoint3 lo, hi;
    DorvantaSDK::KDisplayCellGrid::PositionsBox(positions, vertexCount, lo, hi);
    boxMin = MPoint(lo.x, lo.y, lo.z);
    boxMax = MPoint(hi.x, hi.y, hi.z);
    boxValid = true;
    return true;
}

void MKDisplayCache::SetBoundingBox(const MPoint& min, const MPoint& max)
{
    boxMin = min;
    boxMax = max;
    boxValid = true;
}

// Makes the view's projection available to GetCellProjection for as long as this object lives. The
// stamp changes only when the matrix, the port size or the object's placement does, so equal
// stamps mean the same projection.
MKDisplayCache::ProjectionScope::ProjectionScope(MKDisplayCache& cache, M3dView& view) : m_cache(cache)
{
    MMatrix modelView, projection;
    // Cleared first, so that a failed view query leaves no projection from before on offer.
    cache.m_hasCellProjection = false;
    if (!view.modelViewMatrix(modelView) || !view.projectionMatrix(projection)) return;
    MDagPath camera;
    if (!view.getCamera(camera)) return;
    CellProjection& p = cache.m_cellProjection;
    const MMatrix worldToClip = modelView * projection;
    // The origin and the three axis ends are enough to fix an affine placement, so comparing their
    // world positions detects any move, turn or scale.
    const KPoint3 axes[4] = {KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 1)};
    bool same = p.stamp != 0 && worldToClip == p.worldToClip && view.portWidth() == p.width &&
                view.portHeight() == p.height;
    // Runs through all four points even after a difference is found, because each new placement
    // must be stored for the next comparison.
    for (int k = 0; k < 4; ++k) {
        const KPoint3 placed = cache.ObjectToWorld(axes[k]);
        same = same && placed == p.placement[k];
        p.placement[k] = placed;
    }
    if (!same) p.stamp = ++cache.m_cellProjectionStamp;
    p.view = &view;
    p.worldToClip = worldToClip;
    p.width = view.portWidth();
    p.height = view.portHeight();
    cache.m_hasCellProjection = true;
}

// Only the flag drops; the stored values stay for the next scope to compare with. Scopes on one
// cache must not nest, since the inner one's end would withdraw the outer one's projection.
MKDisplayCache::ProjectionScope::~ProjectionScope() { m_cache.m_hasCellProjection = false; }

const MKDisplayCache::CellProjection* MKDisplayCache::GetCellProjection(const M3dView& view) const
{
    return m_hasCellProjection && m_cellProjection.view == &view ? &m_cellProjection : nullptr;
}

KDisplayCell* MKDisplayCache::GetCell(int index) const
{
    return index >= 0 && index < static_cast<int>(cells.size()) ? cells[index] : nullptr;
}

// Vertex i owns the keys from vertCellFirst[i] up to, but not including, vertCellFirst[i + 1]:
// with offsets 0, 2, 5, vertex 1 has keys 2 to 4. The pointers hold only until the cells are freed
// or rebuilt.
MKDisplayCache::CellKeys MKDisplayCache::GetVertCells(int i) const
{
    CellKeys keys;
    TakeCellKeys();
    if (i < 0 || i + 1 >= static_cast<int>(vertCellFirst.size())) return keys;
    keys.first = vertCellKeys.data() + vertCellFirst[i];
    keys.last = vertCellKeys.data() + vertCellFirst[i + 1];
    return keys;
}

void MKDisplayCache::FreeCells()
{
    for (KDisplayCell* cell : cells) delete cell;
    cells.clear();
    // Swapping with empty containers gives the memory back, where clear would keep the capacity.
    DorvantaSDK::KDisplayCellGrid::KeyArray().swap(vertCellKeys);
    std::vector<int>().swap(vertCellFirst);
    pendingKeys.reset();
    pendingKeysFailed = false;
}

// Holds back any exception and leaves a flag, on which TakeCellKeys rebuilds. The keys stay in the
// pending grid; moving them is left to TakeCellKeys.
void MKDisplayCache::MakeCellKeys()
{
    if (!pendingKeys) return;
    try {
        pendingKeys->BuildKeys();
    } catch (...) {
        pendingKeysFailed = true;
    }
}

void MKDisplayCache::TakeCellKeys() const
{
    if (!pendingKeys) return;
    if (pendingKeysFailed) {
        // Made again whole, as a build that failed would have been.
        auto* self = const_cast<MKDisplayCache*>(this);
        // This deletes every cell and makes new ones, so a cell pointer fetched before the call is
        // no longer valid.
        self->BuildCells();
        return;
    }
    pendingKeys->BuildKeys();
    vertCellKeys.swap(pendingKeys->Keys());
    vertCellFirst.swap(pendingKeys->KeyFirst());
    pendingKeys.reset();
}

// Without a source or positions the old cells stay as they are. If the grid fails to build, the
// old ones are already gone and the cache is left without cells.
void MKDisplayCache::BuildCells(bool keysLater)
{
    if (!source || !positions || vertexCount <= 0) return;
    FreeCells();
    std::unique_ptr<DorvantaSDK::KDisplayCellGrid> owned(new DorvantaSDK::KDisplayCellGrid);
    DorvantaSDK::KDisplayCellGrid& grid = *owned;
    if (!grid.Build(source, level, positions, vertexCount, true, keysLater)) return;
    m_cellsFaceCount = source->GetLevelFaceCount(level);
    // The cells and their voxels are made, and handed their faces, on the workers, slab by slab.
    cells.assign(kCellCount, nullptr);
    // Each x slab writes its own range of slots in the presized vector, so the workers need no
    // lock.
    DorvantaSDK::KParallelFor(kGrid, 1, [&](int begin, int end) {
        for (int x = begin; x < end; ++x)
            for (int y = 0; y < kGrid; ++y)
                for (int z = 0; z < kGrid; ++z) {
                    // The index runs fastest in z, then y, then x: were kGrid 10, cell (1, 2, 3)
                    // would be slot 123.
                    const int c = x * kGrid * kGrid + y * kGrid + z;
                    KDisplayCell* cell = new KDisplayCell(level, this, grid.CellMin(x, y, z), grid.CellMax(x, y, z), x, y, z);
                    for (int L = 0; L <= level; ++L) {
                        int count = 0;
                        const int* faces = grid.CellFaces(L, c, count);
                        cell->SetFaces(L, faces, count);
                    }
                    cells[static_cast<size_t>(c)] = cell;
                }
    });
    // The cells already have their faces; the grid is kept alive only for the keys still to be
    // taken from it.
    if (keysLater) {
        pendingKeys = std::move(owned);
        return;
    }
    vertCellKeys.swap(grid.Keys());
    vertCellFirst.swap(grid.KeyFirst());
}

// Widens rect and never shrinks it, so the caller must set it up first and may gather several
// boxes in one.
void MKDisplayCache::ProjectDirtyBox(int k, M3dView& view, int rect[4], int& width, int& height) const
{
    KPoint3 min, max;
    GetDirtyBox(k, min, max);
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose the corner: c = 5 takes max.x, min.y and max.z.
        const KPoint3 corner((c & 1) ? max.x : min.x, (c & 2) ? max.y : min.y, (c & 4) ? max.z : min.z);
        const KPoint3 w = ObjectToWorld(corner);
        short sx = 0, sy = 0;
        // A corner that cannot be projected leaves no usable bound, so the whole port is taken:
        // 800 by 600 gives 0, 0, 799, 599.
        if (!view.worldToView(MPoint(w.x, w.y, w.z), sx, sy)) {
            width = view.portWidth();
            height = view.portHeight();
            rect[0] = 0;
            rect[1] = 0;
            rect[2] = width - 1;
            rect[3] = height - 1;
            return;
        }
        rect[0] = std::min<int>(rect[0], sx);
        rect[1] = std::min<int>(rect[1], sy);
        rect[2] = std::max<int>(rect[2], sx);
        rect[3] = std::max<int>(rect[3], sy);
    }
    // For an empty or flat rectangle, width and height keep the caller's values.
    if (rect[2] - rect[0] > 0 && rect[3] - rect[1] > 0) {
        width = rect[2] - rect[0];
        height = rect[3] - rect[1];
    }
}

namespace {

// Nearest texels, repeated in s and t, on the bound 2D texture.
void NearestRepeat()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

}  // namespace

// Blends from white at 1 down to green at 0: value 0 gives (0.2, 0.5, 0.2), and 0.5 gives (0.6,
// 0.75, 0.6).
void MKDisplayCache::PatternTexel(float value, float rgb[3])
{
    const float a = 1.0f - value;
    rgb[0] = 1.0f - 0.8f * a;
    rgb[1] = 1.0f - 0.5f * a;
    rgb[2] = 1.0f - 0.8f * a;
}

void MKDisplayCache::UpdatePatternTexture()
{
    if (!patternTexture) glGenTextures(1, &patternTexture);
    if (!owner || !patternTexture || !owner->GetPatternCollection()) return;
    const DorvantaSDK::KPattern* pattern = owner->GetPatternCollection()->GetSelected();
    if (!pattern) return;  // the callers only come with a selected pattern
    std::vector<float> image(static_cast<size_t>(kPatternSize) * kPatternSize * 3);
    for (int j = 0; j < kPatternSize; ++j)
        for (int k = 0; k < kPatternSize; ++k)
            PatternTexel(pattern->SampleMap(k * 0.0006756757f, j * 0.0006756757f),
                         &image[(static_cast<size_t>(j) * kPatternSize + k) * 3]);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, patternTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPatternSize, kPatternSize, 0, GL_RGB, GL_FLOAT, image.data());
    // Needed for the texture to be usable at all: only level 0 is uploaded, and GL's default
    // minifying filter expects mipmaps.
    NearestRepeat();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void MKDisplayCache::BindPatternTexture(int unit)
{
    if (!patternTexture) return;
    // The unit must be chosen before the bind and the matrix reset, since both act on the active
    // unit. It stays active afterwards.
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, patternTexture);
    NearestRepeat();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}
