/*
 * Carries the entries of a morph target into meshes, a colour store or a chunk stream, one entry
 * per Operate call. Each constructor does what must happen once before the walk, such as zeroing
 * the destination or fixing the vertex limit, and Operate then deals with a single index. Limits
 * are taken at construction, so the mesh must keep its levels and vertex count until the walk
 * ends. Operate returns false to go on; only the colour writer returns true, on a stream error.
 */
#include "core/morph/KMorphTargetVisitors.h"

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {

int morphdetail::LevelVertLimit(KSubdivMesh* mesh, int level, bool* proxy)
{
    // With three levels, level 5 is clamped to 3 and gives the count at index 2. Level 1 gives the
    // base count and sets proxy. Level 0 also gives the base count but leaves proxy false, because
    // the test wants exactly 1.
    int levels = mesh->GetLevelCount();
    int clamped = level < levels ? level : levels;
    if (proxy) *proxy = levels > 1 && clamped == 1;
    return mesh->GetLevelVertCount(clamped - 1 > 0 ? clamped - 1 : 0);
}

bool KMorphTarget::SubstructDeltaCallback::Operate(int i, const KMorphTarget& target)
{
    // Takes off what ApplyToMeshCallback adds for the same target, up to float rounding.
    mesh->AddToVert(i, -target.GetDelta(i));
    return false;
}

KMorphTarget::CopyToSubdivMeshCallback::CopyToSubdivMeshCallback(KSubdivMesh* mesh_)
    : mesh(mesh_), count(morphdetail::LevelVertLimit(mesh_, mesh_->GetLevelCount(), nullptr))
{
    // Operate overwrites only the indices it is handed, so a vertex without a call ends at zero
    // instead of keeping its old position.
    mesh->ZeroAllLevels();
}

bool KMorphTarget::CopyToSubdivMeshCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->SetGlobalVert(i, target.GetDelta(i));
    return false;
}

bool KMorphTarget::ApplyToSubdivMeshCallback::Operate(int i, const KMorphTarget& target)
{
    mesh->AddToGlobalVert(i, target.GetDelta(i));
    // Here count is a tally of the calls, not the vertex limit that other visitors keep under this
    // name.
    ++count;
    return false;
}

KMorphTarget::CopyToSubdivMeshProxyCallback::CopyToSubdivMeshProxyCallback(KSubdivMesh* mesh_, int level)
    : mesh(mesh_), count(0), proxy(false)
{
    // Operate adds rather than sets, so the result is a copy only because of this zeroing. A
    // second walk with the same visitor would add everything twice.
    mesh->ZeroAllLevels();
    count = morphdetail::LevelVertLimit(mesh, level, &proxy);
}

bool KMorphTarget::CopyToSubdivMeshProxyCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->AddToGlobalVert(i, target.GetGeometryValue(i, proxy));
    return false;
}

KMorphTarget::CopyToSubdivColorCallback::CopyToSubdivColorCallback(KColorDelta* colors_) : colors(colors_)
{
    colors->ClearColors();
}

bool KMorphTarget::CopyToSubdivColorCallback::Operate(int i, const KMorphTarget& target)
{
    colors->SetColorGlobal(i, target.GetColorDelta(i));
    return false;
}

bool KMorphTarget::ApplyToSubdivMeshProxyCallback::Operate(int i, const KMorphTarget& target)
{
    // The caller picks the store here, as no level is given to derive it from. The same flag goes
    // to UseProxy and to the value lookup, so the indices walked and the values read belong to one
    // store.
    mesh->AddToGlobalVert(i, target.GetGeometryValue(i, proxy));
    ++applied;
    return false;
}

KMorphTarget::CopyProxyCallback::CopyProxyCallback(KSubdivMesh* mesh_) : mesh(mesh_), count(0)
{
    mesh->ZeroAllLevels();
    // The base-cage store describes base vertices only, hence the count of level 0 however many
    // levels the mesh has.
    count = mesh->GetLevelVertCount(0);
}

bool KMorphTarget::CopyProxyCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->AddToGlobalVert(i, target.GetProxyDelta(i));
    return false;
}

KMorphTarget::MultAndApplyToMeshClallback::MultAndApplyToMeshClallback(KMesh* mesh_, float weight_)
    : mesh(mesh_), weight(weight_), count(mesh_->GetVertCount())
{
}

bool KMorphTarget::MultAndApplyToMeshClallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->AddToVert(i, target.GetDelta(i) * weight);
    return false;
}

KMorphTarget::MultAndApplyToSudivMeshLvlsCallback::MultAndApplyToSudivMeshLvlsCallback(KSubdivMesh* mesh_,
                                                                                     float weight_, int level)
    : mesh(mesh_), weight(weight_), count(morphdetail::LevelVertLimit(mesh_, level, nullptr)), applied(0)
{
}

bool KMorphTarget::MultAndApplyToSudivMeshLvlsCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) {
        // Tallies only the entries below the limit, so it can be smaller than the number of calls.
        ++applied;
        mesh->AddToGlobalVert(i, target.GetDelta(i) * weight);
    }
    return false;
}

KMorphTarget::ApplyToMeshCallback::ApplyToMeshCallback(KMesh* mesh_)
    : mesh(mesh_), count(mesh_->GetVertCount()), applied(0)
{
}

bool KMorphTarget::ApplyToMeshCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) {
        mesh->AddToVert(i, target.GetDelta(i));
        ++applied;
    }
    return false;
}

KMorphTarget::ApplyToSudivMeshProxyCallback::ApplyToSudivMeshProxyCallback(KSubdivMesh* mesh_, int level)
    : mesh(mesh_), count(0), proxy(false)
{
    // Must stay in the body: proxy is declared after count, so its initialiser would run later and
    // reset a flag written from the initialiser list.
    count = morphdetail::LevelVertLimit(mesh, level, &proxy);
}

bool KMorphTarget::ApplyToSudivMeshProxyCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->AddToGlobalVert(i, target.GetGeometryValue(i, proxy));
    return false;
}

KMorphTarget::MultAndApplyToSudivMeshProxyCallback::MultAndApplyToSudivMeshProxyCallback(KSubdivMesh* mesh_,
                                                                                       float weight_, int level)
    : mesh(mesh_), weight(weight_), count(0), proxy(false)
{
    // Set in the body for the same reason as in ApplyToSudivMeshProxyCallback: the flag has to
    // outlive the initialisers.
    count = morphdetail::LevelVertLimit(mesh, level, &proxy);
}

bool KMorphTarget::MultAndApplyToSudivMeshProxyCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) mesh->AddToGlobalVert(i, target.GetGeometryValue(i, proxy) * weight);
    return false;
}

KMorphTarget::CopyToMeshCallback::CopyToMeshCallback(KMesh* mesh_) : mesh(mesh_) { mesh->ZeroVerts(); }

bool KMorphTarget::CopyToMeshCallback::Operate(int i, const KMorphTarget& target)
{
    mesh->SetVert(i, target.GetDelta(i));
    return false;
}

KMorphTarget::ApplyToSudivMeshLvlsCallback::ApplyToSudivMeshLvlsCallback(KSubdivMesh* mesh_, int level)
    : mesh(mesh_), count(morphdetail::LevelVertLimit(mesh_, level, nullptr)), applied(0)
{
}

bool KMorphTarget::ApplyToSudivMeshLvlsCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < count) {
        ++applied;
        mesh->AddToGlobalVert(i, target.GetDelta(i));
    }
    return false;
}

KMorphTarget::ApplyToMeshCallback2::ApplyToMeshCallback2(KMesh* source_, KMesh* dest_)
    : source(source_), dest(dest_), sourceCount(source_->GetVertCount()), destCount(dest_->GetVertCount()), visited(0)
{
}

bool KMorphTarget::ApplyToMeshCallback2::Operate(int i, const KMorphTarget& target)
{
    ++visited;
    // With 100 source and 80 destination vertices, entry 90 is counted but not written. The old
    // destination position is replaced, not added to.
    if (i < sourceCount && i < destCount) dest->SetVert(i, *source->GetVert(i) + target.GetDelta(i));
    return false;
}

bool KMorphTarget::WriteColorToBlindDataCallback::Operate(int i, const KMorphTarget& target)
{
    int rc;
    // The chain stops at the first call that returns non-zero, leaving that code in rc.
    if ((rc = stream.BeginChunk(KMorphTarget::kTagColorEntry)) ||
        (rc = stream.WriteMemberInt(KMorphTarget::kTagIndex, i)) ||
        (rc = stream.WriteMemberColor(KMorphTarget::kTagColor, target.GetColorDelta(i))) ||
        (rc = stream.EndChunk())) {
        if (error == 0) error = rc;
        return true;
    }
    return false;
}

// Takes the level as a plain index with no clamping, unlike the visitors that use LevelVertLimit,
// so callers must pass a level the destination has.
KMorphTarget::KApplyPoseByMaskProxyCbk::KApplyPoseByMaskProxyCbk(float weight_, KSubdivMesh* mask_,
                                                                 KSubdivMesh* dest_, int level)
    : weight(weight_),
      mask(mask_),
      dest(dest_),
      count(dest_->GetLevelVertCount(level)),
      proxy(level == 0 && dest_->GetLevelCount() > 1)
{
}

bool KMorphTarget::KApplyPoseByMaskProxyCbk::Operate(int i, const KMorphTarget& target)
{
    if (i < count) {
        // A mask x of 0.5 with weight 0.8 gives a factor of 0.4, so a delta of 10 adds 4. The mask
        // is read at the destination's vertex number, so both meshes need the same numbering.
        float m = mask ? mask->GetGlobalVert(i).x : 1.0f;
        float factor = m * weight;
        dest->AddToGlobalVert(i, target.GetGeometryValue(i, proxy) * factor);
    }
    return false;
}

} // namespace DorvantaSDK
