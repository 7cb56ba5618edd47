// The subdivision level codes of the sculpt node: queries of the level stack of the sculpt delta,
// switching the active level, adding a level to the whole sculpt state and dropping the finest
// one, with the follower forms a multi-mesh leader sends to the nodes it leads.
#include <vector>
#include <reze/MPlugArray.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KStepSplit.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/common/MorvekLevelQueries.h"
#include "nodes/common/MorvekMeshUVs.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "reze/binding/MKProgressStep.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// What a follower gets from its leader: the follower form of a level change, and the change
// value written to its "execute".
const int kFollowerLevelChange = 909;
const char* const kWho = "MorvekNode2: ";

const char* const kRefreshOutputLevels =
    "if(`optionMenuGrp -exists morvekOutputLevel`) MorvekUpdateOutputLevelsDropDown;";
const char* const kRefreshLevelList = "MorvekUpdateSubdivLevelsList";

void showError(const char* text) { MGlobal::displayError(text); }

}  // namespace

void MorvekNode2::addLevelCodes(CodeOp* table) {
    using namespace MorvekCode;
    table[eGetNumLevels] = &MorvekNode2::GetNumLevels;
    table[eGetActiveLevel] = &MorvekNode2::GetActiveLevel;
    table[eSetActiveLevel] = &MorvekNode2::CodeSetActiveLevel;
    table[eGetLevelType] = &MorvekNode2::GetLevelType;
    table[eGetLevelNumVerts] = &MorvekNode2::GetLevelNumVerts;
    table[eGetLevelNumFaces] = &MorvekNode2::GetLevelNumFaces;
    table[eGetLevelName] = &MorvekNode2::GetLevelName;
    table[eSubdivide] = &MorvekNode2::Subdivide;
    table[eDeleteTopLevel] = &MorvekNode2::CodeDeleteTopLevel;
    table[eSubdivideFollower] = &MorvekNode2::SubdivideFollower;
    table[eDeleteTopLevelFollower] = &MorvekNode2::DeleteTopLevelFollower;
}

// ------------------------------------------------------------------------------------- queries

void MorvekNode2::GetNumLevels(MorvekCodeCall&) {
    KMorphDelta* delta = GetMorphDelta();
    KSubdivMesh* mesh = delta ? delta->GetDeltaMesh() : nullptr;
    if (!mesh) {
        plug(aParam0).setValue(1);
        return;
    }
    KSubdivCollection* levels = mesh->GetCollection();
    if (!levels) {
        showError("MorvekNode2: can not retrieve number of subdivision levels - null collection\n");
        plug(aParam0).setValue(0);
        return;
    }
    plug(aParam0).setValue(levels->GetLevelCount());
}

void MorvekNode2::GetActiveLevel(MorvekCodeCall&) {
    if (!GetMeshObject()) {
        showError("MorvekNode2: can not retrieve active subdivision level index - null object\n");
        plug(aParam0).setValue(0);
        return;
    }
    KSubdivMesh* mesh = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    if (!mesh) {
        showError("MorvekNode2: can not retrieve active subdivision level index - null geom\n");
        plug(aParam0).setValue(0);
        return;
    }
    if (KSubdivCollection* levels = mesh->GetCollection()) {
        plug(aParam0).setValue(levels->GetCurrentLevel());
    } else {
        showError("MorvekNode2: can not retrieve active subdivision level index - null collection\n");
        plug(aParam0).setValue(0);
    }
    refreshBlindData();
}

void MorvekNode2::GetLevelType(MorvekCodeCall&) { queryLevel(static_cast<int>(MorvekLevelQuery::kType)); }
void MorvekNode2::GetLevelNumVerts(MorvekCodeCall&) { queryLevel(static_cast<int>(MorvekLevelQuery::kVerts)); }
void MorvekNode2::GetLevelNumFaces(MorvekCodeCall&) { queryLevel(static_cast<int>(MorvekLevelQuery::kFaces)); }
void MorvekNode2::GetLevelName(MorvekCodeCall&) { queryLevel(static_cast<int>(MorvekLevelQuery::kName)); }

void MorvekNode2::queryLevel(int query) {
    MorvekAnswerLevelQuery(*this, static_cast<MorvekLevelQuery>(query), plug(aParam0), plug(aParam2), kWho);
}

// ------------------------------------------------------------------------- the active level

void MorvekNode2::CodeSetActiveLevel(MorvekCodeCall& call) {
    const int level = plugInt(aParam0);
    MPlug answer = plug(aParam0);
    KMeshObject* object = GetMeshObject();
    if (!object) {
        showError("MorvekNode2: can not set active subdivision level - null object\n");
        answer.setValue(0);
        return;
    }
    KSubdivMeshI* current = object->GetSubdivMeshI();
    KSubdivMeshI* deltaLevels = GetMorphDelta() ? GetMorphDelta()->GetMesh() : nullptr;
    if (!current || !deltaLevels) {
        showError("MorvekNode2: can not set active subdivision level - null geom\n");
        answer.setValue(0);
        return;
    }
    const int count = deltaLevels->GetLevelCount();
    MGlobal::displayInfo(MString("(set) num levels ") + static_cast<double>(count));
    MGlobal::displayInfo(MString("(set) level ") + static_cast<double>(level));
    if (level >= count) {
        answer.setValue(0);
        showError("MorvekNode2: can not set active subdivision level greater than number of levels present\n");
    } else if (SetActiveLevel(level)) {
        updatePoseSkin(plugInt(aBlendTarg));
        answer.setValue(1);
        dirtyOutputGeom(call.affected);
    } else {
        answer.setValue(0);
        showError("MorvekNode2: can not set active subdivision level\n");
    }
    refreshBlindData();
}

// ------------------------------------------------------------------------ adding and dropping

bool MorvekNode2::leadsMultiSculpt() {
    if (!plugBool(aMultiSculpt)) return false;
    MPlugArray destinations;
    return plug(aFollowers).connectedTo(destinations, false, true) && destinations.length() > 0;
}

int MorvekNode2::missingLevelPart() const { return MorvekMissingLevelPart(*this); }

void MorvekNode2::Subdivide(MorvekCodeCall& call) {
    MKProgressStep progress("Subdividing");
    progress.Part(0.0f, 0.8f);
    MPlug answer = plug(aParam0);
    // A level is subdivided in UV space as well: a mesh without UVs takes none.
    if (MorvekRefuseNodeWithoutUVs(thisMObject())) {
        answer.setValue(0);
        return;
    }
    const int missing = missingLevelPart();
    if (missing >= 0) {
        answer.setValue(0);
        MorvekShowLevelFailure(missing, true, kWho);
        // Without a collection the editor is still refreshed.
        if (missing < 2) return;
    } else {
        KSubdivMeshI* current = GetMeshObject()->GetSubdivMeshI();
        if (current && current->IsComposite()) {
            // The composite of a multi-mesh sculpt is split into the nodes' own meshes before the
            // level changes, and built again after it.
            decomposeFollowers();
            if (SubdivideAll(true)) {
                if (leadsMultiSculpt())
                    morvekcodes::sendToFollowers(*this, MorvekCode::eSubdivideFollower, "execute",
                                                 kFollowerLevelChange);
                refreshAfterMultiMeshLevels();
            }
        } else if (!SubdivideAll(false)) {
            // A level the engine could not add is no success: the stores keep the levels they had.
            answer.setValue(0);
            showError("MorvekNode2: can not subdivide\n");
            MorvekRefreshLevelEditors(answer, kRefreshLevelList);
            refreshBlindData();
            return;
        }
        progress.Part(0.8f, 1.0f);
        updatePoseSkin(plugInt(aBlendTarg));
        answer.setValue(1);
        DorvantaSDK::KStepSplit::Mark("node: pose skin");
        evaluateOnNewLevels();
        DorvantaSDK::KStepSplit::Mark("node: evaluation");
        dirtyOutputGeom(call.affected);
        MorvekRefreshLevelEditors(answer, kRefreshOutputLevels);
        MGlobal::displayInfo("Subdivs done");
    }
    MorvekRefreshLevelEditors(answer, kRefreshLevelList);
    refreshBlindData();
    progress.Report(1.0f);
    DorvantaSDK::KStepSplit::Mark("node: editors and blind data");
}

void MorvekNode2::CodeDeleteTopLevel(MorvekCodeCall& call) {
    MPlug answer = plug(aParam0);
    const int missing = missingLevelPart();
    KMeshObject* object = GetMeshObject();
    // The levels counted are the node's: an evaluation at a coarser output level leaves the
    // sculpt object with fewer.
    if (missing < 0) BringObjectToDeltaLevels();
    if (missing >= 0) {
        answer.setValue(0);
        MorvekShowLevelFailure(missing, false, kWho);
        if (missing < 2) return;
    } else if (object->GetMesh()->GetCollection()->GetLevelCount() == 1) {
        answer.setValue(0);
        return showError("MorvekNode2: can not delete 0 subdivion level\n");
    } else if (KSubdivMeshI* current = object->GetSubdivMeshI(); current && current->IsComposite()) {
        // As in Subdivide: the composite is split around the change and built again after it.
        decomposeFollowers();
        if (DeleteTopLevelXfn(true)) {
            if (leadsMultiSculpt())
                morvekcodes::sendToFollowers(*this, MorvekCode::eDeleteTopLevelFollower, "execute",
                                             kFollowerLevelChange);
            refreshAfterMultiMeshLevels();
        }
    } else if (!DeleteTopLevelXfn(false)) {
        answer.setValue(0);
        showError("MorvekNode2: can not delete top subdivion level\n");
    } else {
        updatePoseSkin(plugInt(aBlendTarg));
        answer.setValue(1);
        evaluateOnNewLevels();
        dirtyOutputGeom(call.affected);
        // The collection may have been replaced with the mesh's levels: read it again.
        KSubdivMesh* after = object->GetMesh();
        const int count = after && after->GetCollection() ? after->GetCollection()->GetLevelCount() : 1;
        if (plugInt(aNumRenderSubdivLvls) >= count) plug(aNumRenderSubdivLvls).setValue(count - 1);
        MorvekRefreshLevelEditors(answer, kRefreshOutputLevels);
    }
    MorvekRefreshLevelEditors(answer, kRefreshLevelList);
    refreshBlindData();
}

void MorvekNode2::SubdivideFollower(MorvekCodeCall& call) { followLevelChange(call, true); }
void MorvekNode2::DeleteTopLevelFollower(MorvekCodeCall& call) { followLevelChange(call, false); }

void MorvekNode2::followLevelChange(MorvekCodeCall& call, bool add) {
    auto change = [this, add] { return add ? SubdivideAll(false) : DeleteTopLevelXfn(false); };
    if (MorvekFollowLevelChange(*this, plug(aParam0), change, kWho)) dirtyOutputGeom(call.affected);
}

// Where the animation makes the sculpt delta, it was evaluated on the levels as they were, and
// the targets have been carried to the new ones: the next evaluation evaluates it again, as after
// a change of the output level, so that the mesh is the one any later evaluation gives. A sculpt
// session's delta is the user's work and stays as it is.
void MorvekNode2::evaluateOnNewLevels() {
    if (!IsSculpting() && AnimationDrivesDelta()) EvalLevelRef() = kLevelChanged;
}

void MorvekNode2::refreshAfterMultiMeshLevels() {
    composeFollowers();
    if (GetMaterialSet() && GetMeshObject()) strikeMaterialIds();
    ClearDisplayCaches();
    BuildDisplayCaches(nullptr);
    std::vector<KDisplayCache*>& caches = DisplayCachesRef();
    if (!caches.empty()) *DisplayCacheRef() = caches.back();
    auto* current = static_cast<MKDisplayCache*>(GetDisplayCache());
    MPlug display = plug(aDisplayCbk);
    if (!display.isNull() && current) {
        current->SetMtlSet(GetMaterialSet());
        if (getPatternMode() == 2) current->UpdatePatternTexture();
        MFnPluginData fn;
        MStatus st;
        MObject value = fn.create(MorvekSurfaceCallback::id, &st);
        MPxData* data = st ? fn.data() : nullptr;
        if (data) {
            const MorvekSurfaceCallback handOff(this, current);
            data->copy(handOff);
            st = display.setValue(value);
        }
        if (!data || !st) showError("MorvekNode2: Can not pass MorvekSurfaceCallback");
    }
    const int top = static_cast<int>(caches.size()) - 1;
    if (GetMeshObject()) GetMeshObject()->SetCurrentLevel(top);
    if (GetMorphDelta()) GetMorphDelta()->SetLevel(top, true);
    fillSculptCache();
    ClearOctTrees();
    RebuildOctTrees();
}
