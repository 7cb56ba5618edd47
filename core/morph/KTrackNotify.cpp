#include "core/morph/KTrackNotify.h"

#if __has_include("core/engine/KNode.h")
#include "core/engine/KNode.h"
#define DORVANTA_HAVE_ENGINE_NODE 1
#endif

namespace DorvantaSDK {

void NotifyTracksChanged(KNode* node)
{
#ifdef DORVANTA_HAVE_ENGINE_NODE
    if (node) node->ResetChangedRange();
#else
    (void)node;
#endif
}

}  // namespace DorvantaSDK
