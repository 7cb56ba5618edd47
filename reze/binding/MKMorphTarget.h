#pragma once

#include <cstdint>

#include <reze/MMatrix.h>
#include <reze/MObject.h>

#include "core/morph/KMorphTarget.h"
#include "reze/binding/MKTargetSwatch.h"

namespace DorvantaSDK {
class KChunkStream;
class KMeshBasesUV2;
class KSubdivMesh;
}  // namespace DorvantaSDK

struct MKSwatchGeometry;

// The host's morph target: the core target with a swatch picture, its icon
// file, its saved form (chunk 528 holding 529 holding the core chunk) and a
// host mesh made from it. The swatch travels through the core chunk by the
// icon slots: a target read back has a rendered swatch exactly when it was
// saved with one.
class MKMorphTarget : public DorvantaSDK::KMorphTarget {
public:
    enum : uint16_t { kTagTarget = 528, kTagCore = 529 };

    MKMorphTarget(DorvantaSDK::KNode* owner, int baseVertCount);
    MKMorphTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount);
    MKMorphTarget(const MKMorphTarget& other);
    ~MKMorphTarget() override;

    DorvantaSDK::KJoint* CreateJoint() override;
    const void* GetIconPixels(int& byteCount) override { return GetIcon(byteCount); }
    // Adopts a block read from a stream (malloc'd): copies it when it is a
    // 64 x 64 picture, then frees it.
    void SetIcon(void* block, int byteCount) override;

    const void* GetIcon(int& byteCount) const { return m_swatch.GetIcon(byteCount); }
    // Copies a 16,384-byte picture; any other size is refused with a warning.
    bool SetIconPixels(const void* pixels, int byteCount) { return m_swatch.SetIcon(pixels, byteCount); }

    void Clear();
    bool SetFromSubdivMesh(const MMatrix& world, DorvantaSDK::KSubdivMesh* delta, bool render);
    bool SetFromNodeDelta(const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases);
    void RebuildSwatch(const MMatrix& world);
    // Renders when the swatch is not rendered yet, then writes the plain
    // file, also for a target without offsets.
    void UpdateSwatch(const MMatrix& world);
    void RewriteSwatch();

    void RenderSwatch(const MMatrix& world);
    bool BuildSwatchGeometry(MKSwatchGeometry& out);
    void WriteSwatch();
    void WriteMarkedSwatch(bool green, int rowOffset, int columnOffset);
    static void ReportGLErrors() { MKTargetSwatch::ReportGLErrors(); }

    // The target as a new host mesh at a level (-1: the sculpt delta's
    // current level).
    void CreateMesh(int level);
    // The target on the node's current mesh replaces the geometry of a mesh
    // shape, with the source geometry's object groups.
    void CreateMeshWithGroups(const MObject& meshShape, const MObject& sourceGeometry, int level);

    bool IsSwatchRendered() const { return m_swatch.IsRendered(); }
    void SetSwatchRendered(bool value) { m_swatch.SetRendered(value); }
    bool IsSwatchMarked() const { return m_marked; }
    MKTargetSwatch& Swatch() { return m_swatch; }

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    MKMorphTarget& operator=(const MKMorphTarget&) = delete;
    void ClearSwatchFlags();

    MKTargetSwatch m_swatch;
    bool m_marked;
};
