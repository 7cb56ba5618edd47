// The stencil's frame geometry and its warp grid: drag, undo, reset and the
// inverse warp of one cell.
#include "display/core/KDisplayStencilObj.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/KGeometry.h"
#include "display/core/KDisplaySources.h"
#include "core/foundation/KFalloffCache.h"

namespace DorvantaSDK {

namespace {

const float kPi = 3.1415927f;
// Grid points whose drag weight is below this do not move.
const float kMinWeight = 0.00001f;
const int kSmoothPasses = 5;

inline int At(int i, int j) { return i * KDisplayStencilObj::kGridSide + j; }

inline float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
inline KPoint2 Clamp01(const KPoint2& p) { return KPoint2(Clamp01(p.x), Clamp01(p.y)); }

inline bool IsInterior(int i) { return i >= 1 && i <= KDisplayStencilObj::kCellSide - 1; }

// Barycentric coordinates of p in the triangle (a, b, c); false for a
// triangle without area.
bool Barycentric(const KPoint2& p, const KPoint2& a, const KPoint2& b, const KPoint2& c, float& wa, float& wb,
                 float& wc)
{
    // Twice the signed area of the triangle. The sign cancels in the divisions below, so either
    // winding gives the same weights.
    const float det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (det == 0.0f) return false;
    wa = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / det;
    wb = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / det;
    wc = 1.0f - wa - wb;
    return true;
}

// Both ends count as inside, so a point on an edge or corner of a cell's triangle is still found.
inline bool InUnit(float w) { return w >= 0.0f && w <= 1.0f; }

}  // namespace

// The three grids start as identity, so they hold all 1681 points before the first drag.
KDisplayStencilObj::KDisplayStencilObj(KNode* n)
    : node(n), gridA(IdentityGrid()), gridB(IdentityGrid()), gridC(IdentityGrid()), weights(kGridPoints, 0.0f)
{
}

KDisplayStencilObj::~KDisplayStencilObj() = default;

KDisplayStencilObj::Grid KDisplayStencilObj::IdentityGrid()
{
    Grid g(kGridPoints);
    for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j) g[At(i, j)] = KPoint2(kGridStep * i, kGridStep * j);
    return g;
}

void KDisplayStencilObj::Reset() { gridA = IdentityGrid(); }

void KDisplayStencilObj::Undo()
{
    // back() on an empty vector is undefined, so this check has to come first.
    if (undoStack.empty()) return;
    gridA = std::move(undoStack.back());
    undoStack.pop_back();
}

void KDisplayStencilObj::GetHalfSizes(float& hx, float& hy)
{
    hx = 10.0f;
    hy = 10.0f;
}

KPoint3 KDisplayStencilObj::GetCorner(int k)
{
    const KPoint3 axis = GetAxis();
    KPoint3 right = GetRight(), up = GetUp();
    const KPoint3 centre = GetCenter();
    if (k < 0 || k > 3) return centre;
    if (node) {
        const float angle = GetStencilRotation(node) * kPi / 180.0f;
        RotateAroundAxis(axis, angle, right);
        RotateAroundAxis(axis, angle, up);
    }
    float hx = 10.0f, hy = 10.0f;
    GetHalfSizes(hx, hy);
    static const float sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, -1, 1};
    return centre + right * (sx[k] * hx) + up * (sy[k] * hy);
}

// Index 3 and any index out of range share the default case, unlike GetCorner, which answers the
// centre for a bad index.
KPoint2 KDisplayStencilObj::GetCornerTexCoord(int k)
{
    int tx = 1, ty = 1;
    GetStencilTiling(node, tx, ty);
    switch (k) {
    case 0: return KPoint2(static_cast<float>(tx), static_cast<float>(ty));
    case 1: return KPoint2(static_cast<float>(tx), 0.0f);
    case 2: return KPoint2(0.0f, 0.0f);
    default: return KPoint2(0.0f, static_cast<float>(ty));
    }
}

// Cell 41 is row 1, column 1; its corner 2 is grid point (2, 2), element 2 * 41 + 2 = 84.
int KDisplayStencilObj::CellCorner(int n, int k)
{
    const int row = n / kCellSide, col = n % kCellSide;
    static const int dr[4] = {0, 0, 1, 1}, dc[4] = {0, 1, 1, 0};
    return At(row + dr[k], col + dc[k]);
}

KPoint2 KDisplayStencilObj::CellTexCoord(int n, int k)
{
    const int g = CellCorner(n, k);
    const int i = g / kGridSide, j = g % kGridSide;
    // Texture coordinates run against the grid: point (0, 0) lies at frame corner 0 and gets (1,
    // 1), point (40, 40) gets (0, 0).
    return KPoint2(1.0f - kGridStep * i, 1.0f - kGridStep * j);
}

// The cell is split along the diagonal from corner 1 to corner 3. The weights of p in a warped
// triangle are applied to the unwarped texture coordinates of the same three corners. It reads
// grid A, so a drag in progress shows here only after WarpEnd.
bool KDisplayStencilObj::InverseWarp(int n, const KPoint2& p, KPoint2& st) const
{
    const KPoint2& g0 = gridA[CellCorner(n, 0)];
    const KPoint2& g1 = gridA[CellCorner(n, 1)];
    const KPoint2& g2 = gridA[CellCorner(n, 2)];
    const KPoint2& g3 = gridA[CellCorner(n, 3)];
    float a, b, c;
    if (Barycentric(p, g0, g1, g3, a, b, c) && InUnit(a) && InUnit(b) && InUnit(c)) {
        st = CellTexCoord(n, 0) * a + CellTexCoord(n, 1) * b + CellTexCoord(n, 3) * c;
        return true;
    }
    if (Barycentric(p, g2, g1, g3, a, b, c) && InUnit(a) && InUnit(b) && InUnit(c)) {
        st = CellTexCoord(n, 2) * a + CellTexCoord(n, 1) * b + CellTexCoord(n, 3) * c;
        return true;
    }
    return false;
}

void KDisplayStencilObj::WarpBegin(const KPoint3& centre, const KPoint3& rim1, const KPoint3& rim2)
{
    // Has to come before the first projection, which would otherwise use the frame cached earlier.
    ForgetFrame();
    KPoint2 grab;
    if (!ProjectToFrame(centre, grab)) return;
    grabPoint = grab;
    KPoint2 rim;
    // The second rim point is projected only when the first one misses the frame.
    if (ProjectToFrame(rim1, rim) || ProjectToFrame(rim2, rim)) {
        const KPoint2 d = rim - grabPoint;
        grabRadiusSquared = d.LengthSquared();
        grabRadius = d.Length();
    }
    // WarpDrag writes only the points it moves and WarpEnd copies the whole of B into A, so B must
    // start as a full copy.
    gridB = gridA;
    const KFalloffCache* falloff = GetNodeFalloff(node);
    for (int g = 0; g < kGridPoints; ++g) {
        const float d2 = (gridA[g] - grabPoint).LengthSquared();
        // Comparing squares spares the root for points outside the brush. Without a falloff cache
        // every weight is 0 and the drag moves nothing.
        if (grabRadiusSquared < d2)
            weights[g] = 0.0f;
        else
            weights[g] = falloff ? falloff->GetValue(std::sqrt(d2), grabRadius) : 0.0f;
    }
    // Pushed before anything moves, so one Undo takes back the whole drag.
    undoStack.push_back(gridA);
    if (node && GetNodeSculptMode(node) == eWarpSmooth) {
        // The smoothing target is worked out once here: five passes, each replacing an interior
        // point by the mean of its 3 x 3 neighbourhood. Border points are read but stay fixed.
        gridC = gridA;
        Grid previous;
        for (int pass = 0; pass < kSmoothPasses; ++pass) {
            // Each pass reads a copy, so that a point's mean does not mix in neighbours already
            // smoothed in the same pass.
            previous = gridC;
            for (int i = 1; i < kCellSide; ++i)
                for (int j = 1; j < kCellSide; ++j) {
                    KPoint2 sum(0.0f, 0.0f);
                    for (int di = -1; di <= 1; ++di)
                        for (int dj = -1; dj <= 1; ++dj) sum += previous[At(i + di, j + dj)];
                    gridC[At(i, j)] = sum * (1.0f / 9.0f);
                }
        }
    }
    dragging = true;
}

void KDisplayStencilObj::WarpDrag(const KPoint3& point)
{
    // A drag whose grab missed the frame began nothing: its grab, weights and grid B are those of
    // an earlier drag, perhaps one since undone.
    if (!dragging) return;
    KPoint2 hit;
    if (!ProjectToFrame(point, hit)) return;
    // Measured from the grab point, not from the last drag point. Every call starts again from
    // grid A, so the result depends on the current point and not on how many calls led to it.
    const KPoint2 delta = hit - grabPoint;
    const int mode = GetNodeSculptMode(node);
    // The loops leave out the outermost rows and columns, so the picture's edge stays where it is.
    for (int i = 1; i < kCellSide; ++i)
        for (int j = 1; j < kCellSide; ++j) {
            const int g = At(i, j);
            const float w = weights[g];
            // Written as a negation so that a weight that is not a number is skipped too.
            if (!(w >= kMinWeight)) continue;
            const KPoint2& a = gridA[g];
            switch (mode) {
            case eWarpMove: gridB[g] = Clamp01(a + delta * w); break;
            case eWarpTwist: {
                if (!(grabRadius > 0.0f)) break;  // no rim hit yet: no angle to turn by
                // At full weight, a sideways drag of one grab radius turns a point by half a turn,
                // and half a radius by a quarter.
                const float angle = w * delta.x * kPi / grabRadius;
                const KPoint2 r = a - grabPoint;
                const KPoint2 turned(std::cos(angle) * r.x - std::sin(angle) * r.y,
                                     std::sin(angle) * r.x + std::cos(angle) * r.y);
                gridB[g] = Clamp01(grabPoint + turned);
                break;
            }
            case eWarpPinch: {
                const KPoint2 u = (a - grabPoint).Normalized();
                // A positive delta.x pulls towards the grab point, a negative one pushes away.
                // With weight 0.25 and delta.x 0.1 the step is 0.5 * 0.1 * 0.5 = 0.025.
                const KPoint2 moved = a + u * (-std::sqrt(w) * delta.x * 0.5f);
                // A point never crosses the grab point: it stays where it is
                // when the step would carry it past.
                if ((moved - grabPoint).Normalized().Dot(u) > 0.0f) gridB[g] = Clamp01(moved);
                break;
            }
            case eWarpSmooth: {
                // The blend grows with the drag's length up to one grab radius: weight 0.5 at half
                // a radius gives 0.25, a quarter of the way to grid C.
                const float f = grabRadius > 0.0f ? w * std::min(1.0f, delta.Length() / grabRadius) : w;
                gridB[g] = Clamp01(a * (1.0f - f) + gridC[g] * f);
                break;
            }
            default: break;
            }
        }
}

void KDisplayStencilObj::WarpEnd()
{
    // Without a drag, grid B may be older than A, and copying it would bring back a warp already
    // undone.
    if (!dragging) return;
    dragging = false;
    gridA = gridB;
}

}  // namespace DorvantaSDK
