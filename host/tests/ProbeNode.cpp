/*
 * Implements two node types that record how the graph treats them. Change notifications from both
 * types go into one static log, which also takes ProbeNode's connection notifications, while
 * computes counts its evaluations. The value put on trigger can make ProbeNode write another of
 * its plugs, run MEL or fail from inside a notification. This state is static, so the nodes share
 * it and it lasts until a test resets it.
 */
#include "ProbeNode.h"

#include <reze/MGlobal.h>

MObject ProbeNode::inA, ProbeNode::inB, ProbeNode::trigger, ProbeNode::answer, ProbeNode::out, ProbeNode::arr,
    ProbeNode::cmp, ProbeNode::cmpX, ProbeNode::cmpY, ProbeNode::items, ProbeNode::itemVal;
MTypeId ProbeNode::id(0x7f001);
int ProbeNode::computes = 0;
bool ProbeNode::unknownAfterSet = false;
std::vector<std::string> ProbeNode::log;
std::string ProbeNode::triggerMel;

MStatus ProbeNode::initialize() {
    MFnNumericAttribute n;
    MFnCompoundAttribute c;
    inA = n.create("inputA", "ia", MFnNumericData::kFloat, 1.5);
    inB = n.create("inputB", "ib", MFnNumericData::kLong, 2);
    trigger = n.create("trigger", "tr", MFnNumericData::kLong, 0);
    answer = n.create("answer", "ans", MFnNumericData::kLong, 0);
    out = n.create("output", "out", MFnNumericData::kFloat, 0);
    // The function set works on the attribute it created last, so this applies to out and the two
    // settings further down to arr. They must stay ahead of the next create.
    n.setWritable(false);
    arr = n.create("values", "vals", MFnNumericData::kLong, 0);
    n.setArray(true);
    n.setDisconnectBehavior(MFnAttribute::kDelete);
    cmp = n.create("pair", "pr", MFnNumericData::k2Float, 0);
    itemVal = n.create("itemValue", "iv", MFnNumericData::kDouble, 0);
    items = c.create("items", "its");
    c.addChild(itemVal);
    c.setArray(true);
    for (MObject* a : {&inA, &inB, &trigger, &answer, &out, &arr, &cmp, &items}) {
        MStatus st = addAttribute(*a);
        if (!st) return st;
    }
    attributeAffects(inA, out);
    attributeAffects(inB, out);
    return MStatus::kSuccess;
}

MStatus ProbeNode::setDependentsDirty(const MPlug& plug, MPlugArray& affected) {
    MString value;
    // Array and compound plugs have no single number to read, so their entry ends right after the
    // equals sign.
    if (!plug.isCompound() && !plug.isArray()) value += plug.asDouble();
    log.push_back(name().str() + ":" + plug.partialName().str() + "=" + value.str());
    // Writing answer notifies this method again with answer as the plug, and that nested call
    // skips this branch, so the recursion ends. With inB at its default 2 and trigger at 5, answer
    // becomes 2 * 2 + 5 = 9.
    if (plug == trigger) {
        int t = plug.asInt();
        if (!triggerMel.empty()) MGlobal::executeCommand(MString(triggerMel.c_str()), false, true);
        // The answer is written from inside the reaction and reacts at once as well.
        MPlug(thisMObject(), answer).setValue(MPlug(thisMObject(), inB).asInt() * 2 + t);
        if (t == 13) return MStatus(MStatus::kFailure);
        // initialize declares no effect of trigger on out, so out is added by hand for this value.
        if (t == 7) affected.append(MPlug(thisMObject(), out));
    }
    return MPxNode::setDependentsDirty(plug, affected);
}

MStatus ProbeNode::compute(const MPlug& plug, MDataBlock& data) {
    if (plug != out) return MStatus::kUnknownParameter;
    ++computes;
    float a = data.inputValue(inA).asFloat();
    int b = data.inputValue(inB).asInt();
    data.outputValue(out).set(a + (float)b);
    // Leaves with out already written but not marked clean.
    if (unknownAfterSet) return MStatus::kUnknownParameter;
    data.setClean(plug);
    return MStatus::kSuccess;
}

MStatus ProbeNode::connectionMade(const MPlug& plug, const MPlug& other, bool asSrc) {
    log.push_back(name().str() + ":made " + plug.partialName().str() + (asSrc ? " -> " : " <- ") + other.name().str());
    return MPxNode::connectionMade(plug, other, asSrc);
}

MStatus ProbeNode::connectionBroken(const MPlug& plug, const MPlug& other, bool asSrc) {
    log.push_back(name().str() + ":broken " + plug.partialName().str() + (asSrc ? " -> " : " <- ") + other.name().str());
    return MPxNode::connectionBroken(plug, other, asSrc);
}

#include <reze/MRampAttribute.h>

MObject RampNode::ramp;

MStatus RampNode::initialize() {
    MStatus st;
    ramp = MRampAttribute::createCurveRamp("falloff", "fl", &st);
    if (!st) return st;
    return addAttribute(ramp);
}

MStatus RampNode::setDependentsDirty(const MPlug& plug, MPlugArray& affected) {
    ProbeNode::log.push_back(plug.partialName().str());
    return MPxNode::setDependentsDirty(plug, affected);
}
