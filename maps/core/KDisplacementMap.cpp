// The displacement map's arrays, its setters and its bake.
#include "maps/core/KDisplacementMap.h"

#include <new>

#include "maps/core/KProgressCallback.h"
#include "core/foundation/KMesh.h"
#include "maps/core/KMapRaster.h"
#include "maps/core/KMeshNormals.h"

namespace DorvantaSDK {

namespace {

// The bake's texel shader: corner strengths and directions per face,
// barycentric blends per sample.
struct DisplacementShader {
    const KMesh* mesh;
    const KMesh* delta;
    const KMeshNormals* normals;
    // One frame per mesh vertex, indexed by vertex number; borrowed from a vector in Bake that
    // must live until the raster walk ends.
    const KVertexFrame* frames;
    KPoint3* directions;
    float* strengths;
    bool directionsOn, strengthOn, unsignedStrength;
    float scale;

    struct Face {
        KPoint3 dir[3];
        float length[3];
    };
    struct Sum {
        KPoint3 dir;
        float strength = 0.0f;
    };
    // Empty because the blends need no working memory between samples.
    struct Scratch {};

    // Works out each corner once per face so that a sample only has to blend. With displacement
    // (0, 0, -2) and normal (0, 0, 1), the length is 2, the dot product is -1 and the stored
    // strength is -2, or 2 when unsigned. The direction keeps its own sense either way.
    void BeginFace(int i, Face& face) const
    {
        const KMeshFace* f = mesh->GetFace(i);
        for (int k = 0; k < 3; ++k) {
            const int c = f->v[k];
            const KPoint3 d = *delta->GetVert(c);
            float m = d.Length();
            face.dir[k] = KPoint3();
            // An undisplaced corner keeps a zero direction and length 0, which avoids dividing by
            // zero.
            if (m != 0.0f) {
                const KPoint3 unit = d / m;
                face.dir[k] = frames[c].ToFrame(unit);
                if (!unsignedStrength && unit.Dot(*normals->GetVertNormal(c)) < 0.0f) m = -m;
            }
            face.length[k] = m;
        }
    }

    // Strengths blend with their signs, so opposite corners cancel: 2 and -2 at weights 0.5 and
    // 0.5 give 0.
    bool AddSample(const Face& f, const KPoint3& b, Sum& sum, Scratch&) const
    {
        if (directionsOn) sum.dir += f.dir[0] * b.x + f.dir[1] * b.y + f.dir[2] * b.z;
        if (strengthOn) sum.strength += b.x * f.length[0] + b.y * f.length[1] + b.z * f.length[2];
        return true;
    }

    void Store(const Face&, const Sum& sum, int count, size_t texel) const
    {
        if (directionsOn) directions[texel] = (sum.dir / (float)count).Normalized();
        if (strengthOn) {
            // The mean over the samples, then divided by the scale and clamped: with scale 5, a
            // mean of -2.5 stores -0.5 and a mean of 7 stores 1.
            const float a = sum.strength / (float)count;
            // A scale of 0 (nothing displaced) leaves even texels at 0.
            strengths[texel] = a > scale ? 1.0f : a < -scale ? -1.0f : scale > 0.0f ? a / scale : 0.0f;
        }
    }
};

}  // namespace

KDisplacementMap::KDisplacementMap() = default;

KDisplacementMap::~KDisplacementMap()
{
    // The map owns its two arrays and the normals; the meshes, UV set and selection are the
    // caller's and are left alone.
    FreeArrays();
    delete m_normals;
}

// Nulling the pointers makes a second call harmless and lets Allocate and Bake see that there are
// no arrays. The size is not reset here.
void KDisplacementMap::FreeArrays()
{
    delete[] m_directions;
    delete[] m_strengths;
    m_directions = nullptr;
    m_strengths = nullptr;
}

void KDisplacementMap::Allocate(unsigned width, unsigned height)
{
    // A zero side leaves existing arrays, contents and size as they were.
    if (width == 0 || height == 0) return;
    if (!IsValidMapSize(width, height)) {
        FreeArrays();
        m_width = m_height = 0;
        return;
    }
    // Widened before multiplying, so the product is not computed in 32 bits where size_t is
    // larger.
    const size_t n = (size_t)width * height;
    // Arrays of the right size are reused; the fills below clear them in both cases.
    if (width != m_width || height != m_height || !m_directions || !m_strengths) {
        FreeArrays();
        m_directions = new (std::nothrow) KPoint3[n];
        m_strengths = new (std::nothrow) float[n];
        // If only one allocation succeeded, FreeArrays releases it, so the arrays exist as a pair
        // or not at all.
        if (!m_directions || !m_strengths) {
            FreeArrays();
            m_width = m_height = 0;
            return;
        }
    }
    std::fill(m_directions, m_directions + n, KPoint3());
    std::fill(m_strengths, m_strengths + n, 0.0f);
    m_width = width;
    m_height = height;
}

void KDisplacementMap::SetMeshes(KMesh* mesh, KMesh* delta)
{
    m_mesh = mesh;
    m_delta = delta;
    delete m_normals;
    // Without a mesh there are no normals, and Bake then stops with a missing input.
    m_normals = mesh ? new KMeshNormals(mesh) : nullptr;
}

void KDisplacementMap::SetStrength(bool on, bool unsignedStrength, float scale)
{
    m_strengthOn = on;
    m_unsigned = unsignedStrength;
    m_strengthScale = scale;
}

void KDisplacementMap::SetRange(int first, int last)
{
    m_rangeFirst = first;
    m_rangeLast = last;
}

void KDisplacementMap::SetSelection(bool selectedOnly, const unsigned char* selection)
{
    m_selectedOnly = selectedOnly;
    m_selection = selection;
}

std::vector<KFaceTangent> KDisplacementMap::CalcFaceTangents(const KMesh* mesh, const KUVChannel* uvs)
{
    return CalcMapFaceTangents(mesh, uvs, kTangentByDeterminant);
}

std::vector<KVertexFrame> KDisplacementMap::CalcVertexFrames(const KMeshNormals* normals,
                                                              const std::vector<KFaceTangent>& faces)
{
    return CalcMapVertexFrames(normals, faces);
}

bool KDisplacementMap::Bake()
{
    // Set before the checks so that both early returns report a missing input; they also come
    // before any progress display is created.
    m_error = kMapBakeMissingInput;
    if (!m_uvs || !m_mesh || !m_delta || !m_directions || !m_strengths || !m_normals) return false;
    // A delta with fewer vertices than the mesh would be read past its end.
    if (m_delta->GetVertCount() < m_mesh->GetVertCount()) return false;
    KMapBakeRun run(CreateProgress(), m_error);
    const KMapRaster raster(m_uvs, m_width, m_height, m_sampleCount, kMapSamplesWide, m_selectedOnly, m_selection);
    const int check = raster.CheckUVs(m_mesh->GetFaceCount());
    if (check != kMapBakeOk) return run.Finish(check);
    // The mesh may have changed level since SetMeshes: the normals follow it.
    if (m_normals->GetVertCount() != m_mesh->GetVertCount() || m_normals->GetFaceCount() != m_mesh->GetFaceCount())
        m_normals->SetMesh(m_mesh);
    // Has to precede the frames and the walk, as both read the vertex normals.
    m_normals->CalcAll();
    const std::vector<KFaceTangent> tangents = CalcFaceTangents(m_mesh, m_uvs);
    const std::vector<KVertexFrame> frames = CalcVertexFrames(m_normals, tangents);
    // No frames means the normals and face tangents did not fit together; the shader would
    // otherwise index a null pointer.
    if (frames.empty()) return run.Finish(kMapBakeMissingInput);
    // The values are matched to the shader's fields by position, so this order must follow the
    // declaration; two swapped flags would still compile.
    const DisplacementShader shader{m_mesh,         m_delta,      m_normals,  frames.data(),   m_directions,
                                    m_strengths,    m_directionsOn, m_strengthOn, m_unsigned, m_strengthScale};
    return run.Finish(raster.Run(shader, run.Progress()));
}

}  // namespace DorvantaSDK
