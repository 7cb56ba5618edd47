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
    for (KDisplayCell* cell : cells)
        if (cell) cell->UpdateBox();
}

void MKDisplayCache::VertChanged(int i)
{
    KDisplayCache::VertChanged(i);
    if (i < 0 || i >= vertexCount || cells.empty()) return;
    // A cell comes once for each of the vertex's faces in it, one after another: one mark does.
    int marked = -1;
    for (const CellKey& key : GetVertCells(i)) {
        if (key.index == marked) continue;
        marked = key.index;
        if (KDisplayCell* cell = cells[key.index]) cell->MarkDirty(-1);
    }
}

void MKDisplayCache::FaceChanged(int i)
{
    KDisplayCache::FaceChanged(i);
    if (i < 0 || i >= faceCount || vertCellFirst.empty() || cells.empty() || !source) return;
    const KMeshFace* face = source->GetFace(i);
    if (!face) return;
    KSubdivMeshComp* comp = source->IsComposite() ? static_cast<KSubdivMeshComp*>(source) : nullptr;
    for (int k = 0; k < 3; ++k) VertChanged(comp ? comp->GetFaceVertIndex(face->v[k], i, level) : face->v[k]);
}

void MKDisplayCache::VertsChanged(const std::vector<int>& verts)
{
    for (int v : verts) VertChanged(v);
}

void MKDisplayCache::FacesChanged(const std::vector<KMeshFace*>& faces, const KMeshFace* base, int count)
{
    for (const KMeshFace* f : faces) {
        const std::ptrdiff_t i = base ? f - base : -1;
        FaceChanged(i >= 0 && i < count ? static_cast<int>(i) : -1);
    }
}

void MKDisplayCache::Invalidate()
{
    for (KDisplayCell* cell : cells)
        if (cell) cell->MarkDirty(-1);
}

MBoundingBox MKDisplayCache::GetBoundingBox()
{
    if (boxValid || ComputeBoundingBox()) return MBoundingBox(boxMin, boxMax);
    return MBoundingBox();
}

bool MKDisplayCache::ComputeBoundingBox()
{
    if (!positions || vertexCount <= 0) return false;
    KPoint3 lo = positions[0], hi = positions[0];
    for (int i = 1; i < vertexCount; ++i) {
        const KPoint3& p = positions[i];
        lo = KPoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = KPoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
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

MKDisplayCache::ProjectionScope::ProjectionScope(MKDisplayCache& cache, M3dView& view) : m_cache(cache)
{
    MMatrix modelView, projection;
    cache.m_hasCellProjection = false;
    if (!view.modelViewMatrix(modelView) || !view.projectionMatrix(projection)) return;
    MDagPath camera;
    if (!view.getCamera(camera)) return;
    CellProjection& p = cache.m_cellProjection;
    const MMatrix worldToClip = modelView * projection;
    const KPoint3 axes[4] = {KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 1)};
    bool same = p.stamp != 0 && worldToClip == p.worldToClip && view.portWidth() == p.width &&
                view.portHeight() == p.height;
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

MKDisplayCache::ProjectionScope::~ProjectionScope() { m_cache.m_hasCellProjection = false; }

const MKDisplayCache::CellProjection* MKDisplayCache::GetCellProjection(const M3dView& view) const
{
    return m_hasCellProjection && m_cellProjection.view == &view ? &m_cellProjection : nullptr;
}

KDisplayCell* MKDisplayCache::GetCell(int index) const
{
    return index >= 0 && index < static_cast<int>(cells.size()) ? cells[index] : nullptr;
}

MKDisplayCache::CellKeys MKDisplayCache::GetVertCells(int i) const
{
    CellKeys keys;
    if (i < 0 || i + 1 >= static_cast<int>(vertCellFirst.size())) return keys;
    keys.first = vertCellKeys.data() + vertCellFirst[i];
    keys.last = vertCellKeys.data() + vertCellFirst[i + 1];
    return keys;
}

void MKDisplayCache::AddVertCell(int i, int x, int y, int z)
{
    if (i < 0 || i >= static_cast<int>(vertCellFill.size()) || vertCellFill[i] >= vertCellFirst[i + 1]) return;
    CellKey& key = vertCellKeys[static_cast<size_t>(vertCellFill[i]++)];
    key.x = static_cast<uint8_t>(x);
    key.y = static_cast<uint8_t>(y);
    key.z = static_cast<uint8_t>(z);
    key.pad = 0;
    key.index = x * kGrid * kGrid + y * kGrid + z;
}

void MKDisplayCache::FreeCells()
{
    for (KDisplayCell* cell : cells) delete cell;
    cells.clear();
    std::vector<CellKey>().swap(vertCellKeys);
    std::vector<int>().swap(vertCellFirst);
    std::vector<int>().swap(vertCellFill);
}

void MKDisplayCache::BuildCells()
{
    if (!source || !positions || vertexCount <= 0) return;
    KSubdivMeshComp* comp = source->IsComposite() ? static_cast<KSubdivMeshComp*>(source) : nullptr;
    FreeCells();

    KPoint3 lo = positions[0], hi = positions[0];
    for (int i = 1; i < vertexCount; ++i) {
        const KPoint3& p = positions[i];
        lo = KPoint3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = KPoint3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const KPoint3 diagonal = hi - lo;
    const float margin = 0.06f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    lo = lo - KPoint3(margin, margin, margin);
    hi = hi + KPoint3(margin, margin, margin);
    const KPoint3 d((hi.x - lo.x) / kGrid, (hi.y - lo.y) / kGrid, (hi.z - lo.z) / kGrid);

    cells.assign(kCellCount, nullptr);
    for (int x = 0; x < kGrid; ++x)
        for (int y = 0; y < kGrid; ++y)
            for (int z = 0; z < kGrid; ++z) {
                const KPoint3 min(lo.x + x * d.x, lo.y + y * d.y, lo.z + z * d.z);
                cells[x * kGrid * kGrid + y * kGrid + z] = new KDisplayCell(level, this, min, min + d, x, y, z);
            }

    // The corners of a face of level L as display positions (null beyond
    // the cache's vertices).
    auto corners = [&](int f, int L, const KPoint3* out[3]) {
        const KMeshFace* face = source->GetLevelFace(f, L);
        for (int k = 0; k < 3; ++k) {
            const int v = face ? (comp ? comp->GetFaceVertIndex(face->v[k], f, L) : face->v[k]) : -1;
            out[k] = v >= 0 && v < vertexCount ? &positions[v] : nullptr;
        }
    };
    // Each face goes to every slab (then column) of the grid holding one of its corners, in face
    // order: one pass over the faces per level and one over each slab, with the bounds tested as
    // cell by cell (a corner on a boundary belongs to both sides).
    // The faces are the list's, or faces [first, count) of the level without one.
    auto bin = [&](const std::vector<int>* faces, int first, int count, int L, float KPoint3::*axis, float start,
                   float step, std::vector<std::vector<int>>& bins) {
        for (std::vector<int>& b : bins) b.clear();
        const bool spread = step > 0.0f && std::isfinite(step);
        if (faces) {
            first = 0;
            count = static_cast<int>(faces->size());
        }
        for (int i = first; i < count; ++i) {
            const int f = faces ? (*faces)[i] : i;
            const KPoint3* p[3];
            corners(f, L, p);
            uint32_t hit = 0;
            for (int k = 0; k < 3; ++k) {
                if (!p[k]) continue;
                const float c = p[k]->*axis;
                int first = 0, last = kGrid - 1;
                if (spread) {
                    const float at = std::floor((c - start) / step);
                    if (!(at >= -2.0f && at <= kGrid + 1.0f)) continue;
                    first = std::max(0, static_cast<int>(at) - 2);
                    last = std::min(kGrid - 1, static_cast<int>(at) + 2);
                }
                for (int g = first; g <= last; ++g) {
                    const float b0 = start + g * step, b1 = b0 + step;
                    if (c >= b0 && c <= b1) hit |= 1u << g;
                }
            }
            for (int g = 0; hit; ++g, hit >>= 1)
                if (hit & 1u) bins[g].push_back(f);
        }
    };
    // The slabs of a level are binned over ranges of faces on the workers, each range into bins
    // of its own that are joined in range order (face order, as one pass gives); the slabs then
    // go to the workers one by one, each with its own columns. A cell's lists are its own.
    std::vector<std::vector<std::vector<int>>> parts;
    std::vector<std::vector<int>> slabs(kGrid);
    for (int L = 0; L <= level; ++L) {
        const int nf = source->GetLevelFaceCount(L);
        const int kFacesPerRange = 16384;
        parts.resize(static_cast<size_t>(DorvantaSDK::KParallelRangeCount(nf, kFacesPerRange)),
                     std::vector<std::vector<int>>(kGrid));
        const int used = DorvantaSDK::KParallelRanges(nf, kFacesPerRange, [&](int r, int begin, int end) {
            bin(nullptr, begin, end, L, &KPoint3::x, lo.x, d.x, parts[static_cast<size_t>(r)]);
        });
        for (int x = 0; x < kGrid; ++x) {
            slabs[x].clear();
            for (int r = 0; r < used; ++r) slabs[x].insert(slabs[x].end(), parts[r][x].begin(), parts[r][x].end());
        }
        DorvantaSDK::KParallelFor(kGrid, 1, [&](int begin, int end) {
            std::vector<std::vector<int>> columns(kGrid), stack(kGrid);
            for (int x = begin; x < end; ++x) {
                bin(&slabs[x], 0, 0, L, &KPoint3::y, lo.y, d.y, columns);
                // A cell is handed only the column's faces with a corner in its z slab (every face
                // with a corner in its box among them, in the column's order), not the column.
                for (int y = 0; y < kGrid; ++y) {
                    bin(&columns[y], 0, 0, L, &KPoint3::z, lo.z, d.z, stack);
                    for (int z = 0; z < kGrid; ++z) cells[x * kGrid * kGrid + y * kGrid + z]->AssignFaces(L, stack[z]);
                }
            }
        });
    }
    // Each vertex lists the cells of its faces in level, cell and face order, as the cells hold
    // them: one walk counts each one's cells, a second (each vertex's run placed after the ones
    // before it) records them. Every walk reads all the corners, so workers taking ranges of
    // vertices would each read them all again for no shorter wait.
    vertCellFill.assign(static_cast<size_t>(vertexCount), 0);
    auto eachCorner = [&](auto use) {
        for (int L = 0; L <= level; ++L)
            for (KDisplayCell* cell : cells) {
                const KGLVoxel* voxel = cell->GetVoxel(L);
                if (!voxel) continue;
                for (int v : voxel->Vertices())
                    if (v >= 0 && v < vertexCount) use(v, *cell);
            }
    };
    eachCorner([&](int v, const KDisplayCell&) { ++vertCellFill[static_cast<size_t>(v)]; });
    vertCellFirst.assign(static_cast<size_t>(vertexCount) + 1, 0);
    for (int v = 0; v < vertexCount; ++v) {
        vertCellFirst[v + 1] = vertCellFirst[v] + vertCellFill[v];
        vertCellFill[v] = vertCellFirst[v];
    }
    vertCellKeys.assign(static_cast<size_t>(vertCellFirst[vertexCount]), CellKey());
    eachCorner([&](int v, const KDisplayCell& cell) { AddVertCell(v, cell.GridX(), cell.GridY(), cell.GridZ()); });
    std::vector<int>().swap(vertCellFill);
    // The voxels' corner lists served the vertices' cell lists; the faces give them again.
    for (KDisplayCell* cell : cells)
        for (int L = 0; L <= level; ++L)
            if (KGLVoxel* voxel = cell->GetVoxel(L)) std::vector<int>().swap(voxel->Vertices());
}

void MKDisplayCache::ProjectDirtyBox(int k, M3dView& view, int rect[4], int& width, int& height) const
{
    KPoint3 min, max;
    GetDirtyBox(k, min, max);
    for (int c = 0; c < 8; ++c) {
        const KPoint3 corner((c & 1) ? max.x : min.x, (c & 2) ? max.y : min.y, (c & 4) ? max.z : min.z);
        const KPoint3 w = ObjectToWorld(corner);
        short sx = 0, sy = 0;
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
    NearestRepeat();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void MKDisplayCache::BindPatternTexture(int unit)
{
    if (!patternTexture) return;
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, patternTexture);
    NearestRepeat();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}
