#pragma once
// Sessions for the scene callbacks, the render hooks and the legacy conversion: the module loaded
// as a user loads it, with two node types of the test's own registered beside it.
// - "codeProbe" listens to a sculpt node's "commnad" and "execute" through connections and logs
//   every operation the node is sent, as "<probe>:<code>/<trigger value>".
// - "legacyProbe" listens to a legacy node's "commnad", "execute" and "execute0" through
//   connections and logs every operation the node is sent, as "<legacy node>:<code>"; it answers
//   the node-file export by writing the bytes the test gives it into the file the node is given.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPlugArray.h>
#include <reze/MPxNode.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "plugin/tests/ShellFixture.h"

namespace hookstest {

inline MObject obj(const std::string& name) {
    MSelectionList sel;
    MObject o;
    if (sel.add(name.c_str())) sel.getDependNode(0, o);
    return o;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CodeProbe : MPxNode {
    static MObject code, trigger;
    static std::vector<std::string> log;
    static void* creator() { return new CodeProbe; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        code = n.create("code", "cd", MFnNumericData::kInt, 0);
        trigger = n.create("trigger", "tg", MFnNumericData::kInt, 0);
        addAttribute(code);
        return addAttribute(trigger);
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray&) override {
        MFnDependencyNode fn(thisMObject());
        // A trigger still at 0 is a connection being made, not an operation.
        if (plug.attribute() == trigger && fn.findPlug("trigger").asInt() != 0) {
            log.push_back(std::string(fn.name().asChar()) + ":" + std::to_string(fn.findPlug("code").asInt()) + "/" +
                          std::to_string(fn.findPlug("trigger").asInt()));
        }
        return MStatus::kSuccess;
    }
};
inline MObject CodeProbe::code, CodeProbe::trigger;
inline std::vector<std::string> CodeProbe::log;

struct LegacyProbe : MPxNode {
    static MObject code, trigger, trigger0;
    static std::vector<std::string> log;      // "<legacy node>:<code>"
    static std::string exportBytes;           // what the node-file export writes
    static void* creator() { return new LegacyProbe; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        code = n.create("code", "cd", MFnNumericData::kInt, 0);
        trigger = n.create("trigger", "tg", MFnNumericData::kInt, 0);
        trigger0 = n.create("trigger0", "tg0", MFnNumericData::kInt, 0);
        for (MObject* a : {&code, &trigger, &trigger0}) addAttribute(*a);
        return MStatus::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray&) override {
        if (plug.attribute() != trigger && plug.attribute() != trigger0) return MStatus::kSuccess;
        MFnDependencyNode fn(thisMObject());
        // A trigger still at 0 is a connection being made, not an operation.
        if (fn.findPlug(plug.attribute() == trigger ? "trigger" : "trigger0").asInt() == 0) return MStatus::kSuccess;
        MPlugArray from;
        fn.findPlug("code").connectedTo(from, true, false);
        if (from.length() != 1) return MStatus::kSuccess;
        MFnDependencyNode legacy(from[0].node());
        const int c = fn.findPlug("code").asInt();
        log.push_back(std::string(legacy.name().asChar()) + ":" + std::to_string(c));
        if (c == 29) {
            std::ofstream out(legacy.findPlug("param2").asString().asChar(), std::ios::binary);
            out << exportBytes;
        }
        return MStatus::kSuccess;
    }
};
inline MObject LegacyProbe::code, LegacyProbe::trigger, LegacyProbe::trigger0;
inline std::vector<std::string> LegacyProbe::log;
inline std::string LegacyProbe::exportBytes;

// MEL procedures of the UI scripts that the callbacks run, as counters the tests read.
inline const char* uiStubs() {
    return "global int $gInvalidations = 0; global string $gRehashed[];"
           "global proc MorvekInvalidateSwatchFiles() { global int $gInvalidations; $gInvalidations++; }"
           "global proc morvekRehasMaterials(string $n) { global string $gRehashed[];"
           " $gRehashed[size($gRehashed)] = $n; }"
           "global proc int invalidations() { global int $gInvalidations; return $gInvalidations; }"
           "global proc string rehashed() { global string $gRehashed[]; string $r = \"\";"
           " for ($s in $gRehashed) $r = $r + $s + \";\"; return $r; }";
}

struct Hooks : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        reze::Graph& g = s.host().graph();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("codeProbe", 0x7f4701, CodeProbe::creator, CodeProbe::initialize,
                                       MPxNode::kDependNode, api, base, nullptr));
        ASSERT_TRUE(g.registerNodeType("legacyProbe", 0x7f4702, LegacyProbe::creator, LegacyProbe::initialize,
                                       MPxNode::kDependNode, api, base, nullptr));
        CodeProbe::log.clear();
        LegacyProbe::log.clear();
        LegacyProbe::exportBytes.clear();
        run(uiStubs());
    }
    // A sculpt node "name" with a probe "name_p" on its protocol plugs.
    void probedNode(const std::string& name) {
        run("createNode MorvekND -n " + name + "; createNode codeProbe -n " + name + "_p");
        run("connectAttr " + name + ".commnad " + name + "_p.code; connectAttr " + name + ".execute " + name +
            "_p.trigger");
    }
    // A legacy node "name" (the module's own type) with a probe "name_lp" on its protocol plugs.
    void probedLegacyNode(const std::string& name) {
        run("createNode Morvek -n " + name + "; createNode legacyProbe -n " + name + "_lp");
        run("connectAttr " + name + ".commnad " + name + "_lp.code; connectAttr " + name + ".execute " + name +
            "_lp.trigger; connectAttr " + name + ".execute0 " + name + "_lp.trigger0");
    }
    std::string path(const std::string& file) { return shelltest::tempDir() + "/" + file; }
    int invalidations() { return std::stoi(run("invalidations")); }
};

}  // namespace hookstest
