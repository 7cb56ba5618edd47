#pragma once
// The pose of scene joints as an operation on a sculpt node changes it: each channel (translate,
// rotate and scale, each axis) with its value and, where an animation curve drives it, the curve's
// keys. Posing the joints from a node's records writes their channels, which the node's own state
// (see NodeState) does not hold; a joint keyed by the user may be given a key there too.
//
// Put back, a channel gets its curve's keys, then its value. A value written over a curve holds
// only until the time changes: a curve-driven channel gets its value back only at the time it was
// kept at, and at any other time shows what its curve gives there.
//
// A channel the operation left alone may still change after it, without an undo entry of its own:
// a node that animates the joints of its skin poses them again as the time changes, from the
// weights the operation set. Its undo puts such a channel back only at the time it was kept at
// (where the node's animation gives again what it gave before), and never its curve's keys. Main
// thread only.
//
//     JointPose before;
//     before.keep(JointPose::channelsOfLink(node));
//     ... the operation ...
//     before.noteLeftAlone(before.now());   // the channels the operation did not change
//     JointPose after = before.now();        // at undo
//     before.restore();
#include <string>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include "commands/NodeState.h"

class JointPose {
public:
    // The channels of the joints that drive `node` and every node following it down its lead chain,
    // each once.
    static std::vector<MPlug> channelsOfLink(const MObject& node);

    // Keeps the channels of `channels` this pose does not hold yet, as they are now.
    void keep(const std::vector<MPlug>& channels);
    // The channels held, as they are now.
    JointPose now() const;
    // Notes the channels that are as `later` holds them (unchanged since they were kept) as left
    // alone.
    void noteLeftAlone(const JointPose& later);
    // Puts every channel held back: the keys, then the value (see above).
    void restore() const;
    // Whether a channel held was not noted as left alone.
    bool changedAny() const;

    // Where two poses of the same channels first differ, in words ("" when they do not): a channel
    // by its plug's name, its value or its curve's keys.
    static std::string difference(const JointPose& a, const JointPose& b);

private:
    struct Channel {
        MPlug plug;
        double value = 0.0;
        // The animation curve driving the channel (null: none) and its keys.
        MObject curve;
        std::vector<NodeState::Key> keys;
        bool leftAlone = false;
        // The same channel in the same pose (whether it was left alone aside).
        bool operator==(const Channel& o) const;
    };
    static Channel capture(const MPlug& plug);
    std::vector<Channel> m_channels;
    MTime m_time;
};
