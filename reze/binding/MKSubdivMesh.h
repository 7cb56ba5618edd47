#pragma once

#include <cstdint>
#include <vector>

#include <reze/MFloatPointArray.h>
#include <reze/MIntArray.h>
#include <reze/MObject.h>

#include "core/foundation/int_array.h"
#include "core/subdiv/KQuad.h"
#include "core/subdiv/KSubdivMesh.h"

class MDataHandle;

// Per host polygon, in host polygon order, the numbers of the core
// triangles made from it, ascending; empty for a polygon that gave none.
typedef std::vector<std::vector<int32_t>> MKPoly2Faces;

// A subdivided mesh that comes from a host mesh and goes back to the host.
//
// Reading (MKSubdivMesh.cpp): the base is the host mesh in the shared
// triangle numbering (MKHostTriangles), with boundary bits on the edges of
// the source polygons and diagonal bits on the edges inside them.
//
// Output (MKSubdivMeshOutput.cpp): one level becomes a host mesh whose
// triangles are paired back into quads ("coupling"): two triangles across a
// diagonal, or across another edge inside a source polygon, make one quad;
// the rest stay triangles. The output lists the Q quads first, in the order
// of their pairs, then the T lone triangles; UV sets and object groups
// follow that polygon order. The coupling is kept until a level with another
// face count is asked for.
class MKSubdivMesh : public DorvantaSDK::KSubdivMesh {
public:
    MKSubdivMesh();
    // Reads the host mesh, fills the polygon map (which must be empty; it is
    // sized to the polygon count) and labels every base vertex with the unit
    // axis of the first triangle corner that reaches it. An object that is
    // not a mesh, or that the core cannot take, gives an empty mesh.
    MKSubdivMesh(const MObject& hostMesh, MKPoly2Faces& poly2Faces);
    // The same without the polygon map and without corner labels.
    explicit MKSubdivMesh(const MObject& hostMesh);
    MKSubdivMesh(const MKSubdivMesh& other);
    explicit MKSubdivMesh(const DorvantaSDK::KSubdivMesh& other);
    ~MKSubdivMesh() override;

    // ------------------------------------------------------------ coupling
    // Pairs the faces of a level (-1: the finest) into the coupled and lone
    // lists. False only when a work array cannot be had.
    bool sortTriFacesForCoupling(int level);
    // The same over the mesh's own face view (its current level).
    bool sortTriFacesForCoupling();
    // The quad of coupled pair q on a level: corners A[e+1], A[e+2], A[e]
    // and the corner of B off the shared edge; source faces A and B. A pair
    // that shares no edge gives A's corners with its first corner twice; a
    // pair the lists do not hold (for this level) gives an empty record.
    DorvantaSDK::KQuad GetCoupledQuad(int q, int level) const;
    DorvantaSDK::KQuad GetCoupledQuad(int q) const;

    const int_array& GetCoupledList() const { return m_coupled; }
    const int_array& GetLoneList() const { return m_lone; }

    // ------------------------------------------------------------ output
    // The arrays of a host mesh of one level (-1: the finest): points,
    // polygon counts and connects, quads first when asked. False when the
    // level has no vertices or faces, or the coupling fails.
    bool GetMeshArrays(MFloatPointArray& points, MIntArray& polygonCounts, MIntArray& polygonConnects,
                       int level, bool quads);
    // Makes new host mesh data holding the level and sets it on the handle.
    // faceToPolygon, when given, receives per face of the level the number
    // of the output polygon holding it. False when the input is not a mesh,
    // the level is empty, the coupling fails (the handle is untouched then)
    // or the host refuses the mesh (the new data is on the handle already).
    bool CreateMeshData(const MObject& inputMesh, MDataHandle& output, int level, bool quads,
                        std::vector<int>* faceToPolygon = nullptr);
    // The same, answering the new data instead of setting it on a handle;
    // null when nothing was made.
    MObject CreateMeshDataObject(const MObject& inputMesh, int level, bool quads,
                                 std::vector<int>* faceToPolygon = nullptr, bool* created = nullptr);

    // The four corners of the quad made of triangles a and b (vertex or UV
    // index triples): a[e+1], a[e+2], a[e] and the corner of b off their
    // shared edge (the first edge of a, in either direction in b). False
    // when they share no edge.
    static bool QuadFromPair(const int32_t a[3], const int32_t b[3], int32_t out[4]);

    // The level a caller means: -1 is the finest.
    int ResolveLevel(int level) const { return level == -1 ? GetLevelCount() - 1 : level; }

private:
    MKSubdivMesh& operator=(const MKSubdivMesh&) = delete;

    void ReadHostMesh(const MObject& hostMesh, MKPoly2Faces* poly2Faces);
    // Pairs faces[0 .. count) in the lists.
    bool Couple(const DorvantaSDK::KMeshFace* faces, int faceCount, int vertCount);
    // The polygon counts and connects of faces[0 .. count) from the lists.
    bool FillPolygons(const DorvantaSDK::KMeshFace* faces, int faceCount, int level, bool quads,
                      std::vector<int>* faceToPolygon);

    // Points, counts and connects of a level; false for an empty level or a
    // failed coupling.
    bool FillArrays(int level, bool quads, MFloatPointArray& points, std::vector<int>* faceToPolygon);

    MIntArray m_polygonCounts;
    MIntArray m_polygonConnects;
    int_array m_coupled;
    int_array m_lone;
};
