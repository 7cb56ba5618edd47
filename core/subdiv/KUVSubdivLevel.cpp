/*
 * Splits each chosen face of a UV set into four and puts a new UV at the middle of every UV edge.
 * The constructor picks the parent faces and computes the midpoints; the getters then answer by
 * index, with GetNewFace composing a child's triple on demand from the set, so the set's faces and
 * UV count must not change in between.
 */
#include "core/subdiv/KUVSubdivLevel.h"

#include "core/subdiv/KUVChannel.h"

namespace DorvantaSDK {

KUVSubdivLevel::KUVSubdivLevel(const KUVChannel* set, int first, int last, const unsigned char* selection,
                               const unsigned char* exclusion)
    : uvs(set), firstFace(first), lastFace(last), newFaceCount(0), useList(false)
{
    if (!uvs) return;
    const int nf = (int)uvs->GetFaceCount();
    if (firstFace < 0) firstFace = 0;
    if (lastFace > nf - 1) lastFace = nf - 1;
    int count = lastFace >= firstFace ? lastFace - firstFace + 1 : 0;
    if (selection || exclusion) {
        useList = true;
        for (int f = firstFace; f <= lastFace; ++f)
            if ((!selection || selection[f]) && (!exclusion || !exclusion[f])) faceList.push_back(f);
        count = (int)faceList.size();
    }
    newFaceCount = 4 * count;
    edges.reset(new KEdgeList(uvs, selection, exclusion));
    const int n = edges->GetEdgeCount();
    const int uvCount = (int)uvs->GetUVCount();
    newUVs.assign((size_t)n, KPoint2());
    for (int e = 0; e < n; ++e) {
        const KEdgeList::KEdge* ed = edges->GetEdge(e);
        // An edge with a missing or out-of-range end keeps its default entry, so the later edges
        // keep their numbers.
        if (ed->a < 0 || ed->b < 0 || ed->a >= uvCount || ed->b >= uvCount) continue;
        newUVs[e] = (uvs->GetUV(ed->a) + uvs->GetUV(ed->b)) * 0.5f;
    }
}

KUVSubdivLevel::~KUVSubdivLevel() {}

bool KUVSubdivLevel::GetNewUV(int e, KPoint2& out) const
{
    if (e < 0 || e >= (int)newUVs.size()) return false;
    out = newUVs[e];
    return true;
}

bool KUVSubdivLevel::GetNewFace(int k, int32_t out[3]) const
{
    if (!uvs || k < 0 || k >= newFaceCount) return false;
    // Four children per parent: with faceList {2, 5, 7}, k = 9 gives entry 2, face 7, and child 1.
    const int p = useList ? faceList[k / 4] : firstFace + k / 4;
    if (p >= edges->GetFaceCount()) return false;
    const int c = (int)uvs->GetUVCount();
    const int32_t* e = edges->GetFaceEdges(p);
    const int32_t* u = uvs->GetFaceUVIndices(p);
    // New UVs are numbered after the set's own: with 5 UVs, edge 2 becomes UV 7.
    const int e0 = c + e[0], e1 = c + e[1], e2 = c + e[2];
    switch (k % 4) {
    case 0: out[0] = u[0], out[1] = e0, out[2] = e2; break;
    case 1: out[0] = u[1], out[1] = e1, out[2] = e0; break;
    case 2: out[0] = u[2], out[1] = e2, out[2] = e1; break;
    default: out[0] = e0, out[1] = e1, out[2] = e2; break;
    }
    return true;
}

}  // namespace DorvantaSDK
