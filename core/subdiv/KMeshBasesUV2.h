#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/foundation/KContentHash.h"
#include "core/foundation/KPoint3.h"
#include "core/subdiv/KFrameCache.h"
#include "core/subdiv/KMeshBases.h"

namespace DorvantaSDK {

class ISubdivLayer;
class KMesh;
class KTopoCaches;
class KUVSubdivChannel;

// Tangent bases from a UV set: every corner of every level gets the frame
// (tangent along U, bitangent = normal x tangent, normal) at that corner's
// position. The normal is the average of the face normals around the
// corner's vertex; the tangent comes from the UV derivatives of the face.
//
// Degenerate corners (coincident or near-coincident corners, unmapped faces)
// give the null transform, which leaves a vector unchanged, so a delta on
// such a corner passes through a conversion as it is.
//
// GetFrame also records the last normal per vertex and the last tangent and
// bitangent per face and level (for display), so one object serves one
// thread at a time.
class KMeshBasesUV2 : public KMeshBases {
public:
    KMeshBasesUV2(KSubdivMesh* source, KUVSubdivChannel* uvs, int mode);
    explicit KMeshBasesUV2(KUVSubdivChannel* uvs);
    // Copied afresh from the other's source mesh (the other's own mesh when
    // it has no source), with copies of its lists, its UV set and its mode.
    KMeshBasesUV2(const KMeshBasesUV2& other);
    // What the copy of other followed by Rebuild(source, uvs) makes, without
    // first copying other's mesh: other's lists over a copy of source (other's
    // mesh when source is null), other's mode, and lists added for levels
    // that have none.
    KMeshBasesUV2(const KMeshBasesUV2& other, KSubdivMesh* source, KUVSubdivChannel* uvs);
    KMeshBasesUV2& operator=(const KMeshBasesUV2&) = delete;
    ~KMeshBasesUV2() override;

    KUVSubdivChannel* GetUVSource() const { return uvSource; }
    // The bases' mode word (KMeshBases: 0 tangent to object space, 1 the inverse).
    void SetModeFlag(int mode) { SetInverseMode(mode); }
    void SetUVSource(KUVSubdivChannel* uvs)
    {
        uvSource = uvs;
        Touch();
    }
    // A value no other state of any bases object has had: it moves with every record, rebuild,
    // resubdivision, read and UV set. Equal stamps mean the records and the frames a turn would
    // record are what they were.
    uint64_t RecordsStamp() const { return recordsStamp; }
    int Read(KChunkStream& s) override;

    // Copies the source again and adds lists for levels that have none.
    void Rebuild(KSubdivMesh* source, KUVSubdivChannel* uvs);
    // Rebuild for bases that only hand out frames over their source, of which every copy is
    // taken from the source: the source's child records and coordinates, which no frame reads,
    // are not copied (at a fine level they are most of the copy).
    void RebuildFrames(KSubdivMesh* source, KUVSubdivChannel* uvs);
    // Frees what the frames have recorded (corner normals, face tangents and bitangents), for bases
    // whose records nobody reads; the frames computed afterwards are the same and record again.
    void ReleaseRecords();
    // Off: the frames record nothing (bases made for one turn and dropped, whose records nobody
    // reads: at a million vertices the records are 60 MB made and cleared at every such turn).
    // The frames are the same either way. On by default, and for a copy.
    void SetRecording(bool on) { recording = on; }
    bool IsRecording() const { return recording; }
    // Off: the frames are computed afresh each time, neither taken from the frame store nor kept
    // there. On by default, and for a copy.
    void SetStoring(bool on) { storing = on; }

    // New base positions (one per base vertex), then the same number of
    // levels built again as quad levels, through the caches where they hold
    // the level. The lists stay as they are.
    void Resubdivide(const KPoint3* basePositions, KTopoCaches* caches);
    void Resubdivide(const KMesh* mesh, KTopoCaches* caches);
    void ResubdivideWithUV(const KPoint3* basePositions, KUVSubdivChannel* uvs, KTopoCaches* caches);
    void ResubdivideWithUV(const KMesh* mesh, KUVSubdivChannel* uvs, KTopoCaches* caches);
    // Resubdivide, then this mesh takes the given mesh's values for every
    // vertex of the finest level as it was before.
    void ResubdivideAndCopy(const KPoint3* basePositions, const KSubdivMesh* mesh, KTopoCaches* caches);
    void ResubdivideAndCopyWithUV(const KPoint3* basePositions, const KSubdivMesh* mesh, KUVSubdivChannel* uvs,
                                  KTopoCaches* caches);
    // ResubdivideWithUV, then the delta's finest-level values are added to
    // the finest level: frames of a shape carried by that delta.
    void ResubdivideWithUVAndDelta(const KPoint3* basePositions, const KSubdivMesh* delta, KUVSubdivChannel* uvs,
                                   KTopoCaches* caches);
    // Resubdivide from the base positions of a subdivided mesh.
    void ResubdivideFromMesh(const KSubdivMesh* mesh, KTopoCaches* caches);

    // Adds level i + 1 of a stack again over its finest level: a triangle
    // split, or a quad level through cache i when the caches hold it.
    static bool AddLevelAgain(KSubdivMesh& mesh, KTopoCaches* caches, int i, bool triangle);

    void GetFrame(KXform& out, int level, int face, int corner) override;
    // The corners' frames computed on the worker pool, then recorded in order. Frames made from
    // the same content before (KFrameCache) are taken as they were made.
    void GetFrames(int level, const int* faces, const unsigned char* corners, int count, KXform* out) override;
    // Each face's normal term of the level computed once, on the worker pool, for the corner
    // normals of the turn that follows (the same sums as face by face), when the turn computes a
    // frame; dropped at its end. The level's content key is found once for the turn.
    void BeginLevelFrames(int level) override;
    void EndLevelFrames() override;
    KPoint3 GetCornerNormal(int level, int face, int corner) const;
    // Debug dump: per corner the three frame axes as segments.
    bool WriteFrameObj(const char* path, int level);

    // What the last frames recorded.
    int GetLastLevel() const { return lastLevel; }
    const std::vector<KPoint3>& GetCornerNormals() const { return cornerNormals; }
    // Empty for a level no frame was computed on.
    const std::vector<KPoint3>& GetFaceTangents(int level) const;
    const std::vector<KPoint3>& GetFaceBitangents(int level) const;

private:
    // The other's face lists of up to `levels` levels, each shared or copied (ShareOrCopy).
    void TakeListsOf(const KMeshBasesUV2& other, int levels);
    // One level's faces, list and counts, found once for many corners.
    struct LevelView {
        const ISubdivLayer* layer = nullptr;
        const KAdjFaceList* list = nullptr;
        int level = 0, faces = 0, verts = 0, total = 0;
        bool exists = false;
        // The level's faces when they lie in one array, and the base and
        // level vertex arrays (global vertex i < baseVerts is base vertex i).
        const KMeshFace* faceRun = nullptr;
        const KPoint3* base = nullptr;
        const KPoint3* above = nullptr;
        int baseVerts = 0;
    };
    LevelView View(int level) const;
    const KMeshFace* Face(const LevelView& view, int face) const
    {
        return view.faceRun ? view.faceRun + face : FaceOfLayer(view, face);
    }
    const KMeshFace* FaceOfLayer(const LevelView& view, int face) const;
    // A position by global number; the origin outside the mesh.
    KPoint3 Vert(const LevelView& view, int vertex) const
    {
        if (vertex < 0 || vertex >= view.total) return KPoint3();
        return vertex < view.baseVerts ? view.base[vertex] : view.above[vertex - view.baseVerts];
    }
    // True when (level, face, corner) names an existing corner of this mesh.
    bool IsCorner(const LevelView& view, int face, int corner) const;
    KPoint3 CornerNormal(const LevelView& view, int face, int corner) const;
    // What face g adds to its corners' normals (its unnormalised normal); false for a face that
    // adds nothing (a corner out of range, two corners at one place).
    bool FaceTerm(const LevelView& view, int g, KPoint3& term) const;
    // The frame of an existing corner whose normal is n, with the tangent and
    // bitangent it records; false for the null frame (nothing recorded).
    bool Frame(const LevelView& view, int face, int corner, const KPoint3& n, KXform& out, KPoint3& r,
               KPoint3& b) const;
    // The frame of a corner at p from the tangent r, bitangent b and normal n Frame made for it.
    KXform FrameOf(const KPoint3& r, const KPoint3& b, const KPoint3& n, const KPoint3& p) const;
    void Record(int level, int face, int vertex, const KPoint3& n, const KPoint3& t, const KPoint3& b);
    // A corner's frame as a batch keeps it until it records it.
    using Kept = KFrameCache::Corner;
    // The key of everything a level's frames read: its points, faces, list, UV triples and UVs.
    KContentKey LevelKey(const LevelView& view) const;
    // The key under which the frames of these corners are kept; false when they are not worth
    // keeping (no UV set, no level, too many corners, or few corners of a large level outside a
    // turn, whose key would cost more than their frames).
    bool BlockKey(const LevelView& view, const int* faces, const unsigned char* corners, int count,
                  KFrameCache::Key& key);
    // The face terms of the turn's level; false when there is no room for them.
    bool MakeTerms(const LevelView& view);
    // What a batch of corners records, as one Record after another in the batch's order; written
    // on the worker pool when no two corners can write the same record.
    void RecordBatch(const LevelView& view, const int* faces, const unsigned char* corners,
                     const std::vector<Kept>& kept);
    static constexpr int kRecordGrain = 1024;
    // Record's sizing of the lists for a level, without a record.
    void SizeRecords(int level);

    // The level's face normal terms (unnormalised) while a level's turn runs; a face that adds
    // nothing to its corners' normals (a corner out of range, two corners at one place) is not
    // counted. Empty, with normalsLevel -1, otherwise. A plain block whose entries the workers set
    // as they find them: a vector's clearing was a pass over 24 MB on the calling thread at every
    // turn of a million-vertex mesh.
    struct FreeBlock {
        void operator()(KPoint3* p) const { std::free(p); }
    };
    std::unique_ptr<KPoint3, FreeBlock> faceTerms;
    size_t faceTermsRoom = 0;  // entries the block holds
    std::vector<unsigned char> faceCounted;
    struct TermsRoom;
    int normalsLevel = -1;
    // The level of the turn running (-1 outside one), and its content key once found.
    int turnLevel = -1;
    bool turnKeyed = false;
    KContentKey turnKey;
    // The frames a level's turn keeps for its records, block after block.
    std::vector<Kept> turnKept;

    std::vector<KPoint3> cornerNormals;
    int lastLevel;
    // Grown per level on demand, so a stack of any depth is recorded.
    std::vector<std::vector<KPoint3>> faceTangents;
    std::vector<std::vector<KPoint3>> faceBitangents;
    KUVSubdivChannel* uvSource;
    bool recording = true;
    bool storing = true;
    // The object's own number (high half, from a process-wide count) and its changes (low half).
    uint64_t recordsStamp;
    void Touch() { ++recordsStamp; }
    static uint64_t NewStamp();
};

}  // namespace DorvantaSDK
