#pragma once
// Visits the points of a geometry value (or of a mesh node) in index order.
#include <vector>
#include <reze/MDataHandle.h>
#include <reze/MDagPath.h>
#include <reze/MObject.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include <reze/MSpace.h>
#include <reze/MStatus.h>
#include <reze/MVector.h>

class MItGeometry {
public:
    MItGeometry(MDataHandle& dataHandle, unsigned int groupId, bool readOnly = true, MStatus* st = nullptr);
    MItGeometry(MDataHandle& dataHandle, bool readOnly = true, MStatus* st = nullptr);
    MItGeometry(const MObject& dagObject, MStatus* st = nullptr);
    MItGeometry(const MDagPath& dagPath, MStatus* st = nullptr);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus reset();
    int index(MStatus* st = nullptr) const;
    int count(MStatus* st = nullptr) const;
    int exactCount(MStatus* st = nullptr) const { return count(st); }
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MStatus setPosition(const MPoint& p, MSpace::Space space = MSpace::kObject);
    MVector normal(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    float weight(MStatus* st = nullptr) const;
    MStatus allPositions(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MStatus setAllPositions(const MPointArray& points, MSpace::Space space = MSpace::kObject);

private:
    void bind(const MObject& geometry, bool readOnly);
    MObject geom_;
    bool readOnly_ = true;
    // The points visited: all of them, or those of the object group named by the group id.
    std::vector<int> indices_;
    size_t pos_ = 0;
};
