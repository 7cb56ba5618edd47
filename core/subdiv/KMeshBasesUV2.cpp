#include "core/subdiv/KMeshBasesUV2.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace DorvantaSDK {

namespace {

const std::vector<KPoint3> kNoVectors;

}  // namespace

// The face terms' block and flags, kept by the thread between level turns (of any bases): made
// afresh at every turn they were fresh pages (26 MB at a million vertices) faulted in each time.
struct KMeshBasesUV2::TermsRoom {
    std::unique_ptr<KPoint3, FreeBlock> terms;
    size_t room = 0;
    std::vector<unsigned char> counted;

    static TermsRoom& OfThread()
    {
        thread_local TermsRoom kept;
        return kept;
    }
};

uint64_t KMeshBasesUV2::NewStamp()
{
    static std::atomic<uint64_t> objects{0};
    return (objects.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

KMeshBasesUV2::KMeshBasesUV2(KSubdivMesh* src, KUVSubdivChannel* uvs, int m)
    : KMeshBases(src, false, m), lastLevel(0), uvSource(nullptr), recordsStamp(NewStamp())
{
    if (src && GetLevelVertCount(0) > 0 && GetLevelFaceCount(0) > 0) {
        BuildLists();
        uvSource = uvs;
    }
}

KMeshBasesUV2::KMeshBasesUV2(KUVSubdivChannel* uvs) : lastLevel(0), uvSource(uvs), recordsStamp(NewStamp()) {}

KMeshBasesUV2::KMeshBasesUV2(const KMeshBasesUV2& other)
    : KMeshBases(other.source, false, other.mode), lastLevel(0), uvSource(other.uvSource), recordsStamp(NewStamp())
{
    // A bases object read from a stream has no source; it is then its own.
    if (!other.source) Assign(other);
    TakeListsOf(other, GetLevelCount());
}

KMeshBasesUV2::KMeshBasesUV2(const KMeshBasesUV2& other, KSubdivMesh* src, KUVSubdivChannel* uvs)
    : KMeshBases(src, false, other.mode), lastLevel(0), uvSource(uvs), recordsStamp(NewStamp())
{
    // The copy would take as many lists as the mesh it copied has levels.
    const KSubdivMesh& copied = other.source ? *other.source : static_cast<const KSubdivMesh&>(other);
    if (!src) Assign(copied);
    TakeListsOf(other, copied.GetLevelCount());
    BuildLists();
}

void KMeshBasesUV2::TakeListsOf(const KMeshBasesUV2& other, int levels)
{
    const int n = std::min(other.GetListCount(), levels);
    for (int L = 0; L < n; ++L) lists.push_back(KAdjFaceList::ShareOrCopy(other.ListOf(L)));
}

KMeshBasesUV2::~KMeshBasesUV2() {}

void KMeshBasesUV2::Rebuild(KSubdivMesh* src, KUVSubdivChannel* uvs)
{
    Touch();
    source = src;
    uvSource = uvs;
    if (src) Assign(*src);
    BuildLists();
}

void KMeshBasesUV2::RebuildFrames(KSubdivMesh* src, KUVSubdivChannel* uvs)
{
    Touch();
    source = src;
    uvSource = uvs;
    if (src) AssignShape(*src);
    BuildLists();
}

const std::vector<KPoint3>& KMeshBasesUV2::GetFaceTangents(int level) const
{
    return level >= 0 && level < (int)faceTangents.size() ? faceTangents[level] : kNoVectors;
}

const std::vector<KPoint3>& KMeshBasesUV2::GetFaceBitangents(int level) const
{
    return level >= 0 && level < (int)faceBitangents.size() ? faceBitangents[level] : kNoVectors;
}

KMeshBasesUV2::LevelView KMeshBasesUV2::View(int L) const
{
    LevelView w;
    w.level = L;
    w.exists = L >= 0 && L < GetLevelCount();
    if (!w.exists) return w;
    w.layer = LayerOf(L);
    w.list = GetList(L);
    w.faces = GetLevelFaceCount(L);
    w.verts = GetLevelVertCount(L);
    w.total = GlobalVertTotal();
    w.baseVerts = std::min(m_vertCount, w.total);
    w.base = m_verts;
    w.above = w.total > m_vertCount ? GlobalVertPtr(m_vertCount) : nullptr;
    w.faceRun = GetLevelFaceRun(L);
    return w;
}

const KMeshFace* KMeshBasesUV2::FaceOfLayer(const LevelView& w, int k) const
{
    return w.layer ? GlobalFacePtr(w.layer->LevelToGlobalFace(k)) : m_faces + k;
}

bool KMeshBasesUV2::IsCorner(const LevelView& w, int face, int corner) const
{
    if (!w.exists || corner < 0 || corner > 2) return false;
    if (face < 0 || face >= w.faces) return false;
    const KMeshFace* f = Face(w, face);
    for (int c = 0; c < 3; ++c)
        if (f->v[c] < 0 || f->v[c] >= w.verts) return false;
    return true;
}

KPoint3 KMeshBasesUV2::GetCornerNormal(int L, int k, int j) const
{
    return CornerNormal(View(L), k, j);
}

KPoint3 KMeshBasesUV2::CornerNormal(const LevelView& w, int k, int j) const
{
    if (!w.list || !IsCorner(w, k, j)) return KPoint3();
    const int v = Face(w, k)->v[j];
    const int_array* faces = w.list->GetItem(v);
    if (!faces || !faces->data) return KPoint3();
    const int nf = w.faces;
    // A level's turn has each face's term ready.
    const bool kept = normalsLevel == w.level;
    KPoint3 sum;
    int counted = 0;
    for (unsigned i = 0; i < faces->count; ++i) {
        const int g = faces->data[i];
        // A list read from a stream may not fit this mesh.
        if (g < 0 || g >= nf) continue;
        KPoint3 term;
        if (kept ? !faceCounted[(size_t)g] : !FaceTerm(w, g, term)) continue;
        sum += kept ? faceTerms.get()[g] : term;
        ++counted;
    }
    if (!counted) return KPoint3();
    return sum.Normalized();
}

bool KMeshBasesUV2::FaceTerm(const LevelView& w, int g, KPoint3& term) const
{
    const int nv = w.verts;
    const KMeshFace* f = Face(w, g);
    if (f->v[0] < 0 || f->v[1] < 0 || f->v[2] < 0 || f->v[0] >= nv || f->v[1] >= nv || f->v[2] >= nv) return false;
    const KPoint3 A = Vert(w, f->v[0]);
    const KPoint3 B = Vert(w, f->v[1]);
    const KPoint3 C = Vert(w, f->v[2]);
    if (A == B || B == C || A == C) return false;
    term = (B - A).Cross(C - A);
    return true;
}

void KMeshBasesUV2::BeginLevelFrames(int L)
{
    EndLevelFrames();
    const LevelView w = View(L);
    if (!w.exists || !w.list) return;
    if (w.faces <= 0) return;
    turnLevel = L;
}

bool KMeshBasesUV2::MakeTerms(const LevelView& w)
{
    // The thread's kept block when it is there and large enough (no other bases' turn holds it).
    TermsRoom& kept = TermsRoom::OfThread();
    if (kept.terms && kept.room >= (size_t)w.faces) {
        faceTerms = std::move(kept.terms);
        faceTermsRoom = kept.room;
        kept.room = 0;
        faceCounted.swap(kept.counted);
    } else {
        faceTerms.reset(static_cast<KPoint3*>(std::malloc(sizeof(KPoint3) * (size_t)w.faces)));
        // Without room the corners' normals are summed from the faces as outside a turn.
        if (!faceTerms) return false;
        faceTermsRoom = (size_t)w.faces;
        KPrefault(faceTerms.get(), sizeof(KPoint3) * (size_t)w.faces);
    }
    // Every face's entry is set below.
    KResizeFresh(faceCounted, (size_t)w.faces);
    KPoint3* terms = faceTerms.get();
    KParallelFor(w.faces, 4096, [&](int begin, int end) {
        for (int g = begin; g < end; ++g) {
            terms[g] = KPoint3();
            faceCounted[(size_t)g] = FaceTerm(w, g, terms[g]);
        }
    });
    normalsLevel = w.level;
    return true;
}

KContentKey KMeshBasesUV2::LevelKey(const LevelView& w) const
{
    constexpr int kStretch = 16384;
    KContentHash h;
    for (int64_t v : {(int64_t)w.level, (int64_t)w.faces, (int64_t)w.verts, (int64_t)w.total, (int64_t)w.baseVerts})
        h.Add((uint64_t)v);
    // The points the faces may name: Vert answers the origin past the total.
    const int points = std::max(0, std::min(w.verts, w.total));
    h.Add(KContentHash::OfParts(points, kStretch, [&](int b, int e, KContentHash& hh) {
        const int inBase = std::max(0, std::min(e, w.baseVerts) - b);
        if (inBase) hh.AddWords(w.base + b, 3 * (size_t)inBase);
        const int from = std::max(b, w.baseVerts);
        if (e > from) hh.AddWords(w.above + (from - w.baseVerts), 3 * (size_t)(e - from));
    }));
    h.Add(KContentHash::OfParts(w.faces, kStretch, [&](int b, int e, KContentHash& hh) {
        if (w.faceRun) {
            hh.AddStrided(w.faceRun + b, (size_t)(e - b), sizeof(KMeshFace), sizeof(int32_t) * 3);
            return;
        }
        for (int g = b; g < e; ++g) hh.AddWords(Face(w, g)->v, 3);
    }));
    // The list as CornerNormal reads it: each vertex's faces.
    if (!w.list) {
        h.Add(~0ull);
    } else {
        h.Add(KContentHash::OfParts(w.list->GetVertCount(), kStretch, [&](int b, int e, KContentHash& hh) {
            for (int v = b; v < e; ++v) {
                const int_array* faces = w.list->GetItem(v);
                if (!faces || !faces->data) {
                    hh.Add(~0ull);
                    continue;
                }
                hh.Add(faces->count);
                hh.AddWords(faces->data, faces->count);
            }
        }));
    }
    // The UV triples of the faces and the UVs, as Frame reads them.
    const bool mapped = w.level < uvSource->GetLevelCount();
    h.Add(mapped);
    if (mapped) {
        const int L = w.level;
        const int uvFaces = uvSource->GetLevelFaceCount(L), uvs = std::max(0, uvSource->GetLevelUVCount(L));
        h.Add((uint64_t)(int64_t)uvFaces);
        h.Add(KContentHash::OfParts(std::max(0, std::min(w.faces, uvFaces)), kStretch,
                                    [&](int b, int e, KContentHash& hh) {
                                        for (int k = b; k < e; ++k)
                                            hh.AddWords(uvSource->GetLevelFaceUVIndices(k, L), 3);
                                    }));
        h.Add(KContentHash::OfParts(uvs, kStretch, [&](int b, int e, KContentHash& hh) {
            for (int i = b; i < e; ++i) hh.AddWords(&uvSource->GetLevelUV(i, L), 2);
        }));
    }
    return h.Key();
}

bool KMeshBasesUV2::BlockKey(const LevelView& w, const int* faces, const unsigned char* corners, int count,
                             KFrameCache::Key& key)
{
    if (!storing || !uvSource || !w.exists || !KFrameCache::Fits(count)) return false;
    const bool turn = turnLevel == w.level;
    if (!turn && (size_t)count * 8 < (size_t)w.verts) return false;
    if (!turn) {
        key.level = LevelKey(w);
    } else {
        if (!turnKeyed) turnKey = LevelKey(w);
        turnKeyed = true;
        key.level = turnKey;
    }
    key.block = KContentHash::OfParts(count, 16384, [&](int b, int e, KContentHash& hh) {
        hh.AddWords(faces + b, (size_t)(e - b));
        hh.AddBytes(corners + b, (size_t)(e - b));
    });
    key.levelId = w.level;
    key.count = count;
    key.mode = mode;
    return true;
}

void KMeshBasesUV2::EndLevelFrames()
{
    normalsLevel = -1;
    turnLevel = -1;
    turnKeyed = false;
    // Handed to the thread for the next turn when it keeps no larger block.
    TermsRoom& kept = TermsRoom::OfThread();
    if (faceTerms && faceTermsRoom > kept.room) {
        kept.terms = std::move(faceTerms);
        kept.room = faceTermsRoom;
        kept.counted.swap(faceCounted);
    }
    faceTerms.reset();
    faceTermsRoom = 0;
    std::vector<unsigned char>().swap(faceCounted);
    std::vector<Kept>().swap(turnKept);
}

int KMeshBasesUV2::Read(KChunkStream& s)
{
    Touch();
    return KMeshBases::Read(s);
}

void KMeshBasesUV2::ReleaseRecords()
{
    Touch();
    std::vector<KPoint3>().swap(cornerNormals);
    std::vector<std::vector<KPoint3>>().swap(faceTangents);
    std::vector<std::vector<KPoint3>>().swap(faceBitangents);
    lastLevel = 0;
}

void KMeshBasesUV2::SizeRecords(int L)
{
    const size_t nv = (size_t)GetLevelVertCount(L);
    if ((int)faceTangents.size() <= L) {
        faceTangents.resize(L + 1);
        faceBitangents.resize(L + 1);
    }
    const size_t nf = (size_t)GetLevelFaceCount(L);
    if (cornerNormals.size() == nv && faceTangents[L].size() == nf && faceBitangents[L].size() == nf) return;
    // The three lists (60 MB at a million vertices) are sized beside one another.
    const auto size = [](std::vector<KPoint3>& list, size_t n) {
        if (list.size() != n) KResizeFresh(list, n);
    };
    KParallelTasks({[&] { size(cornerNormals, nv); }, [&] { size(faceTangents[L], nf); },
                    [&] { size(faceBitangents[L], nf); }});
}

void KMeshBasesUV2::Record(int L, int k, int v, const KPoint3& n, const KPoint3& t, const KPoint3& b)
{
    if (!recording) return;
    Touch();
    SizeRecords(L);
    cornerNormals[v] = n;
    faceTangents[L][k] = t;
    faceBitangents[L][k] = b;
    lastLevel = L;
}

void KMeshBasesUV2::GetFrame(KXform& out, int L, int k, int j)
{
    out = KXform::Null();
    const LevelView w = View(L);
    if (!IsCorner(w, k, j) || !uvSource) return;
    const KPoint3 n = CornerNormal(w, k, j);
    KPoint3 r, b;
    if (Frame(w, k, j, n, out, r, b)) Record(L, k, Face(w, k)->v[j], n, r, b);
}

void KMeshBasesUV2::GetFrames(int L, const int* faces, const unsigned char* corners, int count, KXform* out)
{
    if (count <= 0) return;
    const LevelView w = View(L);
    const bool turn = turnLevel == L;
    KFrameCache::Key key;
    const bool keyed = BlockKey(w, faces, corners, count, key);
    if (keyed) {
        if (std::shared_ptr<const KFrameCache::Frames> made = KFrameCache::Find(key)) {
            // Each frame put together again from what its corner keeps, as Frame put it together.
            const Kept* kept = made->corners.data();
            KParallelFor(count, 4096, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    const Kept& c = kept[i];
                    out[i] = c.made ? FrameOf(c.r, c.b, c.n, Vert(w, Face(w, faces[i])->v[corners[i]])) : KXform::Null();
                }
            });
            RecordBatch(w, faces, corners, made->corners);
            return;
        }
    }
    if (turn && normalsLevel != L) MakeTerms(w);
    // What each corner records, kept until every frame is done so that the
    // records are made in the corners' order, as one GetFrame after another.
    // A block the cache is to keep is made in the list the cache keeps; otherwise a level's turn
    // keeps the vector from block to block. Every entry is written below.
    const std::shared_ptr<KFrameCache::Frames> made = keyed ? std::make_shared<KFrameCache::Frames>() : nullptr;
    std::vector<Kept> own;
    std::vector<Kept>& kept = made ? made->corners : turn ? turnKept : own;
    KResizeFresh(kept, (size_t)count);
    KParallelFor(count, 2048, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            out[i] = KXform::Null();
            Kept& c = kept[(size_t)i];
            c.made = false;
            if (!IsCorner(w, faces[i], corners[i]) || !uvSource) continue;
            c.n = CornerNormal(w, faces[i], corners[i]);
            c.made = Frame(w, faces[i], corners[i], c.n, out[i], c.r, c.b);
        }
    });
    RecordBatch(w, faces, corners, kept);
    if (made) KFrameCache::Keep(key, made);
}

void KMeshBasesUV2::RecordBatch(const LevelView& w, const int* faces, const unsigned char* corners,
                                const std::vector<Kept>& kept)
{
    if (!recording) return;
    Touch();
    const int L = w.level;
    const int count = (int)kept.size();
    // A level's turn hands over its corners in face order, each vertex once.
    const bool turn = turnLevel == L;
    // Whether any frame was made, and whether the records may be written side by side: every
    // face's corners next to one another (faces in ascending order) and no vertex twice, so that
    // each vertex's one corner and each face's last made corner write alone.
    const int ranges = std::max(KParallelRangeCount(count, kRecordGrain), 1);
    std::vector<unsigned char> anyMade((size_t)ranges, 0), apart((size_t)ranges, 1);
    KParallelRanges(count, kRecordGrain, [&](int range, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (kept[(size_t)i].made) anyMade[(size_t)range] = 1;
            if (i + 1 < count && faces[i + 1] < faces[i]) apart[(size_t)range] = 0;
        }
    });
    bool any = false, sideBySide = true;
    for (int r = 0; r < ranges; ++r) {
        any = any || anyMade[(size_t)r];
        sideBySide = sideBySide && apart[(size_t)r];
    }
    if (!any) return;
    // Every record of the batch is on one level: the lists are sized once,
    // before the first record, as Record would size them.
    SizeRecords(L);
    lastLevel = L;
    const auto vertexOf = [&](int i) { return (size_t)Face(w, faces[i])->v[corners[i]]; };
    if (sideBySide && !turn) {
        std::vector<unsigned char> seen((size_t)w.verts, 0);
        KParallelRanges(count, kRecordGrain, [&](int range, int begin, int end) {
            for (int i = begin; i < end; ++i)
                if (kept[(size_t)i].made && __atomic_exchange_n(&seen[vertexOf(i)], (unsigned char)1, __ATOMIC_RELAXED))
                    apart[(size_t)range] = 0;
        });
        for (int r = 0; r < ranges; ++r) sideBySide = sideBySide && apart[(size_t)r];
    }
    if (!sideBySide) {
        for (int i = 0; i < count; ++i) {
            const Kept& c = kept[(size_t)i];
            if (!c.made) continue;
            cornerNormals[vertexOf(i)] = c.n;
            faceTangents[(size_t)L][(size_t)faces[i]] = c.r;
            faceBitangents[(size_t)L][(size_t)faces[i]] = c.b;
        }
        return;
    }
    KParallelFor(count, kRecordGrain, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const Kept& c = kept[(size_t)i];
            if (!c.made) continue;
            cornerNormals[vertexOf(i)] = c.n;
            // A later made corner of the same face writes its tangents over these.
            bool last = true;
            for (int j = i + 1; last && j < count && faces[j] == faces[i]; ++j) last = !kept[(size_t)j].made;
            if (!last) continue;
            faceTangents[(size_t)L][(size_t)faces[i]] = c.r;
            faceBitangents[(size_t)L][(size_t)faces[i]] = c.b;
        }
    });
}

bool KMeshBasesUV2::Frame(const LevelView& w, int k, int j, const KPoint3& n, KXform& out, KPoint3& r,
                          KPoint3& b) const
{
    const int L = w.level;
    const KMeshFace* f = Face(w, k);
    const KPoint3 P[3] = {Vert(w, f->v[0]), Vert(w, f->v[1]), Vert(w, f->v[2])};

    if (P[0] == P[1] || P[1] == P[2] || P[0] == P[2]) return false;
    const double minEdge = 1e-5f;
    if ((double)(P[1] - P[0]).Length() < minEdge || (double)(P[2] - P[0]).Length() < minEdge) return false;
    if (P[2].IsNear(P[1], 1e-4f)) return false;
    // The UV set must carry this level and map this face.
    if (L >= uvSource->GetLevelCount() || k >= uvSource->GetLevelFaceCount(L)) return false;
    const int32_t* uvi = uvSource->GetLevelFaceUVIndices(k, L);
    const int nuv = uvSource->GetLevelUVCount(L);
    for (int c = 0; c < 3; ++c)
        if (uvi[c] < 0 || uvi[c] >= nuv) return false;

    const KPoint2& t0 = uvSource->GetLevelUV(uvi[0], L);
    const KPoint2& t1 = uvSource->GetLevelUV(uvi[1], L);
    const KPoint2& t2 = uvSource->GetLevelUV(uvi[2], L);
    const KPoint3 e1 = P[1] - P[0], e2 = P[2] - P[0];
    const float d1u = t1.x - t0.x, d1v = t1.y - t0.y;
    const float d2u = t2.x - t0.x, d2v = t2.y - t0.y;
    // Only the direction matters, so the UV determinant is not divided out.
    r = e2 * d1v - e1 * d2v;
    b = e2 * d1u - e1 * d2u;
    // Project onto the tangent plane: b is perpendicular to r and n, and the
    // new r = b x n lies in the plane.
    b = r.Cross(n);
    r = b.Cross(n);
    r.Normalize();
    b.Normalize();

    out = FrameOf(r, b, n, P[j]);
    return true;
}

KXform KMeshBasesUV2::FrameOf(const KPoint3& r, const KPoint3& b, const KPoint3& n, const KPoint3& p) const
{
    KXform out(r, b, n, p);
    if (mode == 1) out.Invert();
    return out;
}

bool KMeshBasesUV2::WriteFrameObj(const char* path, int L)
{
    if (!path) return false;
    FILE* fp = std::fopen(path, "w");
    if (!fp) return false;
    int lines = 0;
    const int nf = (L >= 0 && L < GetLevelCount()) ? GetLevelFaceCount(L) : 0;
    for (int k = 0; k < nf; ++k) {
        const KMeshFace* f = GetLevelFace(k, L);
        for (int j = 0; j < 3; ++j) {
            KXform xf;
            GetFrame(xf, L, k, j);
            const int v = f->v[j];
            const KPoint3 p = (v >= 0 && v < GetLevelVertCount(L)) ? GetGlobalVert(v) : KPoint3();
            for (int row = 0; row < 3; ++row) {
                const KPoint3 q = p + xf.GetRow(row);
                std::fprintf(fp, "v %f %f %f\n", p.x, p.y, p.z);
                std::fprintf(fp, "v %f %f %f\n", q.x, q.y, q.z);
                lines += 2;
            }
        }
    }
    for (int k = 1; k < lines; k += 2) std::fprintf(fp, "f %i %i %i\n", k, k, k + 1);
    std::fclose(fp);
    return true;
}

}  // namespace DorvantaSDK
