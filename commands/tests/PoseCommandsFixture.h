#pragma once
// Sessions for the tests of the pose, pose-parts, corrective-sculpt and dynamic-masks commands:
// the four commands registered from the library the tests link, over a node of the sculpt node's
// type that records every trigger write with the operands it saw and answers from a table, so
// that a test reads the exact protocol a command speaks. The node's setting attributes can be
// left out, to show what a command does without them.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxNode.h>
#include "commands/MorvekFlexorCmd.h"
#include "commands/MorvekMasksCmd.h"
#include "commands/MorvekPoseCmd.h"
#include "commands/MorvekPosePartsCmd.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "reze/util/MorvekTypeIds.h"
#include "plugin/tests/ShellFixture.h"

namespace posecmdtest {

using reze::testing::Line;

// One trigger write: the code in "commnad" at that moment, the trigger and its value, and the
// operands before the node answered.
struct Sent {
    int code;
    std::string trigger;
    int value;
    int param0 = 0;
    float param1 = 0.0f;
    std::string param2 = {};
    bool operator==(const Sent& o) const { return code == o.code && trigger == o.trigger && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Sent& w) {
    return os << w.code << "/" << w.trigger << "=" << w.value << " (p0 " << w.param0 << ")";
}

// A node of the sculpt node's type id with the protocol plugs, the pose, corrective-sculpt,
// parts-highlight and dynamic-mask settings (unless `withSettings` is off when the type is
// registered), and an output a mesh can take (never computed).
struct RecordingNode : MPxNode {
    static std::vector<Sent> sent;
    static std::map<int, int> param0Answers;           // code -> what it writes into "param0"
    static std::map<int, std::string> param2Answers;   // code -> what it writes into "param2"
    static bool withSettings;
    static MObject commnad, execute, execute0, param0, param1, param2, outputGeom;

    static void* creator() { return new RecordingNode; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        execute0 = n.create("execute0", "ex0", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        param1 = n.create("param1", "p1", MFnNumericData::kFloat, 0);
        param2 = t.create("param2", "p2", MFnData::kString);
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        t.setWritable(false);
        for (MObject* a : {&commnad, &execute, &execute0, &param0, &param1, &param2, &outputGeom}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        if (!withSettings) return MStatus::kSuccess;
        const struct {
            const char* name;
            const char* brief;
            MFnNumericData::Type type;
            double value;
        } kSettings[] = {
            {"psdSpace", "pss", MFnNumericData::kLong, 0},
            {"poseJointsOn", "pjo", MFnNumericData::kBoolean, 1},
            {"poseUseCache", "pouc", MFnNumericData::kBoolean, 0},
            {"poseAnimOn", "poao", MFnNumericData::kLong, 1},
            {"liveRbfUpdate", "live", MFnNumericData::kLong, 0},
            {"poseWeightsBlurIter", "pwbi", MFnNumericData::kLong, 100},
            {"rbfExponent", "exp", MFnNumericData::kFloat, 4.7},
            {"rbfScale", "scl", MFnNumericData::kFloat, 1.0},
            {"hiActiveParts", "hiap", MFnNumericData::kBoolean, 1},
            {"csSpace", "cs", MFnNumericData::kLong, 1},
            {"csAutokey", "cak", MFnNumericData::kBoolean, 0},
            {"dynMasksOn", "dmo", MFnNumericData::kLong, 0},
            {"dynMaskActive", "dma", MFnNumericData::kLong, 0},
            {"dynMaksGamma", "dmg", MFnNumericData::kFloat, 0.0},
            {"dynMaksCeiling", "dmc", MFnNumericData::kFloat, 0.3},
            {"dynMaskAlt", "dml", MFnNumericData::kLong, 0},
            {"dynMaskAzm", "dmz", MFnNumericData::kLong, -85},
        };
        for (const auto& s : kSettings) {
            MObject a = n.create(s.name, s.brief, s.type, s.value);
            MStatus st = addAttribute(a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    MPlug at(const MObject& a) { return MPlug(thisMObject(), a); }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override {
        const MString name = plug.partialName();
        if (name == "ex" || name == "ex0") {
            const int code = at(commnad).asInt();
            sent.push_back({code, name.asChar(), plug.asInt(), at(param0).asInt(), at(param1).asFloat(),
                            at(param2).asString().asChar()});
            if (param0Answers.count(code)) at(param0).setValue(param0Answers[code]);
            if (param2Answers.count(code)) at(param2).setValue(MString(param2Answers[code].c_str()));
        }
        return MPxNode::setDependentsDirty(plug, affected);
    }
};
inline std::vector<Sent> RecordingNode::sent;
inline std::map<int, int> RecordingNode::param0Answers;
inline std::map<int, std::string> RecordingNode::param2Answers;
inline bool RecordingNode::withSettings = true;
inline MObject RecordingNode::commnad, RecordingNode::execute, RecordingNode::execute0, RecordingNode::param0,
    RecordingNode::param1, RecordingNode::param2, RecordingNode::outputGeom;

// The recording node registered as "MorvekND", the four commands from the linked library, and a
// node "n" feeding "outShape", selected.
struct Recorded : shelltest::Session {
    virtual bool settings() const { return true; }
    void SetUp() override {
        RecordingNode::withSettings = settings();
        RecordingNode::sent.clear();
        RecordingNode::param0Answers.clear();
        RecordingNode::param2Answers.clear();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, RecordingNode::creator,
                                                      RecordingNode::initialize, MPxNode::kDependNode, api, base,
                                                      nullptr));
        reze::Commands& c = s.host().commands();
        ASSERT_TRUE(c.registerCommand("MorvekPose", MorvekPoseCmd::creator, MorvekPoseCmd::newSyntax, false, nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekPoseParts", MorvekPosePartsCmd::creator, MorvekPosePartsCmd::newSyntax,
                                      false, nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekFlexor", MorvekFlexorCmd::creator, MorvekFlexorCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekMasks", MorvekMasksCmd::creator, MorvekMasksCmd::newSyntax, false,
                                      nullptr));
        run("global proc UpdateCurrentAE() {} global proc release_morvekDeletePoseBox() {}"
            "global proc string[] MorvekGetAENodes() { string $none[]; return $none; }");
        run("createNode MorvekND -n n; createNode mesh -n outShape; connectAttr n.outputGeom outShape.inMesh");
        run("select outShape");
        s.clearJournal();
    }
    void TearDown() override { RecordingNode::withSettings = true; }
    // What the node saw since the last call, and forgotten.
    std::vector<Sent> taken() {
        std::vector<Sent> out;
        out.swap(RecordingNode::sent);
        return out;
    }
    std::vector<std::string> errors() const { return s.lines(Line::kError); }
    // Runs MEL that must fail.
    void refuse(const std::string& mel) { EXPECT_FALSE(s.mel(mel)) << mel; }
};

// The same node without its setting attributes.
struct Bare : Recorded {
    bool settings() const override { return false; }
};

}  // namespace posecmdtest
