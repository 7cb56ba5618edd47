#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "core/engine/KSettingsTable.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "display/core/KStencilPointMap.h"

namespace DorvantaSDK {

class KFalloffCache;
class KPattern;
class KUVSubdivChannel;

// The stroke sub-sample count: every stroke sample is divided into this many sub-samples for the
// spacing of the segment gatherings; a step walks its segment in radius / count steps, and uses
// the segment gatherings only while the count is at least 2.
constexpr int kStrokeSubSamples = 4;

// The dynamic-mask capture buffer a node keeps from one step to the next,
// so that a step writes only the entries of its own vertices: values is 1
// everywhere except at the vertices listed in written.
struct KDynMaskBuffer {
    std::vector<float> values;
    std::vector<int> written;
    bool lent = false;  // held by a stroke record right now
};

// Everything a brush step reads of the node's settings and stroke state,
// taken once on the main thread (KNode::ReadStrokeSettings) before any worker
// starts. The influence kernels and the stroke workers read only this record
// and the node's data arrays: a worker never calls the host or a settings
// getter, and the record stays unchanged while the workers run.
struct KStrokeSettings {
    // --- the node settings a step reads, one per row of the settings table
    // marked `stroke` (KSettingsTable.h), under the row's name and with its
    // default. Getters with an argument are read with true: sculptMode with
    // the modifier keys, affectTexture only with painted textures present,
    // paintPressMult, vertColorStrength and textureStrength with the pen
    // pressure.
#define DORVANTA_STROKE_FIELD(use, Type, name, getter, params, deflt) DORVANTA_IF_STROKE(use, Type name = deflt;)
    DORVANTA_ENGINE_SETTINGS(DORVANTA_STROKE_FIELD, DORVANTA_SKIP_SETTING, DORVANTA_SKIP_SETTING)
#undef DORVANTA_STROKE_FIELD

    // --- taken from the settings: the falloff curves, the selected pattern,
    // the tiling and screen offset of the projected pattern, and the
    // pattern's UV channel when it exists.
    const KFalloffCache* falloff = nullptr;
    const KFalloffCache* falloff2 = nullptr;
    const KPattern* pattern = nullptr;
    int tilesX = 1;
    int tilesY = 1;
    bool hasScreenOffset = false;
    float screenOffsetX = 0.0f;
    float screenOffsetY = 0.0f;
    const KUVSubdivChannel* patternUVChannel = nullptr;

    // --- stencil projection: per-vertex coordinates (u < 0: none) and the
    // point mapping; hasStencilProjection tells whether the node has one.
    bool hasStencilProjection = false;
    const KPoint2* stencilCoords = nullptr;
    int stencilCoordCount = 0;
    const KStencilPointMap* stencilPointMap = nullptr;

    // --- dynamic mask: the active mask's value per vertex of the level,
    // captured on the main thread (CaptureDynMask); empty when no mask is
    // active.
    bool dynMaskActive = false;
    int dynMaskIndex = -1;
    std::vector<float> dynMaskValues;
    std::vector<int> dynMaskWritten;  // the entries of dynMaskValues that may differ from 1
    // The node's kept buffer (set by ReadStrokeSettings): the first capture
    // borrows it into the two vectors above, and it goes back when the
    // record is read again or goes away. A copy of the record does not
    // borrow.
    struct DynMaskLoan {
        std::shared_ptr<KDynMaskBuffer> home;
        bool lent = false;
        DynMaskLoan() = default;
        DynMaskLoan(const DynMaskLoan&) {}
        DynMaskLoan& operator=(const DynMaskLoan&) { return *this; }
    } dynMaskLoan;

    // --- stroke state
    float brushRadius = 0.0f;
    KPoint3 brushAxisU;
    KPoint3 brushAxisV;
    KPoint3 averagedNormal;
    KPoint3 cursorNormal;

    // --- mirrored centres snapped to the surface on the main thread: the
    // kernels look a mirrored centre up here instead of searching.
    enum { kMaxSnaps = 4 };
    int snapCount = 0;
    KPoint3 snapQuery[kMaxSnaps];
    KPoint3 snapResult[kMaxSnaps];
    bool snapFound[kMaxSnaps] = {false, false, false, false};

    KStrokeSettings() = default;
    KStrokeSettings(const KStrokeSettings&) = default;
    KStrokeSettings& operator=(const KStrokeSettings&) = default;
    ~KStrokeSettings() { ReturnDynMask(); }

    bool Symmetric() const { return symmetry != eSymmetryOff; }
    // Takes the active mask's value of every listed vertex (valueOf(v) runs
    // on the calling thread, the main thread, and may ask the host); other
    // vertices of the level read 1. Nothing without an active mask. Only
    // the entries the previous capture into the same buffer wrote are set
    // back to 1, so a step pays for its own vertices, not for the level.
    template <class ValueOf>
    void CaptureDynMask(int levelVertCount, const std::vector<int>& verts, ValueOf valueOf)
    {
        if (!dynMaskActive || levelVertCount <= 0) {
            ReturnDynMask();
            dynMaskValues.clear();
            dynMaskWritten.clear();
            return;
        }
        BorrowDynMask();
        const size_t n = static_cast<size_t>(levelVertCount);
        if (dynMaskValues.size() != n) {
            dynMaskValues.assign(n, 1.0f);
        } else {
            for (int v : dynMaskWritten) dynMaskValues[static_cast<size_t>(v)] = 1.0f;
        }
        dynMaskWritten.clear();
        for (int v : verts) {
            if (v < 0 || v >= levelVertCount) continue;
            dynMaskValues[static_cast<size_t>(v)] = valueOf(v);
            dynMaskWritten.push_back(v);
        }
    }
    // Lends the home buffer to this record (nothing without a home, or
    // when it is lent already) and hands it back.
    void BorrowDynMask()
    {
        KDynMaskBuffer* home = dynMaskLoan.home.get();
        if (!home || dynMaskLoan.lent || home->lent) return;
        dynMaskValues.swap(home->values);
        dynMaskWritten.swap(home->written);
        home->lent = dynMaskLoan.lent = true;
    }
    void ReturnDynMask()
    {
        KDynMaskBuffer* home = dynMaskLoan.home.get();
        if (!home || !dynMaskLoan.lent) return;
        dynMaskValues.swap(home->values);
        dynMaskWritten.swap(home->written);
        home->lent = dynMaskLoan.lent = false;
    }
    // The mirrored centre for c as the step prepared it (snapped when the
    // snap found the surface); the plain mirror when c was not prepared.
    KPoint3 MirroredCentre(const KPoint3& c) const;
    // The mask value of vertex v (1 without a mask or past the buffer).
    float DynMaskAt(int v) const
    {
        if (!dynMaskActive) return 1.0f;
        return v >= 0 && v < static_cast<int>(dynMaskValues.size()) ? dynMaskValues[v] : 1.0f;
    }
    // Stencil coordinates to pattern-map coordinates: the screen offset,
    // the unit-square test (false outside), the flip of v and the tiling.
    bool ProjectedPatternUV(KPoint2& uv) const
    {
        if (hasScreenOffset) {
            uv.x -= screenOffsetX;
            uv.y += screenOffsetY;
        }
        if (!(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f)) return false;
        uv.y = 1.0f - uv.y;
        if (tilesX != 1) uv.x = uv.x * float(tilesX) - std::floor(uv.x * float(tilesX));
        if (tilesY != 1) uv.y = uv.y * float(tilesY) - std::floor(uv.y * float(tilesY));
        return true;
    }
    // Stencil coordinates of vertex v; false when it has none.
    bool StencilCoords(int v, KPoint2& uv) const
    {
        if (!stencilCoords || v < 0 || v >= stencilCoordCount) return false;
        uv = stencilCoords[v];
        return uv.x >= 0.0f;
    }
};

// Negates component axis - 1 of p for the symmetry values eSymmetryX to
// eSymmetryZ; other values leave p as it is.
inline KPoint3 MirrorPoint(int symmetry, KPoint3 p)
{
    if (symmetry >= eSymmetryX && symmetry <= eSymmetryZ) p[symmetry - eSymmetryX] = -p[symmetry - eSymmetryX];
    return p;
}

// Planar pattern coordinates (s, t) of offset d in the frame (n, U, V): d
// is pressed along n, then read in the frame of U and V scaled by the
// radius r, which maps the brush disc onto [-1, 1]^2. False when the frame
// has no area (zero radius, parallel axes) or the result is not finite:
// such a point takes no pattern value.
inline bool PlanarPatternST(const KPoint3& d, const KPoint3& n, const KPoint3& U, const KPoint3& V, float r,
                            float& s, float& t)
{
    KPoint3 q = d + n * d.Dot(n);
    KPoint3 u = U * r, v = V * r;
    float a = q.Dot(u), b = q.Dot(v), e = u.Dot(v);
    float uu = u.Dot(u), vv = v.Dot(v);
    float det = uu * vv - e * e;
    if (!(det != 0.0f) || !std::isfinite(det)) return false;
    s = (a * vv - b * e) / det;
    t = (b * uu - a * e) / det;
    return std::isfinite(s) && std::isfinite(t);
}

inline KPoint3 KStrokeSettings::MirroredCentre(const KPoint3& c) const
{
    KPoint3 m = MirrorPoint(symmetry, c);
    for (int i = 0; i < snapCount; ++i)
        if (snapQuery[i] == m) return snapFound[i] ? snapResult[i] : m;
    return m;
}

}  // namespace DorvantaSDK
