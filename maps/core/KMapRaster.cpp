// The texel grid, sample positions and UV checks shared by the map bakes.
#include "maps/core/KMapRaster.h"

namespace DorvantaSDK {

namespace {

std::atomic<int> g_minRows(8);

}  // namespace

const char* DescribeMapBakeError(int error)
{
    switch (error) {
    case kMapBakeOk: return "no error";
    case kMapBakeMissingInput: return "the mesh, its UV set or the map arrays are missing";
    case kMapBakeNoFaces: return "the UV set has no faces";
    case kMapBakeFaceCountMismatch: return "the UV set and the mesh differ in face count";
    case kMapBakeMissingUVs: return "the UV set has faces without UVs";
    case kMapBakeOverlappingUVs: return "the UV set has overlapping faces";
    case kMapBakeBadSize: return "the map size must be between 1 and the largest image size";
    }
    return "unknown error";
}

bool IsValidMapSize(unsigned width, unsigned height)
{
    return width > 0 && height > 0 && (uint64_t)width * height <= kMaxMapTexels;
}

void SetMapBakeMinRows(int rows) { g_minRows.store(rows < 1 ? 1 : rows); }

int GetMapBakeMinRows() { return g_minRows.load(); }

int GetMapSamples(KMapSampleTable table, unsigned count, float u, float v, float du, KPoint2* out)
{
    const float q = 0.25f * du;
    const float e = (table == kMapSamplesWide ? 0.3535f : 0.15f) * du;
    // The three- and five-sample patterns use the wide offset only in the
    // wide table.
    const float d = table == kMapSamplesWide ? e : q;
    switch (count) {
    case 2:
        out[0] = KPoint2(u + e, v + e);
        out[1] = KPoint2(u - e, v - e);
        return 2;
    case 3:
        out[0] = KPoint2(u + d, v + d);
        out[1] = KPoint2(u, v - q);
        out[2] = KPoint2(u - q, v);
        return 3;
    case 4:
        out[0] = KPoint2(u - q, v);
        out[1] = KPoint2(u, v - q);
        out[2] = KPoint2(u + q, v);
        out[3] = KPoint2(u, v + q);
        return 4;
    case 5:
        out[0] = KPoint2(u, v);
        out[1] = KPoint2(u - d, v - d);
        out[2] = KPoint2(u + d, v - d);
        out[3] = KPoint2(u + d, v + d);
        out[4] = KPoint2(u - d, v + d);
        return 5;
    default:
        out[0] = KPoint2(u, v);
        return 1;
    }
}

bool GetTexelBox(const KPoint2& t0, const KPoint2& t1, const KPoint2& t2, float du, float dv, KPoint2& lo,
                 KPoint2& hi)
{
    lo = KPoint2(1.0f, 1.0f);
    hi = KPoint2(0.0f, 0.0f);
    for (const KPoint2* t : {&t0, &t1, &t2}) {
        if (!std::isfinite(t->u) || !std::isfinite(t->v)) return false;
        lo.u = std::min(lo.u, t->u);
        lo.v = std::min(lo.v, t->v);
        hi.u = std::max(hi.u, t->u);
        hi.v = std::max(hi.v, t->v);
    }
    lo.u = std::trunc(lo.u / du) * du;
    hi.u = (std::trunc(hi.u / du) + 1.0f) * du;
    lo.v = std::trunc(lo.v / dv) * dv;
    hi.v = (std::trunc(hi.v / dv) + 1.0f) * dv;
    lo.u = std::max(lo.u, 0.0f);
    lo.v = std::max(lo.v, 0.0f);
    hi.u = std::min(hi.u, 1.0f);
    hi.v = std::min(hi.v, 1.0f);
    return true;
}

KMapRaster::KMapRaster(const KUVChannel* uvs, unsigned width, unsigned height, unsigned sampleCount,
                       KMapSampleTable table, bool selectedOnly, const unsigned char* selection)
    : m_uvs(uvs), m_width(width), m_height(height), m_sampleCount(sampleCount), m_table(table),
      m_selectedOnly(selectedOnly), m_selection(selection)
{
}

int KMapRaster::CheckUVs(int meshFaces) const
{
    if (!m_uvs || !IsValidMapSize(m_width, m_height)) return kMapBakeMissingInput;
    const int faces = (int)m_uvs->GetFaceCount();
    if (faces == 0) return kMapBakeNoFaces;
    if (meshFaces >= 0 && faces != meshFaces) return kMapBakeFaceCountMismatch;
    const int64_t uvCount = m_uvs->GetUVCount();
    std::atomic<bool> missing(false);
    KParallelFor(faces, 65536, [&](int begin, int end) {
        for (int f = begin; f < end && !missing.load(std::memory_order_relaxed); ++f) {
            const int32_t* t = m_uvs->GetFaceUVIndices(f);
            for (int k = 0; k < 3; ++k)
                if (t[k] < 0 || t[k] >= uvCount) missing.store(true, std::memory_order_relaxed);
        }
    });
    return missing.load() ? kMapBakeMissingUVs : kMapBakeOk;
}

}  // namespace DorvantaSDK
