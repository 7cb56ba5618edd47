#pragma once
// Pose steps both node classes share. `prefix` starts every message ("MorvekNode: " or
// "MorvekNode2: "). Main thread only.
#include <functional>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KJointRBFdelta;
class KPoseTarget;
}
class MKNode;

// Takes `pose` out of the samples of every joint of the engine's joint RBF delta (when the engine
// has one and animates poses); true when it did.
bool MorvekRemovePoseFromDriver(MKNode& node, DorvantaSDK::KPoseTarget* pose);
// Recomputes the pose weights of the joint RBF delta from the skin cluster upstream of
// `nodeObject`: blurred `blur` times over the base mesh, or, with 0, a new delta in place of the
// old one, handed to `retire`: a display cache may still read its mesh until the next
// evaluation. Reports a missing delta (error), no pose deltas and no skin cluster (warnings).
void MorvekUpdatePoseWeights(MKNode& node, const MObject& nodeObject, int blur, const char* prefix,
                             const std::function<void(DorvantaSDK::KJointRBFdelta* old)>& retire);
// The space a space setting's value names ("psdSpace" for the poses, "csSpace" for the corrective
// sculpts): 2 tangent space, any other value object space (1).
int MorvekSpaceNamed(int value);
// Carries `target` (a pose or a corrective sculpt) into `space`: one holding deltas has them
// re-expressed through the sculpt object's tangent bases, so that it plays as before, with the
// warning "Target already in specified space." when it is in that space already and the error
// "Can not convert target to specified space." when it can not be carried (its space then stays);
// one without deltas only takes the space. True when offsets were carried (what derives from them
// is then to be rebuilt), false when they were left as they were.
bool MorvekCarryIntoSpace(MKNode& node, DorvantaSDK::KPoseTarget* target, int space);
// Whether a space setting just written may carry `targets` into `space`, every one of them or
// none: the evaluation takes all of them to be in the space the setting names. When one holding
// deltas in another space can not be carried (it keeps no rest shape that fits the sculpt object),
// the error "Can not convert target to specified space." is shown and `setting` is written back
// to the space that target is in, so that it still names the space the offsets are in; the
// reaction to that write finds nothing to do. False then, and the caller changes nothing.
// While the settings are put back ahead of content that replaces the targets, nothing is refused.
bool MorvekSpaceChangeAllowed(MKNode& node, MPlug setting, const std::vector<DorvantaSDK::KPoseTarget*>& targets,
                              int space);
// Runs `change`, the node's reaction to the space setting `written` (the check above and the
// carrying of the targets), inside the write's own undo entry (see MorvekCodeUndo::RunSetting)
// when the node `holdsContent`. The host's undo and redo of the write carry nothing again: the
// entry puts the targets back as they were and as the change left them, which carried again from
// the value written back would differ in their last bits. A redo of a write that was refused is
// refused again, so that the setting names the space `targets` are in.
void MorvekSpaceWritten(MKNode& node, const MPlug& written, bool holdsContent,
                        const std::vector<DorvantaSDK::KPoseTarget*>& targets, const std::function<void()>& change);
// While one lives, space settings are being put back ahead of content read after them.
class MorvekSettingsAheadOfContent {
public:
    MorvekSettingsAheadOfContent();
    ~MorvekSettingsAheadOfContent();
    MorvekSettingsAheadOfContent(const MorvekSettingsAheadOfContent&) = delete;
    MorvekSettingsAheadOfContent& operator=(const MorvekSettingsAheadOfContent&) = delete;

private:
    bool m_was;
};
