#pragma once

#include <cstdlib>
#include <utility>

#include <reze/MColor.h>
#include <reze/MMatrix.h>

#include "reze/binding/MKJoint.h"
#include "reze/binding/MKSwatchGeometry.h"
#include "reze/binding/MKTargetMesh.h"
#include "reze/binding/MKTargetSwatch.h"

namespace DorvantaSDK {
class KMeshBasesUV2;
class KSubdivMesh;
}  // namespace DorvantaSDK

// What the host's morph, pose and flexor targets add alike to their core
// class: host joints for the core's readers, the swatch picture behind the
// icon slots, rendering and writing it, and the target as a host mesh. The
// classes differ through the hooks: the geometry drawn, the clear colour, the
// form of the icon file, the core step that fills a target from the node,
// and whether a host mesh takes the offsets through tangent frames.
//
// The update and rewrite here are those of poses and flexors: nothing for a
// target without offsets. The morph target replaces them.
template <class Core>
class MKSwatchTarget : public Core {
public:
    DorvantaSDK::KJoint* CreateJoint() override { return new MKJoint(); }
    const void* GetIconPixels(int& byteCount) override { return GetIcon(byteCount); }
    // Adopts a block read from a stream (malloc'd): copied when it is a
    // 64 x 64 picture, then freed.
    void SetIcon(void* block, int byteCount) override
    {
        m_swatch.SetIcon(block, byteCount);
        std::free(block);
    }

    // The pixels and 16,384 while a picture is held; else null and 0.
    const void* GetIcon(int& byteCount) const { return m_swatch.GetIcon(byteCount); }
    // Copies a 16,384-byte picture; any other size is refused with a warning.
    bool SetIconPixels(const void* pixels, int byteCount) { return m_swatch.SetIcon(pixels, byteCount); }

    void Clear()
    {
        ClearSwatchFlags();
        Core::Clear();
    }
    bool SetFromSubdivMesh(const MMatrix& world, DorvantaSDK::KSubdivMesh* delta, bool render)
    {
        ClearSwatchFlags();
        if (!Core::SetFromSubdivMesh(delta)) return false;
        if (render) {
            RenderSwatch(world);
            WriteSwatch();
        }
        return true;
    }
    bool SetFromNodeDelta(const MMatrix& world, DorvantaSDK::KMeshBasesUV2* bases)
    {
        ClearSwatchFlags();
        if (!FillFromNode(bases)) return false;
        RenderSwatch(world);
        WriteSwatch();
        return true;
    }
    virtual void UpdateSwatch(const MMatrix& world)
    {
        if (!HasOffsets()) return;
        if (!m_swatch.IsRendered()) RenderSwatch(world);
        WriteSwatch();
    }
    virtual void RewriteSwatch()
    {
        if (HasOffsets()) WriteSwatch();
    }

    // Nothing for a target without offsets; else the picture, rendered flag
    // set whatever happens.
    void RenderSwatch(const MMatrix& world)
    {
        if (!HasOffsets()) return;
        MKSwatchGeometry geometry;
        const bool built = BuildSwatchGeometry(geometry);
        MColor colour;
        m_swatch.Render(world, built ? &geometry : nullptr, SwatchClearColour(colour));
    }
    virtual bool BuildSwatchGeometry(MKSwatchGeometry& out) { return BuildTargetSwatchGeometry(*this, out); }
    virtual void WriteSwatch() { m_swatch.Write(this->GetName(), false); }
    virtual void WriteMarkedSwatch(bool green, int rowOffset, int columnOffset)
    {
        m_swatch.WriteMarked(this->GetName(), green, rowOffset, columnOffset);
    }
    static void ReportGLErrors() { MKTargetSwatch::ReportGLErrors(); }

    // The target as a new host mesh at a level (-1: the sculpt delta's
    // current level).
    void CreateMesh(int level) { CreateTargetMesh(*this, level, MeshThroughFrames()); }

    bool IsSwatchRendered() const { return m_swatch.IsRendered(); }
    void SetSwatchRendered(bool value) { m_swatch.SetRendered(value); }
    // The swatch icon is out of date: the next update renders it again.
    void InvalidateSwatch() { SetSwatchRendered(false); }
    MKTargetSwatch& Swatch() { return m_swatch; }

protected:
    template <class... Args>
    explicit MKSwatchTarget(const char* prefix, Args&&... args) : Core(std::forward<Args>(args)...), m_swatch(prefix)
    {
    }

    bool HasOffsets() const { return this->HasDeltas() || this->HasColorDeltas(); }
    virtual void ClearSwatchFlags() { m_swatch.SetRendered(false); }
    // The core step behind SetFromNodeDelta.
    virtual bool FillFromNode(DorvantaSDK::KMeshBasesUV2* bases) = 0;
    // Null: the host's swatch background.
    virtual const MColor* SwatchClearColour(MColor&) const { return nullptr; }
    virtual bool MeshThroughFrames() const { return true; }

    MKTargetSwatch m_swatch;
};
