/*
 * Gathers a node's stencil and projection switches into one settings value returned by copy; a
 * null node yields the struct just as its own construction leaves it.
 */
#include "maps/core/KNodePaintSettings.h"

#include "core/engine/KNode.h"

namespace DorvantaSDK {

KNodePaintSettings ReadNodePaintSettings(KNode* node)
{
    KNodePaintSettings s;
    if (node) {
        s.useStencil = node->getUseStencil();
        s.affectTexStencil = node->getAffectTexStencil(true);
        s.affectTextureAttr = node->getAffectTexture(false);
        s.affectTexStencilAttr = node->getAffectTexStencil(false);
        s.showProjBackground = node->getShowProjBackground();
    }
    return s;
}

}  // namespace DorvantaSDK
