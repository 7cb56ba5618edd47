/*
 * Prepares, checks and rewrites the delta data of a node's targets, and gathers the shapes that
 * become new ones. Shapes come in from blend shape meshes or an OBJ file, and their vertex counts
 * are compared with the node's mesh. Existing deltas are rewritten by passing the targets one
 * after another through a single scratch mesh. Two functions switch the inverse mode of the bases
 * they are given and put it back before returning. The shape and import checks report a refusal to
 * the user themselves, so a caller only has to stop on false.
 */
#include "nodes/common/MorvekTargetDataSteps.h"

#include <cstdint>
#include <cstdlib>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KRegularFile.h"
#include "core/foundation/KTextFile.h"
#include "reze/binding/MKNode.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/ISubdivLayer.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekJointNames.h"
#include "reze/util/DependencyWalk.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeQueries.h"
#include "reze/util/SkinJoints.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKPoseTarget.h"

using namespace DorvantaSDK;

// The names are settled before the target is touched: the old joint records go only after
// ResolveDuplicateJointNames has answered true, so a refusal leaves them whole. Each new MKJoint
// is built from the joint object, not from the collected name.
bool MorvekRecordSkinJoints(const MObject& node, KMorphTarget* target) {
    MObject skin;
    if (!target || !FindSkinCluster(node, skin)) return true;
    MObjectArray joints;
    if (!CollectJoints(node, joints)) return true;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < joints.length(); ++i) names.push_back(MFnDependencyNode(joints[i]).name().asChar());
    // The callback returns the name setName reports rather than the one asked for, so the resolver
    // works with what the joint is really called now.
    const bool unique = ResolveDuplicateJointNames(names, [&](int j, const std::string& name) {
        return std::string(MFnDependencyNode(joints[static_cast<unsigned int>(j)]).setName(name.c_str()).asChar());
    });
    if (!unique) return false;
    target->DeleteJoints();
    for (unsigned int i = 0; i < joints.length(); ++i) target->Joints().push_back(new MKJoint(joints[i]));
    return true;
}

// An id of 0 counts as not set, and adding one to the draw keeps a 0 from rand() from being handed
// out.
void MorvekGiveUniqueFlexorId(KNode& node, KFlexorTarget* flexor, const std::function<bool(int)>& alsoTaken) {
    std::srand(static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(flexor)));
    int id = flexor->GetFlexorId();
    if (id == 0) id = std::rand() + 1;
    // Each pass starts from a clean answer and tests the current id against `alsoTaken` and every
    // other flexor, so a redrawn id gets the full test too. With id 7 already held by another
    // flexor, the first pass finds the clash and draws, and the loop ends only after a whole pass
    // without one.
    for (bool clash = true; clash;) {
        clash = alsoTaken && alsoTaken(id);
        for (int k = 0; k < node.GetNumFlexors(); ++k) {
            KFlexorTarget* other = node.GetFlexor(k);
            if (other && other != flexor && other->GetFlexorId() == id) clash = true;
        }
        if (clash) id = std::rand() + 1;
    }
    flexor->SetFlexorId(id);
}

namespace {

// Returns false so that a failed check can untick the box, warn and leave in a single return
// statement.
bool refuseNeutralize(const char* warning) {
    MGlobal::executeCommand("checkBoxGrp -e -v1 false mvNeutralizeCbx", false, false);
    MGlobal::displayWarning(warning);
    return false;
}

// Target + neutral - current, vertex by vertex below n, given to the target as its new deltas.
template <class HostTarget>
bool Reexpress(KMorphTarget* target, KMorphTarget* neutral, const KSubdivMesh* current, KSubdivMesh& m, int n,
               const MMatrix& world) {
    // The cast gives null for a null target as well as for one of another class, so this test must
    // come before HasDeltas is asked.
    HostTarget* host = dynamic_cast<HostTarget*>(target);
    if (!host || !target->HasDeltas()) return false;
    // The scratch mesh still holds the previous target's result, so it is cleared before this
    // target is copied in. The neutral is then added on top, and `current` is taken away last. A
    // vertex with target 5, neutral 2 and current 3 ends at 4.
    m.ZeroAllLevels();
    KMorphTarget::CopyToSubdivMeshCallback copy(&m);
    target->Traverse(copy, 1, -1);
    if (neutral && neutral->HasDeltas()) {
        KMorphTarget::ApplyToSubdivMeshCallback add(&m);
        neutral->Traverse(add, 1, -1);
    }
    // Nothing here checks `n` against the meshes, so the caller must keep it within the global
    // vertices of both.
    for (int i = 0; current && i < n; ++i) m.SetGlobalVert(i, m.GetGlobalVert(i) - current->GetGlobalVert(i));
    host->SetFromSubdivMesh(world, &m, false);
    return true;
}

}  // namespace

bool MorvekNeutralizeChecksAndBases(KNode& node, int uvChannel) {
    KMorphTarget* neutral = node.GetNeutralTarget();
    KMeshObject* object = node.GetMeshObject();
    if (!neutral || !neutral->HasDeltas()) return refuseNeutralize("Morvek: can't neutralize. Create NUTRAL first.");
    // A missing mesh object gives null channels and is refused as having no UVs, which is why
    // `object` is used without a test further down.
    KUVSubdivChannel* uvs = object ? object->GetUVChannel(uvChannel) : nullptr;
    if (!uvs) return refuseNeutralize("Morvek: can't neutralize - no UVs.");
    if (!neutral->GetBaseVerts()) return refuseNeutralize("Morvek: can't neutralize - no neutral skin.");
    KSubdivMesh* deltaMesh = node.GetDeltaMesh();
    KSubdivCollection* layers = deltaMesh ? deltaMesh->GetCollection() : nullptr;
    ISubdivLayer* first = layers ? layers->GetFirst() : nullptr;
    // Only a first layer of another type is refused; a node with no delta mesh or no layers
    // passes.
    if (first && first->GetType() != eLayerQuad)
        return refuseNeutralize("Morvek: can't neutralize - quad subdivisions required.");
    // This is a reference to the node's own pointer, so a copy made here stays with the node and
    // later calls reuse it. The subdivision below runs on every call, so the bases follow a
    // NEUTRAL skin that has changed since. When neither the node nor the object has bases, nothing
    // is built and the answer is still true.
    KMeshBasesUV2*& bases = node.NeutralBasesRef();
    if (!bases && object->GetBases()) bases = new KMeshBasesUV2(*object->GetBases());
    if (bases) bases->ResubdivideWithUV(neutral->GetBaseVerts(), uvs, object->GetTopoCaches());
    return true;
}

// Empty slots count as holding nothing, and colour deltas alone do not make the answer true.
bool MorvekAnyTargetHoldsDeltas(KNode& node) {
    auto holds = [](const KMorphTarget* t) { return t && t->HasDeltas(); };
    for (int i = 0; i < node.GetTargetCount(); ++i)
        if (holds(node.GetTarget(i))) return true;
    for (int i = 0; i < node.GetNumFlexors(); ++i)
        if (holds(node.GetFlexor(i))) return true;
    for (KPoseTarget* p : node.GetPoses())
        if (holds(p)) return true;
    for (int g = 0; g < node.GetMorphGroupCount(); ++g)
        if (KMorphGroup* group = node.GetMorphGroup(g))
            for (int k = 0; k < 4; ++k)
                if (holds(group->GetTarget(k))) return true;
    return false;
}

// Reexpress is given the host class expected for each kind and skips a target that is null, of
// another class or without deltas, so its answer is not needed here. Afterwards `scratch` holds
// leftovers of the last target written, not anything the caller put there.
void MorvekRebaseTargets(KNode& node, KMorphTarget* neutral, const KSubdivMesh* current, int n, KSubdivMesh& scratch,
                         const MMatrix& world) {
    for (int i = 0; i < node.GetTargetCount(); ++i)
        Reexpress<MKMorphTarget>(node.GetTarget(i), neutral, current, scratch, n, world);
    for (int i = 0; i < node.GetNumFlexors(); ++i)
        Reexpress<MKFlexorTarget>(node.GetFlexor(i), neutral, current, scratch, n, world);
    for (KPoseTarget* p : node.GetPoses()) Reexpress<MKPoseTarget>(p, neutral, current, scratch, n, world);
    for (int g = 0; g < node.GetMorphGroupCount(); ++g)
        if (KMorphGroup* group = node.GetMorphGroup(g))
            for (int k = 0; k < 4; ++k)
                Reexpress<MKMorphTarget>(group->GetTarget(k), neutral, current, scratch, n, world);
}

void MorvekRestampSwatch(KMorphTarget* target, const MMatrix& world) {
    if (!target || !(target->HasDeltas() || target->HasColorDeltas())) return;
    // One generic body serves three host classes. It answers false for a failed cast, so the chain
    // of || below tries the next class and stops at the first that fits.
    auto restamp = [&](auto* host) {
        if (!host) return false;
        host->SetSwatchRendered(false);
        host->UpdateSwatch(world);
        return true;
    };
    restamp(dynamic_cast<MKMorphTarget*>(target)) || restamp(dynamic_cast<MKPoseTarget*>(target)) ||
        restamp(dynamic_cast<MKFlexorTarget*>(target));
}

void MorvekRestampTargetSwatches(KNode& node, const MMatrix& world) {
    for (int i = 0; i < node.GetTargetCount(); ++i) MorvekRestampSwatch(node.GetTarget(i), world);
    MGlobal::executeCommand("MorvekUpdateSwatches", false, false);
    for (KPoseTarget* p : node.GetPoses()) MorvekRestampSwatch(p, world);
    MGlobal::executeCommand("MorvekUpdatePoseSwatches", false, false);
    for (int i = 0; i < node.GetNumFlexors(); ++i) MorvekRestampSwatch(node.GetFlexor(i), world);
    MGlobal::executeCommand("MorvekUpdateFlexorSwatches", false, false);
    for (int g = 0; g < node.GetMorphGroupCount(); ++g)
        if (KMorphGroup* group = node.GetMorphGroup(g))
            for (int k = 0; k < 4; ++k) MorvekRestampSwatch(group->GetTarget(k), world);
    MGlobal::executeCommand("MorvekUpdateGrpSwatches", false, false);
}

// Pass `meshes` empty: the test for no targets looks at the length of the whole array after the
// search, so earlier entries would hide a blend shape that has none.
bool MorvekFindBlendShapeTargets(const MString& name, const char* prefix, MObject& blendShape, MObjectArray& meshes) {
    const MString who(prefix);
    if (name.length() == 0) {
        MGlobal::displayError(who + ": can not get node name to import blendshapes from.");
        return false;
    }
    if (!FindNodeByName(name, blendShape)) {
        MGlobal::displayError(who + ": can not find shape by DAG name " + name);
        return false;
    }
    if (MorvekBlendShapeTargetMeshes(blendShape, meshes) == 0) {
        MGlobal::displayError(who + ": can not find blendShape targets.");
        return false;
    }
    return true;
}

int MorvekBlendShapeTargetMeshes(const MObject& blendShape, MObjectArray& meshes) {
    if (!blendShape.hasFn(MFn::kBlendShape)) return 0;
    MFnDependencyNode fn(blendShape);
    const MObject group = fn.attribute("inputTargetGroup"), item = fn.attribute("inputTargetItem"),
                  geometry = fn.attribute("inputGeomTarget");
    MPlug inputs = fn.findPlug("inputTarget");
    if (inputs.isNull() || group.isNull() || item.isNull() || geometry.isNull()) return 0;
    // Elements are visited by physical position because the logical indices of these arrays can
    // have gaps.
    for (unsigned int i = 0; i < inputs.numElements(); ++i) {
        MPlug groups = inputs.elementByPhysicalIndex(i).child(group);
        for (unsigned int g = 0; g < groups.numElements(); ++g) {
            MPlug items = groups.elementByPhysicalIndex(g).child(item);
            // Declared per target group and overwritten by each connected item, so one group adds
            // at most one mesh. If its items are fed by mesh A and then mesh B, only B is
            // appended.
            MObject shape;
            for (unsigned int k = 0; k < items.numElements(); ++k) {
                MPlugArray sources;
                if (!items.elementByPhysicalIndex(k).child(geometry).connectedTo(sources, true, false) ||
                    sources.length() == 0)
                    continue;
                const MObject feeder = sources[0].node();
                if (feeder.hasFn(MFn::kMesh)) shape = feeder;
                else FirstOnWalk(feeder, MItDependencyGraph::kUpstream, [](const MObject&) { return true; }, shape,
                                 MFn::kMesh);
            }
            if (!shape.isNull()) meshes.append(shape);
        }
    }
    return static_cast<int>(meshes.length());
}


// A null name counts as empty: "head" with 3 gives "head_BlendShape_3", null with 3 gives
// "_BlendShape_3".
std::string MorvekMixTargetName(const char* nodeName, int number) {
    return std::string(nodeName ? nodeName : "") + "_BlendShape_" + std::to_string(number);
}

std::unique_ptr<KSubdivMesh> MorvekTangentCopy(const KSubdivMesh& delta, KMeshBasesUV2* bases) {
    std::unique_ptr<KSubdivMesh> copy(new KSubdivMesh(delta, false));
    if (bases) {
        // The bases belong to the caller, so their mode is remembered, set to 1 just for
        // ApplyBases and then restored. Leaving it changed would alter what the next user of the
        // same bases gets.
        const int mode = bases->GetInverseMode();
        bases->SetInverseMode(1);
        copy->ApplyBases(bases, nullptr, -1);
        bases->SetInverseMode(mode);
    }
    return copy;
}

void MorvekStoreDeltaAsNeutral(KNode& node, KMeshBasesUV2* bases, const char* who) {
    bool stored;
    if (bases) {
        const int mode = bases->GetInverseMode();
        bases->SetInverseMode(1);
        stored = node.SetNeutralFromDelta(bases);
        bases->SetInverseMode(mode);
    } else if (node.IsSculpting()) {
        // This branch returns without setting `stored`, so the test at the end is reached only
        // when a store was tried.
        MGlobal::displayError(MString(who) + "can not transform - null bases.");
        return;
    } else {
        stored = node.SetNeutralFromDelta(nullptr);
    }
    if (!stored) MGlobal::displayError(MString(who) + "can not create target.");
}

bool MorvekShapeFitsNode(KNode& node, const MObject& source, const char* who, const MString& name) {
    const MString head = MString(who) + "can not import the shape" + (name.length() ? " " + name : MString()) + ": ";
    if (!MKHostTriangles::IsMesh(source)) {
        MGlobal::displayError(head + "it is not a mesh.");
        return false;
    }
    const KSubdivMesh* delta = node.GetDeltaMesh();
    // The count is that of level 0, so the shape must match the base mesh whatever level is being
    // sculpted. A missing delta mesh counts as 0 and is refused.
    const int count = delta ? delta->GetLevelVertCount(0) : 0;
    if (!count) {
        MGlobal::displayError(head + "the node has no sculpt object.");
        return false;
    }
    const int given = MFnMesh(source).numVertices();
    if (given != count) {
        MGlobal::displayError(head + "it holds " + MString(std::to_string(given).c_str()) + " vertices, the mesh " +
                              MString(std::to_string(count).c_str()) + ".");
        return false;
    }
    return true;
}

bool MorvekShapesFitNode(KNode& node, const MObjectArray& meshes, const char* who) {
    bool fit = true;
    for (unsigned int m = 0; m < meshes.length(); ++m) {
        MFnDependencyNode mesh(meshes[m]);
        // The check stands left of && so that it runs for each mesh even after one has failed, and
        // the user sees every misfit in one go. An empty array fits.
        fit = MorvekShapeFitsNode(node, mesh.findPlug("outMesh").asMObject(), who, mesh.name()) && fit;
    }
    return fit;
}

bool MorvekReadObjTargetPositions(MKNode& node, const MString& path, const char* who, std::vector<float>& xs,
                                  std::vector<float>& ys, std::vector<float>& zs) {
    const MString head = MString(who) + "can not import the OBJ file " + path + ": ";
    // Tested before opening, since opening a pipe for reading can block until something writes to
    // it.
    if (KIsNotARegularFile(path.asChar())) {
        MGlobal::displayError(head + "it is not a regular file.");
        return false;
    }
    KTextFile obj(path.asChar(), "r");
    if (obj.IsNotOpen()) {
        MGlobal::displayError(head + "it can not be opened.");
        return false;
    }
    // Stays 0 unless the reader meets a bad vertex. The arrays are filled before the count is
    // compared, so after a false they may hold positions that must not be used.
    int badLine = 0;
    obj.ReadObjVertices(xs, ys, zs, &badLine);
    if (badLine) {
        MGlobal::displayError(head + "the vertex on line " + MString(std::to_string(badLine).c_str()) +
                              " is not a finite point.");
        return false;
    }
    const KSubdivMesh* mesh = node.GetSubdivMesh();
    // The active level decides here, unlike the base level in MorvekShapeFitsNode. With 8 vertices
    // at the base and 26 on the active level, the file must give 26.
    const size_t count = mesh ? static_cast<size_t>(mesh->GetLevelVertCount(mesh->GetCurrentLevel())) : 0;
    if (!count) {
        MGlobal::displayError(head + "the node has no sculpt object.");
        return false;
    }
    if (xs.size() != count) {
        MGlobal::displayError(head + "it holds " + MString(std::to_string(xs.size()).c_str()) +
                              " vertices, the mesh " + MString(std::to_string(count).c_str()) + ".");
        return false;
    }
    return true;
}
