#pragma once

#include <vector>

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;

// The brush stencil as a picture frame floating in front of the camera, and
// the warp of that picture: a 41 x 41 grid of control points in frame
// coordinates (x from corner 0 towards corner 3, y towards corner 1) that the
// artist drags, twists, pinches or smooths with the brush.
//
// Three grids: A is the current warp, B the warp being dragged (shown while
// dragging), C the smoothing target of a smoothing drag. Every drag start
// pushes a copy of A onto the undo stack. Grid point (i, j) is element
// i * 41 + j; its identity value is (0.025 i, 0.025 j). Cell n of the 40 x 40
// cells has row n / 40 and column n mod 40 and the corners (row, col),
// (row, col + 1), (row + 1, col + 1), (row + 1, col).
//
// The host side supplies the frame (axis, right, up, centre, half-sizes) and
// the projection of object-space points into it. Main thread only.
class KDisplayStencilObj {
public:
    static const int kGridSide = 41;
    static const int kCellSide = 40;
    static const int kGridPoints = kGridSide * kGridSide;
    static const int kCells = kCellSide * kCellSide;
    static constexpr float kGridStep = 0.025f;
    // Sculpt modes that pick the kind of warp a drag makes.
    enum WarpMode { eWarpMove = 0, eWarpTwist = 1, eWarpPinch = 4, eWarpSmooth = 6 };

    using Grid = std::vector<KPoint2>;

    explicit KDisplayStencilObj(KNode* node);
    virtual ~KDisplayStencilObj();

    // Grid A becomes the identity grid; the undo stack stays.
    virtual void Reset();
    // Grid A = the newest undo state, which is dropped; nothing when empty.
    virtual void Undo();
    // The frame in world space: the camera's viewing direction, x and y
    // axes and the stencil position.
    virtual KPoint3 GetAxis() = 0;
    virtual KPoint3 GetRight() = 0;
    virtual KPoint3 GetUp() = 0;
    virtual KPoint3 GetCenter() = 0;

    // Drag of the warp with object-space brush points. A begin whose centre misses the frame
    // starts no drag: the drag and end that follow it change nothing.
    virtual void WarpBegin(const KPoint3& centre, const KPoint3& rim1, const KPoint3& rim2);
    virtual void WarpDrag(const KPoint3& point);
    virtual void WarpEnd();

    // Corner k (0 to 3) of the frame; any other index gives the centre.
    KPoint3 GetCorner(int k);
    // Texture coordinate of corner k: (tx, ty), (tx, 0), (0, 0), (0, ty)
    // with (tx, ty) the node's tiling ((1, 1) without a node).
    KPoint2 GetCornerTexCoord(int k);

    // Default texture coordinate of corner k of cell n (unwarped picture).
    static KPoint2 CellTexCoord(int n, int k);
    // Grid index of corner k of cell n.
    static int CellCorner(int n, int k);
    // Texture coordinate of the point p of cell n under grid A's warp:
    // barycentric in (G0, G1, G3), else in (G2, G1, G3); false outside.
    bool InverseWarp(int n, const KPoint2& p, KPoint2& st) const;

    KNode* GetNode() const { return node; }
    void SetNode(KNode* n) { node = n; }
    bool IsDragging() const { return dragging; }
    const Grid& GridA() const { return gridA; }
    const Grid& GridB() const { return gridB; }
    const Grid& GridC() const { return gridC; }
    // The grid a draw shows: B while dragging, else A.
    const Grid& ShownGrid() const { return dragging ? gridB : gridA; }
    int GetUndoCount() const { return static_cast<int>(undoStack.size()); }
    const KPoint2& GetGrabPoint() const { return grabPoint; }
    float GetGrabRadius() const { return grabRadius; }
    float GetWeight(int i, int j) const { return weights[i * kGridSide + j]; }

    static Grid IdentityGrid();

protected:
    // Frame coordinates of an object-space point; false when it misses.
    virtual bool ProjectToFrame(const KPoint3& p, KPoint2& xy) = 0;
    // Forgets the cached frame, so that the next projection asks for it.
    virtual void ForgetFrame() = 0;
    // Half-sizes of the frame (10, 10 unless the host knows better).
    virtual void GetHalfSizes(float& hx, float& hy);

    bool dragging = false;
    KNode* node;
    Grid gridA, gridB, gridC;
    std::vector<float> weights;
    KPoint2 grabPoint;
    float grabRadius = 0.0f;
    float grabRadiusSquared = 0.0f;
    std::vector<Grid> undoStack;

private:
    KDisplayStencilObj(const KDisplayStencilObj&) = delete;
    KDisplayStencilObj& operator=(const KDisplayStencilObj&) = delete;
};

}  // namespace DorvantaSDK
