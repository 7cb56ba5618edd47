#pragma once
// Sessions for the sculpt tool's tests. The tool's context command, its cursor locator and the
// stroke command are registered from the library the tests link, so that a test reaches the tool's
// own object. Two kinds of node stand behind the tool: the real sculpt node bound to a mesh, and a
// recording node of the sculpt node's type id that keeps every (code, trigger, value) write the
// tool sends and answers the few questions the tool asks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPxNode.h>
#include <reze/MRampAttribute.h>
#include "commands/MorvekStrokeCmd.h"
#include "commands/MorvekToolContextLink.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "nodes/sculpt/tests/SessionFixture.h"
#include "reze/util/MorvekTypeIds.h"
#include "nodes/common/MorvekCursorState.h"
#include "tools/MorvekToolContext.h"
#include "tools/MorvekToolContextCmd.h"
#include "tools/MorvekToolLocator.h"

namespace sculpttooltest {

using reze::testing::Line;
using sculpttest::obj;

// One trigger write as the recording node saw it.
struct Write {
    int code;
    std::string trigger;
    int value;
    bool operator==(const Write& o) const { return code == o.code && trigger == o.trigger && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << w.code << "/" << w.trigger << "=" << w.value;
}

// The sculpt node's protocol and stroke plugs; code 42 answers `activeTrack`, code 37
// `trackType` (both plugs of its own).
struct RecordingNode : MPxNode {
    static std::vector<Write> writes;
    static MObject commnad, execute, execute0, param0, csAutokey, activeTrack, trackType, startX, startY, startZ,
        brush, brushadj, worldToObj, falloff, falloff2, sculptMode, outputGeom, bakeTexSize, refimageSize;

    static void* creator() { return new RecordingNode; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        MFnMatrixAttribute m;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        execute0 = n.create("execute0", "ex0", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        csAutokey = n.create("csAutokey", "csak", MFnNumericData::kBoolean, 0);
        activeTrack = n.create("activeTrack", "atr", MFnNumericData::kLong, -1);
        trackType = n.create("trackType", "ttp", MFnNumericData::kLong, 0);
        startX = n.create("startX", "stX", MFnNumericData::kFloat, 0);
        startY = n.create("startY", "stY", MFnNumericData::kFloat, 0);
        startZ = n.create("startZ", "stZ", MFnNumericData::kFloat, 0);
        sculptMode = n.create("sculptMode", "sm", MFnNumericData::kLong, 0);
        // Single numbers where the sculpt node has two-child compounds.
        bakeTexSize = n.create("bakeTexSize", "bts", MFnNumericData::kLong, 7);
        refimageSize = n.create("refimageSize", "ris", MFnNumericData::kFloat, 7);
        brush = m.create("brush", "br");
        brushadj = m.create("brushadj", "brj");
        worldToObj = m.create("worldToObj", "w2o");
        falloff = MRampAttribute::createCurveRamp("falloff", "fl");
        falloff2 = MRampAttribute::createCurveRamp("falloff2", "fl2");
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        t.setWritable(false);
        for (MObject* a : {&commnad, &execute, &execute0, &param0, &csAutokey, &activeTrack, &trackType, &startX,
                           &startY, &startZ, &sculptMode, &brush, &brushadj, &worldToObj, &falloff, &falloff2,
                           &outputGeom, &bakeTexSize, &refimageSize}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    int get(const MObject& a) { return MPlug(thisMObject(), a).asInt(); }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override {
        const MString name = plug.partialName();
        if (name == "ex" || name == "ex0") {
            const int code = get(commnad);
            writes.push_back({code, name.asChar(), plug.asInt()});
            if (code == 42) MPlug(thisMObject(), param0).setValue(get(activeTrack));
            if (code == 37) MPlug(thisMObject(), param0).setValue(get(trackType));
        }
        return MPxNode::setDependentsDirty(plug, affected);
    }
};
inline std::vector<Write> RecordingNode::writes;
inline MObject RecordingNode::commnad, RecordingNode::execute, RecordingNode::execute0, RecordingNode::param0,
    RecordingNode::csAutokey, RecordingNode::activeTrack, RecordingNode::trackType, RecordingNode::startX,
    RecordingNode::startY, RecordingNode::startZ, RecordingNode::brush, RecordingNode::brushadj,
    RecordingNode::worldToObj, RecordingNode::falloff, RecordingNode::falloff2, RecordingNode::sculptMode,
    RecordingNode::outputGeom, RecordingNode::bakeTexSize, RecordingNode::refimageSize;

// The recording node registered as the sculpt node type "MorvekND".
inline void registerRecordingNode(reze::testing::HostSession& s) {
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
    ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, RecordingNode::creator,
                                                  RecordingNode::initialize, MPxNode::kDependNode, api, base, nullptr));
}

// A session whose state query answers interactive, for tests that send real mouse events.
inline reze::testing::HostSession::Options interactiveSession() {
    reze::testing::HostSession::Options o;
    o.interactive = true;
    return o;
}

// An interactive session and a MEL runner that fails the test on an error.
struct InteractiveSession : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{interactiveSession()};

    std::string run(const std::string& mel) {
        std::string r;
        EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
        return r;
    }
};

// The tool's own types and commands from the linked library, and the UI procedures it runs by
// name defined as recorders that print what they were given.
inline void registerTool(reze::testing::HostSession& s) {
    reze::Graph& g = s.host().graph();
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kLocatorNode, &api);
    ASSERT_TRUE(g.registerNodeType("morvekTool", MorvekTypeIds::kToolLocator, MorvekToolLocator::creator,
                                   MorvekToolLocator::initialize, MPxNode::kLocatorNode, api, base, nullptr));
    reze::Commands& c = s.host().commands();
    ASSERT_TRUE(c.registerCommand("MorvekToolContext", MorvekToolContextCmd::creator, nullptr, true, nullptr));
    ASSERT_TRUE(c.registerCommand("MorvekStroke", MorvekStrokeCmd::creator, nullptr, false, nullptr));
}

// A session of the given kind whose tool is "MorvekToolContext1" (made, not yet current).
template <class Base>
struct ToolSessionOf : Base {
    MorvekToolContext* tool() { return dynamic_cast<MorvekToolContext*>(GetCurrentToolContext()); }
    // The UI's curve of a falloff procedure, one "value,position,interpolation" per point.
    void setCurve(const char* proc, const std::vector<std::string>& points) {
        std::string body = "string $c[];";
        for (size_t i = 0; i < points.size(); ++i) body += " $c[" + std::to_string(i) + "] = \"" + points[i] + "\";";
        this->run(std::string("global proc string[] ") + proc + "() { " + body + " return $c; }");
    }
    void makeTool() {
        registerTool(this->s);
        this->run("MorvekToolContext MorvekToolContext1");
        setCurve("MorvekGetFalloffCurve", {"1,0,1", "0,1,1"});
        setCurve("MorvekGetFalloffCurve2", {"1,0,1", "0,1,1"});
    }
    void TearDown() override {
        this->s.mel("setToolTo selectSuperContext");
        SetCurrentToolContext(nullptr);
        Base::TearDown();
    }
    std::vector<std::string> melRun() { return this->s.lines(Line::kMel); }
    bool ran(const std::string& mel) {
        for (const std::string& m : melRun())
            if (m == mel) return true;
        return false;
    }
};
using ToolSession = ToolSessionOf<shelltest::Session>;

// The recording node "rec" feeding the mesh "recMesh", selected so that the tool finds it.
struct Recorded : ToolSession {
    void SetUp() override {
        registerRecordingNode(s);
        makeTool();
        run("createNode MorvekND -n rec; createNode transform -n recT; createNode mesh -n recMesh -p recT");
        run("connectAttr rec.outputGeom recMesh.inMesh; select -r recMesh");
        RecordingNode::writes.clear();
    }
};

// The real sculpt node "n" bound to a plane "src" of 4 x 4 quads, its output shown by "outShape",
// which is selected so that the tool finds the node.
struct RealNode : ToolSessionOf<sculpttest::Bound> {
    int divisions() const override { return 4; }
    void SetUp() override {
        ToolSessionOf<sculpttest::Bound>::SetUp();
        makeTool();
        run("select -r outShape");
    }
    void setTool() {
        run("setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
    }
};

}  // namespace sculpttooltest
