// MKMeshObject: construction from a host mesh, refresh, UV channels and
// persistence. Materials and object groups: MKMeshObjectMaterials.cpp.
#include "reze/binding/MKMeshObject.h"

#include <algorithm>

#include <reze/MFnMesh.h>

#include "core/engine/KNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/morph/KChunkDepthLoop.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKProgressCallback.h"
#include "reze/binding/MUVSubdivChannel.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KMesh;
using DorvantaSDK::KMeshBasesUV2;
using DorvantaSDK::KMeshObject;
using DorvantaSDK::KNode;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KProgressCallback;
using DorvantaSDK::KSubdivMesh;
using DorvantaSDK::KUVSubdivChannel;

MKMeshObject::MKMeshObject(KNode* owner) : KMeshObject(owner), currentLevel(-1) { SetMesh(new MKSubdivMesh()); }

// The steps depend on each other. The rest positions are stored before SmoothBaseVerts so that
// they stay the host's own points, and the bases come last because they need both the mesh and a
// UV channel. Only the base level of the UVs is read here.
MKMeshObject::MKMeshObject(KNode* owner, const MObject& hostMesh) : KMeshObject(owner), currentLevel(-1)
{
    DorvantaSDK::LogStepIfOpen("MKMeshObject::MKMeshObject() \n");
    if (!MKHostTriangles::IsMesh(hostMesh)) return;
    SetMesh(new MKSubdivMesh(hostMesh, poly2Faces));
    StoreRestVerts();
    SmoothBaseVerts(owner);
    DorvantaSDK::LogStepIfOpen("fetch UVs \n");
    AddHostUVSets(hostMesh, 1);
    DorvantaSDK::LogStepIfOpen("create bases \n");
    BuildBases();
    DorvantaSDK::LogStepIfOpen("MKMeshObject::MKMeshObject() -- done \n");
}

MKMeshObject::~MKMeshObject()
{
    poly2Faces.clear();
    ClearUVChannels();
}

// ------------------------------------------------------------ host operations

int MKMeshObject::UVChannelCount() { return static_cast<int>(uvChannels.size()); }

KUVSubdivChannel* MKMeshObject::UVChannelAt(int i) { return GetUVChannel(i); }

// The list owns its channels, so pointers handed out by UVChannelAt are dead afterwards.
void MKMeshObject::ClearUVChannels()
{
    for (KUVSubdivChannel* c : uvChannels) delete c;
    uvChannels.clear();
}

void MKMeshObject::AddUVChannel(KUVSubdivChannel* channel) { uvChannels.push_back(channel); }

// Without an owner this is 0, the first channel.
int MKMeshObject::OwnerUVChannel() const { return owner ? owner->getUVchannel() : 0; }

void MKMeshObject::UpdateBases()
{
    // Unlike BuildBases this does not fall back to the first channel. If the named channel is
    // missing or its base triangle count differs from the mesh's, the bases stay as they are.
    KUVSubdivChannel* channel = GetUVChannel(OwnerUVChannel());
    if (bases && channel && mesh && channel->GetLevelFaceCount(0) == mesh->GetLevelFaceCount(0))
        bases->Rebuild(mesh, channel);
}

KProgressCallback* MKMeshObject::CreateProgressCallback() { return new MKProgressCallback(); }

void MKMeshObject::BuildBases()
{
    // The old bases go first, so each early return below leaves none instead of outdated ones.
    delete bases;
    bases = nullptr;
    if (uvChannels.empty() || !mesh) return;
    // A setting past the list falls back to the first channel; a channel
    // that does not cover the mesh's triangles (damaged saved state) gives
    // no bases.
    KUVSubdivChannel* channel = GetUVChannel(OwnerUVChannel());
    if (!channel) channel = uvChannels.front();
    if (!channel || channel->GetLevelFaceCount(0) != mesh->GetLevelFaceCount(0)) return;
    bases = new KMeshBasesUV2(mesh, channel, 0);
}

void MKMeshObject::AddHostUVSets(const MObject& hostMesh, int levels)
{
    MStatus st;
    MFnMesh fn(hostMesh, &st);
    if (!st || !mesh) return;
    // A UV level is made from the mesh level of the same step, so there can be no more of them
    // than the mesh has.
    levels = std::min(levels, mesh->GetLevelCount());
    // New sets are those past the last one read. (Counting from the number
    // of channels would read a set again whenever an earlier one gave no
    // channel.)
    int first = 0;
    // With channels of ids 0 and 2, because set 1 gave none, reading resumes at 3; the channel
    // count would say 2. Rejected sets after the last accepted one are tried again on the next
    // call.
    for (KUVSubdivChannel* c : uvChannels)
        if (c) first = std::max(first, c->GetId() + 1);
    const int sets = fn.numUVSets();
    for (int i = first; i < sets; ++i) {
        MUVSubdivChannel* channel = new MUVSubdivChannel(i, hostMesh);
        // UV faces correspond to mesh faces by index, so a set with another triangle count cannot
        // be used.
        if (!channel->HasTrianglesAndUVs() ||
            static_cast<int>(channel->GetLevelFaceCount(0)) != mesh->GetLevelFaceCount(0)) {
            delete channel;
            continue;
        }
        // For 3 levels this runs twice, adding levels 1 and 2 on top of the base.
        for (int l = 0; l + 1 < levels; ++l) {
            KMesh* level = mesh->GetLevelMesh(l);
            channel->SubdivideQuads(level, false);
            // GetLevelMesh hands over a mesh that has to be freed here.
            delete level;
        }
        AddUVChannel(channel);
    }
}

// -------------------------------------------------------------------- refresh

bool MKMeshObject::Update(uint8_t& changed, const MObject& hostMesh, int level, KNode* node)
{
    DorvantaSDK::LogStepIfOpen("MKMeshObject::Update() \n");
    // The refusals, from here to the point read, all come before the object is touched.
    if (!mesh || !MKHostTriangles::IsMesh(hostMesh)) return false;
    MStatus st;
    MFnMesh fn(hostMesh, &st);
    const int v0 = mesh->GetLevelVertCount(0);
    if (!st || fn.numVertices() != v0) return false;
    std::vector<KPoint3> host(static_cast<size_t>(v0));
    const int mended = MKHostTriangles::ReadPoints(hostMesh, host.data(), v0);
    if (mended < 0) return false;
    MKHostTriangles::ReportPoints("MKMeshObject", mended);

    KSubdivMesh* deltaMesh = node ? node->GetDeltaMesh() : nullptr;
    const int levels = deltaMesh ? std::max(deltaMesh->GetLevelCount(), 1) : 1;
    // With 3 levels, -1 and 5 both become 2, while 1 stays 1. Other negative values become 0 on
    // the next line.
    if (level == -1 || level >= levels) level = levels - 1;
    if (level < 0) level = 0;
    DorvantaSDK::LogStepIfOpen("probably update subdivs \n");
    const bool quads = DeltaHasQuadLevels(deltaMesh);

    // The mesh is taken down to its base level before the points go in; the levels are built again
    // further down. Removing even one level counts as a change.
    bool objectChanged = false;
    while (mesh->GetLevelCount() > 1 && mesh->RemoveTopLevel()) objectChanged = true;
    mesh->SetCurrentLevel(0);

    changed = 0;
    int restCount = 0;
    const KPoint3* rest = GetRestVerts(restCount);
    for (int i = 0; i < v0; ++i) {
        const KPoint3& p = host[static_cast<size_t>(i)];
        // Once a change is known, comparing is pointless and the points are simply written. The
        // first differing vertex raises the flag too, so those after it take this branch.
        if (objectChanged) {
            mesh->SetGlobalVert(i, p);
        } else {
            const KPoint3& b = mesh->GetGlobalVert(i);
            if (b.x != p.x || b.y != p.y || b.z != p.z) {
                mesh->SetGlobalVert(i, p);
                objectChanged = true;
            }
        }
        // Compared with the rest positions rather than the mesh, whose points may have been
        // smoothed. This has to happen before StoreRestVerts replaces them.
        if (rest && i < restCount && (rest[i].x != p.x || rest[i].y != p.y || rest[i].z != p.z)) changed |= 1;
    }
    // Stored before smoothing, so the rest positions are the host's points exactly.
    StoreRestVerts();
    SmoothBaseVerts(node);

    // The requested level only decides whether to subdivide at all. Level 1 of 4 still passes the
    // full count of 4, while level 0 leaves just the base.
    if (level > 0) {
        const bool showProgress = levels > 2 && !(node && node->IsProgressQuiet());
        SubdivideLevels(levels, quads, showProgress);
        objectChanged = true;
    }
    if (objectChanged) SetCurrentLevel(mesh->GetCurrentLevel());

    // Runs after the subdivision because the number of UV levels is limited by the levels the mesh
    // has now.
    AddHostUVSets(hostMesh, levels);
    DorvantaSDK::LogStepIfOpen("update bases \n");
    // Three cases: no channels means no bases; missing bases or a channel setting past the list go
    // through BuildBases, which can fall back to the first channel; otherwise the existing bases
    // are rebuilt in place, and only if the mesh changed.
    if (uvChannels.empty()) {
        delete bases;
        bases = nullptr;
    } else if (!bases || !GetUVChannel(OwnerUVChannel())) {
        BuildBases();
    } else if (objectChanged) {
        bases->Rebuild(mesh, GetUVChannel(OwnerUVChannel()));
    }
    RebuildNeutralData();
    currentLevel = level;
    DorvantaSDK::LogStepIfOpen("MKMeshObject::Update() -- done\n");
    return true;
}

bool MKMeshObject::HoldsPointsOf(const MObject& hostMesh) const
{
    int count = 0;
    const KPoint3* rest = GetRestVerts(count);
    if (!rest || !MKHostTriangles::IsMesh(hostMesh)) return true;
    MStatus st;
    MFnMesh fn(hostMesh, &st);
    if (!st || fn.numVertices() != count) return true;
    std::vector<KPoint3> now(static_cast<size_t>(count));
    if (MKHostTriangles::ReadPoints(hostMesh, now.data(), count) < 0) return true;
    // The comparison is exact, with no tolerance. It works because the rest positions are stored
    // unsmoothed, so smoothing is not mistaken for movement.
    for (int i = 0; i < count; ++i)
        if (now[i].x != rest[i].x || now[i].y != rest[i].y || now[i].z != rest[i].z) return false;
    return true;
}

int MKMeshObject::StorePoly2Faces(const MObject& hostMesh)
{
    DorvantaSDK::LogStepIfOpen("MKMeshObject::StorePoly2Faces() \n");
    // A map that is already filled is returned as it is, without looking at the host mesh again.
    if (poly2Faces.empty()) {
        MKHostTriangles triangles;
        if (triangles.Read(hostMesh)) {
            poly2Faces.assign(triangles.PolygonCount(), std::vector<int32_t>());
            // Triangles are added in ascending order. A quad made of triangles 0 and 1 followed by
            // a single triangle 2 gives {0, 1} and {2}.
            for (int t = 0; t < triangles.TriangleCount(); ++t) poly2Faces[triangles.PolygonOf(t)].push_back(t);
        }
    }
    DorvantaSDK::LogStepIfOpen("MKMeshObject::StorePoly2Faces() -- OK\n");
    return static_cast<int>(poly2Faces.size());
}

// ---------------------------------------------------------------- persistence

int MKMeshObject::WriteTo(KChunkStream& s) const
{
    // The core object's chunk and one chunk per UV channel are nested in the object chunk. The
    // polygon map is not written here; StorePoly2Faces can fill it again from the host mesh.
    int rc;
    if ((rc = s.BeginChunk(kTagObject))) return rc;
    if ((rc = s.BeginChunk(kTagCore))) return rc;
    if ((rc = KMeshObject::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    for (KUVSubdivChannel* channel : uvChannels) {
        if (!channel) continue;
        if ((rc = s.BeginChunk(kTagUVChannel))) return rc;
        if ((rc = channel->WriteTo(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int MKMeshObject::ReadFrom(KChunkStream& s)
{
    // Before version 3 the object was the core object's chunk alone.
    if (s.GetVersion() < 3) return KMeshObject::Read(s);
    const int rc = DorvantaSDK::ReadChunkDepthLoop(
        s,
        [this, &s](uint16_t tag) -> int {
            switch (tag) {
            case kTagObject:
                // The object chunk is only a container: it is reported as opened so that the loop
                // goes on to the chunks inside it.
                return DorvantaSDK::kChunkOpened;
            case kTagCore:
                return KMeshObject::Read(s);
            case kTagUVChannel: {
                MUVSubdivChannel* channel = new MUVSubdivChannel();
                const int read = channel->ReadFrom(s);
                // Added even when the read failed, so that the list owns the channel in either
                // case; the error is still returned.
                AddUVChannel(channel);
                return read;
            }
            // Answering 0 for other tags lets the loop carry on past them.
            default:
                return 0;
            }
        },
        true);
    if (rc) return rc;
    // Done only after the loop, when the mesh and all channels are in place.
    if (!bases && !uvChannels.empty()) BuildBases();
    return 0;
}
