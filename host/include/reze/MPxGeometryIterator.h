#pragma once
// Base of a plug-in shape's iterator over its points: the host walks a shape's geometry through
// it (to frame it, for instance), a point at a time, in the shape's own space.
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MPoint.h>

class MPxGeometryIterator {
public:
    MPxGeometryIterator(void* userGeometry, MObjectArray&) : geometry_(userGeometry) {}
    MPxGeometryIterator(void* userGeometry, MObject&) : geometry_(userGeometry) {}
    virtual ~MPxGeometryIterator() = default;

    virtual bool isDone() const { return current_ >= maxPoints_; }
    virtual void next() { ++current_; }
    virtual void reset() { current_ = 0; }
    virtual MPoint point() const { return MPoint(); }
    virtual void setPoint(const MPoint&) const {}
    virtual int iteratorCount() const { return maxPoints_; }
    virtual bool hasPoints() const { return true; }

    int index() const { return current_; }
    int currentPoint() const { return current_; }
    void setCurrentPoint(int i) { current_ = i; }
    int maxPoints() const { return maxPoints_; }
    void setMaxPoints(int n) { maxPoints_ = n; }
    void* geometry() const { return geometry_; }

private:
    void* geometry_;
    int current_ = 0;
    int maxPoints_ = 0;
};
