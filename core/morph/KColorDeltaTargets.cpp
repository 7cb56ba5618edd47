/*
 * Gives a colour store its evaluation entry points: each one wraps the store's owning node in a
 * short-lived adapter and hands both to the static evaluator, which does the blending. The adapter
 * keeps no copy of the node's targets, tracks or groups but forwards each query as it is asked. A
 * store without an owner is left untouched.
 */
#include "core/engine/KNode.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KColorTargetEval.h"
#include "core/morph/KMorphGroup.h"

namespace DorvantaSDK {

namespace {

// The engine seen by the colour evaluation.
class NodeColorSource : public KColorTargetSource {
public:
    explicit NodeColorSource(KNode& node) : node(node) {}
    KMorphTarget* GetNeutralTarget() override { return node.GetNeutralTarget(); }
    int GetTargetCount() override { return node.GetTargetCount(); }
    KMorphTarget* GetTarget(int i) override { return node.GetTarget(i); }
    KControlCollection* GetControls() override { return node.GetControls(); }
    bool GetGroupAnimOn() override { return node.getGroupAnimOn() != 0; }
    int GetMorphGroupCount() override { return node.GetMorphGroupCount(); }
    KGroupControl* GetGroupControl(int k) override { return node.GetGroupControl(k); }
    int ApplyGroupToColor(int k, float x, float y, KColorDelta* store) override
    {
        // The evaluator ignores this count, so a null group adds no colour, yet its keyed track
        // still narrows the store's frame range.
        KMorphGroup* group = node.GetMorphGroup(k);
        return group ? group->ApplyToColor(x, y, store) : 0;
    }

private:
    KNode& node;
};

}  // namespace

bool KColorDelta::ApplyTargets(int frame, int levelLimit, bool tracksOnly, bool interpolate)
{
    if (!owner) return false;
    NodeColorSource source(*owner);
    return KColorTargetEval::ApplyTargets(*this, source, frame, levelLimit, tracksOnly, interpolate);
}

bool KColorDelta::ApplyTargets(int frame, bool tracksOnly, bool interpolate)
{
    if (!owner) return false;
    NodeColorSource source(*owner);
    // This form answers true even when the target list is empty, so false means only that the
    // store has no owner.
    return KColorTargetEval::ApplyTargetsFromFirst(*this, source, frame, tracksOnly, interpolate);
}

void KColorDelta::ApplyTrack(int frame, KMorphControl2& track)
{
    if (!owner) return;
    NodeColorSource source(*owner);
    KColorTargetEval::ApplyTrack(*this, source, frame, track);
}

void KColorDelta::ApplyTrackStep(int frame, KMorphControl2& track)
{
    if (!owner) return;
    NodeColorSource source(*owner);
    KColorTargetEval::ApplyTrackStep(*this, source, frame, track);
}

}  // namespace DorvantaSDK
