#pragma once

#include <vector>

#include "core/foundation/KMat4.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "display/core/KStencilPointMap.h"

namespace DorvantaSDK {

class KIndexCache;
class KNode;

// The stencil's picture frame in world space, with what projecting a point
// into it needs precomputed: the plane (axis, centre and axis . centre),
// corners 0, 1 and 3, the edges e1 = corner 1 - corner 0 and
// e3 = corner 3 - corner 0 and their Gram values.
struct KStencilFrame {
    KPoint3 axis;
    KPoint3 centre;
    float planeConst = 0.0f;
    KPoint3 corner0, corner1, corner3;
    KPoint3 e1, e3;
    float e11 = 0.0f, e13 = 0.0f, e33 = 0.0f;
    float inv = 0.0f;
    bool usable = false;  // false for a frame without area

    void Set(const KPoint3& axis, const KPoint3& centre, const KPoint3& c0, const KPoint3& c1, const KPoint3& c3);
    // Frame coordinates (x from corner 0 towards corner 3, y towards
    // corner 1) of the point where the ray from eye through world point P
    // meets the frame; false when the ray runs parallel to the frame, the
    // frame lies behind the eye or the hit lies outside the frame (a hit on
    // an edge is inside).
    bool Hit(const KPoint3& eye, const KPoint3& P, KPoint2& xy) const;
};

// Everything one projection needs, copied on the main thread: the frame, the
// camera's eye point and the object-to-world matrix of the node. Project is
// a pure function of these, so every worker of a brush pass may call it at
// once.
class KStencilView : public KStencilPointMap {
public:
    KStencilFrame frame;
    KPoint3 eye;
    KMat4 objToWorld;
    bool Project(const KPoint3& p, KPoint2& xy) const override;
};

// Projection of the sculpt mesh's vertices into the stencil frame: one frame
// coordinate pair per vertex of the node's current level, (-100, -100) for a
// vertex that does not project into the frame. The brush passes read these
// values (and map further points through GetPointMap) to pick up the pattern
// behind the frame.
//
// The host side supplies the camera, the frame and the node (the slots after
// Project); the frame is asked for once and cached until Invalidate.
// Everything here runs on the main thread except GetPointMap's object, which
// the workers share read-only.
class KStencilProjection {
public:
    KStencilProjection();
    virtual ~KStencilProjection();

    // Projects every vertex of the node's current level (base plus sculpt
    // delta); false without a node, a mesh or vertices.
    virtual bool CalcAll();
    // Re-projects the marked vertices and empties the marks; vertices beyond
    // the value count are skipped. Values that do not match the current
    // level's vertex count are all projected anew.
    virtual bool CalcChanged();
    // Frame coordinates of an object-space point of the node's mesh.
    virtual bool Project(const KPoint3& p, KPoint2& xy);

    // The node whose mesh is projected; null while there is none.
    virtual KNode* GetProjectionNode() const = 0;
    // The frame's axis, centre and corners 0 to 3 in world space.
    virtual bool GetFrame(KPoint3& axis, KPoint3& centre, KPoint3 corners[4]) = 0;
    // The camera's eye point and the node's object-to-world matrix.
    virtual bool GetView(KPoint3& eye, KMat4& objToWorld) = 0;
    // Makes the picture seen through the frame (with any warp baked into it) the current texture
    // of texture unit `unit`, for painting through the projection; false when the host side has
    // no such picture, and the painter then uses the pattern's own.
    virtual bool BindPaintTexture(int unit) { (void)unit; return false; }

    // Adds vertex i to the vertices CalcChanged re-projects.
    void MarkVertex(int i);
    // Clears both cached-state flags: the frame is asked for again and the
    // values count as stale until the next CalcAll or CalcChanged.
    void Invalidate();
    // True only while both the values and the frame are current.
    bool IsCurrent() const { return valuesValid && frameCached; }
    bool AreValuesValid() const { return valuesValid; }
    bool IsFrameCached() const { return frameCached; }

    // Stencil coordinates of vertex i; false (with u negative) when it has
    // none.
    bool GetCoords(int i, KPoint2& uv) const;
    const KPoint2* GetValues() const { return values.empty() ? nullptr : values.data(); }
    int GetValueCount() const { return static_cast<int>(values.size()); }
    const KIndexCache* GetMarked() const { return marked; }

    // Takes the view and the frame (caching the frame) into a read-only
    // object that the brush workers may share; null when the host cannot
    // give a view or a frame. Main thread; valid until the next call.
    const KStencilPointMap* GetPointMap();

    static const KPoint2 kOutside;

protected:
    // Copies the frame (asked for and cached when not cached) and the view.
    bool TakeView(KStencilView& view);

    KStencilFrame frame;
    bool valuesValid = false;
    bool frameCached = false;
    std::vector<KPoint2> values;
    KIndexCache* marked;
    KStencilView pointMap;

private:
    KStencilProjection(const KStencilProjection&) = delete;
    KStencilProjection& operator=(const KStencilProjection&) = delete;
};

}  // namespace DorvantaSDK
