#pragma once

namespace DorvantaSDK {

class KColorDelta;
class KControlCollection;
class KGroupControl;
class KMorphControl2;
class KMorphKey;
class KMorphTarget;

// What the colour evaluation reads of the engine: its targets, its tracks
// and its performance groups. The engine answers through this view so the
// evaluation stays independent of how the engine keeps them.
class KColorTargetSource {
public:
    virtual ~KColorTargetSource() {}
    virtual KMorphTarget* GetNeutralTarget() = 0;
    virtual int GetTargetCount() = 0;
    virtual KMorphTarget* GetTarget(int i) = 0;
    virtual KControlCollection* GetControls() = 0;
    virtual bool GetGroupAnimOn() = 0;
    virtual int GetMorphGroupCount() = 0;
    // Group k's track, or null.
    virtual KGroupControl* GetGroupControl(int k) = 0;
    // Lays group k's members' colours into the store for the pad point
    // (x, y); answers how many vertices were applied.
    virtual int ApplyGroupToColor(int k, float x, float y, KColorDelta* store) = 0;

    // The target a key shows: the neutral for -1, target `value` when it is
    // a valid index, none otherwise.
    KMorphTarget* TargetOfKey(const KMorphKey* key);
};

// Rebuilds the painted colours of a colour store at a frame from the
// neutral target, the enabled tracks and the performance groups. Key times
// and frames are in the same 1/4000 s ticks.
class KColorTargetEval {
public:
    // levelLimit -1: every level takes the neutral's colours, else that many
    // levels. tracksOnly skips the groups; interpolate picks Catmull-Rom
    // (true) or step evaluation of the tracks. False, with nothing changed,
    // when there is no neutral target or it has no colour deltas.
    static bool ApplyTargets(KColorDelta& store, KColorTargetSource& source, int frame, int levelLimit,
                             bool tracksOnly, bool interpolate);
    // The older form: starts from the first target of the list, copied into
    // the current level, then applies tracks and groups.
    static bool ApplyTargetsFromFirst(KColorDelta& store, KColorTargetSource& source, int frame, bool tracksOnly,
                                      bool interpolate);
    // One track, blended between its keys with Catmull-Rom weights.
    static void ApplyTrack(KColorDelta& store, KColorTargetSource& source, int frame, KMorphControl2& track);
    // One track, holding each key's target until the next key.
    static void ApplyTrackStep(KColorDelta& store, KColorTargetSource& source, int frame, KMorphControl2& track);

private:
    static void ApplyTracksAndGroups(KColorDelta& store, KColorTargetSource& source, int frame, bool tracksOnly,
                                     bool interpolate);
};

}  // namespace DorvantaSDK
