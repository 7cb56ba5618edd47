/*
 * Reads joint channels into a pose and writes them back, following each channel to the animation
 * curve that drives it. keep and now both go through capture, and now repeats the held channels in
 * the same order, so the two poses can be compared by noteLeftAlone and difference. The marks
 * noteLeftAlone sets decide in restore whether keys are written, and the single time held by the
 * pose decides whether values are.
 */
#include "commands/JointPose.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MObjectArray.h>
#include <reze/MPlugArray.h>
#include "nodes/common/MorvekWorkArea.h"
#include "reze/util/SkinJoints.h"

namespace {

// Nine significant digits: a float written into a channel and its double read back part visibly.
std::string number(double v) {
    // Without std::fixed the precision counts significant digits: the float 0.1 prints as
    // 0.100000001 and the double 0.1 as 0.1.
    std::ostringstream text;
    text << std::setprecision(9) << v;
    return text.str();
}

}  // namespace

std::vector<MPlug> JointPose::channelsOfLink(const MObject& node) {
    MObjectArray link;
    MorvekNodeAndFollowers(node, link);
    std::vector<MPlug> channels;
    for (unsigned int i = 0; i < link.length(); ++i)
        for (const MPlug& channel : JointChannels(link[i]))
            if (std::find(channels.begin(), channels.end(), channel) == channels.end()) channels.push_back(channel);
    return channels;
}

// The comparison is exact, with no tolerance, and a channel that gained or lost its curve differs
// even at an equal value.
bool JointPose::Channel::operator==(const Channel& o) const {
    return plug == o.plug && value == o.value && curve == o.curve && keys == o.keys;
}

JointPose::Channel JointPose::capture(const MPlug& plug) {
    Channel c;
    c.plug = plug;
    c.value = plug.asDouble();
    MPlugArray sources;
    // Only a curve connected directly into the channel counts. With any other source the curve
    // stays null and restore treats the channel as undriven.
    if (plug.connectedTo(sources, true, false) && sources.length() > 0 && sources[0].node().hasFn(MFn::kAnimCurve)) {
        c.curve = sources[0].node();
        c.keys = NodeState::keysOf(c.curve);
    }
    return c;
}

void JointPose::keep(const std::vector<MPlug>& channels) {
    // The time is stamped while the pose is empty. Channels added by later calls share it, so they
    // need to be kept at that same time.
    if (m_channels.empty()) m_time = MAnimControl::currentTime();
    for (const MPlug& plug : channels) {
        if (plug.isNull()) continue;
        // A channel already held keeps its first record, so keeping it again after a change does
        // not overwrite the state to return to.
        const bool held =
            std::any_of(m_channels.begin(), m_channels.end(), [&plug](const Channel& c) { return c.plug == plug; });
        if (!held) m_channels.push_back(capture(plug));
    }
}

JointPose JointPose::now() const {
    JointPose pose;
    pose.m_time = MAnimControl::currentTime();
    for (const Channel& c : m_channels) {
        pose.m_channels.push_back(capture(c.plug));
        // The mark travels with the channel, so redo treats it as undo did; noteLeftAlone has to
        // run before the redo pose is taken.
        pose.m_channels.back().leftAlone = c.leftAlone;
    }
    return pose;
}

void JointPose::noteLeftAlone(const JointPose& later) {
    for (Channel& c : m_channels)
        if (std::find(later.m_channels.begin(), later.m_channels.end(), c) != later.m_channels.end())
            c.leftAlone = true;
}

// An empty pose gives false.
bool JointPose::changedAny() const {
    return std::any_of(m_channels.begin(), m_channels.end(), [](const Channel& c) { return !c.leftAlone; });
}

void JointPose::restore() const {
    const bool sameTime = MAnimControl::currentTime() == m_time;
    for (const Channel& c : m_channels) {
        MPlug plug = c.plug;
        if (plug.isNull()) continue;
        // Keys are skipped when the curve object can no longer be opened as an animation curve.
        if (!c.leftAlone && !c.curve.isNull() && MFnAnimCurve().setObject(c.curve)) NodeState::putKeys(c.curve, c.keys);
        // Kept at frame 10 and restored at frame 12, a changed channel without a curve gets its
        // value, while a curve-driven or left-alone one does not. At frame 10 all three do.
        const bool holds = c.leftAlone ? sameTime : c.curve.isNull() || sameTime;
        if (holds && plug.asDouble() != c.value) plug.setValue(c.value);
    }
}

std::string JointPose::difference(const JointPose& a, const JointPose& b) {
    // Runs to the longer length, so an extra channel in either pose is reported.
    for (size_t i = 0; i < a.m_channels.size() || i < b.m_channels.size(); ++i) {
        if (i >= a.m_channels.size() || i >= b.m_channels.size() || !(a.m_channels[i].plug == b.m_channels[i].plug))
            return "the poses of other channels";
        const Channel &p = a.m_channels[i], &q = b.m_channels[i];
        const std::string name = p.plug.name().asChar();
        if (p.value != q.value) return name + ": " + number(p.value) + " against " + number(q.value);
        if (!(p.curve == q.curve)) return name + ": driven by another curve";
        // Equal key counts are settled first, which lets the loop below index both lists.
        if (p.keys.size() != q.keys.size())
            return name + ": " + std::to_string(p.keys.size()) + " keys against " + std::to_string(q.keys.size());
        for (size_t k = 0; k < p.keys.size(); ++k)
            if (!(p.keys[k] == q.keys[k]))
                return name + ", key " + std::to_string(k) + ": frame " + number(p.keys[k].time.as(MTime::uiUnit())) +
                       " value " + number(p.keys[k].value) + " against frame " +
                       number(q.keys[k].time.as(MTime::uiUnit())) + " value " + number(q.keys[k].value);
    }
    return "";
}
