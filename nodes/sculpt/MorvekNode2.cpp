// The sculpt node's lifecycle: construction with the members' first values, the creator the host
// calls, the one-time set-up of the first evaluation (Init), destruction, and the process-wide
// recording pass of performance-group keys.
#include "nodes/sculpt/MorvekNode2.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "core/engine/KMeshObject.h"
#include "core/foundation/KLog.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MKFalloffCache.h"
#include "nodes/common/MorvekEngineHooks.h"
#include "nodes/sculpt/KQtMouseUpWatcher2.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/binding/MKMeshObject.h"
#include "nodes/common/MorvekControlCollection.h"

using DorvantaSDK::LogStepIfOpen;
using namespace MorvekAttr;

int g_groupKeyPass = 0;

const MTypeId MorvekNode2::id(MorvekTypeIds::kSculptNode);
const MString MorvekNode2::typeName("MorvekND");

MorvekNode2::MorvekNode2()
    : m_refreshPending(false),
      m_initialized(false),
      m_restored(false),
      m_rebuildInput(false),
      m_skipTimeUpdate(false),
      m_mouseUpWatcher(nullptr),
      m_mouseDown(false),
      m_padHistory1(1),
      m_padHistory2(1),
      m_padHistory3(1) {
    for (float& w : m_mixTrackWeights) w = kNoMixTrackWeight;
    SetRememberedMixWeights({m_mixTrackWeights, kMixTrackWeights, kNoMixTrackWeight});
    m_takePreDefInput = 0;
    m_scrubbing = 0;
    m_timeScrubbed = 0;
}

// Deleting the watcher also takes it off the application's event filters. The falloff caches are
// the node's: the engine only reads them.
MorvekNode2::~MorvekNode2() {
    watchRemoval(false);
    // A stencil locator that received this engine must not reach it once it is gone.
    if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(this)) stencil->SetNode(nullptr);
    SetStencilProjection(nullptr);
    delete m_mouseUpWatcher;
    delete FalloffRef();
    FalloffRef() = nullptr;
    delete Falloff2Ref();
    Falloff2Ref() = nullptr;
    // A lead deleted while its multi-mesh session is open still holds the composites of that
    // session; nothing is handed back to followers that may be gone already.
    DorvantaSDK::KMeshObject* object = GetMeshObject();
    DorvantaSDK::KMorphDelta* delta = GetMorphDelta();
    DorvantaSDK::KSubdivMeshComp* baseComp = object ? object->GetCompMesh() : nullptr;
    DorvantaSDK::KSubdivMeshComp* deltaComp = delta ? delta->GetMeshComp() : nullptr;
    if (baseComp || deltaComp) {
        ClearDisplayCaches();
        ClearOctTrees();
        if (delta) delta->SetMeshComp(nullptr);
        if (object) object->SetCompMesh(nullptr);
        delete deltaComp;
        delete baseComp;
    }
}

void* MorvekNode2::creator() { return new (std::nothrow) MorvekNode2; }

void MorvekNode2::NextGroupKeyPass() { ++g_groupKeyPass; }

void MorvekNode2::Init(MObject& inputMesh, bool restored) {
    LogStepIfOpen("MorvekNode2::Init() \n");
    // One watcher per node for its whole life: a later Init keeps it.
    if (!m_mouseUpWatcher) {
        m_mouseUpWatcher = new KQtMouseUpWatcher2(this, thisMObject());
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(m_mouseUpWatcher);
    }
    InitFromMesh(inputMesh, !restored);
    // A new node starts with an empty track collection; a restored one keeps what was read.
    if (!restored) {
        delete GetControls();
        *ControlsRef() = new MorvekControlCollection(this);
    }

    // Nodes and host runs start from different pass numbers.
    std::srand(static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(this)));
    g_groupKeyPass = std::rand();

    // The brush falloff curves, sampled afresh from the node's two ramps.
    delete FalloffRef();
    FalloffRef() = new MKFalloffCache(plug(aFalloff), MKFalloffCache::kNodeSamples);
    delete Falloff2Ref();
    Falloff2Ref() = new MKFalloffCache(plug(aFalloff2), MKFalloffCache::kNodeSamples);

    // Content an undo or redo read back is the node's own, not an older file's.
    if (restored && !readBackAtTime) MorvekWarnOlderVersion(plug(aVersionInt), plug(aVersionStr));

    // The polygon-to-triangles map fills itself only while it is empty.
    if (auto* object = static_cast<MKMeshObject*>(GetMeshObject())) object->StorePoly2Faces(inputMesh);
    CallAddRenderGlobalsHooks();
    LogStepIfOpen("MorvekNode2::Init() -- done\n");
}
