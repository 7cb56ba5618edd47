/*
 * Writes a target's colour deltas into a colour store, one Operate call per index: two visitors
 * clear the store and copy, the other two blend with what is there. Where a visitor has a limit,
 * its constructor works it out once, so the store's levels must not change between construction
 * and the walk.
 */
#include "core/morph/KColorTargetVisitors.h"

#include "core/subdiv/KColorDelta.h"

namespace DorvantaSDK {

namespace {
int CurrentLevelVerts(const KColorDelta* store)
{
    // A null store gives limit 0, so Operate rejects every index before it would touch the store.
    return store ? store->GetVertCount(-1) : 0;
}
}  // namespace

KMorphTarget::CopyToColorCallback::CopyToColorCallback(KColorDelta* s) : store(s)
{
    if (store) store->ClearColors();
}

bool KMorphTarget::CopyToColorCallback::Operate(int i, const KMorphTarget& target)
{
    if (store) store->SetColorAndAlpha(i, target.GetColorDelta(i));
    return false;
}

KMorphTarget::CopyToSubdivColorLvlsCallback::CopyToSubdivColorLvlsCallback(KColorDelta* s, int levelCount)
    : store(s), limit(0)
{
    if (!store) return;
    store->ClearColors();
    int count = store->GetLevelCount();
    // With 4 levels and a levelCount of 2, id is 1 and the limit is level 1's vertex count.
    int id = (levelCount < count ? levelCount : count) - 1;
    limit = id > 0 ? store->GetVertCount(id) : store->GetVertCount(-1);
}

bool KMorphTarget::CopyToSubdivColorLvlsCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < limit) store->SetColorGlobal(i, target.GetColorDelta(i));
    return false;
}

KMorphTarget::ApplyToColorCallback::ApplyToColorCallback(KColorDelta* s)
    : store(s), limit(CurrentLevelVerts(s)), count(0)
{
}

bool KMorphTarget::ApplyToColorCallback::Operate(int i, const KMorphTarget& target)
{
    if (i < limit) {
        store->BlendColor(i, target.GetColorDelta(i));
        ++count;
    }
    return false;
}

KMorphTarget::MultAndApplyToColorClallback::MultAndApplyToColorClallback(KColorDelta* s, float w)
    : store(s), limit(CurrentLevelVerts(s)), weight(w)
{
}

bool KMorphTarget::MultAndApplyToColorClallback::Operate(int i, const KMorphTarget& target)
{
    if (i >= limit) return false;
    const KPoint4& d = target.GetColorDelta(i);
    // Catmull-Rom weights can be negative: a weight of -0.0625 gives keep = 1.0625, which pushes
    // the colour away from the target. A channel at 1 with a delta of 0 would become 1.0625, hence
    // the clamp.
    const float keep = 1.0f - weight;
    KPoint3 c = store->GetColor(i) * keep + KPoint3(d.x, d.y, d.z) * weight;
    c.Clamp01();
    float alpha = store->GetAlpha(i) * keep + d.w * weight;
    store->SetColor(i, c);
    store->SetAlpha(i, alpha);
    return false;
}

}  // namespace DorvantaSDK
