/*
 * Adds finer levels to a base UV set. UVs and faces each have one store numbering, the base
 * entries first and the entries of the finer levels after them, and the layers of the collection
 * map a level's own indices to it. Accessors pick a layer, check the index against that level, map
 * it and fetch the entry from the base or the level array. Subdivide appends a level at the end of
 * both level arrays and RemoveTopLevel cuts the last one off. The collection alone knows how long
 * the level arrays are, so arrays and collection have to change together.
 */
#include "core/subdiv/KUVSubdivChannel.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/foundation/KBlockArray.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KUVSmoother.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KUVSubdivLevel.h"

namespace DorvantaSDK {

namespace {

const KPoint2 kZeroUV;
const int32_t kNoTriple[3] = {-1, -1, -1};

}  // namespace

KUVSubdivChannel::KUVSubdivChannel() : levels(nullptr), levelFaceUVs(nullptr), levelUVs(nullptr) {}

KUVSubdivChannel::KUVSubdivChannel(const KUVSubdivChannel& o)
    : KUVChannel(o), levels(nullptr), levelFaceUVs(nullptr), levelUVs(nullptr)
{
    // The lengths are asked of o because this object has no collection yet and its own totals
    // would be 0.
    levelFaceUVs = KBlockArray::Duplicate(o.levelFaceUVs, 3 * o.LevelFaceTotal());
    levelUVs = KBlockArray::Duplicate(o.levelUVs, o.LevelUVTotal());
    if (o.levels) levels = o.levels->Clone();
}

// The UV count comes first here, the reverse of the KUVChannel constructor. Only the collection
// receives the counts; the base set itself stays empty.
KUVSubdivChannel::KUVSubdivChannel(int uvCount_, int faceCount_)
    : levels(new KSubdivCollection(uvCount_, faceCount_)), levelFaceUVs(nullptr), levelUVs(nullptr)
{
}

KUVSubdivChannel::~KUVSubdivChannel() { ResetLevels(); }

void KUVSubdivChannel::ResetLevels()
{
    std::free(levelFaceUVs);
    std::free(levelUVs);
    levelFaceUVs = nullptr;
    levelUVs = nullptr;
    delete levels;
    levels = nullptr;
}

// Call this once the base set has its final counts: the collection is built from them, and store
// numbers of finer entries begin where the base ones end.
void KUVSubdivChannel::MakeLevels()
{
    ResetLevels();
    levels = new KSubdivCollection((int)uvCount, (int)faceCount);
}

int KUVSubdivChannel::LevelUVTotal() const { return levels ? levels->GetSubVertCount() : 0; }

int KUVSubdivChannel::LevelFaceTotal() const { return levels ? levels->GetSubFaceCount() : 0; }

// Level -1 is the current level and -2 the finest. Callers take a null layer to mean the base
// level, where level index and store index are the same.
const ISubdivLayer* KUVSubdivChannel::LayerOf(int level) const
{
    if (!levels) return nullptr;
    if (level == -1) return levels->GetCurrent();
    if (level == -2) return levels->GetLast();
    return levels->GetLayer(level);
}

// With 100 base UVs, store index 103 is entry 3 of the level array. Null stands for an index
// outside both arrays or an array that is absent.
KPoint2* KUVSubdivChannel::StoreUV(int u) const
{
    if (u < 0) return nullptr;
    if ((uint32_t)u < uvCount) return uvs ? uvs + u : nullptr;
    const int j = u - (int)uvCount;
    return levelUVs && j < LevelUVTotal() ? levelUVs + j : nullptr;
}

int32_t* KUVSubdivChannel::StoreTriple(int f) const
{
    if (f < 0) return nullptr;
    if ((uint32_t)f < faceCount) return faceUVs ? faceUVs + 3 * (size_t)f : nullptr;
    const int j = f - (int)faceCount;
    return levelFaceUVs && j < LevelFaceTotal() ? levelFaceUVs + 3 * (size_t)j : nullptr;
}

// ------------------------------------------------------------- given level

int KUVSubdivChannel::GetLevelUVCount(int level) const
{
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetVertCount() : (int)uvCount;
}

int KUVSubdivChannel::GetLevelFaceCount(int level) const
{
    const ISubdivLayer* l = LayerOf(level);
    return l ? l->GetFaceCount() : (int)faceCount;
}

const KPoint2& KUVSubdivChannel::GetLevelUV(int i, int level) const
{
    const ISubdivLayer* l = LayerOf(level);
    // The level's own count has to be tested before mapping. On the base level an index just past
    // the end would otherwise reach the first UV of the finer levels through StoreUV.
    if (i < 0 || i >= GetLevelUVCount(level)) return kZeroUV;
    const KPoint2* p = StoreUV(l ? l->LevelToGlobalVert(i) : i);
    return p ? *p : kZeroUV;
}

const int32_t* KUVSubdivChannel::GetLevelFaceUVIndices(int i, int level) const
{
    const ISubdivLayer* l = LayerOf(level);
    if (i < 0 || i >= GetLevelFaceCount(level)) return kNoTriple;
    const int32_t* t = StoreTriple(l ? l->LevelToGlobalFace(i) : i);
    return t ? t : kNoTriple;
}

int KUVSubdivChannel::GetLevelCount() const { return levels ? levels->GetLevelCount() : 1; }

// ----------------------------------------------------------- current level

unsigned KUVSubdivChannel::GetFaceCount() const { return (unsigned)GetLevelFaceCount(-1); }

unsigned KUVSubdivChannel::GetUVCount() const { return (unsigned)GetLevelUVCount(-1); }

const int32_t* KUVSubdivChannel::GetFaceUVIndices(int i) const { return GetLevelFaceUVIndices(i, -1); }

const KPoint2& KUVSubdivChannel::GetUV(int i) const { return GetLevelUV(i, -1); }

void KUVSubdivChannel::GetFaceUVs(int i, KPoint2& out0, KPoint2& out1, KPoint2& out2) const
{
    const int32_t* t = GetFaceUVIndices(i);
    out0 = GetUV(t[0]);
    out1 = GetUV(t[1]);
    out2 = GetUV(t[2]);
}

void KUVSubdivChannel::SetUV(int i, const KPoint2& uv)
{
    const ISubdivLayer* l = LayerOf(-1);
    if (i < 0 || i >= GetLevelUVCount(-1)) return;
    // This writes to the shared store, so a UV that other levels also use changes for them too.
    if (KPoint2* p = StoreUV(l ? l->LevelToGlobalVert(i) : i)) *p = uv;
}

void KUVSubdivChannel::SetFaceUVIndices(int i, const int32_t* triple)
{
    const ISubdivLayer* l = LayerOf(-1);
    if (!triple || i < 0 || i >= GetLevelFaceCount(-1)) return;
    if (int32_t* t = StoreTriple(l ? l->LevelToGlobalFace(i) : i)) std::memcpy(t, triple, 3 * sizeof(int32_t));
}

// ------------------------------------------------------------- store index

const KPoint2& KUVSubdivChannel::GetGlobalUV(int u) const
{
    const KPoint2* p = StoreUV(u);
    return p ? *p : kZeroUV;
}

void KUVSubdivChannel::SetGlobalUV(int u, const KPoint2& uv)
{
    if (KPoint2* p = StoreUV(u)) *p = uv;
}

// ---------------------------------------------------------------- extracts

KUVChannel* KUVSubdivChannel::Extract(const ISubdivLayer* l) const
{
    // Copying through the base class takes only the base set and leaves the finer levels behind.
    // The caller owns the result in either case.
    if (!l) return new KUVChannel(static_cast<const KUVChannel&>(*this));
    const int nu = l->GetVertCount(), nf = l->GetFaceCount();
    KUVChannel* out = new KUVChannel(id, nf, nu);
    if ((int)out->GetUVCount() != nu || (int)out->GetFaceCount() != nf) return out;  // allocation failed: empty
    for (int i = 0; i < nu; ++i) out->SetUV(i, GetGlobalUV(l->LevelToGlobalVert(i)));
    for (int f = 0; f < nf; ++f) {
        // A missing triple is written as -1 explicitly, since the zeroed block would otherwise
        // name UV 0.
        const int32_t* t = StoreTriple(l->LevelToGlobalFace(f));
        out->SetFaceUVIndices(f, t ? t : kNoTriple);
    }
    return out;
}

KUVChannel* KUVSubdivChannel::ExtractTopLevel() const { return Extract(levels ? levels->GetLast() : nullptr); }

KUVChannel* KUVSubdivChannel::ExtractLevel(int level) const { return Extract(level == 0 ? nullptr : LayerOf(level)); }

// ------------------------------------------------------------------- levels

bool KUVSubdivChannel::Subdivide(bool smooth)
{
    if (!levels) return false;
    // The split reads from a separate copy, so the level arrays are free to move when they grow
    // below.
    std::unique_ptr<KUVChannel> top(ExtractTopLevel());
    const int nf = (int)top->GetFaceCount();
    std::unique_ptr<KUVSubdivLevel> level(new KUVSubdivLevel(top.get(), 0, nf - 1));
    const int F = level->GetNewFaceCount(), N = level->GetNewUVCount();
    if (F == 0 || N == 0) return false;
    const int oldF = LevelFaceTotal(), oldU = LevelUVTotal();
    // Each grown block is stored back at once because realloc may already have released the old
    // one. If the second call fails, the face block is merely longer than needed, as the totals
    // come from the collection and have not changed.
    int32_t* faces = static_cast<int32_t*>(std::realloc(levelFaceUVs, 3 * (size_t)(oldF + F) * sizeof(int32_t)));
    if (!faces) return false;
    levelFaceUVs = faces;
    KPoint2* newUVs = static_cast<KPoint2*>(std::realloc(levelUVs, (size_t)(oldU + N) * sizeof(KPoint2)));
    if (!newUVs) return false;
    levelUVs = newUVs;
    // A level's UV numbering is the store numbering, so the triples go in as they are.
    for (int k = 0; k < F; ++k) level->GetNewFace(k, levelFaceUVs + 3 * (size_t)(oldF + k));
    // New UV e gets store index uvCount + oldU + e.
    for (int e = 0; e < N; ++e) level->GetNewUV(e, levelUVs[oldU + e]);
    level.reset();
    top.reset();
    // The push comes after the data is in place, and oldF and oldU had to be read before it
    // because it changes the totals.
    const bool pushed = levels->PushLayer(N);
    if (!pushed || !smooth) return pushed;

    std::unique_ptr<KUVChannel> finest(ExtractTopLevel());
    KUVSmoother smoother(finest.get());
    smoother.Smooth(1, true);
    // The loop starts at 0, so UVs carried over from coarser levels are overwritten as well as the
    // N new ones. SetUV addresses the current level, which must be the one just pushed for i to
    // mean the same UV in both.
    const int n = GetLevelUVCount(-1);
    for (int i = 0; i < n && i < smoother.GetVertCount(); ++i) SetUV(i, smoother.GetValues()[i]);
    return true;
}

bool KUVSubdivChannel::RemoveTopLevel()
{
    if (!levels || !levels->GetLast()) return false;
    // A count of 2 is the base plus one finer level, so nothing remains in the level arrays.
    if (levels->GetLevelCount() == 2) {
        std::free(levelFaceUVs);
        std::free(levelUVs);
        levelFaceUVs = nullptr;
        levelUVs = nullptr;
    } else {
        const ISubdivLayer* last = levels->GetLast();
        // A level stores all its faces but only the UVs it added. If 100 base UVs grow to 400 and
        // then 1600, the level array holds 1500, and removing the last level keeps 1500 - 1200 =
        // 300.
        const int keepF = LevelFaceTotal() - last->GetFaceCount();
        const int keepU = LevelUVTotal() - last->GetNewVertCount();
        // Shrinking cannot fail in a way that loses data: on failure the
        // larger block stays.
        if (int32_t* f = static_cast<int32_t*>(std::realloc(levelFaceUVs, 3 * (size_t)(keepF + 1) * sizeof(int32_t))))
            levelFaceUVs = f;
        if (KPoint2* u = static_cast<KPoint2*>(std::realloc(levelUVs, (size_t)(keepU + 1) * sizeof(KPoint2))))
            levelUVs = u;
    }
    // The pop has to be last: the sizes above are taken from the layer it removes.
    return levels->PopLayer();
}

// ---------------------------------------------------------------- streams

int KUVSubdivChannel::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagChannel))) return rc;
    // The qualified call writes the base set; a virtual one would come straight back here. It goes
    // ahead of the collection because ReadFrom needs the base counts to build that.
    if ((rc = KUVChannel::WriteTo(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    if (levels) {
        if ((rc = s.BeginChunk(kTagCollection))) return rc;
        if ((rc = levels->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    const uint32_t nf = (uint32_t)LevelFaceTotal(), nu = (uint32_t)LevelUVTotal();
    if (levelFaceUVs && nf > 0)
        if ((rc = s.WriteMemberData(kTagLevelFaceUVs, levelFaceUVs, nf * 12, 4))) return rc;
    if (levelUVs && nu != 0)
        if ((rc = s.WriteMemberData(kTagLevelUVs, levelUVs, nu * 8, 4))) return rc;
    return s.EndChunk();
}

int KUVSubdivChannel::ReadFrom(KChunkStream& s)
{
    uint32_t faceBytes = 0, uvBytes = 0;
    int rc = s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagChannel: return KUVChannel::ReadFrom(s);
        case kTagCollection:
            delete levels;
            // This uses the base counts as they stand now, so the channel chunk must already have
            // been read.
            levels = new KSubdivCollection((int)uvCount, (int)faceCount);
            return levels->ReadFrom(s);
        case kTagLevelFaceUVs:
            std::free(levelFaceUVs);
            levelFaceUVs = nullptr;
            return s.ReadData(levelFaceUVs, faceBytes, 4);
        case kTagLevelUVs:
            std::free(levelUVs);
            levelUVs = nullptr;
            return s.ReadData(levelUVs, uvBytes, 4);
        default: return KChunkStream::kUnknownMember;
        }
    });
    if (rc) {
        // A failure in any member clears the base set and the levels alike, so no half-read
        // mixture remains.
        ResetLevels();
        FreeArrays();
        faceCount = uvCount = 0;
        return rc;
    }
    bool ok = true;
    // Without a collection both totals are 0, and a level block that holds any bytes is then
    // refused.
    if (levels)
        ok = levels->IsConsistent() && levels->GetBaseVertCount() == (int)uvCount &&
             levels->GetBaseFaceCount() == (int)faceCount;
    const uint64_t nf = (uint64_t)LevelFaceTotal(), nu = (uint64_t)LevelUVTotal();
    if (ok) ok = (!levelFaceUVs || faceBytes == nf * 12) && (!levelUVs || uvBytes == nu * 8);
    // Faces of finer levels may name base UVs as well as added ones, so with 100 base and 300
    // added UVs the highest valid index is 399.
    const int64_t totalUVs = (int64_t)uvCount + (int64_t)nu;
    for (uint64_t k = 0; ok && levelFaceUVs && k < 3 * nf; ++k)
        ok = levelFaceUVs[k] >= -1 && levelFaceUVs[k] < totalUVs;
    if (!ok) {
        ResetLevels();
        FreeArrays();
        faceCount = uvCount = 0;
        return KChunkStream::kErrValue;
    }
    return 0;
}

}  // namespace DorvantaSDK
