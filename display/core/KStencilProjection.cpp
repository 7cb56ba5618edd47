/*
 * Projects the vertices of a sculpt mesh through the camera's eye onto the stencil's rectangle and
 * keeps one coordinate pair per vertex. A point goes from object to world space in KStencilView,
 * and KStencilFrame then intersects the ray from the eye with the frame. TakeView comes before any
 * projection: it copies the cached frame and a freshly requested view into one object, so that the
 * loops read no host state. CalcAll fills the whole value array on the workers, while CalcChanged
 * visits just the marked vertices and falls back to CalcAll when the vertex count differs.
 */
#include "display/core/KStencilProjection.h"

#include <cmath>

#include "core/foundation/KIndexCache.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/KPoint4.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/core/KDisplaySources.h"

namespace DorvantaSDK {

const KPoint2 KStencilProjection::kOutside(-100.0f, -100.0f);

// ------------------------------------------------------------------ frame

void KStencilFrame::Set(const KPoint3& a, const KPoint3& c, const KPoint3& c0, const KPoint3& c1, const KPoint3& c3)
{
    axis = a;
    centre = c;
    planeConst = a.Dot(c);
    corner0 = c0;
    corner1 = c1;
    corner3 = c3;
    e1 = c1 - c0;
    e3 = c3 - c0;
    e11 = e1.Dot(e1);
    e13 = e1.Dot(e3);
    e33 = e3.Dot(e3);
    // The determinant is the squared area spanned by e1 and e3: perpendicular edges of length 2
    // and 4 give 4 * 16 - 0 = 64.
    const float det = e11 * e33 - e13 * e13;
    // A frame without area (a zero size or collapsed corners) has no frame
    // coordinates: it projects nothing instead of handing out infinities.
    usable = det != 0.0f && std::isfinite(det);
    inv = usable ? 1.0f / det : 0.0f;
}

bool KStencilFrame::Hit(const KPoint3& E, const KPoint3& P, KPoint2& xy) const
{
    if (!usable) return false;
    const KPoint3 D = P - E;
    const float den = axis.Dot(D);
    if (den == 0.0f) return false;
    // The ray is E + D * t with t = 1 at P. The axis need not have unit length, since its scale
    // cancels in the quotient.
    const float t = -(axis.Dot(E) - planeConst) / den;
    // Written as a negation so that a NaN t is rejected too.
    if (!(t >= 0.0f)) return false;
    const KPoint3 H = E + D * t;
    if ((H - corner0).Dot(e1) < 0.0f || (H - corner1).Dot(-e1) < 0.0f || (H - corner0).Dot(e3) < 0.0f ||
        (H - corner3).Dot(-e3) < 0.0f)
        return false;
    const KPoint3 w = H - corner0;
    const float a = w.Dot(e1), b = w.Dot(e3);
    // Solves w = y * e1 + x * e3 from its two dot products. With e1 = (0, 2, 0), e3 = (4, 0, 0)
    // and w = (1, 1, 0), a = 2 and b = 4, so x = 4 * 4 / 64 = 0.25 and y = 2 * 16 / 64 = 0.5.
    xy.x = (e11 * b - a * e13) * inv;
    xy.y = (a * e33 - e13 * b) * inv;
    // A NaN hit passes the edge tests above, because its comparisons are all false; it is stopped
    // here.
    return std::isfinite(xy.x) && std::isfinite(xy.y);
}

bool KStencilView::Project(const KPoint3& p, KPoint2& xy) const
{
    KPoint4 q = objToWorld.TransformPoint4(KPoint4(p.x, p.y, p.z, 1.0f));
    if (q.w != 1.0f) {
        // A zero w is a point at infinity, which has no position to aim the ray at.
        if (q.w == 0.0f) return false;
        q.x /= q.w, q.y /= q.w, q.z /= q.w;
    }
    return frame.Hit(eye, KPoint3(q.x, q.y, q.z), xy);
}

// ------------------------------------------------------------- projection

KStencilProjection::KStencilProjection() : marked(new KIndexCache()) {}

KStencilProjection::~KStencilProjection() { delete marked; }

void KStencilProjection::MarkVertex(int i) { marked->Insert(i); }

void KStencilProjection::Invalidate()
{
    valuesValid = false;
    frameCached = false;
}

bool KStencilProjection::GetCoords(int i, KPoint2& uv) const
{
    if (i < 0 || i >= GetValueCount()) {
        uv = kOutside;
        return false;
    }
    uv = values[i];
    // The sign of x doubles as the validity flag: kOutside stores -100 there.
    return uv.x >= 0.0f;
}

bool KStencilProjection::TakeView(KStencilView& view)
{
    if (!frameCached) {
        KPoint3 axis, centre, corners[4];
        if (!GetFrame(axis, centre, corners)) return false;
        frame.Set(axis, centre, corners[0], corners[1], corners[3]);
        // Set only after GetFrame succeeds, so a failed request is repeated on the next call.
        frameCached = true;
    }
    if (!GetView(view.eye, view.objToWorld)) return false;
    view.frame = frame;
    return true;
}

bool KStencilProjection::Project(const KPoint3& p, KPoint2& xy)
{
    KStencilView view;
    return TakeView(view) && view.Project(p, xy);
}

const KStencilPointMap* KStencilProjection::GetPointMap()
{
    return TakeView(pointMap) ? &pointMap : nullptr;
}

namespace {

// The level whose vertices are projected: the sculpt object's current one,
// and the sculpt delta's matching level (missing offsets count as zero).
struct Levels {
    KSubdivMeshI* mesh = nullptr;
    KSubdivMeshI* delta = nullptr;
    int count = 0;

    explicit Levels(KNode* node)
    {
        GetSculptLevelMeshes(node, mesh, delta);
        count = mesh ? mesh->GetVertCount() : 0;
    }
    KPoint3 Position(int i) const
    {
        KPoint3 p = *mesh->GetVert(i);
        if (delta && i < delta->GetVertCount()) p += *delta->GetVert(i);
        return p;
    }
};

}  // namespace

bool KStencilProjection::CalcAll()
{
    Levels levels(GetProjectionNode());
    if (levels.count <= 0) return false;
    // Filled before the view is requested: without a view every vertex counts as outside, and the
    // calculation still succeeds.
    values.assign(static_cast<size_t>(levels.count), kOutside);
    KStencilView view;
    if (TakeView(view)) {
        KPoint2* out = values.data();
        // Each index writes its own element and the vector is not resized meanwhile, so the
        // workers need no lock. A failed Project may already have written non-finite coordinates,
        // hence the reset to kOutside.
        KParallelFor(levels.count, 4096, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                if (!view.Project(levels.Position(i), out[i])) out[i] = kOutside;
        });
    }
    valuesValid = true;
    return true;
}

namespace {

class KCalcProjCallback : public KIndexCache::NodeCallback {
public:
    KCalcProjCallback(const KStencilView* view, const Levels& levels, std::vector<KPoint2>& values)
        : view(view), levels(levels), values(values)
    {
    }
    bool Visit(int32_t* index) override
    {
        const int i = *index;
        if (i < 0 || i >= static_cast<int>(values.size()) || i >= levels.count) return true;
        if (!view || !view->Project(levels.Position(i), values[i])) values[i] = KStencilProjection::kOutside;
        return true;
    }

private:
    const KStencilView* view;
    const Levels& levels;
    std::vector<KPoint2>& values;
};

}  // namespace

bool KStencilProjection::CalcChanged()
{
    Levels levels(GetProjectionNode());
    if (!levels.mesh) {
        marked->Clear();
        return false;
    }
    // Values of another level (or none yet) cannot be patched vertex by
    // vertex; left as they are they would count as current.
    if (GetValueCount() != levels.count) {
        marked->Clear();
        return CalcAll();
    }
    KStencilView view;
    const bool hasView = TakeView(view);
    // Without a view the marked vertices become kOutside, and the unmarked ones keep their values.
    KCalcProjCallback calc(hasView ? &view : nullptr, levels, values);
    marked->ForEach(calc);
    marked->Clear();
    valuesValid = true;
    return true;
}

}  // namespace DorvantaSDK
