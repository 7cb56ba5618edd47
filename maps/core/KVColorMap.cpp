// The vertex-colour map's array, its setters and its bake.
#include "maps/core/KVColorMap.h"

#include <algorithm>
#include <new>

#include "maps/core/KProgressCallback.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "maps/core/KMapRaster.h"

namespace DorvantaSDK {

namespace {

// Blends the three corner colours of a face at each sample and averages the samples of a texel.
// Its pointers are borrowed from the map for the length of one bake.
struct VColorShader {
    const KMesh* mesh;
    const KColorDelta* colors;
    KPoint3* pixels;

    struct Face {
        KPoint3 c[3];
    };
    struct Sum {
        KPoint3 c;
    };
    struct Scratch {};

    void BeginFace(int i, Face& face) const
    {
        const KMeshFace* f = mesh->GetFace(i);
        // Face corners carry store indices, which the colour store answers
        // for at any level.
        for (int k = 0; k < 3; ++k) face.c[k] = colors->GetBlendedColorGlobal(f->v[k]);
    }
    // The components of b weight corners 0, 1 and 2 in that order: b = (0.5, 0.25, 0.25) gives
    // half of corner 0 and a quarter of each other.
    bool AddSample(const Face& f, const KPoint3& b, Sum& sum, Scratch&) const
    {
        sum.c += (f.c[0] * b.x + f.c[1] * b.y) + f.c[2] * b.z;
        return true;
    }
    // Divides the sum by the sample count, so count must not be 0; red values 0.2, 0.4 and 0.6
    // store 0.4.
    void Store(const Face&, const Sum& sum, int count, size_t texel) const { pixels[texel] = sum.c / (float)count; }
};

}  // namespace

KVColorMap::KVColorMap() = default;

KVColorMap::~KVColorMap() { delete[] m_pixels; }

void KVColorMap::Allocate(unsigned width, unsigned height)
{
    // A zero side leaves the present map untouched, whereas a size that fails the check below
    // frees it.
    if (width == 0 || height == 0) return;
    if (!IsValidMapSize(width, height)) {
        delete[] m_pixels;
        m_pixels = nullptr;
        m_width = m_height = 0;
        return;
    }
    // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
    const size_t n = (size_t)width * height;
    if (width != m_width || height != m_height || !m_pixels) {
        delete[] m_pixels;
        m_pixels = new (std::nothrow) KPoint3[n];
        if (!m_pixels) {
            m_width = m_height = 0;
            return;
        }
    }
    // A buffer kept from an earlier call of the same size is reset here too, so no old colours
    // remain.
    std::fill(m_pixels, m_pixels + n, KPoint3());
    m_width = width;
    m_height = height;
}

void KVColorMap::SetSources(const KColorDelta* colors, const KMesh* mesh)
{
    // Only the pointers are kept and the destructor does not delete them, so both objects must
    // outlive the bake.
    m_colors = colors;
    m_mesh = mesh;
}

void KVColorMap::SetRange(int first, int last)
{
    m_rangeFirst = first;
    m_rangeLast = last;
}

void KVColorMap::SetSelection(bool selectedOnly, const unsigned char* selection)
{
    m_selectedOnly = selectedOnly;
    m_selection = selection;
}

int KVColorMap::GetSamples(float u, float v, float du, float /*dv*/, KPoint2* out) const
{
    return GetMapSamples(kMapSamplesWide, m_sampleCount, u, v, du, out);
}

bool KVColorMap::Bake()
{
    // Set ahead of the test so that the early return already carries its reason.
    m_error = kMapBakeMissingInput;
    if (!m_uvs || !m_colors || !m_pixels || !m_mesh) return false;
    KMapBakeRun run(CreateProgress(), m_error);
    const KMapRaster raster(m_uvs, m_width, m_height, m_sampleCount, kMapSamplesWide, m_selectedOnly, m_selection);
    // Faces past the mesh's would be read past its end, so the counts must
    // agree here too.
    const int check = raster.CheckUVs(m_mesh->GetFaceCount());
    if (check != kMapBakeOk) return run.Finish(check);
    const VColorShader shader{m_mesh, m_colors, m_pixels};
    return run.Finish(raster.Run(shader, run.Progress()));
}

}  // namespace DorvantaSDK
