#pragma once
// Function set of polygon meshes: a mesh shape node, a DAG path to one, or a mesh data value.
//
// Polygons keep their vertex loops exactly as given. Triangle k of a polygon is the fan
// triangle (corner 0, corner k+1, corner k+2).
#include <reze/MFnDagNode.h>
#include <reze/MColorArray.h>
#include <reze/MFloatArray.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFloatVectorArray.h>
#include <reze/MIntArray.h>
#include <reze/MObjectArray.h>
#include <reze/MPointArray.h>
#include <reze/MSpace.h>
#include <reze/MStringArray.h>
#include <reze/MVector.h>

class MDGModifier;

class MFnMesh : public MFnDagNode {
public:
    enum MColorRepresentation { kAlpha = 1, kRGB = 3, kRGBA = 4 };

    MFnMesh() = default;
    MFnMesh(const MObject& o, MStatus* st = nullptr);
    MFnMesh(const MDagPath& path, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kMesh; }
    MStatus setObject(const MObject& o) override;
    MStatus setObject(const MDagPath& path) override;

    // Makes a mesh. 'parentOrOwner': a mesh data value (filled and returned), a transform (a new
    // shape goes under it and is returned) or null (a new transform and shape; the transform is
    // returned). Fails on counts that disagree or indices out of range, changing nothing.
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   const MObject& parentOrOwner = MObject::kNullObj, MStatus* st = nullptr);
    MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   const MObject& parentOrOwner = MObject::kNullObj, MStatus* st = nullptr);
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects, const MFloatArray& uArray,
                   const MFloatArray& vArray, const MObject& parentOrOwner = MObject::kNullObj,
                   MStatus* st = nullptr);
    // A copy of another mesh under the owner (rules as create).
    MObject copy(const MObject& source, const MObject& parentOrOwner = MObject::kNullObj, MStatus* st = nullptr);

    // ---------------------------------------------------------------- counts and topology
    int numVertices(MStatus* st = nullptr) const;
    int numPolygons(MStatus* st = nullptr) const;
    int numEdges(MStatus* st = nullptr) const;
    int numFaceVertices(MStatus* st = nullptr) const;
    int polygonVertexCount(int polygonId, MStatus* st = nullptr) const;
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getEdgeVertices(int edgeId, int vertexList[2]) const;
    // An edge's smoothing: a smooth edge blends the shading of its polygons, a hard one does not
    // (every edge is smooth until set otherwise).
    MStatus setEdgeSmoothing(int edgeId, bool smooth = true);
    bool isEdgeSmooth(int edgeId, MStatus* st = nullptr) const;
    MStatus getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const;
    MStatus getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const;
    bool isPolygonConvex(int faceIndex, MStatus* st = nullptr) const;

    // ---------------------------------------------------------------- points and normals
    MStatus getPoints(MPointArray& vertexArray, MSpace::Space space = MSpace::kObject) const;
    MStatus getPoints(MFloatPointArray& vertexArray, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoints(const MPointArray& vertexArray, MSpace::Space space = MSpace::kObject);
    MStatus setPoints(const MFloatPointArray& vertexArray, MSpace::Space space = MSpace::kObject);
    MStatus getPoint(int vertexId, MPoint& pos, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoint(int vertexId, const MPoint& pos, MSpace::Space space = MSpace::kObject);
    const float* getRawPoints(MStatus* st = nullptr);
    MStatus getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space = MSpace::kObject) const;
    MStatus getVertexNormal(int vertexId, bool angleWeighted, MVector& normal,
                            MSpace::Space space = MSpace::kObject) const;
    MStatus getNormals(MFloatVectorArray& normals, MSpace::Space space = MSpace::kObject) const;
    MStatus getTriangleOffsets(MIntArray& triangleCounts, MIntArray& triangleIndices) const;
    MStatus updateSurface() { return MStatus::kSuccess; }
    MStatus syncObject() { return MStatus::kSuccess; }

    // ---------------------------------------------------------------- UV sets
    int numUVSets(MStatus* st = nullptr) const;
    int numUVs(MStatus* st = nullptr) const;
    int numUVs(const MString& setName, MStatus* st = nullptr) const;
    MStatus getUVSetNames(MStringArray& names) const;
    MString currentUVSetName(MStatus* st = nullptr, int instance = -1) const;
    MStatus getCurrentUVSetName(MString& name, int instance = -1) const;
    MStatus setCurrentUVSetName(const MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    // Both add a named, empty UV set; a taken name fails.
    MString createUVSetWithName(const MString& name, MDGModifier* modifier = nullptr, MStatus* st = nullptr);
    MStatus createUVSet(MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    MStatus createUVSetDataMesh(MString& name);
    MStatus createUVSetDataMeshWithName(const MString& name) { MString n(name); return createUVSetDataMesh(n); }
    MStatus deleteUVSet(const MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    MStatus copyUVSet(const MString& from, MString& to, MDGModifier* modifier = nullptr);
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = nullptr) const;
    MStatus setUVs(const MFloatArray& uArray, const MFloatArray& vArray, const MString* uvSet = nullptr);
    MStatus getUV(int uvId, float& u, float& v, const MString* uvSet = nullptr) const;
    MStatus setUV(int uvId, float u, float v, const MString* uvSet = nullptr);
    MStatus clearUVs(const MString* uvSet = nullptr);
    // Per polygon: how many UVs it has (0 or its vertex count), then the UV ids of its corners.
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds, const MString* uvSet = nullptr);
    MStatus assignUV(int polygonId, int vertexIndex, int uvId, const MString* uvSet = nullptr);
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet = nullptr) const;
    MStatus getPolygonUVid(int polygonId, int vertexIndex, int& uvId, const MString* uvSet = nullptr) const;
    MStatus getPolygonUV(int polygonId, int vertexIndex, float& u, float& v, const MString* uvSet = nullptr) const;

    // ---------------------------------------------------------------- colour sets
    int numColorSets(MStatus* st = nullptr) const;
    int numColors(MStatus* st = nullptr) const;
    int numColors(const MString& colorSet, MStatus* st = nullptr) const;
    MStatus getColorSetNames(MStringArray& names) const;
    MString currentColorSetName(int instance = -1, MStatus* st = nullptr) const;
    MStatus getCurrentColorSetName(MString& name, int instance = -1) const;
    MStatus setCurrentColorSetName(const MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    MString createColorSetWithName(const MString& name, MDGModifier* modifier = nullptr, MStatus* st = nullptr);
    MStatus createColorSet(MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    MStatus createColorSetDataMesh(const MString& name, bool clamped = false, MColorRepresentation rep = kRGBA);
    MStatus deleteColorSet(const MString& name, MDGModifier* modifier = nullptr, int instance = -1);
    MStatus getColors(MColorArray& colors, const MString* colorSet = nullptr,
                      const MColor* defaultUnsetColor = nullptr) const;
    MStatus setColors(const MColorArray& colors, const MString* colorSet = nullptr, MColorRepresentation rep = kRGBA);
    MStatus assignColors(const MIntArray& colorIds, const MString* colorSet = nullptr);
    MStatus getColorIndex(int polygonId, int vertexIndex, int& colorId, const MString* colorSet = nullptr) const;
    MStatus assignColor(int polygonId, int vertexIndex, int colorId, const MString* colorSet = nullptr);
    // One colour on every corner of the polygon (the current set; "colorSet1" is made when there is none).
    MStatus setFaceColor(const MColor& color, int faceIndex, MColorRepresentation rep = kRGBA);
    // One colour per face-vertex of each listed vertex (the current set; made when there is none).
    MStatus setVertexColors(const MColorArray& colors, const MIntArray& vertexList, MDGModifier* modifier = nullptr,
                            MColorRepresentation rep = kRGBA);
    MStatus setVertexColor(const MColor& color, int vertexId, MDGModifier* modifier = nullptr,
                           MColorRepresentation rep = kRGBA);
    MStatus setFaceVertexColors(const MColorArray& colors, const MIntArray& faceList, const MIntArray& vertexList,
                                MDGModifier* modifier = nullptr, MColorRepresentation rep = kRGBA);
    // One colour per face-vertex, in face-vertex order; unset corners get the default (-1,-1,-1,-1).
    MStatus getFaceVertexColors(MColorArray& colors, const MString* colorSet = nullptr,
                                const MColor* defaultUnsetColor = nullptr) const;
    // One colour per vertex: the average of its face-vertex colours.
    MStatus getVertexColors(MColorArray& colors, const MString* colorSet = nullptr,
                            const MColor* defaultUnsetColor = nullptr) const;
    bool displayColors(MStatus* st = nullptr) const;
    MStatus setDisplayColors(bool on);

    // ---------------------------------------------------------------- shading
    // The shading groups of the instance and, per polygon, the index of its group (-1 for none).
    MStatus getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const;

private:
    MObject makeMesh(const std::vector<MPoint>& pts, const MIntArray& counts, const MIntArray& connects,
                     const MObject& parentOrOwner, MStatus* st);
    MMatrix worldMatrix() const;
    // The geometry the set is attached to, or the owner data value / node.
    MObject target_;
};
