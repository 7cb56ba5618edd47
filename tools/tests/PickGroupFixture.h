#pragma once
// Sessions for the tests of the import-target picking tools, the performance-group tool and its
// recorder, and MorvekGroups: the commands and context commands registered from the library the
// tests link (so that a test reaches the recorder they share with the node), and a node of the
// sculpt node's type that only logs the protocol writes it receives, in order, and answers the
// count questions from its own settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnGenericAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxNode.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/util/MorvekTypeIds.h"
#include "testing/ViewEvents.h"
#include "tools/MorvekGroupCtxCmd.h"
#include "tools/MorvekGroupsCmd.h"
#include "tools/MorvekOutlinerPickCmd.h"
#include "tools/MorvekPickCmd.h"
#include "tools/MorvekPickContextCmd.h"

namespace picktest {

using reze::testing::Line;
using sculpttest::obj;
using Writes = std::vector<std::string>;

// The sculpt node's protocol plugs and the group attributes the tools use. Every write of an
// operand, "commnad" or a trigger is logged as "<short name>=<value>" ("p2=mesh" for mesh data),
// after "<node>:" for a node other than "n"; the node's own answers are not. A trigger answers in
// "param0": codes 94 and 95 the settings "verts" and "faces", 45 the setting "groups", 76
// "groupsActive"; 49 and 51 count "groups" up and down.
struct LogNode : MPxNode {
    static Writes log;
    static MObject commnad, execute, execute0, param0, param1, param2, param3, lead, followers, outputGeom,
        groupTracks, groupsActive, groupAnimOn, groupsJointsOn, verts, faces, groups;
    bool answering = false;

    static void* creator() { return new LogNode; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        MFnGenericAttribute g;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        execute0 = n.create("execute0", "ex0", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        param1 = n.create("param1", "p1", MFnNumericData::kFloat, 0);
        param3 = n.create("param3", "p3", MFnNumericData::kFloat, 0);
        param2 = g.create("param2", "p2");
        g.addAccept(MFnData::kMesh);
        g.addAccept(MFnData::kString);
        lead = n.create("lead", "le", MFnNumericData::kLong, 0);
        followers = n.create("followers", "fo", MFnNumericData::kLong, 0);
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        t.setWritable(false);
        groupTracks = n.create("groupTracks", "gt", MFnNumericData::kDouble, 0.001);
        n.setArray(true);
        n.setKeyable(true);
        n.setDisconnectBehavior(MFnAttribute::kDelete);
        groupsActive = n.create("groupsActive", "grac", MFnNumericData::kLong, 1);
        groupAnimOn = n.create("groupAnimOn", "grao", MFnNumericData::kLong, 1);
        groupsJointsOn = n.create("groupsJointsOn", "gjo", MFnNumericData::kBoolean, 0);
        verts = n.create("verts", "vts", MFnNumericData::kLong, 0);
        faces = n.create("faces", "fcs", MFnNumericData::kLong, 0);
        groups = n.create("groups", "grs", MFnNumericData::kLong, 0);
        for (MObject* a : {&commnad, &execute, &execute0, &param0, &param1, &param2, &param3, &lead, &followers,
                           &outputGeom, &groupTracks, &groupsActive, &groupAnimOn, &groupsJointsOn, &verts, &faces,
                           &groups}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    int get(const MObject& a) { return MPlug(thisMObject(), a).asInt(); }
    void answer(int v) {
        answering = true;
        MPlug(thisMObject(), param0).setValue(v);
        answering = false;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override {
        const std::string name = plug.partialName().asChar();
        if (answering) return MPxNode::setDependentsDirty(plug, affected);
        const std::string node = this->name() == "n" ? "" : std::string(this->name().asChar()) + ":";
        if (name == "p1" || name == "p3") {
            log.push_back(node + name + "=" + plug.asString().asChar());
        } else if (name == "p2") {
            MObject data;
            const bool mesh = plug.getValue(data) && !data.isNull() && data.hasFn(MFn::kMeshData);
            log.push_back(node + (mesh ? "p2=mesh" : "p2=" + std::string(plug.asString().asChar())));
        } else if (name == "cmd" || name == "p0" || name == "ex" || name == "ex0") {
            log.push_back(node + name + "=" + std::to_string(plug.asInt()));
        }
        if (name == "ex" || name == "ex0") {
            switch (get(commnad)) {
            case 94: answer(get(verts)); break;
            case 95: answer(get(faces)); break;
            case 45: answer(get(groups)); break;
            case 76: answer(get(groupsActive)); break;
            case 49: MPlug(thisMObject(), groups).setValue(get(groups) + 1); break;
            case 51: MPlug(thisMObject(), groups).setValue(get(groups) - 1); break;
            default: break;
            }
        }
        return MPxNode::setDependentsDirty(plug, affected);
    }
};
inline Writes LogNode::log;
inline MObject LogNode::commnad, LogNode::execute, LogNode::execute0, LogNode::param0, LogNode::param1,
    LogNode::param2, LogNode::param3, LogNode::lead, LogNode::followers, LogNode::outputGeom, LogNode::groupTracks,
    LogNode::groupsActive, LogNode::groupAnimOn, LogNode::groupsJointsOn, LogNode::verts, LogNode::faces,
    LogNode::groups;

// The UI procedures the tools run by name, as the UI scripts would define them (empty).
inline const char* uiStubs() {
    return "global proc MorvekUpdateGrpSwatches() {}"
           "global proc MorvekUpdateGrpButtons() {}"
           "global proc MorvekResetAEModes() {}"
           "global proc release_morvekRecordGroupBox() {}"
           "global proc MorvekGroupRecordDlg(int $open) {}"
           "global proc MorvekGroupRecordDlgLabel(int $n) {}"
           "global proc UpdateCurrentAE() {}"
           "global proc MorvekUpdateSwatches() {}"
           "global proc MorvekUpdateNeutral() {}"
           "global proc MorvekImportOutlinerClose() {}"
           "global proc push_morvekImportTargetBox() {}"
           "global proc release_morvekImportTargetBox() {}"
           "global proc onrelease_mvImportNeturalButton() {}"
           "global proc release_morvekOutlinerImportTargetBox() {}"
           "global proc string[] MorvekGetAENodes() { string $none[]; return $none; }";
}

inline void registerTools(reze::Commands& c) {
    ASSERT_TRUE(c.registerCommand("MorvekGroupContext", MorvekGroupCtxCmd::creator, nullptr, true, nullptr));
    ASSERT_TRUE(c.registerCommand("MorvekPickContext", MorvekPickContextCmd::creator, nullptr, true, nullptr));
    ASSERT_TRUE(
        c.registerCommand("MorvekGroups", MorvekGroupsCmd::creator, MorvekGroupsCmd::newSyntax, false, nullptr));
    ASSERT_TRUE(c.registerCommand("MorvekPick", MorvekPickCmd::creator, nullptr, false, nullptr));
    ASSERT_TRUE(c.registerCommand("MorvekOutlinerPick", MorvekOutlinerPickCmd::creator,
                                  MorvekOutlinerPickCmd::newSyntax, false, nullptr));
}

// Helpers every session shares: MEL that must fail, the MEL run, the tool, the view's size.
template <class Base>
struct ToolSession : Base {
    using Base::run;
    using Base::s;
    // Runs MEL that must fail.
    void refuse(const std::string& mel) { EXPECT_FALSE(s.mel(mel)) << mel; }
    std::vector<std::string> melRun() { return s.lines(Line::kMel); }
    bool ran(const std::string& mel) {
        for (const std::string& m : melRun())
            if (m == mel) return true;
        return false;
    }
    std::string currentTool() { return run("currentCtx"); }
    static int width() { return M3dView::active3dView().portWidth(); }
    static int height() { return M3dView::active3dView().portHeight(); }
    // Leaves the recorder idle for the next test, whatever this one left.
    void TearDown() override {
        run("setToolTo selectSuperContext");
        GetGroupRecorder() = MorvekGroupRecorder();
    }
};

// The logging node "n" registered as "MorvekND", feeding the mesh "outShape", which is selected;
// the tools registered from the linked library.
struct Logged : ToolSession<shelltest::Session> {
    void SetUp() override {
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, LogNode::creator,
                                                      LogNode::initialize, MPxNode::kDependNode, api, base, nullptr));
        registerTools(s.host().commands());
        run(uiStubs());
        run("createNode MorvekND -n n; createNode mesh -n outShape; connectAttr n.outputGeom outShape.inMesh;"
            "select outShape");
        LogNode::log.clear();
        s.clearJournal();
    }
    static Writes writes() {
        Writes w = LogNode::log;
        LogNode::log.clear();
        return w;
    }
};

}  // namespace picktest
