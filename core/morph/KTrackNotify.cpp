/*
 * Passes a change of the tracks on to the node as a reset of its changed range.
 */
#include "core/morph/KTrackNotify.h"

#include "core/engine/KNode.h"

namespace DorvantaSDK {

void NotifyTracksChanged(KNode* node)
{
    if (node) node->ResetChangedRange();
}

}  // namespace DorvantaSDK
