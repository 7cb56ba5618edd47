/*
 * Moves local translate, rotate and scale values between a joint record and the plugs of a host
 * joint, keys them on animation curves and stores the record in a chunk stream. Set, Get and
 * SetKeys put the given node through CheckNode first, then look the compound plugs up by name and
 * work on their x, y and z children. The capturing constructor and Get fill the record through the
 * same ReadChannels. A missing channel is reported and turns the answer to false, but the loop
 * goes on with the next channel. The stream methods only add chunk framing around the data that
 * KJoint reads and writes.
 */
#include "reze/binding/MKJoint.h"

#include <cstdio>
#include <string>

#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "reze/util/GraphWalks.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;

namespace {

// The order is a shared index: entry c belongs with values[c] and wanted[c] in the loops below,
// and with types[c] in SetKeys. A reordering here must be made in those arrays too.
const char* const kChannels[3] = {"translate", "rotate", "scale"};
// Axis a stands for child a of the compound plug. The letters only build plug names for messages,
// so c = 1 and a = 2 give "rotate.z".
const char* const kAxes[3] = {"x", "y", "z"};

void Error(const std::string& text) { MGlobal::displayError(text.c_str()); }

// The named plug, or a null plug after the error line of a missing channel.
MPlug FindChannel(MFnDependencyNode& fn, const char* name)
{
    MStatus st;
    MPlug plug = fn.findPlug(name, &st);
    // The error line is shown here, so a caller that gets the null plug back only has to record
    // the failure.
    if (!st || plug.isNull()) {
        Error(std::string("MKJoint: can not find '") + name + "' plug.");
        return MPlug();
    }
    return plug;
}

bool ReadVector(const MPlug& plug, KPoint3& v)
{
    // A plug without three children leaves v as it was, and this does not count as a failure.
    if (!plug.isCompound() || plug.numChildren() < 3) return true;
    plug.child(0).getValue(v.x);
    plug.child(1).getValue(v.y);
    plug.child(2).getValue(v.z);
    return true;
}

void WriteVector(const MPlug& plug, const KPoint3& v)
{
    // The shape is tested before the first write, so a plug with too few children gets nothing
    // rather than part of the vector.
    if (!plug.isCompound() || plug.numChildren() < 3) return;
    plug.child(0).setValue(v.x);
    plug.child(1).setValue(v.y);
    plug.child(2).setValue(v.z);
}

}  // namespace

MKJoint::MKJoint() = default;

MKJoint::MKJoint(const DorvantaSDK::KJoint& other) : KJoint(other) {}

// A constructor has no answer to give, so each failed check reports and returns early with the
// channel fields at their defaults. The name is stored because CheckNode later compares it with
// the name of the node it is given.
MKJoint::MKJoint(const MObject& jointNode)
{
    if (!jointNode.hasFn(MFn::kJoint)) {
        Error("MKJoint: object does not have kJoint API.");
        return;
    }
    MStatus st;
    MFnDependencyNode fn(jointNode, &st);
    if (!st) {
        Error("MKJoint: can not attach MFnDependencyNode function set.");
        return;
    }
    MString nodeName = fn.name(&st);
    // A name that cannot be read does not end the capture; the channels are still read below.
    if (st) SetName(nodeName.asChar());
    else Error("MKJoint: can not get node name.");
    ReadChannels(jointNode);
}

bool MKJoint::ReadChannels(const MObject& jointNode)
{
    MFnDependencyNode fn(jointNode);
    // These point at the record's own fields, so a channel whose plug is missing keeps its earlier
    // value while the others are replaced.
    KPoint3* values[3] = {&translate, &rotate, &scale};
    bool ok = true;
    for (int c = 0; c < 3; ++c) {
        MPlug plug = FindChannel(fn, kChannels[c]);
        if (plug.isNull()) ok = false;
        else ReadVector(plug, *values[c]);
    }
    return ok;
}

bool MKJoint::CheckNode(const MObject& jointNode) const
{
    // A joint deleted since the capture keeps its object; it must not be written.
    if (!jointNode.isNull() && !MObjectHandle(jointNode).isValid()) {
        Error(std::string("MKJoint: joint '") + (name ? name : "") + "' no longer exists.");
        return false;
    }
    if (!jointNode.hasFn(MFn::kJoint)) {
        Error("MKJoint: object does not have kJoint API.");
        return false;
    }
    MStatus st;
    MFnDependencyNode fn(jointNode, &st);
    if (!st) {
        Error("MKJoint: can not attach MFnDependencyNode function set.");
        return false;
    }
    // The stored name may be null, which std::string cannot be built from, so it is compared as
    // empty text. A difference only warns: the caller goes on with the node it was given.
    const std::string stored = name ? name : "";
    const std::string actual = fn.name().asChar();
    if (stored != actual)
        MGlobal::displayWarning(
            ("MKJoint: node names are different - '" + stored + "' and '" + actual + "'.").c_str());
    return true;
}

// The source of the rotation is examined before the first write, because it decides whether the
// channel loop at the end runs at all.
bool MKJoint::Set(const MObject& jointNode, bool setTranslate, bool setRotate, bool setScale, bool driveControls)
{
    if (!CheckNode(jointNode)) return false;
    MFnDependencyNode fn(jointNode);
    bool result = true;
    if (DorvantaSDK::KTextFile* log = DorvantaSDK::GetLogFile()) {
        std::string line = std::string("MKJoint::Set(") + (name ? name : "(null)") + ") ";
        DorvantaSDK::TimeLogStep(line.c_str(), log);
    }

    MStatus st;
    MPlug rotatePlug = fn.findPlug("rotate", &st);
    if (st && !rotatePlug.isNull() && rotatePlug.numChildren() >= 3) {
        MPlug rotateX = rotatePlug.child(0);
        MPlugArray sources;
        // rotate X is driven through its own connection or through one of the whole rotation.
        if (!rotateX.connectedTo(sources, true, false) || sources.length() == 0) rotatePlug.connectedTo(sources, true, false);
        // Only the first source is looked at. Without one, the joint's own plugs are written
        // below.
        if (sources.length() > 0) {
            MObject driver = sources[0].node();
            if (driver.hasFn(MFn::kAimConstraint)) return true;
            if (driveControls) {
                // The control is searched by the rotation the joint has now, not by the stored
                // one, so these values must be read before anything is written.
                float x = 0, y = 0, z = 0;
                rotatePlug.child(0).getValue(x);
                rotatePlug.child(1).getValue(y);
                rotatePlug.child(2).getValue(z);
                MObject control;
                if (FindControlByRotation(driver, x, y, z, control)) {
                    MPlug controlRotate = MFnDependencyNode(control).findPlug("rotate", &st);
                    if (st && !controlRotate.isNull()) WriteVector(controlRotate, rotate);
                    return true;
                }
            }
        }
    }

    // This point is reached when the rotation has no source, or when its driver is not an aim
    // constraint and no control was searched for or found.
    const bool wanted[3] = {setTranslate, setRotate, setScale};
    const KPoint3* values[3] = {&translate, &rotate, &scale};
    for (int c = 0; c < 3; ++c) {
        if (!wanted[c]) continue;
        MPlug plug = FindChannel(fn, kChannels[c]);
        if (plug.isNull()) result = false;
        else WriteVector(plug, *values[c]);
    }
    return result;
}

bool MKJoint::Get(const MObject& jointNode)
{
    if (!CheckNode(jointNode)) return false;
    return ReadChannels(jointNode);
}

// Works axis by axis, up to nine keys in one call. An axis that cannot be keyed is reported and
// passed over, so keys already added stay even when the answer is false.
bool MKJoint::SetKeys(const MObject& jointNode, bool keyTranslate, bool keyRotate, bool keyScale)
{
    if (!CheckNode(jointNode)) return false;
    MFnDependencyNode fn(jointNode);
    const bool wanted[3] = {keyTranslate, keyRotate, keyScale};
    const KPoint3* values[3] = {&translate, &rotate, &scale};
    const MFnAnimCurve::AnimCurveType types[3] = {MFnAnimCurve::kAnimCurveTL, MFnAnimCurve::kAnimCurveTA,
                                                  MFnAnimCurve::kAnimCurveTU};
    // Taken once before the loops, so that the keys of one call share the same time.
    const MTime now = MAnimControl::currentTime();
    bool result = true;
    for (int c = 0; c < 3; ++c) {
        if (!wanted[c]) continue;
        MPlug group = FindChannel(fn, kChannels[c]);
        if (group.isNull()) {
            result = false;
            continue;
        }
        const float axisValues[3] = {values[c]->x, values[c]->y, values[c]->z};
        for (int a = 0; a < 3; ++a) {
            const std::string plugName = std::string(kChannels[c]) + "." + kAxes[a];
            MStatus st;
            // A group with too few children yields a null plug here, which the next test reports
            // under the axis name.
            MPlug child = group.numChildren() > unsigned(a) ? group.child(a, &st) : MPlug();
            if (child.isNull()) {
                Error("MKJoint: can not find '" + plugName + "' plug.");
                result = false;
                continue;
            }
            // The curve is made before the sources are queried, so a new curve and an existing one
            // are found by the same path. A failed creation does not leave the loop here; the
            // source count below decides.
            if (!child.isConnected()) {
                MFnAnimCurve maker;
                maker.create(child, types[c], nullptr, &st);
                if (!st) Error("MKJoint: can not create animation curve node for '" + plugName + "' plug.");
            }
            MPlugArray sources;
            // A false answer alone can simply mean that there are no sources. Only together with a
            // failed status is it an error of the query.
            if (!child.connectedTo(sources, true, false, &st) && !st) {
                Error("MKJoint: can get connections for '" + plugName + "' plug.");
                result = false;
                continue;
            }
            if (sources.length() != 1) {
                Error("MKJoint: single connection is expected for '" + plugName + "' plug.");
                result = false;
                continue;
            }
            if (sources[0].isNull()) {
                Error("MKJoint: null connected plug.");
                result = false;
                continue;
            }
            MObject curveNode = sources[0].node();
            if (curveNode.isNull()) {
                Error("MKJoint: null animCurve node.");
                result = false;
                continue;
            }
            // A channel driven by something other than a curve, such as a constraint, has no place
            // for a key and is left as it is.
            if (!curveNode.hasFn(MFn::kAnimCurve)) {
                Error("MKJoint: connected node does not have kAnimCurve API.");
                result = false;
                continue;
            }
            MFnAnimCurve curve(curveNode);
            curve.addKey(now, static_cast<double>(axisValues[a]), MFnAnimCurve::kTangentGlobal,
                         MFnAnimCurve::kTangentGlobal, nullptr, &st);
            if (!st) Error("MorvekNode: can not add '" + plugName + "' key.");
        }
    }
    return result;
}

// The result is a core chunk nested in a joint chunk, the layout ReadFrom walks. A non-zero code
// from any step is handed back at once.
int MKJoint::WriteTo(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTagJoint))) return rc;
    if ((rc = s.BeginChunk(kTagCore))) return rc;
    if ((rc = KJoint::Write(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    return s.EndChunk();
}

// Reads until the depth is back where it started. From depth 0, the joint chunk leads to 1 and the
// core chunk to 2; closing them leads back to 1 and then 0, where the loop returns.
int MKJoint::ReadFrom(KChunkStream& s)
{
    const int start = s.GetDepth();
    bool first = true;
    for (;;) {
        // Before the first chunk is opened the depth also equals start, so without the flag the
        // loop would return having read nothing.
        if (!first && s.GetDepth() == start) return 0;
        first = false;
        int rc;
        if (s.IsChunkEnd()) {
            if ((rc = s.ReadChunkEnd())) return rc;
            continue;
        }
        uint16_t tag = 0;
        if ((rc = s.ReadChunkBegin(tag))) return rc;
        // The joint chunk is only a container: it stays open here, and its end is taken by the
        // IsChunkEnd branch after its inner chunks.
        if (tag == kTagJoint) continue;
        if (tag == kTagCore && (rc = KJoint::Read(s))) return rc;
        if ((rc = s.ReadChunkEnd())) return rc;
    }
}
