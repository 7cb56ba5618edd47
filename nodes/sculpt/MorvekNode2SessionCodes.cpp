// Codes 0 to 6: opening, closing and marking a sculpt session, a host mesh made from the sculpted
// surface, the sculpt tool's ray cast into the surface, and the undo of the last stroke on the
// channel the current settings address.
#include <reze/MGlobal.h>
#include <reze/MVector.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KOctTree.h"
#include "core/morph/KColorDelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/core/KDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KTexture.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

void MorvekNode2::addSessionCodes(CodeOp* table) {
    table[MorvekCode::eStartSculpt] = &MorvekNode2::codeStartSculpt;
    table[MorvekCode::eFinishSculpt] = &MorvekNode2::codeFinishSculpt;
    table[MorvekCode::eFinishSculptAndMark] = &MorvekNode2::codeFinishSculptAndMark;
    table[MorvekCode::eClearMark] = &MorvekNode2::codeClearMark;
    table[MorvekCode::eExportDelta] = &MorvekNode2::codeExportDelta;
    table[MorvekCode::eHitTest] = &MorvekNode2::codeHitTest;
    table[MorvekCode::eUndo] = &MorvekNode2::codeUndo;
}

void MorvekNode2::codeStartSculpt(MorvekCodeCall& call) {
    // A neutral without geometry is rebuilt from the input before the session takes it.
    KMorphTarget* neutral = GetNeutralTarget();
    if (neutral && !neutral->HasDeltas()) updateNeutralFromInput();
    try {
        InitSculpt();
    } catch (...) {
        LogStepIfOpen("!!! exception in InitSculpt !!!");
    }
    dirtyOutputGeom(call.affected);
}

// The finish hook runs even without an open session; it only logs then.
void MorvekNode2::codeFinishSculpt(MorvekCodeCall& call) {
    FinishSculpt(false);
    dirtyOutputGeom(call.affected);
}

// The trigger's own write of "execute" dirties the outputs.
void MorvekNode2::codeFinishSculptAndMark(MorvekCodeCall&) {
    if (IsSculpting()) FinishSculpt(false);
    SetMark();
}

void MorvekNode2::codeClearMark(MorvekCodeCall&) { ClearMark(); }

void MorvekNode2::codeExportDelta(MorvekCodeCall&) {
    KSubdivMesh* mesh = GetSubdivMesh();
    if (mesh) CreateMeshFromSculpt(mesh->GetCurrentLevel());
}

namespace {

// The normal at a hit, interpolated from the display cache's vertex normals over the hit face;
// without a display cache, the face's own normal on the octree's mesh. False when neither is
// there.
bool HitNormal(KNode& engine, KMesh* treeMesh, int face, const KPoint3& bary, MVector& normal) {
    const KMeshFace* f = nullptr;
    KDisplayCache* cache = engine.GetDisplayCache();
    KMorphDelta* delta = engine.GetMorphDelta();
    if (cache && delta && delta->GetMesh() && delta->GetMesh()->IsComposite()) {
        if (KSubdivMeshI* source = cache->GetSourceMesh()) f = source->GetLevelFace(face, cache->GetLevel());
    } else if (treeMesh && face >= 0 && face < treeMesh->GetFaceCount()) {
        f = treeMesh->GetFace(face);
    }
    if (!f) return false;
    KPoint3 n;
    if (cache) {
        for (int k = 0; k < 3; ++k)
            if (const KPoint3* vn = cache->GetVertNormal(static_cast<int>(f->v[k]))) n += *vn * bary[k];
    } else if (treeMesh) {
        const KPoint3 a = *treeMesh->GetVert(f->v[0]), b = *treeMesh->GetVert(f->v[1]), c = *treeMesh->GetVert(f->v[2]);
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

void MorvekNode2::codeHitTest(MorvekCodeCall&) {
    if (!GetOctTree()) plug(aParam0).setValue(0);
    const MVector origin(plugDouble(plug(aRayPosX)), plugDouble(plug(aRayPosY)), plugDouble(plug(aRayPosZ)));
    const MVector direction(plugDouble(plug(aRayDirX)), plugDouble(plug(aRayDirY)), plugDouble(plug(aRayDirZ)));
    float distance = 0.0f;
    MVector point, bary;
    if (!HitTest(origin, direction, distance, point, bary, false)) {
        plug(aParam0).setValue(0);
        return;
    }
    plug(aParam0).setValue(1);
    plug(aRayPosX).setValue(point.x);
    plug(aRayPosY).setValue(point.y);
    plug(aRayPosZ).setValue(point.z);
    MPlug norm = plug(aBrushNorm);
    if (norm.isNull() || !norm.isCompound()) {
        MGlobal::displayError("MorvekNode2: brushNormal plug is Null or not compound");
        return;
    }
    MVector normal;
    KOctTree* tree = GetOctTree();
    if (!HitNormal(*this, tree ? tree->GetMesh() : nullptr, HitFaceRef(1), HitBaryRef(1), normal)) return;
    norm.child(0).setValue(normal.x);
    norm.child(1).setValue(normal.y);
    norm.child(2).setValue(normal.z);
}

void MorvekNode2::codeUndo(MorvekCodeCall&) {
    if (getPorjEditMush()) {
        // Stencil editing undoes the warp and never the surface, with or without a stencil.
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->Undo();
        return;
    }
    if (getAffectTexture(true)) {
        if (KMaterialSet* set = GetMtlSet())
            for (int i = 0; i < set->GetMaterialCount(); ++i) {
                KMaterial* material = set->GetMaterial(i);
                KTexture* texture = material ? material->GetTexture(0) : nullptr;
                if (!texture || texture->GetUndoCount() == 0) continue;
                if (texture->Undo()) texture->UpdateDisplayMap(this);
            }
        return;
    }
    if (KMorphDelta* delta = GetMorphDelta()) {
        delta->SetEvaluated(true);
        if (delta->Undo()) {
            UpdateOctTree();
            if (IsSculpting()) {
                delta->UpdateFullRes();
                delta->CacheFullRes();
                fillSculptCache();
            }
        }
    }
    if (KColorDelta* colors = GetColorDelta()) colors->Undo();
    if (KDisplayCache* cache = GetDisplayCache()) {
        cache->Invalidate();
        cache->CalcAll();
    }
    surfaceChanged = true;
}
