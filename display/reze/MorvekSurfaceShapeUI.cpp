// The surface's draw requests and their draw.
#include "display/reze/MorvekSurfaceShapeUI.h"

#include <reze/MGlobal.h>

#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivCollection.h"
#include "display/reze/DisplayState.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MorvekDrawToken.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "display/reze/MorvekSurfaceShape.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslShadowMap.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPenPressure.h"

using DorvantaSDK::KNode;
namespace T = MorvekDrawToken;

namespace {

// The node's display settings as the UI compares them; a value without a node answers with
// these fixed values.
struct SurfaceSettings {
    int displayMode = 2;
    int level = 0;
    int affectMode = 0;
    bool useSpecular = true;
    bool useDiffuse = true;
    bool useShadow = false;
    bool useSSAO = false;
    int shadowFilter = 1;
    int shadowAzm = 0;
    int shadowAlt = 0;
    float objectOpacity = 1.0f;
    bool useStencil = false;

    explicit SurfaceSettings(KNode* node)
    {
        if (!node) return;
        displayMode = node->getDisplayMode();
        const DorvantaSDK::KSubdivCollection* levels = node->GetSubdivCollection();
        // A node without subdivision levels counts as level 0.
        level = levels ? levels->GetCurrentLevel() : 0;
        // Folds three switches into one number, the first match winning: geometry 1, vertex colour
        // 2, stencil 3, none 0. With geometry and stencil both on the result is 1.
        affectMode = node->getAffectGeometry() ? 1 : node->getAffectVertColor() ? 2 : node->getAffectStencil() ? 3 : 0;
        useSpecular = node->getUseSpecular();
        useDiffuse = node->getUseDiffuse();
        useShadow = node->getUseShadow();
        useSSAO = node->getUseSSAO();
        shadowFilter = node->getShadowFilter();
        shadowAzm = node->getShadowAzm();
        shadowAlt = node->getShadowAlt();
        objectOpacity = node->getObjectOpacity();
        useStencil = node->getUseStencil();
    }
};

// Stores a new value in the cached field; true when it differed.
template <class V>
bool Changed(V& cached, const V& now)
{
    // Storing the new value with the report means a change is seen once: the next pass compares
    // equal.
    if (cached == now) return false;
    cached = now;
    return true;
}

}  // namespace

void* MorvekSurfaceShapeUI::creator() { return new MorvekSurfaceShapeUI; }

// Works in three steps: compares the node's settings with those of the last pass, decides from the
// result whether this pass may be fast, then queues the requests for the display mode. The cached
// display mode starts at -1, so with modes 0 to 4 the first pass that has a value is a full one.
void MorvekSurfaceShapeUI::getDrawRequests(const MDrawInfo& info, bool, MDrawRequestQueue& queue)
{
    bool dirty = false;
    const bool alt = IsAltKeyDown();
    MorvekDisplay::SetAltHeld(alt);
    // Pressing and releasing Alt each mark the pass dirty; while the key stays down, the test for
    // a fast pass below rules it out as well.
    if (Changed(m_altHeld, alt)) dirty = true;

    int displayMode = 0;
    KNode* node = nullptr;
    bool stroking = false, viewUnchanged = false, cacheEmpty = false, useShadow = false, useSSAO = false;
    const MorvekSurfaceShape* shape = static_cast<const MorvekSurfaceShape*>(surfaceShape());
    MorvekSurfaceCallback* value = shape ? shape->getDisplayCallback() : nullptr;
    if (!shape)
        MGlobal::displayError("MorvekSurfaceShapeUI: surfaceShape is NULL");
    else if (!value)
        MGlobal::displayError("MorvekSurfaceShapeUI: surface display callback is NULL");
    if (value) {
        node = value->m_node;
        const SurfaceSettings now(node);
        displayMode = now.displayMode;
        stroking = node && node->IsStrokeActive();
        // The projection is compared and stored only between strokes. During a stroke the pass may
        // be fast without this test; otherwise a new projection costs one full pass and matches on
        // the next.
        if (!stroking) {
            if (info.projectionMatrix() == m_projection)
                viewUnchanged = true;
            else
                m_projection = info.projectionMatrix();
            if (m_stroking) dirty = true;  // a stroke has just ended
        }
        // Must come after the test above, which still needs the last pass's state to notice that a
        // stroke has ended.
        m_stroking = stroking;

        // The |= operator does not short-circuit, so each cached field is brought up to date even
        // when dirty is already true. With || a second change would be left over and force another
        // full pass later.
        dirty |= Changed(m_displayMode, now.displayMode);
        dirty |= Changed(m_level, now.level);
        dirty |= Changed(m_affectMode, now.affectMode);
        dirty |= Changed(m_useStencil, now.useStencil);
        dirty |= Changed(m_useSpecular, now.useSpecular);
        dirty |= Changed(m_useDiffuse, now.useDiffuse);
        dirty |= Changed(m_objectOpacity, now.objectOpacity);
        // The cast gives null for a null node or an engine that is not an MKNode, and the flag is
        // then skipped.
        if (MKNode* hostNode = dynamic_cast<MKNode*>(node)) {
            // The binding layer's display flag: a new surface value, an undo or redo, or
            // changed display settings.
            if (hostNode->surfaceChanged) {
                // Cleared as it is read, so one setting of the flag costs one full pass.
                hostNode->surfaceChanged = false;
                dirty = true;
            }
        }
        dirty |= Changed(m_useShadow, now.useShadow);
        // Filter and angles count only while shadows are on. A change made while they are off is
        // picked up by the pass that turns them on, which is dirty already.
        if (now.useShadow) {
            dirty |= Changed(m_shadowFilter, now.shadowFilter);
            dirty |= Changed(m_shadowAzm, now.shadowAzm);
            dirty |= Changed(m_shadowAlt, now.shadowAlt);
        }
        dirty |= Changed(m_useSSAO, now.useSSAO);
        useShadow = now.useShadow;
        useSSAO = now.useSSAO;

        // A cache with no cells rules out a fast pass, whatever the settings say.
        if (node && node->GetDisplayCache()) {
            const MKDisplayCache* cache = dynamic_cast<const MKDisplayCache*>(node->GetDisplayCache());
            if (cache && cache->GetCellCount() == 0) cacheEmpty = true;
        }
        // The node pointer stays usable below because the value does not own the node.
        delete value;
    }

    const bool screenCache = MorvekDisplay::ScreenCacheOn();
    // Example: in mid-stroke with unchanged settings, cells present, Alt up and the screen cache
    // on, the pass is fast. Switching shadows on makes the next pass dirty and so full; the one
    // after it is fast again.
    const bool fast = (stroking || viewUnchanged) && !dirty && !cacheEmpty && !alt && screenCache;
    // Done after the comparisons, so the cached fields follow the node's settings and not the
    // state of the targets. A target that is not ready only drops its own requests.
    if (useShadow && !ShadowMap().IsReady()) useShadow = false;
    if (useSSAO && !(SSAODepthTarget().IsReady() && SSAOTarget().IsReady())) useSSAO = false;

    // A token written 3+ is 4 on a fast pass and 3 otherwise; a flagged request may restore the
    // saved screen when the pass is fast.
    auto add = [&](int entry, bool plus, bool flag, M3dView::DisplayStyle style, bool keepStyle) {
        MDrawRequest request = info.getPrototype(*this);
        int token = plus && fast ? entry + 1 : entry;
        if (flag && screenCache && fast) token = T::WithRestore(token);
        request.setToken(token);
        if (!keepStyle) request.setDisplayStyle(style);
        queue.add(request);
    };
    const M3dView::DisplayStyle wire = M3dView::kWireFrame, shaded = M3dView::kGouraudShaded;
    // The light and occlusion requests go before the surface entries and their counterparts after.
    // Both lambdas test the same two flags, which do not change in between, so the requests stay
    // paired.
    auto beginPasses = [&]() {
        if (useShadow) add(T::kLightPass, false, false, wire, true);
        if (useSSAO) add(T::kSSAOPass, false, false, wire, true);
    };
    auto endPasses = [&]() {
        if (useShadow) add(T::kEndLightPass, false, false, wire, true);
        if (useSSAO) add(T::kUnbindTexture, false, false, wire, true);
    };
    // Each mode flags one request, its last surface entry. Mode 4 with shadows on and a fast pass
    // queues the light pass, dirty shaded, dirty iso lines, dirty wireframe with restore, then the
    // end of the light pass.
    switch (displayMode) {
    case 0:
        add(T::kIsoLines, true, true, wire, false);
        break;
    case 1:
        add(T::kIsoLines, true, false, wire, true);
        add(T::kWireframe, true, true, wire, false);
        break;
    case 2:
        beginPasses();
        add(T::kShaded, true, true, shaded, false);
        endPasses();
        break;
    case 3:
        beginPasses();
        add(T::kShaded, true, false, shaded, false);
        add(T::kIsoLines, true, true, shaded, false);
        endPasses();
        break;
    case 4:
        beginPasses();
        add(T::kShaded, true, false, shaded, false);
        add(T::kIsoLines, true, false, shaded, false);
        add(T::kWireframe, true, true, shaded, false);
        endPasses();
        break;
    default:
        break;
    }
    // These overlays do not depend on the display mode. They pass false for both switches, so they
    // have no fast variant and never restore the saved screen.
    if (node) {
        if (node->getUnderNorm()) add(T::kNormals, false, false, wire, false);
        if (node->getUnderTangs()) add(T::kTangent, false, false, wire, false);
        if (node->getUnderVect()) add(T::kVectors, false, false, wire, false);
        if (node->getUnderSkin()) add(T::kSkin, false, false, wire, false);
    }
}

// Fetches the value again instead of keeping one from getDrawRequests, so the draw uses what the
// plug holds now; the request brings only the token that picks the entry.
void MorvekSurfaceShapeUI::draw(const MDrawRequest& request, M3dView& view) const
{
    const MorvekSurfaceShape* shape = static_cast<const MorvekSurfaceShape*>(surfaceShape());
    if (!shape) {
        MGlobal::displayError("MorvekSurfaceShapeUI: surfaceShape is NULL");
        return;
    }
    MorvekSurfaceCallback* value = shape->getDisplayCallback();
    if (!value) {
        MGlobal::displayError("MorvekSurfaceShapeUI: surface display callback is NULL");
        return;
    }
    // A value without a node draws nothing, although getDrawRequests queues requests for it from
    // the fixed settings.
    if (value->m_node) value->Draw(request, view);
    delete value;
}

bool MorvekSurfaceShapeUI::select(MSelectInfo&, MSelectionList&, MPointArray&) const { return true; }
