// The legacy node's subdivision levels: the level queries over the sculpt delta's level stack,
// switching the active level, adding a level and dropping the finest one (around the multi-mesh
// composite when the node leads one), the follower forms a leader sends, and the node's share of
// the engine's level changes (the RBF delta, the material faces and the display hand-off).
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KJointRBFdelta.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/foundation/KSubdivMeshI.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "maps/core/KMaterialSet.h"
#include "nodes/common/MorvekLevelQueries.h"
#include "nodes/common/MorvekMeshUVs.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

namespace {

// The change value a leader writes into its followers' "execute" with a level change.
const char* const kWho = "MorvekNode: ";

const char* const kRefreshOutputLevels =
    "if(`optionMenuGrp -exists morvekOutputLevel`) MorvekUpdateOutputLevelsDropDown;";
const char* const kRefreshLevelList = "MorvekUpdateSubdivLevelsList";

void showError(const char* text) { MGlobal::displayError(text); }

void queryLevel(MorvekNode& node, MorvekLevelQuery query) {
    MorvekAnswerLevelQuery(node, query, node.plug(aParam0), node.plug(aParam2), kWho);
}

bool composite(const MorvekNode& node) {
    const KSubdivMeshI* mesh = node.GetMeshObject() ? node.GetMeshObject()->GetSubdivMeshI() : nullptr;
    return mesh && mesh->IsComposite();
}

bool leadsMultiSculpt(const MorvekNode& node) {
    if (!node.plug(aMultiSculpt).asBool()) return false;
    MPlugArray destinations;
    return node.plug(aFollowers).connectedTo(destinations, false, true) && destinations.length() > 0;
}

void dropRbfDelta(MorvekNode& node) {
    delete node.GetRbfDelta();
    *node.RbfDeltaRef() = nullptr;
}

// The painted material faces are struck from the mesh object after a level change.
void strikeMaterialFaces(MorvekNode& node) {
    const KMaterialSet* set = node.GetMaterialSet();
    if (set && node.GetMeshObject()) node.GetMeshObject()->ClearMaterialFaces(set->GetUntexturedGroups());
}

// Puts a new surface callback with the current display cache on "displayCbk".
void handOn(MorvekNode& node, MKDisplayCache* cache) {
    MFnPluginData fn;
    MStatus st;
    MObject value = fn.create(MorvekSurfaceCallback::id, &st);
    MPxData* data = st ? fn.data() : nullptr;
    if (data) {
        data->copy(MorvekSurfaceCallback(&node, cache));
        st = node.plug(aDisplayCbk).setValue(value);
    }
    if (!data || !st) showError("MorvekNode: Can not pass MorvekSurfaceCallback");
}

// The current display cache takes the material set (and its pattern again in pattern mode 2)
// and is handed on; nothing without the plug or the cache.
void refreshHandOff(MorvekNode& node, bool invalidate) {
    auto* cache = dynamic_cast<MKDisplayCache*>(node.GetDisplayCache());
    if (node.plug(aDisplayCbk).isNull() || !cache) return;
    cache->SetMtlSet(node.GetMaterialSet());
    if (node.getPatternMode() == 2) cache->UpdatePatternTexture();
    if (invalidate) cache->Invalidate();
    handOn(node, cache);
}

// After a level change over the multi-mesh composite: the composition is built again, one display
// cache per level with the finest current and handed on, the finest level current everywhere.
void refreshAfterCompositeLevels(MorvekNode& node) {
    node.buildComposition();
    strikeMaterialFaces(node);
    node.ClearDisplayCaches();
    node.BuildDisplayCaches(nullptr);
    std::vector<KDisplayCache*>& caches = node.DisplayCachesRef();
    if (!caches.empty()) *node.DisplayCacheRef() = caches.back();
    if (auto* current = dynamic_cast<MKDisplayCache*>(node.GetDisplayCache());
        current && !node.plug(aDisplayCbk).isNull()) {
        current->SetMtlSet(node.GetMaterialSet());
        if (node.getPatternMode() == 2) current->UpdatePatternTexture();
        handOn(node, current);
    }
    const int top = static_cast<int>(caches.size()) - 1;
    if (node.GetMeshObject()) node.GetMeshObject()->SetCurrentLevel(top);
    if (node.GetMorphDelta()) node.GetMorphDelta()->SetLevel(top, true);
    node.fillSculptCache();
    node.ClearOctTrees();
    node.RebuildOctTrees();
}

// The lead's level change handed to its followers (`code`, their form of it): the composition is
// built again only when every follower answered that it made the same change, since pieces with
// other level counts cannot be composed.
void recomposeAfterFollowers(MorvekNode& node, int code) {
    if (leadsMultiSculpt(node) && !node.forwardLevelChange(code)) {
        MGlobal::displayWarning("MorvekNode: a follower could not change its levels; the meshes are not composed again.");
        return;
    }
    refreshAfterCompositeLevels(node);
}

}  // namespace

// The session goes on over every mesh, as after a level change: each node whose content was read
// is first set up from its input again, as its next evaluation would, so that the composites are
// built over the content read.
void MorvekNode::putTogether() {
    if (!IsSculpting() || !leadsMultiSculpt(*this)) return;
    MPlugArray followers;
    plug(aFollowers).connectedTo(followers, false, true);
    for (unsigned int i = 0; i < followers.length(); ++i)
        if (auto* follower = dynamic_cast<MorvekNode*>(MFnDependencyNode(followers[i].node()).userNode()))
            follower->initBeforeCode(-1);
    initBeforeCode(-1);
    refreshAfterCompositeLevels(*this);
}

void MorvekNode::addLevelCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eGetNumLevels] = &MorvekNode::GetNumLevels;
    table[eGetActiveLevel] = &MorvekNode::GetActiveLevel;
    table[eSetActiveLevel] = &MorvekNode::codeSetActiveLevel;
    table[eGetLevelType] = &MorvekNode::GetLevelType;
    table[eGetLevelNumVerts] = &MorvekNode::GetLevelNumVerts;
    table[eGetLevelNumFaces] = &MorvekNode::GetLevelNumFaces;
    table[eGetLevelName] = &MorvekNode::GetLevelName;
    table[eSubdivide] = &MorvekNode::Subdivide;
    table[eDeleteTopLevel] = &MorvekNode::codeDeleteTopLevel;
    table[eSubdivideFollower] = &MorvekNode::SubdivideFollower;
    table[eDeleteTopLevelFollower] = &MorvekNode::DeleteTopLevelFollower;
}

// ------------------------------------------------------------------------------------- queries

void MorvekNode::GetNumLevels(MPlugArray&) {
    const KSubdivMesh* mesh = GetMorphDelta() ? GetMorphDelta()->GetDeltaMesh() : nullptr;
    if (!mesh) return (void)plug(aParam0).setValue(1);
    if (const KSubdivCollection* levels = mesh->GetCollection()) return (void)plug(aParam0).setValue(levels->GetLevelCount());
    showError("MorvekNode: can not retrieve number of subdivision levels - null collection\n");
    plug(aParam0).setValue(0);
}

void MorvekNode::GetLevelType(MPlugArray&) { queryLevel(*this, MorvekLevelQuery::kType); }
void MorvekNode::GetLevelNumVerts(MPlugArray&) { queryLevel(*this, MorvekLevelQuery::kVerts); }
void MorvekNode::GetLevelNumFaces(MPlugArray&) { queryLevel(*this, MorvekLevelQuery::kFaces); }
void MorvekNode::GetLevelName(MPlugArray&) { queryLevel(*this, MorvekLevelQuery::kName); }

// ---------------------------------------------------------------------------- the active level

void MorvekNode::GetActiveLevel(MPlugArray&) {
    MPlug answer = plug(aParam0);
    const KMeshObject* object = GetMeshObject();
    if (!object) {
        showError("MorvekNode: can not retrieve active subdivision level index - null object\n");
        answer.setValue(0);
        return;
    }
    const KSubdivMesh* mesh = object->GetMesh();
    if (!mesh) {
        showError("MorvekNode: can not retrieve active subdivision level index - null geom\n");
        answer.setValue(0);
        return;
    }
    if (const KSubdivCollection* levels = mesh->GetCollection()) {
        answer.setValue(levels->GetCurrentLevel());
    } else {
        showError("MorvekNode: can not retrieve active subdivision level index - null collection\n");
        answer.setValue(0);
    }
    storeBlindData();
}

void MorvekNode::codeSetActiveLevel(MPlugArray& affected) {
    const int level = plug(aParam0).asInt();
    MPlug answer = plug(aParam0);
    const KMeshObject* object = GetMeshObject();
    if (!object) {
        answer.setValue(0);
        return showError("MorvekNode: can not set active subdivision level - null object\n");
    }
    const KSubdivMeshI* levels = object->GetSubdivMeshI();
    if (!levels) {
        answer.setValue(0);
        return showError("MorvekNode: can not set active subdivision level - null geom\n");
    }
    if (level >= levels->GetLevelCount()) {
        answer.setValue(0);
        showError("MorvekNode: can not set active subdivision level greater than number of levels present\n");
    } else if (level >= 0 && SetActiveLevel(level)) {
        updatePoseSkin(plug(aBlendTarg).asInt());
        answer.setValue(1);
        dirtyOutputGeom(affected);
    } else {
        // A negative level names none and is refused like a level the engine refuses.
        answer.setValue(0);
        showError("MorvekNode: can not set active subdivision level\n");
    }
    storeBlindData();
}

// ------------------------------------------------------------------------ adding and dropping

void MorvekNode::Subdivide(MPlugArray& affected) {
    MPlug answer = plug(aParam0);
    // A level is subdivided in UV space as well: a mesh without UVs takes none.
    if (MorvekRefuseNodeWithoutUVs(thisMObject())) return (void)answer.setValue(0);
    const int missing = MorvekMissingLevelPart(*this);
    if (missing >= 0) {
        answer.setValue(0);
        MorvekShowLevelFailure(missing, true, kWho);
        // Without a collection the editor is still refreshed.
        if (missing < 2) return;
    } else {
        bool done;
        if (composite(*this)) {
            // Levels change on the nodes' own meshes: the composite is split around the change.
            splitComposition();
            done = SubdivideAll(true);
            if (done) recomposeAfterFollowers(*this, MorvekLegacyCode::eSubdivideFollower);
        } else {
            done = SubdivideAll(false);
        }
        // The answer and the message say what the engine did.
        answer.setValue(done ? 1 : 0);
        if (done) {
            updatePoseSkin(plug(aBlendTarg).asInt());
            dirtyOutputGeom(affected);
            MorvekRefreshLevelEditors(answer, kRefreshOutputLevels);
            MGlobal::displayInfo("Subdivs done");
        } else {
            showError("MorvekNode: can not subdivide\n");
        }
    }
    MorvekRefreshLevelEditors(answer, kRefreshLevelList);
    storeBlindData();
}

void MorvekNode::codeDeleteTopLevel(MPlugArray& affected) {
    MPlug answer = plug(aParam0);
    const int missing = MorvekMissingLevelPart(*this);
    // The levels counted are the node's: an evaluation at a coarser output level leaves the
    // sculpt object with fewer.
    if (missing < 0) BringObjectToDeltaLevels();
    if (missing >= 0) {
        answer.setValue(0);
        MorvekShowLevelFailure(missing, false, kWho);
        if (missing < 2) return;
    } else if (GetMeshObject()->GetMesh()->GetCollection()->GetLevelCount() <= 1) {
        answer.setValue(0);
        return showError("MorvekNode: can not delete 0 subdivion level\n");
    } else if (composite(*this)) {
        splitComposition();
        if (DeleteTopLevel(true)) recomposeAfterFollowers(*this, MorvekLegacyCode::eDeleteTopLevelFollower);
    } else if (!DeleteTopLevel(false)) {
        answer.setValue(0);
        showError("MorvekNode: can not delete top subdivion level\n");
    } else {
        updatePoseSkin(plug(aBlendTarg).asInt());
        answer.setValue(1);
        dirtyOutputGeom(affected);
        // The render level never names a level that is gone.
        const KSubdivMesh* after = GetMeshObject()->GetMesh();
        const int count = after && after->GetCollection() ? after->GetCollection()->GetLevelCount() : 1;
        if (plug(aNumRenderSubdivLvls).asInt() >= count) plug(aNumRenderSubdivLvls).setValue(count - 1);
        MorvekRefreshLevelEditors(answer, kRefreshOutputLevels);
    }
    MorvekRefreshLevelEditors(answer, kRefreshLevelList);
    storeBlindData();
}

void MorvekNode::SubdivideFollower(MPlugArray& affected) {
    if (MorvekFollowLevelChange(*this, plug(aParam0), [this] { return SubdivideAll(false); }, kWho))
        dirtyOutputGeom(affected);
}

void MorvekNode::DeleteTopLevelFollower(MPlugArray& affected) {
    if (MorvekFollowLevelChange(*this, plug(aParam0), [this] { return DeleteTopLevel(false); }, kWho))
        dirtyOutputGeom(affected);
}

// ------------------------------------------------------------------- the engine's level changes

// The legacy node's files hold no base-level cage for its targets: a scene of it opened (and
// converted) derives each cage from the finest offsets. A level added or deleted on the live node
// derives them the same way, so that what it shows is what its scene opens to; the sculpt node
// keeps its targets' cages over the step, since its files keep them. Out of a session the step
// leaves the sculpt object holding the levels it built; the next evaluation brings the object to
// the output level again, as a scene opened has it, so that what a shape or target imported over
// the levels plays at a coarser output level is what the scene opens to.
bool MorvekNode::SubdivideAll(bool quiet) {
    if (!KNode::SubdivideAll(quiet)) return false;
    RebuildTargets();
    if (!IsSculpting()) inputDirty = true;
    dropRbfDelta(*this);
    if (quiet) return true;
    strikeMaterialFaces(*this);
    if (IsSculpting()) refreshHandOff(*this, false);
    return true;
}

// What follows a change of the active level, and its undo or redo, on the node.
static void afterActiveLevelChange(MorvekNode& node) {
    strikeMaterialFaces(node);
    dropRbfDelta(node);
    refreshHandOff(node, false);
}

bool MorvekNode::SetActiveLevel(int level) {
    if (!KNode::SetActiveLevel(level)) return false;
    afterActiveLevelChange(*this);
    return true;
}

// The level put back by an undo or redo of a level change is shown as the change showed it.
bool MorvekNode::PutBackActiveLevel(int level, int objectLevels, const std::function<void()>& putBack) {
    if (!PutBackLevel(level, objectLevels, putBack)) return false;
    afterActiveLevelChange(*this);
    updatePoseSkin(plug(aBlendTarg).asInt());
    storeBlindData();
    MPlug p3 = plug(aParam3);
    p3.setValue(p3.asFloat());
    return true;
}

bool MorvekNode::DeleteTopLevel(bool quiet) {
    if (!KNode::DeleteTopLevel(quiet)) return false;
    RebuildTargets();
    if (!IsSculpting()) inputDirty = true;
    strikeMaterialFaces(*this);
    dropRbfDelta(*this);
    if (!quiet) refreshHandOff(*this, true);
    return true;
}
