#pragma once
// Visits the vertices of a mesh (all, or those of a vertex component) in index order.
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MColor.h>
#include <reze/MIntArray.h>
#include <reze/MString.h>
#include <reze/MObject.h>
#include <reze/MPoint.h>
#include <reze/MSpace.h>
#include <reze/MVector.h>

class MItMeshVertex {
public:
    MItMeshVertex(const MObject& polyObject, MStatus* st = nullptr);
    MItMeshVertex(const MDagPath& polyObject, const MObject& component = MObject::kNullObj, MStatus* st = nullptr);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus reset();
    int index(MStatus* st = nullptr) const;
    int count(MStatus* st = nullptr) const;
    MStatus setIndex(int index, int& prevIndex);
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MStatus setPosition(const MPoint& p, MSpace::Space space = MSpace::kObject);
    MStatus getNormal(MVector& normal, MSpace::Space space = MSpace::kObject) const;
    MStatus getConnectedFaces(MIntArray& faces) const;
    MStatus getConnectedVertices(MIntArray& vertices) const;
    MStatus getConnectedEdges(MIntArray& edges) const;
    MStatus numConnectedFaces(int& n) const;
    MStatus getUVIndices(MIntArray& uvIds, const MString* uvSet = nullptr) const;
    bool onBoundary(MStatus* st = nullptr) const;
    // Colours of the vertex in a colour set (the current one when none is named): whether any
    // face-vertex of it has one, and their average.
    bool hasColor(MStatus* st = nullptr) const;
    MStatus getColor(MColor& color, const MString* colorSet = nullptr) const;

private:
    MMatrix world() const;
    MObject mesh_;
    MDagPath path_;
    bool hasPath_ = false;
    std::vector<int> list_;
    size_t pos_ = 0;
};
