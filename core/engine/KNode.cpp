#include "core/engine/KNode.h"

#include "core/morph/KMorphDelta.h"

namespace DorvantaSDK {

KNode::KNode() : morphDelta(nullptr), mark(false), mtlSet(nullptr) {}

KNode::~KNode() {}

bool KNode::SetMark()
{
    mark = true;
    return true;
}

void KNode::ClearMark() { mark = false; }

KMaterialSet* KNode::GetMtlSet() { return mtlSet; }

void KNode::ResetChangedRange()
{
    if (morphDelta) morphDelta->ResetFrameRange();
}

int KNode::GetReservedInt1(int) { return 5; }

int KNode::GetReservedInt2(int) { return 5; }

// ---------------------------------------------------------------------------
// The engine cannot bind a sculpt object yet: the sculpt object, the sculpt
// phase, the stroke engine, the level operations and the target transfers
// are added on top of this interface. Until then an engine behaves as one
// with nothing bound: binding is refused as an unusable object and every
// operation that needs a bound object answers false and changes nothing.

int KNode::SetMeshObject(KMeshObject*) { return 1; }

void KNode::ReleaseMeshObject() { onReleaseMeshObject(); }

bool KNode::CreateMorphDelta() { return false; }

bool KNode::InitSculpt() { return false; }

bool KNode::UpdateAdjFaceList() { return false; }

bool KNode::InitTransform(const KPoint3&, const KPoint3&, const KPoint3&, const KPoint3&, const KPoint2&, float, int,
                          bool)
{
    return false;
}

bool KNode::Transform(const KPoint3&, const KPoint2&, const KPoint3&) { return false; }

void KNode::FinishTransform(bool) {}

void KNode::FinishSculpt(bool) {}

bool KNode::SubdivideAll(bool) { return false; }

bool KNode::SetActiveLevel(int) { return false; }

bool KNode::PropagateLevelEdits() { return false; }

bool KNode::DeleteTopLevel(bool) { return false; }

bool KNode::DeleteTopLevelXfn(bool) { return false; }

bool KNode::LoadTargetToDelta(KMorphTarget*) { return false; }

bool KNode::LoadTargetToDeltaXfnEx(KMorphTarget*, KMeshBasesUV2*) { return false; }

} // namespace DorvantaSDK
