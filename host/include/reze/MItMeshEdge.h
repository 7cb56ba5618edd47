#pragma once
// Visits the edges of a mesh (all, or those of an edge component) in index order. Edge numbers
// are those of the mesh's unique edges in order of first appearance (polygon by polygon).
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MIntArray.h>
#include <reze/MObject.h>
#include <reze/MStatus.h>

class MItMeshEdge {
public:
    MItMeshEdge(const MObject& polyObject, MStatus* st = nullptr);
    MItMeshEdge(const MDagPath& polyObject, const MObject& component = MObject::kNullObj, MStatus* st = nullptr);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus reset();
    int index(MStatus* st = nullptr) const;
    int count(MStatus* st = nullptr) const;
    // End 0 or 1 of the edge: a mesh vertex index.
    int vertexId(int end, MStatus* st = nullptr) const;
    // The polygons that use the edge, ascending.
    MStatus getConnectedFaces(MIntArray& faces) const;
    int numConnectedFaces(MStatus* st = nullptr) const;

private:
    MObject mesh_;
    std::vector<int> list_;
    size_t pos_ = 0;
};
