#pragma once
// A node type defined inside the test program for the graph tests.
#include <string>
#include <vector>
#include <reze/MPxNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnTypedAttribute.h>

struct ProbeNode : MPxNode {
    static MObject inA, inB, trigger, answer, out, arr, cmp, cmpX, cmpY, items, itemVal;
    static MTypeId id;
    static int computes;
    static bool unknownAfterSet;   // compute sets the output and answers kUnknownParameter
    // Each notification: "<node>:<partial name>=<value read through the plug>".
    static std::vector<std::string> log;
    // MEL the reaction to "trigger" runs with undo on (none when empty).
    static std::string triggerMel;

    static void* creator() { return new ProbeNode; }
    static MStatus initialize();

    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    MStatus connectionMade(const MPlug& plug, const MPlug& other, bool asSrc) override;
    MStatus connectionBroken(const MPlug& plug, const MPlug& other, bool asSrc) override;
};

// A node with a curve ramp.
struct RampNode : MPxNode {
    static MObject ramp;
    static void* creator() { return new RampNode; }
    static MStatus initialize();
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
};
