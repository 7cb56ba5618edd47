/*
 * Turns a morph target or a pose into plain triangle arrays (positions, normals, indices) of the
 * object's base level, with the target's offsets applied. Both builders gather offsets in a zeroed
 * copy of the object's mesh, turn them to object space through the object's bases, and pass a
 * shape and the offsets to FillArrays, which adds the two, drops faces with bad corners and sums
 * the normals. The shape is the object's own mesh, or for a pose with base vertices of its own, a
 * rest shape rebuilt by MakeRestShape. The object's mesh is only read throughout.
 */
#include "reze/binding/MKSwatchGeometry.h"

#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"

using namespace DorvantaSDK;

namespace {

// Gives null as soon as a link from target to node to object is missing. A non-null result
// therefore proves that the owner and its mesh object exist, and the builders and AddNeutral use
// them afterwards without testing again.
KSubdivMesh* ObjectMesh(KMorphTarget& target)
{
    KNode* node = target.GetOwner();
    KMeshObject* object = node ? node->GetMeshObject() : nullptr;
    return object ? object->GetMesh() : nullptr;
}

// The neutral's offsets, when the node has a neutral other than the target.
void AddNeutral(KMorphTarget& target, KSubdivMesh& delta)
{
    // Comparing with the target itself matters when the target is the neutral: its offsets are
    // already applied by the caller and would otherwise count twice.
    KMorphTarget* neutral = target.GetOwner()->GetNeutralTarget();
    if (neutral && neutral != &target && neutral->HasDeltas()) neutral->ApplyToMesh(&delta);
}

// Tangent to object space through the bases, every level.
void ToObjectSpace(KSubdivMesh& delta, KMeshBasesUV2* bases, KSubdivMesh* source, int below)
{
    if (!bases) return;
    // The bases belong to the object and are shared with its other users, so the mode is put back
    // after the turn.
    const int mode = bases->GetInverseMode();
    bases->SetInverseMode(0);
    delta.ApplyBases(bases, source, -1, below);
    bases->SetInverseMode(mode);
}

// A zeroed copy of the mesh whose current level is its finest, so that
// finest-level offsets land on their global vertices.
std::unique_ptr<KSubdivMesh> ZeroedCopy(const KSubdivMesh& mesh)
{
    std::unique_ptr<KSubdivMesh> delta(new KSubdivMesh(mesh));
    delta->ZeroAllLevels();
    if (delta->GetLevelCount() > 0) delta->SetCurrentLevel(delta->GetLevelCount() - 1);
    return delta;
}

// Works in three stages, each needing the one before: positions, then the indices of usable faces,
// then normals from both. Shape and offsets are read by the same global vertex number, so the base
// level's vertices must come first in both meshes, in the same order.
void FillArrays(const KSubdivMesh& shape, const KSubdivMesh& delta, MKSwatchGeometry& out)
{
    const int nv = shape.GetLevelVertCount(0);
    const int nf = shape.GetLevelFaceCount(0);
    out.vertexCount = nv;
    out.scale = 1.0f;
    KAssignFresh(out.positions, size_t(nv) * 3, 0.0f);
    KAssignFresh(out.normals, size_t(nv) * 3, 0.0f);
    // The output may be reused from an earlier call, so old colours must not survive beside new
    // vertices.
    out.colors.clear();
    KParallelFor(nv, 8192, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            const KPoint3 p = shape.GetGlobalVert(j) + delta.GetGlobalVert(j);
            out.positions[3 * j] = p.x;
            out.positions[3 * j + 1] = p.y;
            out.positions[3 * j + 2] = p.z;
        }
    });
    // The faces whose corners all name a vertex, in order: counted per range, then written at
    // each range's place.
    std::vector<int> inRange(size_t(std::max(1, KParallelRangeCount(nf, 16384))) + 1, 0);
    // A corner outside 0 to nv - 1 would read and write past the position and normal arrays below,
    // so the whole face is left out.
    auto inside = [&](const KMeshFace* face) {
        for (int c = 0; c < 3; ++c)
            if (face->v[c] < 0 || face->v[c] >= nv) return false;
        return true;
    };
    KParallelRanges(nf, 16384, [&](int range, int begin, int end) {
        int n = 0;
        for (int f = begin; f < end; ++f) n += inside(shape.GetLevelFace(f, 0)) ? 1 : 0;
        // Stored one slot up, so that after the running sum slot r holds where range r starts.
        // Counts of 5, 3 and 4 become 0, 5, 8, 12: range 2 starts at triangle 8, index 24, and the
        // last slot is the total.
        inRange[size_t(range) + 1] = n;
    });
    for (size_t r = 1; r < inRange.size(); ++r) inRange[r] += inRange[r - 1];
    KResizeFresh(out.indices, size_t(inRange.back()) * 3);
    // The grain must equal that of the counting walk. With other ranges, the starts would no
    // longer match the faces written and workers would overwrite each other.
    KParallelRanges(nf, 16384, [&](int range, int begin, int end) {
        unsigned* to = out.indices.data() + size_t(inRange[size_t(range)]) * 3;
        for (int f = begin; f < end; ++f) {
            const KMeshFace* face = shape.GetLevelFace(f, 0);
            if (!inside(face)) continue;
            for (int c = 0; c < 3; ++c) *to++ = unsigned(face->v[c]);
        }
    });
    // Each vertex sums the normals of its triangles in triangle order, as one walk adding each
    // triangle's normal to its corners in turn would: the workers take ranges of vertices, each
    // walking, in order, the blocks of triangles whose corners can fall in its range (a mesh's
    // neighbouring vertices mostly share neighbouring triangles, so most blocks are passed over
    // on the span of their corners).
    auto at = [&](unsigned v) { return KPoint3(out.positions[3 * v], out.positions[3 * v + 1], out.positions[3 * v + 2]); };
    const size_t triangles = out.indices.size() / 3;
    const int kBlock = 1024;
    // Rounds up, so a partial block at the end counts too: 2500 triangles make 3 blocks, the last
    // one ending at 2500 through the min below.
    const int blocks = int((triangles + kBlock - 1) / kBlock);
    std::vector<unsigned> blockLow(static_cast<size_t>(blocks)), blockHigh(static_cast<size_t>(blocks));
    KParallelFor(blocks, 64, [&](int begin, int end) {
        for (int b = begin; b < end; ++b) {
            // Starting from the opposite extremes lets the first index set both ends of the span.
            unsigned low = ~0u, high = 0;
            const size_t last = std::min(triangles, size_t(b + 1) * kBlock);
            for (size_t i = 3 * size_t(b) * kBlock; i < 3 * last; ++i) {
                low = std::min(low, out.indices[i]);
                high = std::max(high, out.indices[i]);
            }
            blockLow[size_t(b)] = low;
            blockHigh[size_t(b)] = high;
        }
    });
    // Splitting by vertex means each normal is written by one worker, so the sums need no locks
    // and do not vary with the number of threads.
    KParallelFor(nv, 16384, [&](int lo, int hi) {
        for (size_t t = 0; t < triangles; ++t) {
            const size_t b = t / kBlock;
            // Tested only at the first triangle of a block, since the skip must cover a whole
            // block. `hi` is exclusive: for the range 0 to 16384, a block whose lowest corner is
            // 16384 is passed over.
            if (t % kBlock == 0 && (blockHigh[b] < unsigned(lo) || blockLow[b] >= unsigned(hi))) {
                // The loop's own increment adds the last step: from t = 1024 this gives 2047, and
                // the next round starts at 2048.
                t += kBlock - 1;   // no corner of this block is in the range
                continue;
            }
            const unsigned* tri = &out.indices[3 * t];
            bool mine = false;
            // A triangle that straddles two ranges is computed by both workers, and each adds the
            // normal to its own corners alone.
            for (int c = 0; c < 3; ++c) mine = mine || (int(tri[c]) >= lo && int(tri[c]) < hi);
            if (!mine) continue;
            const KPoint3 A = at(tri[0]), B = at(tri[1]), C = at(tri[2]);
            const KPoint3 u = B - A, w = C - B;
            // The cross product of two successive edges, left unnormalised: its length is twice
            // the triangle's area, so larger triangles weigh more in a vertex's normal.
            const KPoint3 n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
            for (int c = 0; c < 3; ++c) {
                const int v = int(tri[c]);
                if (v < lo || v >= hi) continue;
                out.normals[3 * size_t(v)] += n.x;
                out.normals[3 * size_t(v) + 1] += n.y;
                out.normals[3 * size_t(v) + 2] += n.z;
            }
        }
        for (int j = lo; j < hi; ++j) {
            float* n = &out.normals[3 * size_t(j)];
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A vertex without triangles, or whose normals cancel out, keeps a zero normal instead
            // of being divided by zero.
            if (len > 0.0f)
                for (int k = 0; k < 3; ++k) n[k] /= len;
        }
    });
}

}  // namespace

// Copies the mesh, strips it to its base level, moves the base vertices and subdivides again, so
// the finer levels follow the new base. The new mesh belongs to the caller.
KSubdivMesh* MakeRestShape(const KSubdivMesh& like, const KPoint3* basePositions, int count, KTopoCaches* caches,
                           int levelCount, bool triangles)
{
    KSubdivMesh* shape = new KSubdivMesh(like);
    while (shape->GetLevelCount() > 1)
        if (!shape->RemoveTopLevel()) break;
    if (basePositions && shape->GetLevelCount() > 0) {
        // The smaller count wins: surplus positions are ignored, and vertices without a given
        // position keep the one copied from `like`.
        const int n = std::min(count, shape->GetLevelVertCount(0));
        for (int i = 0; i < n; ++i) shape->SetGlobalVert(i, basePositions[i]);
    }
    // The base is already there, so a level count of 4 means three rounds, k = 0 to 2, and a count
    // of 1 means none.
    for (int k = 0; k + 1 < levelCount; ++k) {
        if (triangles) {
            shape->Subdivide(true, true);
            continue;
        }
        // Quad levels are rebuilt from the cached topology of step k. If that cache is absent or
        // of another type the step adds nothing, so the shape can end with fewer levels than asked
        // for.
        KQuadLevelTopoCache* cache = caches ? dynamic_cast<KQuadLevelTopoCache*>(caches->GetCache(k)) : nullptr;
        if (cache) shape->ResubdivideQuads(cache, false);
    }
    return shape;
}

bool BuildTargetSwatchGeometry(KMorphTarget& target, MKSwatchGeometry& out)
{
    out.scale = 1.0f;
    KSubdivMesh* mesh = ObjectMesh(target);
    // On this return only the scale of `out` has been set; its arrays keep their earlier contents.
    if (!mesh || mesh->GetLevelCount() == 0) return false;
    KMeshObject* object = target.GetOwner()->GetMeshObject();
    std::unique_ptr<KSubdivMesh> delta = ZeroedCopy(*mesh);
    // Both sets of offsets are gathered before the turn, so one pass through the bases converts
    // their sum.
    target.ApplyToMesh(delta.get());
    AddNeutral(target, *delta);
    // Only the base vertices are read: the turn takes their frames alone.
    if (KMeshBasesUV2* bases = object->GetBases()) ToObjectSpace(*delta, bases, bases->GetSource(), mesh->GetLevelVertCount(0));
    // The object's mesh is only read: its base positions and faces.
    FillArrays(*mesh, *delta, out);
    return true;
}

bool BuildPoseSwatchGeometry(KPoseTarget& pose, MKSwatchGeometry& out)
{
    out.scale = 1.0f;
    KSubdivMesh* mesh = ObjectMesh(pose);
    if (!mesh || mesh->GetLevelCount() == 0) return false;
    KNode* node = pose.GetOwner();
    KMeshObject* object = node->GetMeshObject();
    std::unique_ptr<KSubdivMesh> delta = ZeroedCopy(*mesh);
    // The neutral goes in before either branch below, so its offsets are turned in both.
    AddNeutral(pose, *delta);

    auto convert = [&]() {
        KMeshBasesUV2* bases = object->GetBases();
        if (!bases) return;
        // Worked on as a copy, because rebuilding the frames over the pose's base and changing the
        // inverse mode would otherwise alter the object's own bases.
        std::unique_ptr<KMeshBasesUV2> frames(new KMeshBasesUV2(*bases));
        // A pose with its own base vertices needs frames that follow that base; without them the
        // copied frames are used as they are.
        if (pose.GetBaseVerts()) frames->Resubdivide(pose.GetBaseVerts(), object->GetTopoCaches());
        frames->SetInverseMode(0);
        delta->ApplyBases(frames.get(), bases->GetSource(), -1);
    };
    // The order of the two calls decides the space the pose's offsets are read in: applied first,
    // they are turned together with the neutral's; applied after, they are added unturned.
    if (node->getPsdSpace() == 2) {
        pose.ApplyToMesh(delta.get());
        convert();
    } else {
        convert();
        pose.ApplyToMesh(delta.get());
    }

    std::unique_ptr<KSubdivMesh> shape;
    if (pose.GetBaseVerts() && mesh->GetLevelVertCount(0) > 0) {
        KSubdivMesh* deltaMesh = node->GetDeltaMesh();
        const KSubdivCollection* collection = deltaMesh ? deltaMesh->GetCollection() : nullptr;
        const ISubdivLayer* last = collection ? collection->GetLast() : nullptr;
        // The kind of the delta mesh's last layer selects the subdivision. Without a delta mesh, a
        // collection or a layer, the quad way is taken.
        const bool triangles = last && last->GetType() == eLayerTriangle;
        shape.reset(MakeRestShape(*mesh, pose.GetBaseVerts(), pose.GetBaseVertCount(), object->GetTopoCaches(),
                                  mesh->GetLevelCount(), triangles));
    } else {
        // A pose without base vertices is shown on a copy of the object's mesh, so `shape` owns
        // its mesh in both branches.
        shape.reset(new KSubdivMesh(*mesh));
    }
    FillArrays(*shape, *delta, out);
    return true;
}
