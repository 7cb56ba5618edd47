#include "nodes/common/MorvekWorkArea.h"

#include <cstdio>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/binding/MKNode.h"

using DorvantaSDK::KMorphDelta;
using DorvantaSDK::KSubdivMesh;

namespace {

// Writes an input of the node's outputs to itself, so that they evaluate again.
void dirtyOutputs(const MObject& node) {
    MPlug input = MFnDependencyNode(node).findPlug("param3");
    if (!input.isNull()) input.setValue(input.asFloat());
}

}  // namespace

bool MorvekHoldsUnstoredWork(MKNode& engine) {
    KMorphDelta* delta = engine.GetMorphDelta();
    return delta && delta->HoldsUnstoredWork();
}

void MorvekKeepWorkReplacedAtTime(MKNode& engine, const MObject& node, const MTime& time, const char* who) {
    if (engine.IsSculpting() || !MorvekHoldsUnstoredWork(engine) || !engine.AnimationDrivesDelta()) return;
    const MString name = MFnDependencyNode(node).name();
    char frame[48];
    std::snprintf(frame, sizeof frame, "%g", time.as(MTime::uiUnit()));
    MGlobal::displayWarning(MString(who) + name + ": at frame " + frame +
                            " the keyed tracks replace the sculpt no target holds; undo brings it back.");
    MGlobal::executeCommand(MString("MorvekStroke -replaced ") + name, false, true);
    // The work is in the entry now; the next time change has nothing more to keep.
    engine.GetMorphDelta()->SetUnstoredWork(false);
}

std::unique_ptr<KSubdivMesh> MorvekCopyWorkArea(MKNode& engine) {
    KMorphDelta* delta = engine.GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    return mesh ? std::make_unique<KSubdivMesh>(*mesh) : nullptr;
}

bool MorvekPutBackWorkArea(MKNode& engine, const MObject& node, const KSubdivMesh& kept) {
    KMorphDelta* delta = engine.GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (engine.IsSculpting() || !mesh || mesh->GetLevelCount() != kept.GetLevelCount()) return false;
    for (int level = 0; level < kept.GetLevelCount(); ++level)
        if (mesh->GetLevelVertCount(level) != kept.GetLevelVertCount(level)) return false;
    const int current = mesh->GetCurrentLevel();
    mesh->Assign(kept);
    mesh->SetCurrentLevel(current);
    delta->SetUnstoredWork(true);
    // Shown at the time the node stands at: its next evaluation has nothing to evaluate again.
    MFnDependencyNode(node).findPlug("inTime").getValue(engine.LastSculptTimeRef());
    dirtyOutputs(node);
    return true;
}

void MorvekReplaceWorkAreaByTracks(MKNode& engine, const MObject& node) {
    if (KMorphDelta* delta = engine.GetMorphDelta()) delta->SetUnstoredWork(false);
    MTime& evaluated = engine.LastSculptTimeRef();
    evaluated += MTime(1.0, evaluated.unit());
    dirtyOutputs(node);
}
