#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KPoint3.h"
#include "maps/core/KMapFrames.h"

namespace DorvantaSDK {

class KDisplayCache;
class KMapRaster;
class KMesh;
class KMeshNormals;
class KProgressCallback;
class KSubdivMesh;
class KUVChannel;

// A normal map: per texel of a UV layout, the normal of the sculpted mesh.
// In object space the sculpted vertex normals of the current level are
// blended over that level's UV triangles. In tangent space a coarser
// sculpted level (the low mesh) is rasterised over its own UVs; from each
// sample two rays along the low normal find the nearest point of the
// sculpted current level (the high mesh), whose normal is expressed in the
// low mesh's tangent frame. Texels no face writes keep (0, 0, 0); a texel
// several faces reach keeps the last face's value.
//
// SetMeshes comes before either bake; SetLowMesh and SetLowUVChannel serve
// the tangent space, SetUVChannel the object space. The UV sets, the low
// mesh and the selection belong to the caller.
class KNormalMap {
public:
    KNormalMap();
    virtual ~KNormalMap();
    KNormalMap(const KNormalMap&) = delete;
    KNormalMap& operator=(const KNormalMap&) = delete;

    // Zeroed normals for width x height texels; none for a side of 0 or a
    // size past the largest map (the size is then 0).
    virtual void Allocate(unsigned width, unsigned height);
    // The subdivided mesh and its sculpt delta (both non-null): the display
    // cache that gives the sculpted normals, and the high mesh (every vertex
    // up to the current level plus its delta, the current level's faces).
    virtual void SetMeshes(KSubdivMesh* mesh, KSubdivMesh* delta);
    virtual void SetLowMesh(KMesh* mesh);
    virtual void SetUVChannel(const KUVChannel* channel) { m_uvs = channel; }
    virtual void SetLowUVChannel(const KUVChannel* channel) { m_lowUVs = channel; }
    virtual void SetTangentSpace(bool on) { m_tangentSpace = on; }
    virtual void SetSampleCount(unsigned count) { m_sampleCount = count; }
    virtual void SetAnimated(bool on) { m_animated = on; }
    virtual void SetRange(int first, int last);
    virtual void SetSelection(bool selectedOnly, const unsigned char* selection);
    virtual bool BakeAndWrite() = 0;
    // BakeTangentSpace or BakeObjectSpace; false with GetBakeError telling why.
    virtual bool Bake();
    virtual bool Write(int frame) = 0;
    virtual KProgressCallback* CreateProgress() = 0;

    bool BakeObjectSpace();
    bool BakeTangentSpace();
    // The object-space normals (the sculpted ones of the current level,
    // blended over its UV triangles) expressed in the tangent frames of the
    // sculpted level itself: the frames come from the high mesh and the
    // current level's UVs, with the sculpted vertex normals as their
    // normals. Nothing calls it: the sculpt node bakes in object space or
    // against a coarser level.
    bool BakeHighTangentSpace();

    int GetBakeError() const { return m_error; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    const KPoint3* GetNormals() const { return m_normals; }
    bool IsTangentSpace() const { return m_tangentSpace; }
    bool IsAnimated() const { return m_animated; }
    const KMesh* GetHighMesh() const { return m_highMesh; }
    KDisplayCache* GetDisplayCache() const { return m_displayCache; }

    static std::vector<KFaceTangent> CalcFaceTangents(const KMesh* mesh, const KUVChannel* uvs);
    // The high normal nh in the frame at a sample. Normals that turn away
    // from the low surface (third component below 0.3) fall back to the hit
    // face's mean normal, then to its first corner's, then to (0, 0, 1).
    static KPoint3 TangentNormal(const KVertexFrame& at, const KPoint3& nh, const KPoint3& hn0, const KPoint3& hn1,
                                 const KPoint3& hn2);

protected:
    // The object-space bakes' checks of the UV set against the source
    // level, then the display cache recomputed; kMapBakeOk or why not.
    int PrepareObjectSpace(const KMapRaster& raster) const;

    KDisplayCache* m_displayCache = nullptr;
    const KUVChannel* m_uvs = nullptr;
    KMesh* m_highMesh = nullptr;
    KMeshNormals* m_lowNormals = nullptr;
    const KUVChannel* m_lowUVs = nullptr;
    KMesh* m_lowMesh = nullptr;
    uint32_t m_sampleCount = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    KPoint3* m_normals = nullptr;
    bool m_tangentSpace = false;
    bool m_animated = false;
    bool m_selectedOnly = false;
    const unsigned char* m_selection = nullptr;
    int32_t m_rangeFirst = 0;
    int32_t m_rangeLast = 100;
    int m_error = 0;
};

}  // namespace DorvantaSDK
