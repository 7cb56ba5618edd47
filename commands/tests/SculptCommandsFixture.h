#pragma once
// Sessions for the tests of the sculpt, stroke, follow and subdivision commands: the commands
// registered from the library the tests link (so that a test reaches the globals they share with
// the sculpt tool), a stand-in of the sculpt tool's context, a stand-in of the main node command,
// and a node of the sculpt node's type that only records the command protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxContext.h>
#include <reze/MPxContextCommand.h>
#include <reze/MPxNode.h>
#include "commands/MorvekFollowCmd.h"
#include "commands/MorvekSculptCmd.h"
#include "commands/MorvekStrokeCmd.h"
#include "commands/MorvekSubdivsCmd.h"
#include "commands/MorvekToolContextLink.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/util/MorvekTypeIds.h"

namespace sculptcmdtest {

using sculpttest::obj;

// ----------------------------------------------------------------- the sculpt tool's stand-in

// Records what the commands set on it, in order ("geometry=1", "brush=8", "cleanup switching=0").
struct ToolContextDouble : MPxContext, MorvekToolContextLink {
    std::vector<std::string> calls;
    MObject node;

    MString stringClassName() const override { return "MorvekToolContext"; }
    void toolOnSetup(MEvent&) override { SetCurrentToolContext(this); }
    void toolOffCleanup() override {
        calls.push_back(std::string("cleanup switching=") + (IsToolSwitching() ? "1" : "0"));
        if (GetCurrentToolContext() == this) SetCurrentToolContext(nullptr);
    }
    ~ToolContextDouble() override {
        if (GetCurrentToolContext() == this) SetCurrentToolContext(nullptr);
    }

    MObject getNode() const override { return node; }
    void set(const char* what, int v) { calls.push_back(std::string(what) + "=" + std::to_string(v)); }
    void setAffectGeometry(bool on) override { set("geometry", on); }
    void setAffectVertColor(bool on) override { set("vertColor", on); }
    void setAffectStencil(bool on) override { set("stencil", on); }
    void setAffectTexture(bool on) override { set("texture", on); }
    void setAffectTexSten(bool on) override { set("texSten", on); }
    void setBrushMode(int mode) override { set("brush", mode); }
};

// "MorvekToolContext": makes the stand-in and hands its edit flags to the setters, as the tool's
// context command does.
struct ToolContextCommandDouble : MPxContextCommand {
    ToolContextDouble* made = nullptr;
    static ToolContextDouble* last;
    MPxContext* makeObj() override { return last = made = new ToolContextDouble; }
    MStatus appendSyntax() override {
        MSyntax& s = syntax();
        s.addFlag("-avg", "-affectgeometry", MSyntax::kBoolean);
        s.addFlag("-avc", "-affectvertcolor", MSyntax::kBoolean);
        s.addFlag("-avs", "-affectstencil", MSyntax::kBoolean);
        s.addFlag("-avt", "-affecttexture", MSyntax::kBoolean);
        s.addFlag("-ats", "-affecttexsten", MSyntax::kBoolean);
        s.addFlag("-bm", "-brushMode", MSyntax::kLong);
        return MStatus::kSuccess;
    }
    MStatus doEditFlags() override {
        MArgParser& p = parser();
        bool on = false;
        int mode = 0;
        if (p.isFlagSet("-avg") && p.getFlagArgument("-avg", 0, on)) made->setAffectGeometry(on);
        if (p.isFlagSet("-avc") && p.getFlagArgument("-avc", 0, on)) made->setAffectVertColor(on);
        if (p.isFlagSet("-avs") && p.getFlagArgument("-avs", 0, on)) made->setAffectStencil(on);
        if (p.isFlagSet("-avt") && p.getFlagArgument("-avt", 0, on)) made->setAffectTexture(on);
        if (p.isFlagSet("-ats") && p.getFlagArgument("-ats", 0, on)) made->setAffectTexSten(on);
        if (p.isFlagSet("-bm") && p.getFlagArgument("-bm", 0, mode)) made->setBrushMode(mode);
        return MStatus::kSuccess;
    }
    static void* creator() { return new ToolContextCommandDouble; }
};
inline ToolContextDouble* ToolContextCommandDouble::last = nullptr;

// "Morvek -checkuvs -node N" answers whether N is listed in `withUVs`; "Morvek -create -node N" is
// only recorded. Every call goes into `calls`.
struct MainCommandDouble : MPxCommand {
    static std::vector<std::string> calls;
    static std::vector<std::string> withUVs;
    MStatus doIt(const MArgList& args) override {
        std::string text;
        for (const std::string& w : args.words()) text += (text.empty() ? "" : " ") + w;
        calls.push_back(text);
        if (args.length() == 3 && args.words()[0] == "-checkuvs") {
            bool has = false;
            for (const std::string& n : withUVs) has = has || n == args.words()[2];
            setResult(has ? 1 : 0);
        }
        return MStatus::kSuccess;
    }
    static void* creator() { return new MainCommandDouble; }
};
inline std::vector<std::string> MainCommandDouble::calls;
inline std::vector<std::string> MainCommandDouble::withUVs;

// ----------------------------------------------------------------- the recording sculpt node

// One trigger write as the node saw it: the code in "commnad" at that moment, the trigger and its
// value, and "param0" before the node answered.
struct ProtocolWrite {
    std::string node;
    int code;
    std::string trigger;
    int value;
    int param0;
    bool operator==(const ProtocolWrite& o) const {
        return node == o.node && code == o.code && trigger == o.trigger && value == o.value;
    }
};
inline std::ostream& operator<<(std::ostream& os, const ProtocolWrite& w) {
    return os << w.node << ":" << w.code << "/" << w.trigger << "=" << w.value;
}

// A node of the sculpt node's type id with its protocol and multi-mesh plugs and an output that a
// mesh can take (never computed); it answers the
// level and count questions from its own settings ("levels", "activeLevel", "targets",
// "mixTargets", "groups") and counts the additions up.
struct ProtocolNode : MPxNode {
    static std::vector<ProtocolWrite> writes;
    static MObject commnad, execute, execute0, param0, param2, lead, followers, multiSculpt, showTextures, outputGeom;
    static MObject levels, activeLevel, targets, mixTargets, groups;

    static void* creator() { return new ProtocolNode; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        execute0 = n.create("execute0", "ex0", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        param2 = t.create("param2", "p2", MFnData::kString);
        lead = n.create("lead", "le", MFnNumericData::kLong, 0);
        followers = n.create("followers", "fo", MFnNumericData::kLong, 0);
        multiSculpt = n.create("multiSculpt", "ms", MFnNumericData::kBoolean, 0);
        showTextures = n.create("showTextures", "shtx", MFnNumericData::kBoolean, 0);
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        t.setWritable(false);
        levels = n.create("levels", "lvs", MFnNumericData::kLong, 1);
        activeLevel = n.create("activeLevel", "alv", MFnNumericData::kLong, 0);
        targets = n.create("targets", "tgs", MFnNumericData::kLong, 0);
        mixTargets = n.create("mixTargets", "mxs", MFnNumericData::kLong, 0);
        groups = n.create("groups", "grs", MFnNumericData::kLong, 0);
        for (MObject* a : {&commnad, &execute, &execute0, &param0, &param2, &lead, &followers, &multiSculpt,
                           &showTextures, &outputGeom, &levels, &activeLevel, &targets, &mixTargets, &groups}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    int get(const MObject& a) { return MPlug(thisMObject(), a).asInt(); }
    void put(const MObject& a, int v) { MPlug(thisMObject(), a).setValue(v); }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override {
        const MString name = plug.partialName();
        if (name == "ex" || name == "ex0" || name == "shtx") {
            const int code = name == "shtx" ? -1 : get(commnad);
            writes.push_back({this->name().asChar(), code, plug.partialName().asChar(), plug.asInt(), get(param0)});
            switch (code) {
            case 90: put(param0, get(levels)); break;
            case 91: put(param0, get(activeLevel)); break;
            case 19: put(param0, get(targets)); break;
            case 219: put(param0, get(mixTargets)); break;
            case 45: put(param0, get(groups)); break;
            case 22: put(targets, get(targets) + 1); break;
            case 220: put(mixTargets, get(mixTargets) + 1); break;
            case 49: put(groups, get(groups) + 1); break;
            default: break;
            }
        }
        return MPxNode::setDependentsDirty(plug, affected);
    }
};
inline std::vector<ProtocolWrite> ProtocolNode::writes;
inline MObject ProtocolNode::commnad, ProtocolNode::execute, ProtocolNode::execute0, ProtocolNode::param0,
    ProtocolNode::param2, ProtocolNode::lead, ProtocolNode::followers, ProtocolNode::multiSculpt,
    ProtocolNode::showTextures, ProtocolNode::outputGeom, ProtocolNode::levels, ProtocolNode::activeLevel, ProtocolNode::targets,
    ProtocolNode::mixTargets, ProtocolNode::groups;

// ----------------------------------------------------------------------------- the sessions

inline void registerCommands(reze::Commands& commands) {
    ASSERT_TRUE(commands.registerCommand("MorvekSculpt", MorvekSculptCmd::creator, MorvekSculptCmd::newSyntax, false,
                                         nullptr));
    ASSERT_TRUE(commands.registerCommand("MorvekStroke", MorvekStrokeCmd::creator, nullptr, false, nullptr));
    ASSERT_TRUE(commands.registerCommand("MorvekSubdivs", MorvekSubdivsCmd::creator, MorvekSubdivsCmd::newSyntax,
                                         false, nullptr));
    ASSERT_TRUE(commands.registerCommand("MorvekFollow", MorvekFollowCmd::creator, MorvekFollowCmd::newSyntax, false,
                                         nullptr));
}

// The real sculpt node type and the four commands from the linked library, the tool's context
// command and the main node command as stand-ins.
struct Linked : sculpttest::Registered {
    void SetUp() override {
        Registered::SetUp();
        reze::Commands& c = s.host().commands();
        registerCommands(c);
        ASSERT_TRUE(c.registerCommand("MorvekToolContext", ToolContextCommandDouble::creator, nullptr, true, nullptr));
        ASSERT_TRUE(c.registerCommand("Morvek", MainCommandDouble::creator, nullptr, false, nullptr));
        MainCommandDouble::calls.clear();
        MainCommandDouble::withUVs.clear();
        ToolContextCommandDouble::last = nullptr;
    }
    void TearDown() override { SetCurrentToolContext(nullptr); }
    // The MEL texts run since the journal was last cleared, in order.
    std::vector<std::string> melRun() { return s.lines(reze::testing::Line::kMel); }
    std::string currentTool() { return run("currentCtx"); }
};

// The recording node registered as "MorvekND", and the four commands from the linked library.
struct Recorded : shelltest::Session {
    void SetUp() override {
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, ProtocolNode::creator,
                                                      ProtocolNode::initialize, MPxNode::kDependNode, api, base,
                                                      nullptr));
        registerCommands(s.host().commands());
        ProtocolNode::writes.clear();
    }
    // The trigger writes one node saw.
    static std::vector<ProtocolWrite> writesOf(const std::string& node) {
        std::vector<ProtocolWrite> out;
        for (const ProtocolWrite& w : ProtocolNode::writes)
            if (w.node == node) out.push_back(w);
        return out;
    }
};

}  // namespace sculptcmdtest
