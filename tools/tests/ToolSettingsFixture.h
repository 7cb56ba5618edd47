#pragma once
// Sessions for the sculpt tool's settings and its context command. A protocol node of the sculpt
// node's type keeps every (code, trigger, value) write the tool sends and answers its questions
// the way the sculpt node would: counts and names, a pattern selection that a second click on
// the same pattern clears, an active reference image that a second request clears. Two probe
// locators stand for the stencil and the reference-image locators; their command writes go into
// the same record, so that one list shows the order of node and locator requests.
#include <string>
#include <vector>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxLocatorNode.h>
#include "tools/tests/SculptToolFixture.h"
#include "ui/Views.h"

namespace toolsettingstest {

using sculpttooltest::Write;

inline std::vector<Write>& record() {
    static std::vector<Write> writes;
    return writes;
}

// The answers: a count query answers ten times its code, a name query "<code>/<index>".
inline bool isCountCode(int code) { return code == 19 || code == 145 || code == 219 || code == 77 || code == 122 || code == 167; }
inline bool isNameCode(int code) {
    return code == 7 || code == 135 || code == 223 || code == 84 || code == 87 || code == 123 || code == 170;
}

struct ProtocolNode : MPxNode {
    static MObject commnad, execute, execute0, param0, param2, stencilCbk, refimageCbk, outputGeom, patternMode,
        sculptMode, falloff, falloff2, affectTexture, affectTexStencil, showTextures, texChannel, colorAsAlpha,
        useStencil, vertexPaintColor;
    static int selectedPattern, activeImage;

    static void* creator() { return new ProtocolNode; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnTypedAttribute t;
        commnad = n.create("commnad", "cmd", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        execute0 = n.create("execute0", "ex0", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        param2 = t.create("param2", "p2", MFnData::kString);
        stencilCbk = n.create("stencilCbk", "scb", MFnNumericData::kLong, 0);
        refimageCbk = n.create("refimageCbk", "rcb", MFnNumericData::kLong, 0);
        patternMode = n.create("patternMode", "pmod", MFnNumericData::kLong, 0);
        sculptMode = n.create("sculptMode", "sm", MFnNumericData::kLong, 0);
        falloff = MRampAttribute::createCurveRamp("falloff", "fl");
        falloff2 = MRampAttribute::createCurveRamp("falloff2", "fl2");
        affectTexture = n.create("affectTexture", "atx", MFnNumericData::kBoolean, 0);
        affectTexStencil = n.create("affectTexStencil", "ats", MFnNumericData::kBoolean, 0);
        showTextures = n.create("showTextures", "stx", MFnNumericData::kBoolean, 0);
        texChannel = n.create("texChannel", "tch", MFnNumericData::kLong, 1);
        colorAsAlpha = n.create("colorAsAlpha", "caa", MFnNumericData::kBoolean, 0);
        useStencil = n.create("useStencil", "ust", MFnNumericData::kBoolean, 0);
        // A single float where the sculpt node has a colour compound.
        vertexPaintColor = n.create("vertexPaintColor", "vpc", MFnNumericData::kFloat, 0);
        outputGeom = t.create("outputGeom", "og", MFnData::kMesh);
        t.setWritable(false);
        for (MObject* a : {&commnad, &execute, &execute0, &param0, &param2, &stencilCbk, &refimageCbk, &patternMode,
                           &sculptMode, &falloff, &falloff2, &affectTexture, &affectTexStencil, &showTextures,
                           &texChannel, &colorAsAlpha, &useStencil, &vertexPaintColor, &outputGeom}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    MPlug plug(const MObject& a) { return MPlug(thisMObject(), a); }
    MStatus setDependentsDirty(const MPlug& p, MPlugArray& affected) override {
        const MString name = p.partialName();
        if (name == "ex" || name == "ex0") {
            const int code = plug(commnad).asInt();
            const int index = plug(param0).asInt();
            record().push_back({code, name.asChar(), p.asInt()});
            if (isCountCode(code)) plug(param0).setValue(code * 10);
            if (isNameCode(code)) plug(param2).setValue(MString((std::to_string(code) + "/" + std::to_string(index)).c_str()));
            if (code == 82) selectedPattern = selectedPattern == index ? -1 : index;
            if (code == 83) plug(param0).setValue(selectedPattern);
            if (code == 168) plug(param0).setValue(index == 1 ? 0 : 1);
            if (code == 172) plug(param0).setValue(activeImage);
            if (code == 173) activeImage = activeImage == index ? -1 : index;
        }
        return MPxNode::setDependentsDirty(p, affected);
    }
};
inline MObject ProtocolNode::commnad, ProtocolNode::execute, ProtocolNode::execute0, ProtocolNode::param0,
    ProtocolNode::param2, ProtocolNode::stencilCbk, ProtocolNode::refimageCbk, ProtocolNode::outputGeom,
    ProtocolNode::patternMode, ProtocolNode::sculptMode, ProtocolNode::falloff, ProtocolNode::falloff2,
    ProtocolNode::affectTexture, ProtocolNode::affectTexStencil, ProtocolNode::showTextures, ProtocolNode::texChannel,
    ProtocolNode::colorAsAlpha, ProtocolNode::useStencil, ProtocolNode::vertexPaintColor;
inline int ProtocolNode::selectedPattern = -1;
inline int ProtocolNode::activeImage = -1;

// A locator whose command writes land in the record with the trigger named after the locator.
template <int Tag>
struct ProbeLocator : MPxLocatorNode {
    static MObject callback, command, execute;
    static const char* label() { return Tag == 0 ? "stencil" : "refimage"; }
    static void* creator() { return new ProbeLocator; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        callback = n.create("callback", "cbk", MFnNumericData::kLong, 0);
        command = n.create("command", "cm", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        for (MObject* a : {&callback, &command, &execute}) {
            MStatus st = addAttribute(*a);
            if (!st) return st;
        }
        return MStatus::kSuccess;
    }
    MStatus setDependentsDirty(const MPlug& p, MPlugArray& affected) override {
        if (p.partialName() == "ex")
            record().push_back({MPlug(thisMObject(), command).asInt(), label(), p.asInt()});
        return MPxLocatorNode::setDependentsDirty(p, affected);
    }
};
template <int Tag>
inline MObject ProbeLocator<Tag>::callback;
template <int Tag>
inline MObject ProbeLocator<Tag>::command;
template <int Tag>
inline MObject ProbeLocator<Tag>::execute;

// Counts the view redraws while it lives.
struct RedrawCounter {
    int count = 0;
    size_t slot;
    RedrawCounter() {
        reze::Ui& ui = reze::Ui::get();
        slot = ui.drawers.size();
        ui.drawers.push_back([this](reze::View&) { ++count; });
    }
    ~RedrawCounter() {
        reze::Ui& ui = reze::Ui::get();
        ui.drawers.erase(ui.drawers.begin() + long(slot));
    }
};

// The protocol node "rec" behind the selected mesh "recMesh", the tool current on it, the probe
// locators registered and the record cleared.
struct ProtocolSession : sculpttooltest::ToolSession {
    void SetUp() override {
        reze::Graph& g = s.host().graph();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("MorvekND", MorvekTypeIds::kSculptNode, ProtocolNode::creator,
                                       ProtocolNode::initialize, MPxNode::kDependNode, api, base, nullptr));
        const char* locatorBase = reze::baseTypeFor(MPxNode::kLocatorNode, &api);
        ASSERT_TRUE(g.registerNodeType("morvekStencil", MorvekTypeIds::kStencilLocator, ProbeLocator<0>::creator,
                                       ProbeLocator<0>::initialize, MPxNode::kLocatorNode, api, locatorBase, nullptr));
        ASSERT_TRUE(g.registerNodeType("morvekRefImage", MorvekTypeIds::kRefImageLocator, ProbeLocator<1>::creator,
                                       ProbeLocator<1>::initialize, MPxNode::kLocatorNode, api, locatorBase, nullptr));
        makeTool();
        run("createNode MorvekND -n rec; createNode transform -n recT; createNode mesh -n recMesh -p recT");
        run("connectAttr rec.outputGeom recMesh.inMesh; select -r recMesh");
        run("setToolTo MorvekToolContext1");
        ASSERT_NE(tool(), nullptr);
        ASSERT_FALSE(tool()->node.isNull());
        ProtocolNode::selectedPattern = -1;
        ProtocolNode::activeImage = -1;
        record().clear();
    }
    // The record without the brush-image refresh's own requests (the second falloff curve, the
    // brush image), which many settings end with.
    std::vector<Write> requests() const {
        std::vector<Write> out;
        for (const Write& w : record())
            if (w.code != 112 && w.code != 217 && w.code != 218) out.push_back(w);
        return out;
    }
    std::string edit(const std::string& flags) { return run("MorvekToolContext -e " + flags + " MorvekToolContext1"); }
    std::string query(const std::string& flags) { return run("MorvekToolContext -q " + flags + " MorvekToolContext1"); }
};

}  // namespace toolsettingstest
