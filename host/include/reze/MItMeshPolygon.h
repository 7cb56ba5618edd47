/*
 * Iterates over the polygons of one mesh and answers questions about the current one, such as its
 * corners, normal, triangles, UVs and neighbours. A loop tests isDone, queries the polygon and
 * then calls next; the queries take no polygon number because they rely on that position. Corner
 * arguments count within the polygon, not across the mesh.
 */
#pragma once
// Visits the polygons of a mesh (all, or those of a polygon component) in index order.
// Triangle k of a polygon is the fan triangle (corner 0, corner k+1, corner k+2).
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MFloatArray.h>
#include <reze/MIntArray.h>
#include <reze/MObject.h>
#include <reze/MPointArray.h>
#include <reze/MSpace.h>
#include <reze/MString.h>
#include <reze/MVector.h>

class MItMeshPolygon {
public:
    MItMeshPolygon(const MObject& polyObject, MStatus* st = nullptr);
    MItMeshPolygon(const MDagPath& polyObject, const MObject& component = MObject::kNullObj, MStatus* st = nullptr);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus reset();
    unsigned int index(MStatus* st = nullptr) const;
    int count(MStatus* st = nullptr) const;
    MStatus setIndex(int index, int& prevIndex);
    unsigned int polygonVertexCount(MStatus* st = nullptr) const;
    int vertexIndex(int corner, MStatus* st = nullptr) const;
    MStatus getVertices(MIntArray& vertices) const;
    MPoint point(int corner, MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    MPoint center(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MStatus getNormal(MVector& normal, MSpace::Space space = MSpace::kObject) const;
    // A fan over n corners has n - 2 triangles: five corners give (0, 1, 2), (0, 2, 3) and (0, 3,
    // 4), so k runs from 0 to 2.
    MStatus numTriangles(int& triangles) const;
    bool hasValidTriangulation(MStatus* st = nullptr) const;
    // The triangle's points and its three mesh-wide vertex indices.
    MStatus getTriangle(int k, MPointArray& points, MIntArray& vertexList, MSpace::Space space = MSpace::kObject) const;
    MStatus getTriangles(MPointArray& points, MIntArray& vertexList, MSpace::Space space = MSpace::kObject) const;
    bool hasUVs(MStatus* st = nullptr) const;
    bool hasUVs(const MString& uvSet, MStatus* st = nullptr) const;
    MStatus getUVIndex(int corner, int& index, const MString* uvSet = nullptr) const;
    MStatus getUV(int corner, float uv[2], const MString* uvSet = nullptr) const;
    MStatus getUVs(MFloatArray& u, MFloatArray& v, const MString* uvSet = nullptr) const;
    MStatus getEdges(MIntArray& edges) const;
    MStatus getConnectedFaces(MIntArray& faces) const;
    bool hasColor(MStatus* st = nullptr) const;

private:
    MMatrix world() const;
    MObject mesh_;
    MDagPath path_;
    // Only the MDagPath constructor is handed a path; this flag records whether path_ can be used.
    bool hasPath_ = false;
    std::vector<int> list_;
    size_t pos_ = 0;
};
