// The scene callbacks as a user meets them through file operations: save, open, reference,
// import and new, with sculpt nodes whose protocol plugs a probe listens to.
#include <string>
#include <vector>
#include "commands/tests/SceneHooksFixture.h"

using namespace hookstest;
using reze::testing::Line;

namespace {

using Log = std::vector<std::string>;

struct SceneCallbacks : Hooks {
    // "box" feeding sculpt node "n" (probed), whose output feeds "outShape".
    void boxScene() {
        run("polyCube -n box; createNode mesh -n outShape");
        probedNode("n");
        run("connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh");
    }
    std::string save(const std::string& name) {
        const std::string file = path(name);
        run("file -rename \"" + file + "\"; file -save");
        return file;
    }
    std::string source(const std::string& plug) {
        MPlugArray from;
        MFnDependencyNode(obj(plug.substr(0, plug.find('.')))).findPlug(plug.substr(plug.find('.') + 1).c_str())
            .connectedTo(from, true, false);
        return from.length() == 1 ? std::string(from[0].name().asChar()) : std::string();
    }
    // The MEL lines run so far that begin with the text.
    Log melStarting(const std::string& text) {
        Log out;
        for (const std::string& l : s.lines(Line::kMel))
            if (l.compare(0, text.size(), text) == 0) out.push_back(l);
        return out;
    }
};

}  // namespace

// A save is framed by the save operation (28, value 2) and the release of the filled value (30,
// value 3) on every sculpt node; a legacy node left in the scene gets its own two (25 and 27), or
// an ASCII scene would hold none of its state.
TEST_F(SceneCallbacks, SaveFramesTheWriteWithSaveAndRelease) {
    boxScene();
    probedLegacyNode("old");
    CodeProbe::log.clear();
    save("framed.rza");
    EXPECT_EQ(CodeProbe::log, (Log{"n_p:28/2", "n_p:30/3"}));
    EXPECT_EQ(LegacyProbe::log, (Log{"old:25", "old:27"}));
    // The state was written into the node before the file was.
    EXPECT_NE(readFile(path("framed.rza")).find("versionInt"), std::string::npos);
}

// Opening restores every sculpt node (29, value 1), plugs an unconnected pre-deformation input
// from the upstream mesh's world mesh, leaves a connected one alone, invalidates the swatches
// once and queues the two time commands for idle.
TEST_F(SceneCallbacks, OpenRestoresAndPlugsThePreDeformationInput) {
    boxScene();
    probedNode("m");
    run("polySphere -n ball; connectAttr ballShape.outMesh m.inputGeom;"
        "connectAttr boxShape.worldMesh[0] m.inputGeomPreDef");
    const std::string file = save("opened.rza");
    run("file -new -force");
    CodeProbe::log.clear();
    s.clearJournal();
    const int before = invalidations();
    run("file -open \"" + file + "\"");
    EXPECT_EQ(CodeProbe::log, (Log{"n_p:29/1", "m_p:29/1"}));
    EXPECT_EQ(source("n.inputGeomPreDef"), "boxShape.worldMesh[0]");
    EXPECT_EQ(source("m.inputGeomPreDef"), "boxShape.worldMesh[0]");
    EXPECT_EQ(invalidations(), before + 1);
    EXPECT_TRUE(melStarting("currentTime").empty());
    s.pump();
    EXPECT_EQ(melStarting("currentTime"), (Log{"currentTime 1", "currentTime 0"}));
}

// The opened scene's nodes evaluate at another frame and back once the host is idle, and back is
// the frame the scene was saved at, where the opened scene stands (the work window reads the
// time after the idle work): 18 by way of 1, 1 by way of 0. An import keeps the scene's own frame.
TEST_F(SceneCallbacks, TheIdleTimeStepsComeBackToTheSavedFrame) {
    boxScene();
    struct Row {
        const char* saved;
        Log steps;
    } rows[] = {
        {"18", {"currentTime 1", "currentTime 18"}},
        {"1", {"currentTime 0", "currentTime 1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.saved);
        run(std::string("currentTime ") + r.saved);
        const std::string file = save(std::string("timed") + r.saved + ".rzb");
        run("file -new -force; currentTime 3");
        s.pump();
        run("file -open \"" + file + "\"");
        EXPECT_EQ(run("currentTime -q"), r.saved);
        s.clearJournal();
        s.pump();
        EXPECT_EQ(melStarting("currentTime"), r.steps);
        EXPECT_EQ(run("currentTime -q"), r.saved);
    }
    run("file -new -force; currentTime 7");
    run("file -import \"" + path("timed18.rzb") + "\"");
    s.pump();
    EXPECT_EQ(run("currentTime -q"), "7");
}

// The restore of an opened sculpt node puts back render hooks that the scene lacks.
TEST_F(SceneCallbacks, RestoreAddsTheRenderHooks) {
    boxScene();
    MFnDependencyNode(obj("outShape")).findPlug("outMesh").asMObject();
    run("setAttr -type \"string\" defaultRenderGlobals.preMel \"print 1\"");
    const std::string file = save("hooked.rza");
    run("file -new -force; file -open \"" + file + "\"");
    EXPECT_EQ(run("getAttr defaultRenderGlobals.preMel"), "print 1;MorvekRender -preRender;");
}

// With a skin cluster upstream, the pre-deformation input comes from its first output.
TEST_F(SceneCallbacks, OpenPlugsThePreDeformationInputFromTheSkinCluster) {
    run("polyCube -n box; createNode skinCluster -n skin; createNode mesh -n outShape");
    probedNode("n");
    run("connectAttr boxShape.outMesh skin.input[0].inputGeometry; connectAttr skin.outputGeometry[0] n.inputGeom;"
        "connectAttr n.outputGeom outShape.inMesh");
    const std::string file = save("skinned.rza");
    run("file -new -force; file -open \"" + file + "\"");
    EXPECT_EQ(source("n.inputGeomPreDef"), "skin.outputGeometry[0]");
}

// A reference runs the post-load work; an import runs it and then the post-import rebuild (33)
// on every sculpt node, those already there included, and queues the time commands twice.
TEST_F(SceneCallbacks, ReferenceRestoresAndImportAlsoRebuilds) {
    boxScene();
    const std::string file = save("brought.rza");
    run("file -new -force");
    probedNode("here");

    CodeProbe::log.clear();
    run("file -reference \"" + file + "\"");
    Log log = CodeProbe::log;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "here_p:29/1");
    EXPECT_NE(log[1].find(":29/1"), std::string::npos) << log[1];

    run("file -new -force");
    probedNode("here");
    CodeProbe::log.clear();
    s.pump();
    s.clearJournal();
    const int before = invalidations();
    run("file -import \"" + file + "\"");
    log = CodeProbe::log;
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "here_p:29/1");
    EXPECT_NE(log[1].find(":29/1"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "here_p:33/1");
    EXPECT_NE(log[3].find(":33/1"), std::string::npos) << log[3];
    EXPECT_EQ(invalidations(), before + 1);
    s.pump();
    EXPECT_EQ(melStarting("currentTime"), (Log{"currentTime 1", "currentTime 0", "currentTime 1", "currentTime 0"}));
}

// A new scene invalidates the swatch files and sends nothing.
TEST_F(SceneCallbacks, NewSceneInvalidatesTheSwatches) {
    const int before = invalidations();
    run("file -new -force");
    EXPECT_EQ(invalidations(), before + 1);
    EXPECT_TRUE(CodeProbe::log.empty());
}

// The callbacks go with the module: after an unload a save reaches no node.
TEST_F(SceneCallbacks, UnloadRemovesTheCallbacks) {
    ASSERT_TRUE(s.unloadPlugin("Morvek")) << s.lastError();
    const int before = invalidations();
    run("file -new -force");
    EXPECT_EQ(invalidations(), before);
}
