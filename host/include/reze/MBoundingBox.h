/*
 * Keeps two corners and a flag that says whether they count yet. The flag alone decides emptiness,
 * since a box around one point also has width, height and depth 0.
 */
#pragma once
// Axis-aligned box; empty until the first point is added.
#include <reze/MPoint.h>

class MMatrix;

class MBoundingBox {
public:
    MBoundingBox() = default;
    MBoundingBox(const MPoint& a, const MPoint& b);

    void clear() { empty_ = true; min_ = max_ = MPoint(); }
    void expand(const MPoint& p);
    void expand(const MBoundingBox& b);
    void transformUsing(const MMatrix& m);
    bool contains(const MPoint& p) const;
    bool intersects(const MBoundingBox& b, double tol = 0.0) const;
    double width() const { return empty_ ? 0.0 : max_.x - min_.x; }
    double height() const { return empty_ ? 0.0 : max_.y - min_.y; }
    double depth() const { return empty_ ? 0.0 : max_.z - min_.z; }
    // The midpoint of the corners: x from -1 to 3 gives 1. It does not consult empty_, so test
    // isEmpty() first.
    MPoint center() const { return MPoint((min_.x + max_.x) * 0.5, (min_.y + max_.y) * 0.5, (min_.z + max_.z) * 0.5); }
    MPoint min() const { return min_; }
    MPoint max() const { return max_; }
    bool isEmpty() const { return empty_; }

private:
    MPoint min_, max_;
    bool empty_ = true;
};
