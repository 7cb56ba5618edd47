#include "maps/core/KNodePaintSettings.h"

// The engine node is built separately; until its header is part of the tree
// every setting reads as off.
#if __has_include("core/engine/KNode.h")
#include "core/engine/KNode.h"
#define DORVANTA_HAVE_KNODE 1
#endif

namespace DorvantaSDK {

KNodePaintSettings ReadNodePaintSettings(KNode* node)
{
    KNodePaintSettings s;
#ifdef DORVANTA_HAVE_KNODE
    if (node) {
        s.useStencil = node->getUseStencil();
        s.affectTexStencil = node->getAffectTexStencil(true);
        s.affectTextureAttr = node->getAffectTexture(false);
        s.affectTexStencilAttr = node->getAffectTexStencil(false);
        s.showProjBackground = node->getShowProjBackground();
    }
#else
    (void)node;
#endif
    return s;
}

}  // namespace DorvantaSDK
