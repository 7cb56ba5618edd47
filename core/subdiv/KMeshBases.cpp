/*
 * Holds a copy of a mesh together with one slot per level for the list of faces around each
 * vertex. BuildLists only sizes the slots; ListOf fills a slot under the mutex the first time its
 * level is asked for. Writing goes through ListOf as well, so saving makes the lists that are
 * still pending, and reading replaces the slots with lists from the stream.
 */
#include "core/subdiv/KMeshBases.h"

#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

KMeshBases::KMeshBases() : mode(0), source(nullptr) {}

KMeshBases::KMeshBases(KSubdivMesh* src, int m) : mode(m), source(src) {}

KMeshBases::KMeshBases(KSubdivMesh* src, bool buildLists, int m) : mode(m), source(src)
{
    if (src) Assign(*src);
    // The counts are those of this object's own mesh, so Assign has to run first.
    if (buildLists && src && GetLevelVertCount(0) > 0 && GetLevelFaceCount(0) > 0) BuildLists();
}

KMeshBases::~KMeshBases()
{
    DeleteLists();
}

void KMeshBases::GetFrames(int level, const int* faces, const unsigned char* corners, int count, KXform* out)
{
    for (int i = 0; i < count; ++i) GetFrame(out[i], level, faces[i], corners[i]);
}

const std::shared_ptr<KAdjFaceList>& KMeshBases::ListOf(int level) const
{
    // The function returns a reference, so the null answer needs an object that outlives the call.
    static const std::shared_ptr<KAdjFaceList> kNone;
    if (level < 0 || level >= GetListCount()) return kNone;
    std::lock_guard<std::mutex> lock(listsMaking);
    // The reference returned points into the vector. BuildLists and DeleteLists can invalidate it
    // and do not take the mutex, so they must not overlap with readers.
    std::shared_ptr<KAdjFaceList>& list = lists[level];
    if (!list && level < GetLevelCount()) list = KAdjFaceList::SharedOfLevel(this, level);
    return list;
}

void KMeshBases::BuildLists()
{
    const int n = GetLevelCount();
    // Only grows: with 1 list and 3 levels, two null slots are added and the first list is kept.
    if (GetListCount() < n) lists.resize((size_t)n);
}

void KMeshBases::DeleteLists()
{
    lists.clear();
}

int KMeshBases::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagMesh))) return rc;
    if ((rc = KSubdivMesh::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    for (int L = 0; L < GetListCount(); ++L) {
        const std::shared_ptr<KAdjFaceList>& l = ListOf(L);
        if ((rc = s.BeginChunk(kTagAdjacency))) return rc;
        // A missing entry (possible in a copy) is written as an empty list so
        // that every later list keeps its level.
        if (l) {
            rc = l->Write(s);
        } else {
            KAdjFaceList empty;
            rc = empty.Write(s);
        }
        if (rc) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int KMeshBases::Read(KChunkStream& s)
{
    // Lists are appended in stream order and that order gives their level, so old ones must go
    // first.
    DeleteLists();
    return s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagMesh: return KSubdivMesh::Read(s);
            case kTagAdjacency: {
                lists.push_back(std::make_shared<KAdjFaceList>());
                return lists.back()->Read(s);
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
