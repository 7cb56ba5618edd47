// The render hooks: the MorvekRender command and its fixed order, the render globals' MEL hooks
// written through plugs, a render of the stand-in running them around the picture, and the
// material hook on new "groupParts" nodes.
#include <string>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MFnMesh.h>
#include "commands/MorvekRenderHooks.h"
#include "commands/tests/SceneHooksFixture.h"
#include "testing/ViewEvents.h"

using namespace hookstest;
using reze::testing::Line;

namespace {

using Log = std::vector<std::string>;

struct RenderHooks : Hooks {
    std::string globals(const char* attr) { return run(std::string("getAttr defaultRenderGlobals.") + attr); }
    // A new "groupParts" node, made the way a modelling step makes one: the selection stays.
    void addGroupParts() {
        MDGModifier m;
        m.createNode("groupParts");
        ASSERT_TRUE(m.doIt());
    }
    void setGlobals(const char* attr, const std::string& value) {
        MFnDependencyNode(obj("defaultRenderGlobals")).findPlug(attr).setValue(MString(value.c_str()));
    }
};

}  // namespace

// Whatever order the flags come in, the pre-render, pre-frame and post-render operations run in
// that order, each through "execute" with its own value; no flag runs nothing.
TEST_F(RenderHooks, FlagsRunInTheirFixedOrder) {
    probedNode("n");
    run("MorvekRender -por -prf -prr");
    EXPECT_EQ(CodeProbe::log, (Log{"n_p:113/100", "n_p:251/100", "n_p:114/200"}));
    CodeProbe::log.clear();
    run("MorvekRender -postRender");
    run("MorvekRender");
    EXPECT_EQ(CodeProbe::log, (Log{"n_p:114/200"}));

    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekRender -nope"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekRenderCmd: can not parse arguments")) << s.lastError();
}

// Each hook is added once as an entry of its own; an entry is present only when it is equal to a
// ';'-separated part of the text, so a leading blank makes it absent. Entries already there stay.
TEST_F(RenderHooks, HooksAreAddedAsEntriesOfTheirOwn) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "MorvekRender -preRender;"},
        {"MorvekRender -preRender", "MorvekRender -preRender"},
        {"print 1;MorvekRender -preRender;print 2", "print 1;MorvekRender -preRender;print 2"},
        {" MorvekRender -preRender", " MorvekRender -preRender;MorvekRender -preRender;"},
        {"MorvekRender -preRender ", "MorvekRender -preRender ;MorvekRender -preRender;"},
        {"print 1", "print 1;MorvekRender -preRender;"},
        {"print 1;", "print 1;MorvekRender -preRender;"},
    };
    for (const Case& c : cases) {
        setGlobals("preMel", c.before);
        AddRenderGlobalsHooks();
        EXPECT_EQ(globals("preMel"), c.after) << "'" << c.before << "'";
        AddRenderGlobalsHooks();
        EXPECT_EQ(globals("preMel"), c.after) << "added twice from '" << c.before << "'";
    }
    setGlobals("preRenderMel", "");
    setGlobals("postMel", "");
    AddRenderGlobalsHooks();
    EXPECT_EQ(globals("preRenderMel"), "MorvekRender -preRenderFrame;");
    EXPECT_EQ(globals("postMel"), "MorvekRender -postRender;");
}

// Hook texts come from the scene and are never run by the plug-in: a scene whose hook is made to
// end a MEL string and start a command of its own keeps its text, with the entry added behind it.
TEST_F(RenderHooks, SceneHookTextIsNeverRun) {
    const std::string hostile = "\"; createNode transform -n injected; \"";
    setGlobals("preMel", hostile);
    const std::string file = path("hostile_hooks.rza");
    run("file -rename \"" + file + "\"; file -save; file -new -force; file -open \"" + file + "\"");
    AddRenderGlobalsHooks();
    EXPECT_TRUE(obj("injected").isNull());
    EXPECT_EQ(globals("preMel"), hostile + ";MorvekRender -preRender;");
}

// The module fills the sculpt node's render-globals service at load: the node's first
// evaluation writes the hooks, and a render of the stand-in then reaches the node through the
// software-render messages and through each hook, in order around the picture.
TEST_F(RenderHooks, FirstEvaluationAddsTheHooksThatARenderRuns) {
    run("polyCube -n box; createNode mesh -n outShape");
    probedNode("n");
    run("connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh");
    MFnDependencyNode(obj("outShape")).findPlug("outMesh").asMObject();
    EXPECT_EQ(globals("preMel"), "MorvekRender -preRender;");
    EXPECT_EQ(globals("preRenderMel"), "MorvekRender -preRenderFrame;");
    EXPECT_EQ(globals("postMel"), "MorvekRender -postRender;");

    CodeProbe::log.clear();
    run("render -x 32 -y 24 -f \"" + path("hooks_render.png") + "\"");
    EXPECT_EQ(CodeProbe::log,
              (Log{"n_p:113/100", "n_p:113/100", "n_p:251/100", "n_p:114/200", "n_p:114/200"}));
}

// A mouse press outside a sculpt session puts back the hooks that were taken out of the render
// globals.
TEST_F(RenderHooks, MousePressPutsBackRemovedHooks) {
    run("polyCube -n box; createNode mesh -n outShape; createNode MorvekND -n n;"
        "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh");
    MFnDependencyNode(obj("outShape")).findPlug("outMesh").asMObject();   // installs the node's watcher
    setGlobals("preMel", "");
    ASSERT_TRUE(reze::testing::sendMouse(reze::testing::Mouse::Press, 10, 10));
    reze::testing::sendMouse(reze::testing::Mouse::Release, 10, 10);
    EXPECT_EQ(globals("preMel"), "MorvekRender -preRender;");
}

// A new "groupParts" node reads the preferences again; with the rehash preference off nothing
// else happens, with it on the current sculpt node's materials are rehashed on idle, by name.
TEST_F(RenderHooks, GroupPartsRehashFollowsThePreference) {
    run("polyCube -n box; createNode mesh -n outShape; createNode MorvekND -n n; createNode groupParts -n gp");
    run("connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom gp.inputGeometry;"
        "connectAttr gp.outputGeometry outShape.inMesh; select -r outShape");
    s.pump();
    s.clearJournal();
    addGroupParts();
    s.pump();
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekGetRehashMtlsPref"));
    EXPECT_EQ(run("rehashed"), "");

    run("global proc int MorvekGetRehashMtlsPref() { return 1; }");
    addGroupParts();
    EXPECT_EQ(run("rehashed"), "");   // queued, not run at once
    s.pump();
    EXPECT_EQ(run("rehashed"), "n;");
}

// Interactively the node puts out its render level; between the pre-render and the post-render
// hook a node with "forceRenderTopLevel" on puts out its top level instead.
TEST(RenderLevel, PreAndPostRenderSwitchToTheTopLevelAndBack) {
    shelltest::Environment env;
    reze::testing::HostSession::Options options;
    options.interactive = true;
    reze::testing::HostSession s(options);
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    auto run = [&](const std::string& mel) { EXPECT_TRUE(s.mel(mel)) << mel << "\n" << s.lastError(); };
    run("global proc MorvekUpdateSubdivLevelsList() {}");
    run("polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
        "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
        "connectAttr time1.outTime n.inTime");
    auto vertices = [] {
        MObject mesh = MFnDependencyNode(obj("outShape")).findPlug("outMesh").asMObject();
        return MFnMesh(mesh).numVertices();
    };
    const int base = vertices();
    for (int i = 0; i < 3; ++i) run("setAttr n.commnad 97; setAttr n.execute0 99");
    const int viewport = vertices();
    run("MorvekRender -prr");
    const int top = vertices();
    run("MorvekRender -por");
    EXPECT_EQ(viewport, base);
    EXPECT_GT(top, base);
    EXPECT_EQ(vertices(), viewport);
}
