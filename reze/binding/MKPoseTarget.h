#pragma once

#include <cstdint>

#include <reze/MMatrix.h>

#include "core/morph/KPoseTarget.h"
#include "reze/binding/MKTargetSwatch.h"

namespace DorvantaSDK {
class KChunkStream;
class KMeshBasesUV2;
class KSubdivMesh;
}  // namespace DorvantaSDK

struct MKSwatchGeometry;

// The host's pose target: the core pose with a swatch picture of the pose on
// its own rest shape, an icon file that carries a green frame while the pose
// is enabled, its saved form (chunk 1606 holding 1607 holding the core pose
// chunk) and a host mesh made from it.
class MKPoseTarget : public DorvantaSDK::KPoseTarget {
public:
    enum : uint16_t { kTagTarget = 1606, kTagCore = 1607 };

    MKPoseTarget(DorvantaSDK::KNode* owner, int baseVertCount);
    MKPoseTarget(DorvantaSDK::KNode* owner, const char* name, int baseVertCount, int space);
    ~MKPoseTarget() override;

    DorvantaSDK::KJoint* CreateJoint() override;
    const void* GetIconPixels(int& byteCount) override { return GetIcon(byteCount); }
    void SetIcon(void* block, int byteCount) override;
    // Sets the switch and writes the icon file again (framed or plain),
    // without rendering.
    void SetEnabled(bool value) override;

    const void* GetIcon(int& byteCount) const { return m_swatch.GetIcon(byteCount); }
    bool SetIconPixels(const void* pixels, int byteCount) { return m_swatch.SetIcon(pixels, byteCount); }

    void Clear();
    bool SetFromSubdivMesh(const MMatrix& world, DorvantaSDK::KSubdivMesh* delta, bool render);
    bool SetFromNodeDelta(const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases);
    // Nothing for a pose without offsets; else renders when not rendered yet
    // and writes the file.
    void UpdateSwatch(const MMatrix& world);
    void RewriteSwatch();

    void RenderSwatch(const MMatrix& world);
    bool BuildSwatchGeometry(MKSwatchGeometry& out);
    void WriteSwatch();
    void WriteMarkedSwatch(bool green, int rowOffset, int columnOffset);
    static void ReportGLErrors() { MKTargetSwatch::ReportGLErrors(); }

    void CreateMesh(int level);

    bool IsSwatchRendered() const { return m_swatch.IsRendered(); }
    MKTargetSwatch& Swatch() { return m_swatch; }

    int WriteTo(DorvantaSDK::KChunkStream& stream);
    int ReadFrom(DorvantaSDK::KChunkStream& stream);

private:
    MKPoseTarget(const MKPoseTarget&) = delete;
    MKPoseTarget& operator=(const MKPoseTarget&) = delete;

    MKTargetSwatch m_swatch;
};
