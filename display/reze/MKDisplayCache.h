#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <GL/gl.h>
#include <reze/MBoundingBox.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>

#include "display/core/KDisplayCache.h"
#include "display/core/KDisplayCellGrid.h"
#include "display/reze/KGLVoxel.h"

class M3dView;
class MDrawRequest;
class MKScreenCache;
class KDisplayCell;
class KGLVoxel;

namespace DorvantaSDK {
class KMaterialSet;
class KMeshObject;
}  // namespace DorvantaSDK

// The host display cache of one subdivision level: the core cache's
// geometry split into a fixed 20 x 20 x 20 grid of display cells, so that a
// stroke recompiles only the cells whose faces use a moved vertex and a
// fast redraw draws only the cells over the changed screen region. It also
// holds the brush-pattern texture, the display switches the list builders
// read and the mesh's bounding box.
class MKDisplayCache : public DorvantaSDK::KDisplayCache {
public:
    static const int kGrid = DorvantaSDK::KDisplayCellGrid::kGrid;
    static const int kCellCount = DorvantaSDK::KDisplayCellGrid::kCellCount;
    static const int kPatternSize = 1480;

    // A cell of the grid as a vertex's cell list holds it.
    using CellKey = DorvantaSDK::KDisplayCellGrid::Key;

    MKDisplayCache(int level, DorvantaSDK::KNode* owner, DorvantaSDK::KSubdivMeshI* source,
                   DorvantaSDK::KSubdivMeshI* delta, DorvantaSDK::KColorDelta* colorDelta);
    ~MKDisplayCache() override;

    void CalcAll() override;
    void VertChanged(int i) override;
    void FaceChanged(int i) override;
    // One by one: every call also marks the vertex's display cells.
    void VertsChanged(const std::vector<int>& verts) override;
    void FacesChanged(const std::vector<DorvantaSDK::KMeshFace*>& faces, const DorvantaSDK::KMeshFace* base,
                      int count) override;
    void Invalidate() override;
    virtual void UpdatePatternTexture();
    virtual void BindPatternTexture(int unit);

    DorvantaSDK::KMeshObject* GetMeshObject() const;
    DorvantaSDK::KNode* GetNode() const { return owner; }
    // Object to world of one point through the owner (as is without one).
    DorvantaSDK::KPoint3 ObjectToWorld(const DorvantaSDK::KPoint3& p) const;

    MBoundingBox GetBoundingBox();
    bool ComputeBoundingBox();
    void SetBoundingBox(const MPoint& min, const MPoint& max);
    // The material set the cache draws textures with (not owned).
    DorvantaSDK::KMaterialSet*& MtlSetRef() { return mtlSet; }
    void SetMtlSet(DorvantaSDK::KMaterialSet* set) { MtlSetRef() = set; }
    DorvantaSDK::KMaterialSet* GetMtlSet() const { return mtlSet; }

    // The cache's two state bytes: MarkDirty sets the first and clears the second; the
    // dynamic-mask refresh and the shaded draws call it. A new cache starts with both clear.
    void MarkDirty()
    {
        m_dirty = 1;
        m_clean = 0;
    }
    uint8_t& DirtyRef() { return m_dirty; }
    uint8_t& CleanRef() { return m_clean; }

    // With keysLater the vertices' cell lists are left to TakeCellKeys (MakeCellKeys may make
    // them on another thread before).
    void BuildCells(bool keysLater = false);
    void FreeCells();
    // The vertices' cell lists of a build that left them for later, made on the calling thread
    // (while nothing else touches the cache) when TakeCellKeys has not come yet.
    void MakeCellKeys();
    // Takes them into the cache, made here if they are not yet; every reader of the lists asks
    // for it first. Main thread.
    void TakeCellKeys() const;
    int GetCellCount() const { return static_cast<int>(cells.size()); }
    KDisplayCell* GetCell(int index) const;
    // A vertex's cell list, as a run of keys.
    struct CellKeys {
        const CellKey* first = nullptr;
        const CellKey* last = nullptr;
        const CellKey* begin() const { return first; }
        const CellKey* end() const { return last; }
        bool empty() const { return first == last; }
        size_t size() const { return static_cast<size_t>(last - first); }
    };
    // The cells whose faces use vertex i (a cell may come more than once), in level, cell and
    // face order; empty without cells or for a vertex beyond the cache's.
    CellKeys GetVertCells(int i) const;

    void GetDirtyBox(int k, DorvantaSDK::KPoint3& min, DorvantaSDK::KPoint3& max) const
    {
        KDisplayCache::GetDirtyBox(k, min, max);
    }
    // The view's world-to-clip matrix and port size while a draw of the cells runs, so that the
    // cells' screen rectangles need not ask the view for every corner; null outside a draw or for
    // another view. Main thread.
    // The stamp changes whenever the projection or the object's placement does: a cell's
    // rectangle found under one stamp holds for the same box under the same stamp.
    struct CellProjection {
        M3dView* view;
        MMatrix worldToClip;
        // Where the object's origin and axis points land in the world: its placement.
        DorvantaSDK::KPoint3 placement[4];
        int width, height;
        unsigned stamp;
    };
    const CellProjection* GetCellProjection(const M3dView& view) const;

    // Widens rect (min x, min y, max x, max y) by the view projection of
    // dirty box k; a corner that does not project makes it the whole port.
    void ProjectDirtyBox(int k, M3dView& view, int rect[4], int& width, int& height) const;

    // The display switches of the list builders, set by the draws. The cells' lists hold the
    // vertex colours (and the stencil) only when built with them: a switch that changes makes the
    // cells build their lists again.
    bool GetShowStencil() const { return showStencil; }
    void SetShowStencil(bool on) { SetListSwitch(showStencil, on); }
    bool GetVertexColorMode() const { return vertexColorMode; }
    void SetVertexColorMode(bool on) { SetListSwitch(vertexColorMode, on); }
    bool GetUseShaders() const { return useShaders; }
    void SetUseShaders(bool on) { useShaders = on; }
    GLuint GetPatternTexture() const { return patternTexture; }

    // The pattern texture's texel for a pattern value: 1 white, 0 green.
    static void PatternTexel(float value, float rgb[3]);

    // ------------------------------------------------------------ draw entries
    // One per draw token of the surface's requests; each runs inside the view's draw on the
    // main thread and leaves the GL state as it found it (the texture entries excepted).
    void DrawNothing(const MDrawRequest& request, M3dView& view) {}
    void DrawWireframe(const MDrawRequest& request, M3dView& view);
    void DrawWireframe_dirty(const MDrawRequest& request, M3dView& view);
    void DrawIsoLines(const MDrawRequest& request, M3dView& view);
    void DrawIsoLines_dirty(const MDrawRequest& request, M3dView& view);
    void DrawShaded(const MDrawRequest& request, M3dView& view);
    void DrawShaded_dirty(const MDrawRequest& request, M3dView& view);
    // Renders the shadow map from the light of the node's shadow angles.
    void DrawLightPass(const MDrawRequest& request, M3dView& view);
    // Binds texture 0 to the 2D target.
    void EndLightPass(const MDrawRequest& request, M3dView& view);
    // The occlusion frame: the depth pass and the occlusion pass.
    void DrawSSAOPass(const MDrawRequest& request, M3dView& view);
    // Binds texture 0 to the 2D target.
    void UnbindTexture(const MDrawRequest& request, M3dView& view);
    void DrawNormals(const MDrawRequest& request, M3dView& view);
    void DrawTangent(const MDrawRequest& request, M3dView& view);
    void DrawSkin(const MDrawRequest& request, M3dView& view);
    void DrawVectors(const MDrawRequest& request, M3dView& view);

    // The screen region a dirty draw redraws (x0, y0, x1, y1) with its width and height: the
    // union of the current and previous dirty boxes' projections, widened by the occlusion's
    // reach when ssaoMargin; (10000, 10000, 0, 0) and 0 x 0 when nothing is dirty.
    void DirtyRegion(M3dView& view, bool ssaoMargin, int rect[4], int& width, int& height) const;
    // The occlusion margin in pixels for a port size: max(4, int(size x radius x 0.5 x samples)).
    static int SSAOMargin(int portSize, float radius, int samples);

    // The screen cache of the view's camera (made on first use), with its last dirty rectangle
    // (x0, y0, x1, y1): zero after a full draw's grab, the region after a dirty draw's.
    MKScreenCache* GetScreenCache(M3dView& view, int** lastDirty = nullptr);
    int GetScreenCacheCount() const { return static_cast<int>(screenCaches.size()); }
    // The iso-lines the last iso-line draw (whole, or of a region put back over the saved picture)
    // left out as hidden by the surface.
    long HiddenLines() const { return m_hiddenLines; }
    // The shaded triangles the last region's redraw left out as unable to make a pixel in its
    // scissor box.
    long TrianglesLeftOut() const { return m_trianglesLeftOut; }

protected:
    // The iso-line (iso) or wireframe draw, full or limited to the dirty region.
    void DrawLines(const MDrawRequest& request, M3dView& view, bool iso, bool dirty);
    // A face's change; with once, its vertices are recorded and listed in the bits below where
    // not met before, and their cells left to MarkCellsOf (FacesChanged).
    void FaceVertsChanged(int i, bool once);
    // Marks the cells of the listed vertices' faces dirty; of one vertex (the cells' vertex lists
    // taken).
    void MarkCellsOf(const std::vector<int>& verts);
    void MarkVertCells(int i);
    // Whether the source still has the level the cells were made for, with the faces it had.
    bool CellsFitSource() const;
    // The shaded draw, full or limited to the dirty region, with the dynamic mask; false when
    // it drew nothing (no owner, sculpt session or mesh object).
    bool DrawSurface(const MDrawRequest& request, M3dView& view, bool dirty);
    // Before a whole shaded draw at the top level: the buffers of the cells in view made on the
    // workers (with the iso-lines' when the display mode draws them next).
    // The cells' buffers of a whole shaded draw made beside it (KGLVoxel::PrepareBuffers); the
    // handle waits for them when it goes.
    // With a rectangle, the buffers of the voxels a dirty draw of it draws, without after; with a
    // clip (of that rectangle) too, the triangles of each that may make a pixel in it.
    std::unique_ptr<KGLVoxel::BuffersAhead> PrepareCellBuffers(M3dView& view, const std::function<void()>& after,
                                                               const int* rect = nullptr,
                                                               const KScreenClip* clip = nullptr);
    // The voxels a whole draw with neither Alt held nor a stroke draws: each cell's top level,
    // where it has faces and shows in the view.
    std::vector<KGLVoxel*> WholeDrawVoxels(M3dView& view) const;
    // Shows the node's active dynamic mask in the active view, rendering it once the view
    // holds still.
    void DrawDynamicMask(M3dView& view);
    // Grabs the whole port into the view's screen cache; its last dirty rectangle becomes zero.
    void GrabWholeScreen(M3dView& view);
    // A fast pass's end: the changed region grabbed, the saved screen put back and the region
    // pasted over it.
    void RestoreFromScreenCache(M3dView& view, const int rect[4], int width, int height);
    void FreeScreenCaches();
    // The length of the overlays' lines: a hundredth of the octree's extent.
    float OverlayScale() const;

    // Holds the view's projection for the cells for its life (none when the view has no camera).
    class ProjectionScope {
    public:
        ProjectionScope(MKDisplayCache& cache, M3dView& view);
        ~ProjectionScope();

    private:
        MKDisplayCache& m_cache;
    };
    CellProjection m_cellProjection{};
    bool m_hasCellProjection = false;
    long m_hiddenLines = 0;
    // The vertices a FacesChanged call met so far (a bit each) and their list, cleared after it.
    std::vector<uint64_t> m_vertsMet;
    std::vector<int> m_vertsMetList;
    // The cells MarkCellsOf found on the workers, a flag each (all clear between calls).
    std::unique_ptr<std::atomic<unsigned char>[]> m_cellsMet;
    size_t m_cellsMetCount = 0;
    long m_trianglesLeftOut = 0;
    unsigned m_cellProjectionStamp = 0;

    struct ScreenCacheSlot {
        MKScreenCache* cache;
        int lastDirty[4];
    };
    std::vector<ScreenCacheSlot> screenCaches;

    bool boxValid = false;
    MPoint boxMin, boxMax;
    std::vector<KDisplayCell*> cells;
    // The source's face count at the cache's level when the cells were made.
    int m_cellsFaceCount = -1;
    // The vertices' cell lists one after another: vertex i's are vertCellKeys[vertCellFirst[i]]
    // up to vertCellKeys[vertCellFirst[i + 1]] (vertexCount + 1 places once the cells are built).
    mutable DorvantaSDK::KDisplayCellGrid::KeyArray vertCellKeys;
    mutable std::vector<int> vertCellFirst;
    // The grid of a build whose vertex lists are still to be made, and whether making them failed.
    mutable std::unique_ptr<DorvantaSDK::KDisplayCellGrid> pendingKeys;
    mutable bool pendingKeysFailed = false;
    GLuint patternTexture = 0;
    bool showStencil = false;
    bool vertexColorMode = false;
    void SetListSwitch(bool& which, bool on)
    {
        if (which != on) Invalidate();
        which = on;
    }
    bool useShaders = false;
    DorvantaSDK::KMaterialSet* mtlSet = nullptr;
    uint8_t m_dirty = 0;
    uint8_t m_clean = 0;
};
