// The master track's operations on its active track.
#include "reze/binding/MKMusterMorphControl.h"

#include "core/morph/KMorphControl.h"

using namespace DorvantaSDK;

KMorphKey* MKMusterMorphControl::FindKeyInActive(const MTime& time, const MTime& tolerance)
{
    KMorphControl* active = GetActiveControl();
    if (!active) return nullptr;
    return active->FindKey(MKKeyTime::Truncation(time), MKKeyTime::Truncation(tolerance));
}
