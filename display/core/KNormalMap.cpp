// The normal map's setters and its object-space and tangent-space bakes.
#include "display/core/KNormalMap.h"

#include <cfloat>
#include <new>

#include "maps/core/KProgressCallback.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/foundation/KOctTreeRayCaster.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "maps/core/KMapRaster.h"
#include "maps/core/KMeshNormals.h"

namespace DorvantaSDK {

namespace {

// How far a tangent-space ray looks for the sculpted surface; a surface
// farther away is not found.
const float kRayReach = 1000000.0f;

// Object space: the sculpted vertex normals of the face's corners, blended.
struct ObjectSpaceShader {
    const KSubdivMeshI* source;
    const KDisplayCache* cache;
    KPoint3* normals;

    struct Face {
        KPoint3 n[3];
    };
    struct Sum {
        KPoint3 n;
    };
    struct Scratch {};

    void BeginFace(int i, Face& face) const
    {
        const KMeshFace* f = source->GetFace(i);
        for (int k = 0; k < 3; ++k) {
            const KPoint3* n = cache->GetVertNormal(f->v[k]);
            face.n[k] = n ? *n : KPoint3();
        }
    }
    bool AddSample(const Face& f, const KPoint3& b, Sum& sum, Scratch&) const
    {
        sum.n += f.n[0] * b.x + f.n[1] * b.y + f.n[2] * b.z;
        return true;
    }
    void Store(const Face&, const Sum& sum, int count, size_t texel) const
    {
        normals[texel] = (sum.n / (float)count).Normalized();
    }
};

// The frame at a sample: the corners' frames blended with its weights,
// none of the vectors normalised again.
KVertexFrame BlendFrames(const KVertexFrame* const frame[3], const KPoint3& b)
{
    KVertexFrame at;
    at.tangent = frame[0]->tangent * b.x + frame[1]->tangent * b.y + frame[2]->tangent * b.z;
    at.bitangent = frame[0]->bitangent * b.x + frame[1]->bitangent * b.y + frame[2]->bitangent * b.z;
    at.normal = frame[0]->normal * b.x + frame[1]->normal * b.y + frame[2]->normal * b.z;
    return at;
}

// The sculpted normals blended as in object space, then expressed in the
// sculpted level's own tangent frames at the sample.
struct HighTangentSpaceShader : ObjectSpaceShader {
    const KVertexFrame* frames;

    struct Face : ObjectSpaceShader::Face {
        const KVertexFrame* frame[3];
    };

    void BeginFace(int i, Face& face) const
    {
        ObjectSpaceShader::BeginFace(i, face);
        const KMeshFace* f = source->GetFace(i);
        for (int k = 0; k < 3; ++k) face.frame[k] = frames + f->v[k];
    }
    bool AddSample(const Face& f, const KPoint3& b, Sum& sum, Scratch&) const
    {
        sum.n += BlendFrames(f.frame, b).ToFrame(f.n[0] * b.x + f.n[1] * b.y + f.n[2] * b.z);
        return true;
    }
};

// Tangent space: rays from the low surface find the high surface; its
// blended normal goes into the low tangent frame at the sample.
struct TangentSpaceShader {
    const KMesh* low;
    const KMeshNormals* lowNormals;
    const KVertexFrame* frames;
    const KMesh* high;
    const KOctTreeRayCaster* rays;
    const KDisplayCache* cache;
    float offset;  // how far behind the surface each ray starts
    KPoint3* normals;

    struct Face {
        KPoint3 n[3], p[3];
        const KVertexFrame* frame[3];
    };
    struct Sum {
        KPoint3 n;
    };
    // Each worker walks the boxes with a stack of its own.
    struct Scratch {
        KOctTreeRayCaster::Stack stack;
    };

    void BeginFace(int i, Face& face) const
    {
        const KMeshFace* f = low->GetFace(i);
        for (int k = 0; k < 3; ++k) {
            face.n[k] = *lowNormals->GetVertNormal(f->v[k]);
            face.p[k] = *low->GetVert(f->v[k]);
            face.frame[k] = frames + f->v[k];
        }
    }

    KPoint3 HighNormal(int v) const
    {
        const KPoint3* n = cache->GetVertNormal(v);
        return n ? *n : KPoint3();
    }

    bool AddSample(const Face& f, const KPoint3& b, Sum& sum, Scratch& scratch) const
    {
        const KPoint3 N = f.n[0] * b.x + f.n[1] * b.y + f.n[2] * b.z;
        const KPoint3 P = f.p[0] * b.x + f.p[1] * b.y + f.p[2] * b.z;
        // Back faces count: the high surface may lie on either side. The
        // query takes that as an argument rather than through the
        // process-wide culling flag, which the workers must not write. The
        // ray along -N only matters when it hits nearer than the one along
        // +N (a tie goes to +N), so it looks no farther.
        const KPoint3 shift = N * offset;
        KOctTreeRayCaster::Hit a, b2;
        const bool hitA = rays->Nearest(P - shift, N, false, kRayReach, scratch.stack, a);
        const bool hitB = rays->Nearest(P + shift, -N, false, hitA ? a.distance : kRayReach, scratch.stack, b2);
        if (!hitA && !hitB) return false;
        const KOctTreeRayCaster::Hit& h = hitB ? b2 : a;
        const KMeshFace* hf = high->GetFace(h.face);
        const KPoint3 hn0 = HighNormal(hf->v[0]), hn1 = HighNormal(hf->v[1]), hn2 = HighNormal(hf->v[2]);
        const KPoint3& w = h.barycentric;
        const KPoint3 nh = hn0 * w.x + hn1 * w.y + hn2 * w.z;

        sum.n += KNormalMap::TangentNormal(BlendFrames(f.frame, b), nh, hn0, hn1, hn2);
        return true;
    }

    void Store(const Face&, const Sum& sum, int count, size_t texel) const
    {
        normals[texel] = (sum.n / (float)count).Normalized();
    }
};

// The whole display cache recomputed on its own workers: every vertex and
// face recorded as changed, then the pass over the changes, which stores
// what the full recomputation on the calling thread would.
void RecalcDisplayCache(KDisplayCache* cache)
{
    if (cache->GetThreadCount() == 0) {
        cache->CalcAll();
        return;
    }
    cache->ResetChanged();
    const int verts = cache->GetVertCount(), faces = cache->GetFaceCount();
    for (int i = 0; i < verts; ++i) cache->VertChanged(i);
    for (int i = 0; i < faces; ++i) cache->FaceChanged(i);
    cache->CalcChanged(true);
    cache->ResetChanged();
}

}  // namespace

KNormalMap::KNormalMap() = default;

KNormalMap::~KNormalMap()
{
    delete[] m_normals;
    delete m_displayCache;
    delete m_highMesh;
    delete m_lowNormals;
}

void KNormalMap::Allocate(unsigned width, unsigned height)
{
    delete[] m_normals;
    m_normals = nullptr;
    m_width = width;
    m_height = height;
    if (width == 0 || height == 0) return;
    if (IsValidMapSize(width, height)) m_normals = new (std::nothrow) KPoint3[(size_t)width * height];
    if (!m_normals) m_width = m_height = 0;
}

void KNormalMap::SetMeshes(KSubdivMesh* mesh, KSubdivMesh* delta)
{
    delete m_displayCache;
    delete m_highMesh;
    m_displayCache = nullptr;
    m_highMesh = nullptr;
    if (!mesh || !delta) return;
    m_displayCache = new KDisplayCache(nullptr, mesh, delta, false);
    m_highMesh = mesh->GetCurrentLevelMesh();
    if (!m_highMesh) return;
    const int n = m_highMesh->GetVertCount();
    for (int i = 0; i < n; ++i) m_highMesh->AddToVert(i, delta->GetGlobalVert(i));
}

void KNormalMap::SetLowMesh(KMesh* mesh)
{
    m_lowMesh = mesh;
    delete m_lowNormals;
    m_lowNormals = mesh ? new KMeshNormals(mesh) : nullptr;
}

void KNormalMap::SetRange(int first, int last)
{
    m_rangeFirst = first;
    m_rangeLast = last;
}

void KNormalMap::SetSelection(bool selectedOnly, const unsigned char* selection)
{
    m_selectedOnly = selectedOnly;
    m_selection = selection;
}

KPoint3 KNormalMap::TangentNormal(const KVertexFrame& at, const KPoint3& nh, const KPoint3& hn0, const KPoint3& hn1,
                                  const KPoint3& hn2)
{
    KPoint3 local = at.ToFrame(nh);
    if (local.z < 0.3f) local = at.ToFrame((hn0 + hn1 + hn2) * 0.33333f);
    if (local.z < 0.3f) local = at.ToFrame(hn0);
    if (local.z < 0.3f) local = KPoint3(0.0f, 0.0f, 1.0f);
    return local;
}

bool KNormalMap::Bake() { return m_tangentSpace ? BakeTangentSpace() : BakeObjectSpace(); }

std::vector<KFaceTangent> KNormalMap::CalcFaceTangents(const KMesh* mesh, const KUVChannel* uvs)
{
    return CalcMapFaceTangents(mesh, uvs, kTangentNegated);
}

int KNormalMap::PrepareObjectSpace(const KMapRaster& raster) const
{
    const KSubdivMeshI* source = m_displayCache->GetSourceMesh();
    if (!source) return kMapBakeMissingInput;
    const int check = raster.CheckUVs(source->GetFaceCount());
    if (check != kMapBakeOk) return check;
    // The cache was sized for the level current at SetMeshes.
    if (m_displayCache->GetVertCount() != source->GetVertCount()) return kMapBakeMissingInput;
    RecalcDisplayCache(m_displayCache);
    return kMapBakeOk;
}

bool KNormalMap::BakeObjectSpace()
{
    m_error = kMapBakeMissingInput;
    if (!m_normals || !m_displayCache || !m_uvs) return false;
    KMapBakeRun run(CreateProgress(), m_error);
    const KMapRaster raster(m_uvs, m_width, m_height, m_sampleCount, kMapSamplesNarrow, m_selectedOnly, m_selection);
    const int prepared = PrepareObjectSpace(raster);
    if (prepared != kMapBakeOk) return run.Finish(prepared);
    const ObjectSpaceShader shader{m_displayCache->GetSourceMesh(), m_displayCache, m_normals};
    return run.Finish(raster.Run(shader, run.Progress()));
}

bool KNormalMap::BakeHighTangentSpace()
{
    m_error = kMapBakeMissingInput;
    if (!m_normals || !m_displayCache || !m_uvs || !m_highMesh) return false;
    KMapBakeRun run(CreateProgress(), m_error);
    const KMapRaster raster(m_uvs, m_width, m_height, m_sampleCount, kMapSamplesNarrow, m_selectedOnly, m_selection);
    const int prepared = PrepareObjectSpace(raster);
    if (prepared != kMapBakeOk) return run.Finish(prepared);
    const std::vector<KVertexFrame> frames =
        CalcMapVertexFrames(m_displayCache, CalcFaceTangents(m_highMesh, m_uvs));
    if (frames.empty()) return run.Finish(kMapBakeMissingInput);
    HighTangentSpaceShader shader;
    shader.source = m_displayCache->GetSourceMesh();
    shader.cache = m_displayCache;
    shader.normals = m_normals;
    shader.frames = frames.data();
    return run.Finish(raster.Run(shader, run.Progress()));
}

bool KNormalMap::BakeTangentSpace()
{
    m_error = kMapBakeMissingInput;
    if (!m_normals || !m_displayCache || !m_lowNormals || !m_lowUVs || !m_lowMesh || !m_highMesh) return false;
    KMapBakeRun run(CreateProgress(), m_error);
    const KMapRaster raster(m_lowUVs, m_width, m_height, m_sampleCount, kMapSamplesNarrow, m_selectedOnly,
                            m_selection);
    const int check = raster.CheckUVs(m_lowMesh->GetFaceCount());
    if (check != kMapBakeOk) return run.Finish(check);
    if (m_displayCache->GetVertCount() != m_highMesh->GetVertCount() ||
        m_lowNormals->GetVertCount() != m_lowMesh->GetVertCount() ||
        m_lowNormals->GetFaceCount() != m_lowMesh->GetFaceCount())
        return run.Finish(kMapBakeMissingInput);
    RecalcDisplayCache(m_displayCache);
    m_lowNormals->CalcAll();
    const std::vector<KFaceTangent> tangents = CalcFaceTangents(m_lowMesh, m_lowUVs);
    if (tangents.empty()) return run.Finish(kMapBakeMissingInput);
    const std::vector<KVertexFrame> frames = CalcMapVertexFrames(m_lowNormals, tangents);
    if (frames.empty()) return run.Finish(kMapBakeMissingInput);
    const KOctTree tree(*m_highMesh);
    const KOctTreeRayCaster rays(tree);
    const float diagonal = tree.GetExtent().Length();
    const TangentSpaceShader shader{m_lowMesh,  m_lowNormals, frames.data(), m_highMesh, &rays,
                                    m_displayCache, diagonal * 0.000001f, m_normals};
    return run.Finish(raster.Run(shader, run.Progress()));
}

std::vector<KVertexFrame> CalcMapVertexFrames(const KDisplayCache* cache, const std::vector<KFaceTangent>& faces)
{
    if (!cache) return {};
    return BuildVertexFrames(cache->GetAdjacency(), cache->GetVertCount(), cache->GetFaceCount(), faces,
                             [cache](int v, const KPoint3&, const KPoint3&) {
                                 const KPoint3* n = cache->GetVertNormal(v);
                                 return n ? *n : KPoint3();
                             });
}

}  // namespace DorvantaSDK
