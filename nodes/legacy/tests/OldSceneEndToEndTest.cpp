// An old scene as a user meets it: a legacy node with a named target imported from a sculpted mesh
// and keyed on its phoneme track, saved by this host in a binary scene (the node's state written by
// its owned saved-state value), opened again (the scene callbacks restore the legacy node and replace
// it by a sculpt node) and played; the mesh it deforms looks the same before and after the
// conversion, and the sculpt node holds the legacy node's targets.
#include <fstream>
#include <reze/MVector.h>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

namespace {

struct OldScene : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() {}");
    }
    std::vector<std::string> ofType(const std::string& type) {
        std::vector<std::string> names;
        s.melArray("ls -type " + type, names);
        return names;
    }
    // The legacy node "old" on the cube "box" (moved away from the origin), playing with the scene's
    // time, and target 3 imported from a second cube whose vertex 4 is moved by kLift (not along
    // its normal), keyed at frame 1: the target stores the lift in the surface's frames, and the
    // node must turn it back to this same lift when it plays.
    void keyedLift() {
        run("polyCube -n box; deformer -type Morvek -n old box; setAttr box.translateX 2;"
            "connectAttr time1.outTime old.inTime");
        rest = points("boxShape");
        ASSERT_EQ(rest.length(), 8u);
        run("polyCube -n lifted; createNode tweak -n tw; connectAttr liftedShape.outMesh tw.input[0].inputGeometry;"
            "setAttr tw.vlist[0].vertex[4] " + std::to_string(kLift.x) + " " + std::to_string(kLift.y) + " " +
            std::to_string(kLift.z) + "; connectAttr tw.outputGeometry[0] old.param2;"
            "setAttr old.param0 3; setAttr old.commnad 16; setAttr old.execute 1;"
            "disconnectAttr tw.outputGeometry[0] old.param2; delete lifted tw");
        run("setAttr old.param0 3; setAttr old.param1 1; setAttr old.commnad 11; setAttr old.execute 1");
    }
    // The rest shape moved by `by`, with the lift on vertex 4.
    MPointArray liftedRest(const MVector& by = MVector()) const {
        MPointArray p(rest);
        for (unsigned int i = 0; i < p.length(); ++i) p[i] += by;
        p[4] += kLift;
        return p;
    }
    static void expectPoints(const MPointArray& got, const MPointArray& want, const char* what) {
        ASSERT_EQ(got.length(), want.length()) << what;
        for (unsigned int i = 0; i < want.length(); ++i)
            EXPECT_TRUE(got[i].isEquivalent(want[i], 1e-5))
                << what << " " << i << ": " << got[i].x << " " << got[i].y << " " << got[i].z;
    }
    const MVector kLift{0.3, 0.5, 0.1};
    MPointArray rest;

    // Plays the legacy node at frame 1 and answers the mesh it deforms, checked to carry the lift.
    MPointArray playLegacy() {
        run("currentTime 2; currentTime 1");
        const MPointArray played = points("boxShape");
        expectPoints(played, liftedRest(), "legacy");
        return played;
    }
    // Saves the scene in the test folder under `file`, starts a new one, and answers the path.
    std::string saveAndClose(const std::string& file) {
        const std::string scene = shelltest::tempDir() + "/" + file;
        run("file -rename \"" + scene + "\"; file -save; file -new -force");
        return scene;
    }
    // Opens a saved scene, lets its callbacks run, and answers the one sculpt node that replaced
    // the legacy node (empty, with a failure, when the conversion did not leave exactly one).
    std::string openConverted(const std::string& scene) {
        run("file -open \"" + scene + "\"");
        s.pump();
        EXPECT_TRUE(ofType("Morvek").empty());
        const std::vector<std::string> converted = ofType("MorvekND");
        EXPECT_EQ(converted.size(), 1u);
        return converted.size() == 1 ? converted[0] : std::string();
    }

    // Runs a code on a node and answers its param0 (or param2 when `text`).
    std::string answer(const std::string& node, int code, int index, bool text = false) {
        run("setAttr " + node + ".param0 " + std::to_string(index) + "; setAttr " + node + ".commnad " +
            std::to_string(code) + "; setAttr " + node + ".execute 1");
        return run("getAttr " + node + (text ? ".param2" : ".param0"));
    }
};

}  // namespace

TEST_F(OldScene, ConvertedNodeDeformsAsTheLegacyNodeDid) {
    keyedLift();
    run("setAttr old.param0 3; setAttr -type \"string\" old.param2 \"kept name\";"
        "setAttr old.commnad 8; setAttr old.execute 1");
    const std::string targets = answer("old", 19, 0);
    ASSERT_NE(targets, "0");
    ASSERT_EQ(answer("old", 7, 3, true), "kept name");
    // The saved-state value the node's editing codes leave: it writes the node when the scene is.
    run("setAttr old.commnad 27; setAttr old.execute 1");
    const MPointArray played = playLegacy();

    const std::string scene = saveAndClose("old_scene.rzb");
    s.clearJournal();
    const std::string converted = openConverted(scene);
    ASSERT_FALSE(converted.empty());
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    EXPECT_EQ(answer(converted, 19, 0), targets);
    EXPECT_EQ(answer(converted, 7, 3, true), "kept name");

    run("currentTime 2; currentTime 1");
    expectPoints(points("boxShape"), played, "converted");
}

// The node plays its target through frames from its first evaluation on, so an input change of the
// same topology (the whole cage moved) does not change how the target looks.
TEST_F(OldScene, LegacyNodePlaysAlikeBeforeAndAfterAnInputChange) {
    keyedLift();
    run("currentTime 2; currentTime 1");
    expectPoints(points("boxShape"), liftedRest(), "first play");
    std::string moves;
    for (int i = 0; i < 8; ++i) moves += "setAttr tweak1.vlist[0].vertex[" + std::to_string(i) + "] 0 0 0.25; ";
    // Played at another time in between, so that the tracks are evaluated again on the moved cage.
    run(moves + "currentTime 2");
    points("boxShape");
    run("currentTime 1");
    expectPoints(points("boxShape"), liftedRest(MVector(0, 0, 0.25)), "moved input");
}

// A mesh an import left connected to the node's parameter plug does not keep the node's state out of
// the conversion, and the file an earlier conversion left behind is not taken for it.
TEST_F(OldScene, AConnectedParameterPlugDoesNotLoseTheNodesState) {
    keyedLift();
    run("setAttr old.param0 3; setAttr -type \"string\" old.param2 \"kept name\";"
        "setAttr old.commnad 8; setAttr old.execute 1; setAttr old.commnad 27; setAttr old.execute 1");
    run("polyCube -n spare; connectAttr spareShape.outMesh old.param2");
    const MPointArray played = playLegacy();
    const std::string scene = saveAndClose("old_scene_plugged.rzb");
    {
        std::ofstream stale(run("internalVar -userTmpDir") + "conversion.mvk", std::ios::binary);
        stale << "the state of another node";
    }
    const std::string converted = openConverted(scene);
    ASSERT_FALSE(converted.empty());
    EXPECT_EQ(answer(converted, 7, 3, true), "kept name");
    run("currentTime 2; currentTime 1");
    expectPoints(points("boxShape"), played, "converted");
}

// Every keyed track and group of the legacy node, not only its mix tracks, has its curve on the
// sculpt node that replaces it, so the host's key edits reach their keys, in the converted scene
// saved and opened again too: a cut key no longer plays and its undo plays it again, and a key cut
// from the corrective track or the group is gone.
TEST_F(OldScene, ConvertedTracksTakeKeyEditsOnTheirCurves) {
    run("global proc MorvekUpdateGrpButtons() {} global proc MorvekUpdateGrpSwatches() {}");
    keyedLift();
    // A corrective sculpt keyed at frame 8 on a corrective track of its own; a group of target 3
    // keyed at frame 10.
    run("currentTime 8; setAttr old.commnad 168; setAttr old.execute 1;"
        "setAttr old.commnad 46; setAttr old.execute0 1;"
        "setAttr old.param0 0; setAttr old.param1 3; setAttr old.commnad 49; setAttr old.execute 1;"
        "setKeyframe -t 10 -v 0.0003207326510229064 old.groupTracks[0];"
        "setAttr old.commnad 27; setAttr old.execute 1");
    // Converted, then saved and opened again as the sculpt node's scene.
    ASSERT_FALSE(openConverted(saveAndClose("old_scene_keyed.rzb")).empty());
    const std::string n = openConverted(saveAndClose("old_scene_keyed_converted.rzb"));
    ASSERT_FALSE(n.empty());
    ASSERT_EQ(run("keyframe -q -tc " + n + ".subTracks[0]"), "1");
    ASSERT_EQ(run("keyframe -q -tc " + n + ".subTracks[1]"), "8");
    ASSERT_EQ(run("keyframe -q -tc " + n + ".groupTracks[0]"), "10");
    run("cutKey -t 10 " + n + ".groupTracks[0]");
    EXPECT_EQ(run("select -r " + n + "; MorvekGroups -q -haskeys 0"), "0");

    run("cutKey -t 1 " + n + ".subTracks[0]");
    run("currentTime 2; currentTime 1");
    expectPoints(points("boxShape"), rest, "cut");
    run("undo");
    run("currentTime 2; currentTime 1");
    expectPoints(points("boxShape"), liftedRest(), "cut undone");

    run("cutKey -t 8 " + n + ".subTracks[1]");
    // Activating the corrective track writes its curve again from its key list.
    run("setAttr " + n + ".param0 1; setAttr " + n + ".commnad 41; setAttr " + n + ".execute 1");
    EXPECT_EQ(run("keyframe -q -kc " + n + ".subTracks[1]"), "0");
}
