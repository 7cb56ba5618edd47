#include "core/morph/KTrackNotify.h"

#if __has_include("core/engine/KNode.h")
#include "core/engine/KNode.h"
#define DORVANTA_HAVE_ENGINE_NODE 1
#endif

namespace DorvantaSDK {

#ifdef DORVANTA_HAVE_ENGINE_NODE
namespace {
// Transitional: the engine gains its range reset while this is written.
template <class N>
auto ResetRange(N* n, int) -> decltype(n->ResetChangedRange(), void())
{
    n->ResetChangedRange();
}
template <class N>
void ResetRange(N*, long)
{
}
}  // namespace
#endif

void NotifyTracksChanged(KNode* node)
{
#ifdef DORVANTA_HAVE_ENGINE_NODE
    if (node) ResetRange(node, 0);
#else
    (void)node;
#endif
}

}  // namespace DorvantaSDK
