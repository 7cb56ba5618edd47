// A cell of the display grid: its faces per level, its box, its screen
// extent and the level choice of its draws.
#include "display/reze/KDisplayCell.h"

#include <algorithm>
#include <cmath>

#include <reze/M3dView.h>
#include <reze/MPoint.h>

#include <GL/gl.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KMeshFace.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/reze/DisplayState.h"
#include "display/reze/KGLVoxel.h"
#include "display/reze/MKDisplayCache.h"

using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMeshComp;

// Makes one voxel for each level from 0 to level, so m_levels[L] is the voxel of level L and the
// last one is the finest; DrawLevel and UpdateBox rely on that order. The grid coordinates are
// kept in 8 bits each, so they must lie in 0 to 255.
KDisplayCell::KDisplayCell(int level, MKDisplayCache* owner, const KPoint3& min, const KPoint3& max, int x, int y,
                           int z)
    : m_owner(owner),
      m_boxMin(min),
      m_boxMax(max),
      m_gridX(static_cast<uint8_t>(x)),
      m_gridY(static_cast<uint8_t>(y)),
      m_gridZ(static_cast<uint8_t>(z))
{
    for (int L = 0; L <= level; ++L) m_levels.push_back(new KGLVoxel(L, this));
}

KDisplayCell::~KDisplayCell() { FreeLevels(); }

KGLVoxel* KDisplayCell::GetVoxel(int level) const
{
    // The caller may draw through the pointer and so make lists valid again. If the mark stayed
    // set, the next MarkDirty(-1) would return early and leave those lists stale.
    m_allMarked = false;
    return level >= 0 && level < static_cast<int>(m_levels.size()) ? m_levels[level] : nullptr;
}

// Both ends of each range count, so a point on the face shared by two neighbouring boxes lies in
// both.
bool KDisplayCell::Contains(const KPoint3& p) const
{
    return p.x >= m_boxMin.x && p.x <= m_boxMax.x && p.y >= m_boxMin.y && p.y <= m_boxMax.y && p.z >= m_boxMin.z &&
           p.z <= m_boxMax.z;
}

// Copies the face numbers, so the caller keeps its array. A level out of range is ignored, and
// lists compiled from the earlier faces stay valid until MarkDirty is called.
void KDisplayCell::SetFaces(int level, const int* faces, int count)
{
    KGLVoxel* voxel = GetVoxel(level);
    if (!voxel) return;
    if (count > 0) voxel->Faces().assign(faces, faces + count);
    else voxel->Faces().clear();
}

// Without faces at the top level, or without a source mesh, the old box is kept and still counts
// as valid.
void KDisplayCell::UpdateBox()
{
    if (m_levels.empty()) return;
    KGLVoxel* top = m_levels.back();
    DorvantaSDK::KSubdivMeshI* source = m_owner->GetSourceMesh();
    if (!top->Faces().empty() && source) {
        // The corners of the top level's faces, as the cells were given them.
        KSubdivMeshComp* comp = source->IsComposite() ? static_cast<KSubdivMeshComp*>(source) : nullptr;
        const int level = top->GetLevel();
        bool first = true;
        for (int f : top->Faces()) {
            const KMeshFace* face = source->GetLevelFace(f, level);
            if (!face) continue;
            for (int k = 0; k < 3; ++k) {
                // A composite mesh turns a face's corner into a cache index by face and level;
                // otherwise the face's own corner numbers are the cache indices.
                const KPoint3* p = m_owner->GetPosition(comp ? comp->GetFaceVertIndex(face->v[k], f, level) : face->v[k]);
                if (!p) continue;
                // The first vertex found replaces the old box. Growing the old one instead could
                // never shrink it after vertices moved inward.
                if (first) {
                    m_boxMin = m_boxMax = *p;
                    first = false;
                } else {
                    m_boxMin =
                        KPoint3(std::min(m_boxMin.x, p->x), std::min(m_boxMin.y, p->y), std::min(m_boxMin.z, p->z));
                    m_boxMax =
                        KPoint3(std::max(m_boxMax.x, p->x), std::max(m_boxMax.y, p->y), std::max(m_boxMax.z, p->z));
                }
            }
        }
    }
    m_boxValid = true;
    // Stamp 0 stands for no stored rectangle, so the next GetScreenRect projects the new box
    // instead of answering with the old extent.
    m_rectStamp = 0;
}

void KDisplayCell::MarkDirty(int level)
{
    // Done before the early return below: UpdateBox can make the box valid between two marks
    // without clearing m_allMarked, and the second mark must still make it stale.
    m_boxValid = false;
    if (level == -1) {
        if (m_allMarked) return;
        for (KGLVoxel* voxel : m_levels) voxel->Invalidate();
        m_allMarked = true;
    } else if (KGLVoxel* voxel = GetVoxel(level)) {
        voxel->Invalidate();
    }
}

// Clearing a voxel deletes its GL lists and buffers, so the context must be current. The
// constructor alone fills m_levels, so a freed cell stays without levels and DrawLevel answers -1
// for it from then on.
void KDisplayCell::FreeLevels()
{
    m_allMarked = false;
    for (KGLVoxel* voxel : m_levels) {
        voxel->Clear();
        delete voxel;
    }
    m_levels.clear();
    m_lastDrawnLevel = -1;
}

// Answers the stored rectangle while the owner's projection stamp is unchanged, otherwise projects
// the eight box corners and stores the result. width and height are written only for a non-empty
// extent, so callers set them to 0 first and read 0 as not on screen.
void KDisplayCell::GetScreenRect(M3dView& view, int& width, int& height, int rect[4]) const
{
    const MKDisplayCache::CellProjection* projection = m_owner->GetCellProjection(view);
    if (projection && projection->stamp == m_rectStamp) {
        std::copy(m_rect, m_rect + 4, rect);
        if (m_rectWidth > 0) {
            width = m_rectWidth;
            height = m_rectHeight;
        }
        return;
    }
    // Started inside out: if no corner projects, the minimum 5000 stays above the maximum 0 and
    // the extent test below fails.
    int minX = 5000, minY = 5000, maxX = 0, maxY = 0;
    // The bits of c choose the corner: c = 5 takes the maximum x, the minimum y and the maximum z.
    for (int c = 0; c < 8; ++c) {
        const KPoint3 corner((c & 1) ? m_boxMax.x : m_boxMin.x, (c & 2) ? m_boxMax.y : m_boxMin.y,
                             (c & 4) ? m_boxMax.z : m_boxMin.z);
        const KPoint3 w = m_owner->ObjectToWorld(corner);
        short sx = 0, sy = 0;
        if (projection) {
            // The view's own projection of the point to the pixel holding it, done here.
            const MPoint c = MPoint(w.x, w.y, w.z, 1.0) * projection->worldToClip;
            // Written as a negation so that a NaN is skipped too. Dividing by a w at or below zero
            // would mirror the corner or throw it to infinity.
            if (!(c.w > 1e-12)) continue;
            // Maps -1..1 to the width in pixels: x/w = 0.5 in a view 800 wide gives (0.5 + 1) *
            // 0.5 * 800 = 600.
            const double x = (c.x / c.w + 1.0) * 0.5 * projection->width;
            const double y = (c.y / c.w + 1.0) * 0.5 * projection->height;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double fx = std::floor(x), fy = std::floor(y);
            // Tested before the casts, because converting a double outside the range of short is
            // undefined.
            if (fx < -32768.0 || fx > 32767.0 || fy < -32768.0 || fy > 32767.0) continue;
            sx = static_cast<short>(fx);
            sy = static_cast<short>(fy);
        } else if (!view.worldToView(MPoint(w.x, w.y, w.z), sx, sy)) {
            continue;
        }
        minX = std::min<int>(minX, sx);
        minY = std::min<int>(minY, sy);
        maxX = std::max<int>(maxX, sx);
        maxY = std::max<int>(maxY, sy);
    }
    rect[0] = minX;
    rect[1] = minY;
    rect[2] = maxX;
    rect[3] = maxY;
    if (minX < maxX && minY < maxY) {
        width = maxX - minX;
        height = maxY - minY;
    }
    // Without a projection there is no stamp to recognise the result by, so it is not stored.
    if (projection) {
        m_rectStamp = projection->stamp;
        std::copy(rect, rect + 4, m_rect);
        m_rectWidth = minX < maxX && minY < maxY ? maxX - minX : 0;
        m_rectHeight = minX < maxX && minY < maxY ? maxY - minY : 0;
    }
}

void KDisplayCell::GetScreenSize(M3dView& view, int& width, int& height) const
{
    int rect[4];
    GetScreenRect(view, width, height, rect);
}

// Searches from the finest level down. With 1000, 4000 and 16000 faces on levels 0 to 2 and a
// fallback count of 5000, the answer is 1. A cell without levels gets -1.
int KDisplayCell::FallbackLevel() const
{
    const int top = static_cast<int>(m_levels.size()) - 1;
    DorvantaSDK::KMeshObject* object = m_owner->GetMeshObject();
    DorvantaSDK::KSubdivMeshI* mesh = object ? object->GetSubdivMeshI() : m_owner->GetSourceMesh();
    if (!mesh) return top;
    for (int L = top; L >= 0; --L)
        if (mesh->GetLevelFaceCount(L) <= MorvekDisplay::DisplayFallbackFaces()) return L;
    return top;
}

bool KDisplayCell::StrokeActive() const
{
    return m_owner->GetNode() && m_owner->GetNode()->IsStrokeActive();
}

// Calls draw at most once, with the level picked, and remembers that level for the reuse rule of
// later draws. The tests run from the cheapest answer to the search for a level with faces, and
// their order decides which draws skip the screen test. The dirty draws must pass a rectangle.
template <class Draw>
int KDisplayCell::DrawLevel(M3dView& view, const Rule& rule, const int* rect, Draw draw, bool* descended)
{
    m_allMarked = false;
    const int top = static_cast<int>(m_levels.size()) - 1;
    if (top < 0) return -1;
    if (rule.dirty) {
        // The rectangle test needs a box that follows the vertices moved since the last mark, so a
        // stale box is rebuilt first.
        if (!m_boxValid) UpdateBox();
        int w = 0, h = 0, r[4];
        GetScreenRect(view, w, h, r);
        // The comparisons are strict, so a cell that just touches the dirty rectangle is still
        // drawn.
        if (w == 0 || h == 0 || r[0] > rect[2] || r[2] < rect[0] || r[1] > rect[3] || r[3] < rect[1]) return -1;
    }
    const int chosen = rule.fallback ? FallbackLevel() : top;
    if (rule.baseRule && chosen == 0) {
        draw(0);
        return m_lastDrawnLevel = 0;
    }
    // A reused level is drawn without the extent test. The comparison with top keeps the index
    // inside m_levels.
    if (rule.reuse && m_lastDrawnLevel != -1 && m_lastDrawnLevel <= top) {
        draw(m_lastDrawnLevel);
        return m_lastDrawnLevel;
    }
    if (!rule.dirty) {
        int w = 0, h = 0;
        GetScreenSize(view, w, h);
        if (w == 0 || h == 0) return -1;
    }
    for (int L = chosen; L >= 0; --L)
        if (!m_levels[L]->Faces().empty()) {
            if (descended) *descended = true;
            draw(L);
            return m_lastDrawnLevel = L;
        }
    // Only a search that began at the top has shown every level to be empty. One that began at the
    // fallback level may have passed over faces on finer levels, so it must not free them.
    if (chosen == top) {
        FreeLevels();
        return -1;
    }
    draw(0);
    return m_lastDrawnLevel = 0;
}

int KDisplayCell::DrawIsoLines(M3dView& view, const KDepthCover* cover)
{
    const bool alt = MorvekDisplay::AltHeld();
    int hidden = 0;
    // The rule's values are, in order, fallback, baseRule, reuse and dirty: navigation picks the
    // fallback level, and a stroke keeps the level drawn last.
    DrawLevel(view, {alt, true, StrokeActive(), false}, nullptr,
              [&](int L) { hidden = m_levels[L]->DrawIsoLines(nullptr, cover); });
    return hidden;
}

bool KDisplayCell::DrawIsoLines_dirty(M3dView& view, const int rect[4], const KScreenClip* clip, long* hidden)
{
    return DrawLevel(view, {true, false, false, true}, rect, [&](int L) {
               const int left = m_levels[L]->DrawIsoLines(clip);
               if (hidden) *hidden += left;
           }) != -1;
}

void KDisplayCell::DrawIsoLinesUnselected(M3dView& view)
{
    const bool alt = MorvekDisplay::AltHeld();
    DrawLevel(view, {alt, true, StrokeActive(), false}, nullptr,
              [&](int L) { m_levels[L]->DrawIsoLinesUnselected(); });
}

void KDisplayCell::DrawWire(M3dView& view)
{
    const bool alt = MorvekDisplay::AltHeld();
    DrawLevel(view, {alt, true, StrokeActive(), false}, nullptr, [&](int L) { m_levels[L]->DrawWire(); });
}

bool KDisplayCell::DrawWire_dirty(M3dView& view, const int rect[4])
{
    return DrawLevel(view, {true, false, false, true}, rect, [&](int L) { m_levels[L]->DrawWire(); }) != -1;
}

void KDisplayCell::DrawWireUnselected(M3dView& view)
{
    const bool alt = MorvekDisplay::AltHeld();
    DrawLevel(view, {alt, true, StrokeActive(), false}, nullptr,
              [&](int L) { m_levels[L]->DrawWireUnselected(); });
}

namespace {

// The shaded draws reuse the level drawn last when the screen cache is on
// during a stroke, or off outside one.
bool ShadedReuse(bool stroke) { return MorvekDisplay::ScreenCacheOn() == stroke; }

}  // namespace

bool KDisplayCell::ScreenCacheFor(DorvantaSDK::KNode* node)
{
    return MorvekDisplay::PixelCachePref() && node && !node->getAffectTexture(true) && !node->getAffectTexStencil(true);
}

void KDisplayCell::DrawShaded(M3dView& view, int material) { DrawShaded(view, material, ScreenCacheFor(m_owner->GetNode())); }

void KDisplayCell::DrawShaded(M3dView& view, int material, bool screenCache)
{
    // Must come before the DrawLevel call, since ShadedReuse reads this switch while the rule is
    // put together.
    MorvekDisplay::SetScreenCacheOn(screenCache);
    const bool alt = MorvekDisplay::AltHeld(), stroke = StrokeActive();
    // With the screen cache off and no stroke, ShadedReuse asks for the last level. Setting it to
    // the top here makes that the full detail, not a coarse level left over from navigation.
    if (!alt && !stroke) m_lastDrawnLevel = static_cast<int>(m_levels.size()) - 1;
    DrawLevel(view, {alt || stroke, true, ShadedReuse(stroke), false}, nullptr, [&](int L) {
        if (material >= 0)
            m_levels[L]->DrawMaterial(material);
        else
            m_levels[L]->DrawShaded();
    });
}

bool KDisplayCell::DrawShaded_dirty(M3dView& view, int material, const int rect[4], const KScreenClip* clip,
                                    long* leftOut)
{
    bool descended = false;
    return DrawLevel(
               view, {true, false, false, true}, rect,
               [&](int L) {
                   // With the screen cache the rest of the frame comes from
                   // the saved pixels: draw only into the changed region (or
                   // the cell's own for a cell without faces).
                   const bool scissor = MorvekDisplay::ScreenCacheOn();
                   KScreenClip box;
                   if (scissor) {
                       int w = 0, h = 0, own[4];
                       GetScreenRect(view, w, h, own);
                       const int* r = descended ? rect : own;
                       glEnable(GL_SCISSOR_TEST);
                       // glScissor takes a size, so the right and top edges are left out: the
                       // rectangle 10, 20, 50, 60 opens 40 x 40 pixels.
                       glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
                       if (clip) {
                           // The copy gets the rectangle the scissor really uses, so the triangles
                           // are filtered against the same pixels that can be written.
                           box = *clip;
                           std::copy(r, r + 4, box.rect);
                       }
                   }
                   if (material >= 0) {
                       m_levels[L]->DrawMaterial(material);
                   } else {
                       const int left = m_levels[L]->DrawShaded(scissor && clip ? &box : nullptr);
                       if (leftOut) *leftOut += left;
                   }
                   if (scissor) glDisable(GL_SCISSOR_TEST);
               },
               &descended) != -1;
}

// Runs the dirty rule with a draw that merely notes the voxel, so the box update, the remembered
// level and the freeing of an empty cell happen as in a real draw.
KGLVoxel* KDisplayCell::RegionVoxel(M3dView& view, const int rect[4])
{
    KGLVoxel* voxel = nullptr;
    DrawLevel(view, {true, false, false, true}, rect, [&](int L) { voxel = m_levels[L]; });
    return voxel && !voxel->Faces().empty() ? voxel : nullptr;
}

void KDisplayCell::DrawShadedUnselected(M3dView& view, int material)
{
    const bool alt = MorvekDisplay::AltHeld(), stroke = StrokeActive();
    DrawLevel(view, {alt || stroke, true, stroke, false}, nullptr, [&](int L) {
        if (material >= 0)
            m_levels[L]->DrawMaterialUnselected(material);
        else
            m_levels[L]->DrawShadedUnselected();
    });
}

// Takes the fallback level whether or not the user is navigating, and does not reuse the level
// drawn last.
void KDisplayCell::DrawLightPass(M3dView& view)
{
    DrawLevel(view, {true, true, false, false}, nullptr, [&](int L) { m_levels[L]->DrawLightPass(); });
}

void KDisplayCell::DrawDepthPass(M3dView& view)
{
    const bool alt = MorvekDisplay::AltHeld(), stroke = StrokeActive();
    // The same rule as DrawShaded, with the screen-cache switch as it was last set, so that the
    // depth is laid down at the level the shaded draw uses.
    DrawLevel(view, {alt || stroke, true, ShadedReuse(stroke), false}, nullptr,
              [&](int L) { m_levels[L]->DrawDepthPass(); });
}
