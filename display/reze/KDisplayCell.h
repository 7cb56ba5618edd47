#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {
class KNode;
}

class M3dView;
class MKDisplayCache;
class KDepthCover;
class KGLVoxel;
struct KScreenClip;

// One cell of the display cache's 20 x 20 x 20 grid: per subdivision level
// the faces that have a vertex inside the cell, with their display lists.
// The per-cell draws pick the level to draw (the finest one under the
// fallback face count while navigating or sculpting, the one drawn last
// during a stroke), skip cells off screen or outside a dirty rectangle, and
// free a cell whose levels all turned out empty.
class KDisplayCell {
public:
    KDisplayCell(int level, MKDisplayCache* owner, const DorvantaSDK::KPoint3& min, const DorvantaSDK::KPoint3& max,
                 int x, int y, int z);
    ~KDisplayCell();

    // The faces of level L with a corner in the box, in face order (the
    // cell build finds them). Only the cell's own lists change.
    void SetFaces(int level, const int* faces, int count);
    // The box becomes the box of the top level's vertices.
    void UpdateBox();
    // Marks the lists of a level (-1: every level) for recompilation.
    void MarkDirty(int level);
    void FreeLevels();
    bool Contains(const DorvantaSDK::KPoint3& p) const;
    // The cell's extent in the view (0 x 0 when it does not project).
    void GetScreenSize(M3dView& view, int& width, int& height) const;
    void GetScreenRect(M3dView& view, int& width, int& height, int rect[4]) const;

    // With a cover, the lines it hides are left out; answers their number.
    int DrawIsoLines(M3dView& view, const KDepthCover* cover = nullptr);
    // hidden, when given, grows by the lines the clip's cover left out.
    bool DrawIsoLines_dirty(M3dView& view, const int rect[4], const KScreenClip* clip = nullptr,
                            long* hidden = nullptr);
    void DrawIsoLinesUnselected(M3dView& view);
    void DrawWire(M3dView& view);
    bool DrawWire_dirty(M3dView& view, const int rect[4]);
    void DrawWireUnselected(M3dView& view);
    void DrawShaded(M3dView& view, int material);
    // The same with the screen-cache switch given: what ScreenCacheFor(node) answers, asked once
    // for a frame's many cells.
    void DrawShaded(M3dView& view, int material, bool screenCache);
    // The screen-cache switch a shaded cell draw sets for the node: the pixel cache preference,
    // unless the node paints a texture or a texture stencil.
    static bool ScreenCacheFor(DorvantaSDK::KNode* node);
    // With a clip (its transform and viewport; the rectangle is the scissor box the draw sets),
    // the plain shaded draw leaves out the triangles that cannot make a pixel in the scissor box
    // where it is set; leftOut, when given, grows by their number.
    bool DrawShaded_dirty(M3dView& view, int material, const int rect[4], const KScreenClip* clip = nullptr,
                          long* leftOut = nullptr);
    void DrawShadedUnselected(M3dView& view, int material);
    // The voxel the dirty draws of the rectangle draw (null: none with faces), found by the same
    // rule and with the same effects on the cell.
    KGLVoxel* RegionVoxel(M3dView& view, const int rect[4]);
    void DrawLightPass(M3dView& view);
    void DrawDepthPass(M3dView& view);

    MKDisplayCache* GetOwner() const { return m_owner; }
    int GetLevelCount() const { return static_cast<int>(m_levels.size()); }
    KGLVoxel* GetVoxel(int level) const;
    int GetLastDrawnLevel() const { return m_lastDrawnLevel; }
    void GetBox(DorvantaSDK::KPoint3& min, DorvantaSDK::KPoint3& max) const
    {
        min = m_boxMin;
        max = m_boxMax;
    }
    bool IsBoxValid() const { return m_boxValid; }
    int GridX() const { return m_gridX; }
    int GridY() const { return m_gridY; }
    int GridZ() const { return m_gridZ; }

    // The highest level whose face count the fallback count allows, or the
    // top level when none does.
    int FallbackLevel() const;

private:
    // How a per-cell draw picks its level.
    struct Rule {
        bool fallback;      // the fallback level instead of the top
        bool baseRule;      // a chosen level 0 draws at once
        bool reuse;         // the level drawn last is drawn again
        bool dirty;         // the rect test instead of the extent test
    };
    // Answers the level drawn, -1 for none; rect is the dirty rectangle of
    // the dirty draws. descended tells whether a level with faces was found.
    template <class Draw>
    int DrawLevel(M3dView& view, const Rule& rule, const int* rect, Draw draw, bool* descended = nullptr);
    bool StrokeActive() const;

    MKDisplayCache* m_owner;
    DorvantaSDK::KPoint3 m_boxMin, m_boxMax;
    std::vector<KGLVoxel*> m_levels;
    int m_lastDrawnLevel = -1;
    uint8_t m_gridX, m_gridY, m_gridZ;
    bool m_boxValid = true;
    // Every level was invalidated by a whole-cell mark and nothing has reached a level since (no
    // draw, no voxel handed out): a stroke marks a cell once for each of its changed vertices,
    // and the marks after the first find nothing left to invalidate.
    mutable bool m_allMarked = false;
    // The screen rectangle of the box under the owner's projection stamp (0: none).
    mutable unsigned m_rectStamp = 0;
    mutable int m_rect[4] = {0, 0, 0, 0};
    mutable int m_rectWidth = 0, m_rectHeight = 0;
};
