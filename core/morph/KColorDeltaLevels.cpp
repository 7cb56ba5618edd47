// The colour delta's levels: growing them with the mesh's subdivision steps.
#include <cstdlib>

#include "core/morph/KColorDelta.h"
#include "core/subdiv/KQuadSubdivision.h"

namespace DorvantaSDK {

bool KColorDelta::SubdivideQuads(KQuadLevelTopoCache* cache, bool smooth)
{
    ClearUndo();
    if (!levels || !cache) return false;
    KQuadSubdivision step(this, cache);
    if (!step.Export(this, smooth)) return false;
    // The new level is the finest and current one: no snapshot, no edits.
    std::free(snapshotColors);
    std::free(snapshotAlphas);
    snapshotColors = nullptr;
    snapshotAlphas = nullptr;
    SetEdited(false);
    return true;
}

}  // namespace DorvantaSDK
