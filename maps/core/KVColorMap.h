#pragma once

#include <cstdint>

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KColorDelta;
class KMesh;
class KProgressCallback;
class KUVChannel;

// A vertex-colour map: per texel of a UV layout, the painted colour blended
// from the covering triangle's corner colours (neither normalised nor
// clamped). Texels no triangle reaches keep (0, 0, 0); a texel several
// faces reach keeps the last face's colour. The host class writes the array
// as an image.
//
// The UV set, the mesh (whose faces give the corner vertices, in the
// colour store's numbering), the colour store and the selection belong to
// the caller and must outlive the bake.
class KVColorMap {
public:
    KVColorMap();
    virtual ~KVColorMap();
    KVColorMap(const KVColorMap&) = delete;
    KVColorMap& operator=(const KVColorMap&) = delete;

    // A zeroed array of width x height colours. Nothing for a side of 0; a
    // size past the largest map leaves the map without an array (size 0).
    virtual void Allocate(unsigned width, unsigned height);
    virtual void SetSources(const KColorDelta* colors, const KMesh* mesh);
    virtual void SetUVChannel(const KUVChannel* channel) { m_uvs = channel; }
    virtual void SetSampleCount(unsigned count) { m_sampleCount = count; }
    virtual void SetAnimated(bool on) { m_animated = on; }
    virtual void SetRange(int first, int last);
    virtual void SetSelection(bool selectedOnly, const unsigned char* selection);
    virtual bool BakeAndWrite() = 0;
    // Fills the array on the worker pool; false with GetBakeError telling why.
    virtual bool Bake();
    virtual bool Write(int frame) = 0;
    virtual KProgressCallback* CreateProgress() = 0;

    // The sample positions of texel (u, v); out has room for 20. Answers
    // how many were written.
    int GetSamples(float u, float v, float du, float dv, KPoint2* out) const;

    int GetBakeError() const { return m_error; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    const KPoint3* GetPixels() const { return m_pixels; }
    bool IsAnimated() const { return m_animated; }

protected:
    const KUVChannel* m_uvs = nullptr;
    const KMesh* m_mesh = nullptr;
    const KColorDelta* m_colors = nullptr;
    uint32_t m_sampleCount = 1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    KPoint3* m_pixels = nullptr;
    bool m_animated = false;
    bool m_selectedOnly = false;
    const unsigned char* m_selection = nullptr;
    int32_t m_rangeFirst = 0;
    int32_t m_rangeLast = 100;
    int m_error = 0;
};

}  // namespace DorvantaSDK
