// The legacy node's lifecycle: construction with the members' first values, the creator the host
// calls, the set-up of the first evaluation (Init) and destruction.
#include "nodes/legacy/MorvekNode.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/morph/KMorphDelta.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <reze/MGlobal.h>
#include "nodes/common/MorvekMasterMorphControl.h"
#include "core/foundation/KLog.h"
#include "display/reze/MKFalloffCache.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/legacy/KQtMouseUpWatcher.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/binding/MKMeshObject.h"
#include "nodes/common/MorvekControlCollection.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekLegacyAttr;

const MTypeId MorvekNode::id(MorvekTypeIds::kLegacyNode);
const MString MorvekNode::typeName("Morvek");
bool MorvekNode::s_renderHooksSet = false;

namespace {

// The per-mode values a node without saved ones starts from, element = sculpt mode. Elements 18
// and 19 are made but not written, and a negative value (paintPressMult of mode 13) is not
// written either: those keep the attribute's default.
const int kModes = 20;
const int kWrittenModes = 18;
struct ModeDefaults {
    Id array;
    float values[kWrittenModes];
};
const ModeDefaults kModeDefaults[] = {
    {aToolSize, {0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.05f, 0.05f, 0.05f, 0.05f, 0.1f, 0.1f,
                 0.15f, 0.05f, 0.15f, 0.1f}},
    {aPaintPressMult, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 2.0f, -1.0f, 1.0f,
                       0.1f, 0.8f, 2.0f}},
    {aVertColorStrength, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.5f, 1.5f, 0.1f, 0.1f, 2.0f, 0.1f, 1.0f,
                          0.1f, 0.8f, 2.0f}},
    {aTextureStrength, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f, 0.1f, 0.1f, 1.0f, 0.1f, 1.0f,
                        1.0f, 0.8f, 2.0f}},
};
const int kChannels = 3;

// Gives an empty array plug `count` elements; false when it cannot.
bool sizeArray(MPlug& array, unsigned int count) {
    return array.setNumElements(count) && array.numElements() == count;
}

// Writes the elements in index order; one that cannot be reached is reported and skipped.
template <class T>
void writeElements(MPlug& array, const T* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (values[i] < T(0)) continue;
        MStatus st;
        MPlug element = array.elementByLogicalIndex(static_cast<unsigned int>(i), &st);
        if (!st || element.isNull()) {
            MGlobal::displayError(i == 0 ? "MorvekNode: can not get elementByLogicalIndex"
                                         : "MorvekNode: can not get elementByPhysicalIndex");
            continue;
        }
        element.setValue(values[i]);
    }
}

}  // namespace

MorvekNode::MorvekNode()
    : initDone(false),
      reinitPending(false),
      inputDirty(false),
      skipTrackEval(false),
      mouseUpWatcher(nullptr),
      sculptInterrupted(false),
      interruptedSculptMode(0) {
    for (float& w : mixWeightMemory) w = kNoMixWeight;
    SetRememberedMixWeights({mixWeightMemory, kMixWeights, kNoMixWeight});
}

// The falloff caches are the node's: the engine only reads them. The engine's content goes with
// the host engine base.
MorvekNode::~MorvekNode() {
    // A multi-mesh sculpt still composed when the node goes: the delta's composite is the node's
    // (the sculpt object deletes its own).
    if (DorvantaSDK::KMorphDelta* delta = GetMorphDelta())
        if (DorvantaSDK::KSubdivMeshComp* composite = delta->GetMeshComp()) {
            delta->SetMeshComp(nullptr);
            delete composite;
        }
    delete mouseUpWatcher;
    delete FalloffRef();
    FalloffRef() = nullptr;
    delete Falloff2Ref();
    Falloff2Ref() = nullptr;
}

void* MorvekNode::creator() { return new (std::nothrow) MorvekNode; }

void MorvekNode::Init(MObject& mesh, bool keepContent) {
    LogStepIfOpen("MorvekNode::Init() \n");
    InitFromMesh(mesh, !keepContent);
    if (!keepContent) {
        delete GetControls();
        *ControlsRef() = new MorvekControlCollection(this);
        delete legacyTrackControl1;
        legacyTrackControl1 = new MorvekMasterMorphControl(this);
        delete legacyTrackControl2;
        legacyTrackControl2 = new MorvekMasterMorphControl(this);
    }

    // Nodes and host runs start from different group-key stamps.
    std::srand(static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(this)));
    g_groupKeyPass = std::rand();

    // The brush falloff curves: sampled again into the caches the node has, else into new ones.
    MKFalloffCache::Refresh(FalloffRef(), plug(aFalloff));
    MKFalloffCache::Refresh(Falloff2Ref(), plug(aFalloff2));

    // Content an undo or redo read back is the node's own, not an older file's.
    if (keepContent && !readBackAtTime) MorvekWarnOlderVersion(plug(aVersionInt), plug(aVersionStr));

    // A node that was saved keeps its per-mode values: only arrays without elements are filled.
    for (const ModeDefaults& d : kModeDefaults) {
        MPlug array = plug(d.array);
        if (array.isNull() || array.numElements() != 0) continue;
        if (!sizeArray(array, kModes)) {
            MGlobal::displayError(d.array == aToolSize
                                      ? "MorvekNode: can not set number of array elements for ToolSize attribute"
                                      : MString("MorvekNode: can not set number of array elements for ") +
                                            kRows[d.array].longName + " attribute");
            continue;
        }
        writeElements(array, d.values, kWrittenModes);
    }
    // A new node starts with every shadow and occlusion channel off, whatever the defaults.
    for (Id a : {aUseShadow, aUseSSAO}) {
        MPlug array = plug(a);
        if (array.isNull() || array.numElements() != 0 || !sizeArray(array, kChannels)) continue;
        for (unsigned int i = 0; i < kChannels; ++i) array.elementByLogicalIndex(i).setValue(false);
    }

    // The polygon-to-triangles map fills itself only while it is empty.
    if (auto* object = static_cast<MKMeshObject*>(GetMeshObject())) object->StorePoly2Faces(mesh);

    // Once per process: the render globals run the render command around a render. The flag is
    // set first, so a failure is not tried again by every node.
    if (!s_renderHooksSet) {
        s_renderHooksSet = true;
        CallAddLegacyRenderHooks();
    }
    LogStepIfOpen("MorvekNode::Init() -- done\n");
}
