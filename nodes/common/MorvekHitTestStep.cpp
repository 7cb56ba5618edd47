// The ray cast of the sculpt tool and the normal at its hit.
#include "nodes/common/MorvekHitTestStep.h"

#include <reze/MGlobal.h>
#include <reze/MVector.h>
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

// The normal at a hit, interpolated from the display cache's vertex normals over the hit face;
// without a display cache, the face's own normal on the octree's mesh. False when neither is
// there.
bool HitNormal(KNode& engine, KMesh* treeMesh, int face, const KPoint3& bary, MVector& normal) {
    const KMeshFace* f = nullptr;
    KDisplayCache* cache = engine.GetDisplayCache();
    KMorphDelta* delta = engine.GetMorphDelta();
    // For a composite the face number is looked up on the cache's source mesh at the level the
    // cache shows, and treeMesh is not consulted. If there is no source mesh, f stays null and no
    // normal is given.
    if (cache && delta && delta->GetMesh() && delta->GetMesh()->IsComposite()) {
        if (KSubdivMeshI* source = cache->GetSourceMesh()) f = source->GetLevelFace(face, cache->GetLevel());
    } else if (treeMesh && face >= 0 && face < treeMesh->GetFaceCount()) {
        f = treeMesh->GetFace(face);
    }
    if (!f) return false;
    KPoint3 n;
    if (cache) {
        // The three corner normals are weighted by the barycentric coordinates, and a corner
        // without a normal adds nothing. The sum is generally not of unit length, hence the
        // Normalize below.
        for (int k = 0; k < 3; ++k)
            if (const KPoint3* vn = cache->GetVertNormal(static_cast<int>(f->v[k]))) n += *vn * bary[k];
    } else if (treeMesh) {
        const KPoint3 a = *treeMesh->GetVert(f->v[0]), b = *treeMesh->GetVert(f->v[1]), c = *treeMesh->GetVert(f->v[2]);
        // Follows the winding of the face: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
        n = (b - a).Cross(c - a);
    }
    n.Normalize();
    normal = MVector(n.x, n.y, n.z);
    return true;
}

double plugDouble(const MPlug& p) {
    double v = 0.0;
    p.getValue(v);
    return v;
}

}  // namespace

void MorvekAnswerHitTest(MKNode& node, const MorvekHitPlugs& plugs, const char* normalError) {
    MPlug answer = plugs.answer;
    if (!node.GetOctTree()) answer.setValue(0);
    // The ray must be read in full before the hit is written, because the ray-position plugs that
    // hold the origin are the ones that receive the hit point.
    const MVector origin(plugDouble(plugs.rayPos[0]), plugDouble(plugs.rayPos[1]), plugDouble(plugs.rayPos[2]));
    const MVector direction(plugDouble(plugs.rayDir[0]), plugDouble(plugs.rayDir[1]), plugDouble(plugs.rayDir[2]));
    float distance = 0.0f;
    MVector point, bary;
    if (!node.HitTest(origin, direction, distance, point, bary, false)) {
        answer.setValue(0);
        return;
    }
    // Set before the normal is worked out: a hit whose normal cannot be found still answers 1, and
    // the brush-normal children keep their earlier values.
    answer.setValue(1);
    for (unsigned int k = 0; k < 3; ++k) MPlug(plugs.rayPos[k]).setValue(point[k]);
    MPlug norm = plugs.brushNorm;
    if (norm.isNull() || !norm.isCompound()) {
        MGlobal::displayError(normalError);
        return;
    }
    MVector normal;
    // The face and barycentric coordinates below are taken from the node after HitTest has
    // succeeded, so this step has to follow the cast.
    KOctTree* tree = node.GetOctTree();
    if (!HitNormal(node, tree ? tree->GetMesh() : nullptr, node.HitFaceRef(1), node.HitBaryRef(1), normal)) return;
    for (unsigned int k = 0; k < 3; ++k) norm.child(k).setValue(normal[k]);
}
