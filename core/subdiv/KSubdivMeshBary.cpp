// Barycentric coordinates of KSubdivMesh: per vertex of every level, its
// weights inside the base face it descends from.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

namespace {
const KPoint3& Zero() {
    static const KPoint3 zero;
    return zero;
}

const KPoint3 kIdentity[3] = {KPoint3(1, 0, 0), KPoint3(0, 1, 0), KPoint3(0, 0, 1)};

// A level's array is megabytes, much of it written next: its fresh pages are
// made ready on the pool first.
KPoint3* NewZeroed(int n) {
    KPoint3* p = n > 0 ? static_cast<KPoint3*>(std::calloc((size_t)n, sizeof(KPoint3))) : nullptr;
    if (p) KPrefault(p, (size_t)n * sizeof(KPoint3));
    return p;
}

// Which of the two weight rules of a four-child record applies: false for
// the first, true for the second. A quad level gives the first triangle of a
// pair the halves 0, 1, 3, 6 of the pair's eight new faces and the second
// triangle the halves 2, 4, 5, 7, so the record itself tells them apart; the
// face id cannot, as global ids start at the face count below the level and
// the pairing may start a pair at any index. Any other record (a triangle
// split numbers its children in a row) keeps the rule of the id's parity.
bool SecondHalfRule(const KMeshFace& P, const KChildRecord& R) {
    bool complete = true;
    for (int i = 0; i < 4; ++i) complete = complete && R[i] != -1;
    if (complete) {
        const long long d1 = (long long)R[1] - R[0], d2 = (long long)R[2] - R[0], d3 = (long long)R[3] - R[0];
        if (d1 == 1 && d2 == 3 && d3 == 6) return false;
        if (d1 == 2 && d2 == 3 && d3 == 5) return true;
    }
    return (P.id % 2) != 0;  // a negative odd id counts as odd
}
}  // namespace

const KPoint3& KSubdivMesh::GetGlobalBary(int i) const {
    if (!HasBarycentric() || i < 0) return Zero();
    if (i < m_vertCount) return m_baseBary[i];
    const ISubdivLayer* finest = FinestLayer();
    if (finest && m_levelBary && i < finest->GetVertCount()) return m_levelBary[i - m_vertCount];
    return Zero();
}

void KSubdivMesh::SetGlobalBary(int i, const KPoint3& p) {
    if (!HasBarycentric() || i < 0) return;
    if (i < m_vertCount) {
        m_baseBary[i] = p;
        return;
    }
    const ISubdivLayer* finest = FinestLayer();
    if (finest && m_levelBary && i < finest->GetVertCount()) m_levelBary[i - m_vertCount] = p;
}

void KSubdivMesh::InitBarycentric() {
    m_hasBary = true;
    if (GetLevelCount() > 1) {
        FillBarycentric();
        return;
    }
    std::free(m_levelBary);
    m_levelBary = nullptr;
    std::free(m_baseBary);
    m_baseBary = NewZeroed(m_vertCount);
    if (!m_baseBary || !m_faces) return;
    // Each base vertex names its corner in the first face that uses it.
    std::vector<unsigned char> marked((size_t)m_vertCount, 0);
    for (int f = 0; f < m_faceCount; ++f)
        for (int j = 0; j < 3; ++j) {
            int v = m_faces[f].v[j];
            if (v < 0 || v >= m_vertCount || marked[v]) continue;
            m_baseBary[v] = kIdentity[j];
            marked[v] = 1;
        }
}

void KSubdivMesh::FillBarycentric() {
    const ISubdivLayer* T = FinestLayer();
    if (!m_hasBary || !T) return;
    // Fresh arrays of the current counts: the level below may have been a
    // different size, and a vertex no face reaches stays at zero.
    std::free(m_baseBary);
    std::free(m_levelBary);
    m_baseBary = NewZeroed(m_vertCount);
    m_levelBary = NewZeroed(m_collection->GetSubVertCount());
    if (!m_baseBary || !m_faces || !m_baseChildren) return;
    const int nv = T->GetVertCount();
    if (nv <= 0) return;
    // A vertex keeps its coordinates in the first base face (in face order)
    // that reaches it, at its first corner in that face's walk. The base
    // faces are walked in ranges on the worker pool. The first range to reach
    // a vertex claims it and writes it; a range that reaches a vertex an
    // earlier range may still claim notes its first corner there instead, and
    // those notes go in afterwards, range by range in order, where they come
    // before the claim.
    struct Note {
        int v;
        KPoint3 corner;
    };
    const auto write = [&](int v, const KPoint3& corner) {
        if (v < m_vertCount)
            m_baseBary[v] = corner;
        else if (m_levelBary)
            m_levelBary[v - m_vertCount] = corner;
    };
    // Base faces per range: each walks every face of the finest level below it.
    const int kBaseGrain = 8;
    std::vector<int> claim((size_t)nv, INT_MAX);
    std::vector<std::vector<Note> > notes((size_t)std::max(KParallelRangeCount(m_faceCount, kBaseGrain), 1));
    KParallelRanges(m_faceCount, kBaseGrain, [&](int r, int begin, int end) {
        std::vector<int> faces;
        std::vector<KBaryCorners> coords;
        std::vector<Note>& noted = notes[(size_t)r];
        for (int b = begin; b < end; ++b) {
            faces.clear();
            coords.clear();
            CollectBarycentricFaces(m_faces[b], m_baseChildren[b], T, faces, coords, kIdentity[0], kIdentity[1],
                                    kIdentity[2], 1);
            for (size_t k = 0; k < faces.size(); ++k) {
                const KMeshFace* t = GetLevelFace(faces[k], T->GetLevel());
                for (int j = 0; j < 3; ++j) {
                    const int v = t->v[j];
                    if (v < 0 || v >= nv) continue;
                    int owner = INT_MAX;
                    if (__atomic_compare_exchange_n(&claim[(size_t)v], &owner, r, false, __ATOMIC_RELAXED,
                                                    __ATOMIC_RELAXED))
                        write(v, coords[k].corner[j]);
                    else if (r < owner)
                        noted.push_back(Note{v, coords[k].corner[j]});
                }
            }
        }
    });
    // A note's range is lower than the claim's; of several, the lowest range's first note holds.
    for (size_t r = 0; r < notes.size(); ++r)
        for (const Note& n : notes[r])
            if ((int)r < claim[(size_t)n.v]) {
                write(n.v, n.corner);
                claim[(size_t)n.v] = (int)r;
            }
}

void KSubdivMesh::CollectBarycentricFaces(const KMeshFace& P, const KChildRecord& R, const ISubdivLayer* T,
                                          std::vector<int>& faces, std::vector<KBaryCorners>& coords,
                                          const KPoint3& B0, const KPoint3& B1, const KPoint3& B2,
                                          int depth) const {
    if (!T || !m_levelFaces || !m_collection) return;
    const KPoint3* B[3] = {&B0, &B1, &B2};
    const int levelFaces = m_collection->GetSubFaceCount();
    const int childRecords = m_levelChildren ? LevelChildCount() : 0;
    const bool four = R[4] == -1;
    const bool second = four && SecondHalfRule(P, R);
    auto mid = [&B](int x, int y) { return (*B[x] + *B[y]) * 0.5f; };
    for (int i = 0; i < (four ? 4 : 6); ++i) {
        if (R[i] == -1) continue;
        const int j = R[i] - m_faceCount;
        if (j < 0 || j >= levelFaces) continue;
        const KMeshFace& c = m_levelFaces[j];
        // The corner the child shares with the parent (the last one found);
        // a centre triangle shares none.
        int k = 0, m = 0;
        for (int kk = 0; kk < 3; ++kk)
            for (int mm = 0; mm < 3; ++mm)
                if (c.v[kk] == P.v[mm]) {
                    k = kk;
                    m = mm;
                    break;
                }
        const int m1 = (m + 1) % 3, m2 = (m + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        KPoint3 C[3];
        C[k] = *B[m];
        if (four) {
            static const int kRule[2][4][2][2] = {
                // first triangle of a pair (or an even-id triangle split):
                // per child, the edge ends of Ck1 and of Ck2 as offsets from m
                {{{0, 1}, {1, 2}}, {{1, 2}, {2, 0}}, {{0, 1}, {2, 0}}, {{0, 1}, {2, 0}}},
                // second triangle of a pair (or an odd-id triangle split)
                {{{0, 1}, {2, 0}}, {{0, 1}, {1, 2}}, {{1, 2}, {2, 0}}, {{0, 1}, {2, 0}}},
            };
            const int(*r)[2] = kRule[second ? 1 : 0][i];
            C[k1] = mid((m + r[0][0]) % 3, (m + r[0][1]) % 3);
            C[k2] = mid((m + r[1][0]) % 3, (m + r[1][1]) % 3);
        } else {
            const KPoint3 G = ((*B[m] + *B[m1]) + *B[m2]) * 0.33333334f;
            if (k == 0) {
                C[k1] = mid(m, m1);
                C[k2] = G;
            } else {
                C[k1] = G;
                C[k2] = mid(m, m2);
            }
        }
        if (depth < T->GetLevel()) {
            if (j < childRecords)
                CollectBarycentricFaces(c, m_levelChildren[j], T, faces, coords, C[0], C[1], C[2], depth + 1);
        } else if (c.id != -1) {
            faces.push_back(T->GlobalToLevelFace(c.id));
            coords.push_back(KBaryCorners{{C[0], C[1], C[2]}});
        }
    }
}

void KSubdivMesh::GetFaceBarycentrics(int baseFace, std::vector<int>& faces,
                                      std::vector<KBaryCorners>& coords) const {
    const ISubdivLayer* T = FinestLayer();
    if (!T || !m_faces || !m_baseChildren || baseFace < 0 || baseFace >= m_faceCount) return;
    CollectBarycentricFaces(m_faces[baseFace], m_baseChildren[baseFace], T, faces, coords, kIdentity[0],
                            kIdentity[1], kIdentity[2], 1);
}

void KSubdivMesh::CopyBarycentricFrom(const KSubdivMesh& o) {
    m_hasBary = true;
    std::free(m_baseBary);
    std::free(m_levelBary);
    m_baseBary = o.m_baseBary && o.m_vertCount == m_vertCount ? KBlockArray::Duplicate(o.m_baseBary, m_vertCount)
                                                               : nullptr;
    m_levelBary = nullptr;
    const int sub = o.m_collection ? o.m_collection->GetSubVertCount() : 0;
    if (o.m_levelBary && o.FinestLayer() && m_collection && m_collection->GetSubVertCount() == sub)
        m_levelBary = KBlockArray::Duplicate(o.m_levelBary, sub);
}

void KSubdivMesh::CopyVertsFrom(const KSubdivMesh& o) {
    m_hasBary = true;
    KBlockArray::CopyCommon(m_verts, m_vertCount, o.m_verts, o.m_vertCount);
    if (!o.FinestLayer() || !FinestLayer()) return;
    KBlockArray::CopyCommon(m_levelVerts, m_collection->GetSubVertCount(), o.m_levelVerts,
                            o.m_collection->GetSubVertCount());
}

void KSubdivMesh::CopyFacesFrom(const KSubdivMesh& o) {
    if (!OwnFaces() || !OwnLevelFaces()) return;
    if (o.m_faceCount != m_faceCount) {
        if (!KBlockArray::Resize(m_faces, o.m_faceCount)) return;
        m_faceCount = o.m_faces ? o.m_faceCount : 0;
    }
    KBlockArray::CopyCommon(m_faces, m_faceCount, o.m_faces, o.m_faceCount);
    const int mine = m_collection ? m_collection->GetSubFaceCount() : 0;
    const int theirs = o.m_collection ? o.m_collection->GetSubFaceCount() : 0;
    KBlockArray::CopyCommon(m_levelFaces, mine, o.m_levelFaces, theirs);
}

KMesh* KSubdivMesh::GetAllLevelsMesh() const {
    const int subV = FinestLayer() && m_levelVerts ? m_collection->GetSubVertCount() : 0;
    const int subF = FinestLayer() && m_levelFaces ? m_collection->GetSubFaceCount() : 0;
    KMesh* out = new KMesh(m_vertCount + subV, m_faceCount + subF);
    if (out->GetVertCount() != m_vertCount + subV || out->GetFaceCount() != m_faceCount + subF) return out;
    KBlockArray::CopyCommon(out->GetFaces(), m_faceCount, m_faces, m_faceCount);
    KBlockArray::CopyCommon(out->GetFaces() + m_faceCount, subF, m_levelFaces, subF);
    KBlockArray::CopyCommon(out->GetVerts(), m_vertCount, m_verts, m_vertCount);
    KBlockArray::CopyCommon(out->GetVerts() + m_vertCount, subV, m_levelVerts, subV);
    return out;
}

bool KSubdivMesh::SubtractBarycentricBase(const KSubdivMesh* other) {
    const ISubdivLayer* T = FinestLayer();
    if (!T || !m_faces || !m_baseChildren || !m_verts) return true;
    const bool theirs = other && other->HasBarycentric() && other->GetLevelCount() == GetLevelCount() &&
                        other->GetLevelVertCount(-1 + GetLevelCount()) == T->GetVertCount();
    const int nv = T->GetVertCount();
    std::vector<unsigned char> marked((size_t)nv, 0);
    std::vector<int> faces;
    std::vector<KBaryCorners> coords;
    for (int b = 0; b < m_faceCount; ++b) {
        faces.clear();
        coords.clear();
        CollectBarycentricFaces(m_faces[b], m_baseChildren[b], T, faces, coords, kIdentity[0], kIdentity[1],
                                kIdentity[2], 1);
        const KMeshFace& bf = m_faces[b];
        if (bf.v[0] < 0 || bf.v[0] >= m_vertCount || bf.v[1] < 0 || bf.v[1] >= m_vertCount || bf.v[2] < 0 ||
            bf.v[2] >= m_vertCount)
            continue;
        const KPoint3 P0 = m_verts[bf.v[0]], P1 = m_verts[bf.v[1]], P2 = m_verts[bf.v[2]];
        for (size_t k = 0; k < faces.size(); ++k) {
            const KMeshFace* t = GetLevelFace(faces[k], T->GetLevel());
            for (int j = 0; j < 3; ++j) {
                int v = t->v[j];
                if (v < 0 || v >= nv || marked[v]) continue;
                marked[v] = 1;
                if (v < m_vertCount) continue;
                const KPoint3& w = theirs ? other->GetGlobalBary(v) : coords[k].corner[j];
                *GlobalVertPtr(v) -= P0 * w.x + P1 * w.y + P2 * w.z;
            }
        }
    }
    return true;
}

void KSubdivMesh::VisitFirstReached(const std::function<void(int, int)>& visit) const {
    if (m_vertCount <= 0 || m_faceCount <= 0 || !m_verts || !m_faces) return;
    const ISubdivLayer* finest = FinestLayer();
    const int nv = finest ? finest->GetVertCount() : m_vertCount;
    std::vector<unsigned char> marked((size_t)nv, 0);
    auto reach = [&](int v, int f) {
        if (v < 0 || v >= nv || marked[v]) return;
        marked[v] = 1;
        visit(v, f);
    };
    for (int f = 0; f < m_faceCount; ++f)
        for (int c = 0; c < 3; ++c) reach(m_faces[f].v[c], f);
    if (!finest || !m_levelFaces || !m_baseChildren) return;
    std::vector<int> faces;
    for (int f = 0; f < m_faceCount; ++f) {
        faces.clear();
        CollectLevelFaces(m_faces + f, m_baseChildren[f], finest, faces, 1);
        for (int k : faces) {
            const KMeshFace* lf = GlobalFacePtr(finest->LevelToGlobalFace(k));
            for (int c = 0; c < 3; ++c) reach(lf->v[c], f);
        }
    }
}

void KSubdivMesh::TransformPointsPerFace(const KXform* frames, bool keepBase) {
    if (!frames) return;
    VisitFirstReached([&](int v, int f) {
        if (keepBase && v < m_vertCount) return;
        if (!frames[f].IsNull()) frames[f].TransformPointInPlace(*GlobalVertPtr(v));
    });
}

void KSubdivMesh::TransformPointsPerFaceFromRest(const KXform* frames) {
    if (!frames) return;
    std::vector<KPoint3> rest;
    GatherFinestPositions(rest);
    VisitFirstReached([&](int v, int f) {
        if (!frames[f].IsNull()) *GlobalVertPtr(v) = frames[f].TransformPoint(rest[v]);
    });
}

}  // namespace DorvantaSDK
