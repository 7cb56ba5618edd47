#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/KPoint3.h"
#include "maps/core/KMapFrames.h"

namespace DorvantaSDK {

class KMesh;
class KMeshNormals;
class KProgressCallback;
class KUVChannel;

// A displacement map: per texel of a UV layout, how far and in which
// direction the sculpted surface lies from the unsculpted one. Bake
// rasterises the UV triangles into a signed strength (the displacement's
// length, negative where it points against the vertex normal, divided by the
// strength scale and held to -1..1) and a unit direction in the vertex
// tangent frame. Texels no triangle reaches keep 0; a texel several faces
// reach keeps the last face's value. The host class writes the arrays as
// images.
//
// Calling order: Allocate, the setters, SetMeshes, then Bake (or the host's
// BakeAndWrite). The UV set, the meshes and the selection belong to the
// caller and must outlive the bake; face i of the UV set is face i of the
// mesh, and vertex i of the delta is the displacement of vertex i.
class KDisplacementMap {
public:
    KDisplacementMap();
    virtual ~KDisplacementMap();
    KDisplacementMap(const KDisplacementMap&) = delete;
    KDisplacementMap& operator=(const KDisplacementMap&) = delete;

    // Zeroed arrays of width x height texels. Nothing for a side of 0; a
    // size past the largest map leaves the map without arrays (size 0).
    virtual void Allocate(unsigned width, unsigned height);
    // The unsculpted mesh (a subdivided mesh at its current level) and the
    // mesh of displacement vectors; the mesh's normals are rebuilt.
    virtual void SetMeshes(KMesh* mesh, KMesh* delta);
    virtual void SetUVChannel(const KUVChannel* channel) { m_uvs = channel; }
    virtual void SetSampleCount(unsigned count) { m_sampleCount = count; }
    virtual void SetStrength(bool on, bool unsignedStrength, float scale);
    virtual void SetDirections(bool on) { m_directionsOn = on; }
    virtual void SetAnimated(bool on) { m_animated = on; }
    virtual void SetRange(int first, int last);
    virtual void SetSelection(bool selectedOnly, const unsigned char* selection);
    virtual bool BakeAndWrite() = 0;
    // Fills the arrays on the worker pool. False, with GetBakeError telling
    // why, when an input is missing, the UV set does not fit the mesh or has
    // corners without UVs, or two UV triangles overlap (the arrays then hold
    // the finished walk).
    virtual bool Bake();
    virtual bool Write(int frame) = 0;
    // A new progress display; the bake deletes it.
    virtual KProgressCallback* CreateProgress() = 0;

    int GetBakeError() const { return m_error; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    // Row-major, index = row x width + column; null before Allocate.
    const KPoint3* GetDirections() const { return m_directions; }
    const float* GetStrengths() const { return m_strengths; }
    bool IsStrengthOn() const { return m_strengthOn; }
    bool AreDirectionsOn() const { return m_directionsOn; }
    bool IsAnimated() const { return m_animated; }
    KMeshNormals* GetNormals() const { return m_normals; }

    static std::vector<KFaceTangent> CalcFaceTangents(const KMesh* mesh, const KUVChannel* uvs);
    static std::vector<KVertexFrame> CalcVertexFrames(const KMeshNormals* normals,
                                                      const std::vector<KFaceTangent>& faces);

protected:
    void FreeArrays();

    const KUVChannel* m_uvs = nullptr;
    KMeshNormals* m_normals = nullptr;
    KMesh* m_mesh = nullptr;
    KMesh* m_delta = nullptr;
    uint32_t m_sampleCount = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    KPoint3* m_directions = nullptr;
    float* m_strengths = nullptr;
    bool m_strengthOn = true;
    float m_strengthScale = 5.0f;
    bool m_unsigned = false;
    bool m_directionsOn = true;
    bool m_animated = false;
    bool m_selectedOnly = false;
    const unsigned char* m_selection = nullptr;
    int32_t m_rangeFirst = 0;
    int32_t m_rangeLast = 100;
    int m_error = 0;
};

}  // namespace DorvantaSDK
