// Operations whose undo or redo gave back other than what the user had, each on a small scene:
// the undo gives back what was there before and the redo what was there after, on every node the
// operation reached, and nothing false is said.
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>
#include "commands/tests/CommandFixture.h"
#include "commands/MorvekSubdivsCmd.h"
#include "commands/NodeState.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "commands/tests/TrackCurvesCheck.h"
#include "commands/tests/ToolSessionFixture.h"
#include "plugin/tests/ShellFixture.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KPoseTarget.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "testing/ViewEvents.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KMorphDelta.h"

namespace {

using DorvantaSDK::KColorDelta;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KPoseTarget;
using DorvantaSDK::eSpaceObject;
using DorvantaSDK::eSpaceTangent;

struct SweepFaults : shelltest::Loaded {
    std::string n;
    // A follower of the node, when the test gives it one, and a follower of that follower.
    std::string f, last;

    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc MorvekUpdatePartsList() {} global proc MorvekUpdatePoseSwatches() {}");
    }
    std::string on(const std::string& mel) { return run(playtest::onNode(mel, n)); }
    // Code `code` written by a script: "param0", the code, then `value` into "execute".
    static std::string code(int code, int param0, int value = 1) {
        return "setAttr $n.param0 " + std::to_string(param0) + "; setAttr $n.commnad " + std::to_string(code) +
               "; setAttr $n.execute " + std::to_string(value) + ";";
    }
    // The curve driving element `i` of the node's mix tracks ("" when none does).
    std::string mixCurve(int i) { return on("listConnections -s 1 -d 0 $n.mixTracks[" + std::to_string(i) + "]"); }
    // Mix targets 0 and 1 keyed at frames 6 and 12, the first one's curve then deleted by hand; the
    // keys of the second.
    std::vector<std::string> firstMixCurveDeleted(const std::string& keyedTargets) {
        on(keyedTargets);
        EXPECT_NE(mixCurve(1), "");
        on("delete `listConnections -s 1 -d 0 $n.mixTracks[0]`; select -r $n;");
        EXPECT_EQ(mixCurve(0), "");
        return keysOf(n + ".mixTracks[1]");
    }
    // `mel`, a code given target 1 that clears its keys, clears them, is undone and redone whole,
    // and leaves target 0 as the user left it.
    void secondMixTargetsKeysCleared(const std::string& mel, const std::vector<std::string>& keys1) {
        s.clearJournal();
        undoRedoShow(mel);
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        EXPECT_EQ(keysOf(n + ".mixTracks[1]"), std::vector<std::string>{});
        run("undo");
        EXPECT_EQ(keysOf(n + ".mixTracks[1]"), keys1);
        EXPECT_EQ(mixCurve(0), "");
    }

    // A tweaked copy of the sphere with `vertex` raised, named "raise<vertex>".
    std::string raised(int vertex) {
        const std::string m = "raise" + std::to_string(vertex);
        return "polySphere -n " + m + "src -r 1 -sx 12 -sy 8; createNode tweak -n " + m + "; connectAttr " + m +
               "srcShape.outMesh " + m + ".input[0].inputGeometry; setAttr " + m + ".vlist[0].vertex[" +
               std::to_string(vertex) + "] 0.1 0.4 -0.2;";
    }

    // A 12 x 8 sphere whose upper half the skull weighs and whose lower half the jaw, the jaw
    // turning about x from 0 degrees at frame 0 to 20 at frame 24; a sculpt node with a target
    // raised at vertex 20, a pose of that shape stored at the open jaw and a second level.
    void build() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(playtest::kRig);
        n = run("Morvek -create -node head");
        ASSERT_FALSE(n.empty());
        playtest::pulledPoints(s, "head");
        on("select -r $n; MorvekNeutral -l 0;" + raised(20) +
           "connectAttr -f raise20.outputGeometry[0] $n.param2; setAttr $n.param0 2; setAttr $n.commnad 16;"
           "setAttr $n.execute 1; disconnectAttr raise20.outputGeometry[0] $n.param2;");
        // The pose: target 2's shape at the open jaw, the work area emptied again.
        on("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 2;"
           "setAttr $n.sculptMode 0; setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -l 0;"
           "setAttr $n.commnad 1; setAttr $n.execute 1; MorvekTarget -d 5;");
        on("select -r $n; MorvekSubdivs -newsubdiv; currentTime 12; select -r $n;");
    }

    // A bare sculpt node on the sphere "head", at frame 0.
    void bare() {
        run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run("Morvek -create -node head");
        ASSERT_FALSE(n.empty());
    }
    // The keyed frames of a plug's curve, then their values.
    std::vector<std::string> keysOf(const std::string& plug) {
        std::vector<std::string> keys, values;
        s.melArray("keyframe -q -tc " + plug, keys);
        s.melArray("keyframe -q -vc " + plug, values);
        keys.insert(keys.end(), values.begin(), values.end());
        return keys;
    }

    // How far the head's points lie from `want`, and where.
    std::string off(const std::vector<MPoint>& want) {
        const std::vector<MPoint> now = playtest::pulledPoints(s, "head");
        if (now.size() != want.size()) return std::to_string(now.size()) + " points against " + std::to_string(want.size());
        size_t at = 0;
        const double d = playtest::apart(now, want, at);
        return d > 1e-5 ? std::to_string(d) + " off at vertex " + std::to_string(at) : "";
    }
    // Where the curves of the node and its follower part from their track lists ("" when nowhere).
    std::string parted() {
        std::string out;
        for (const std::string& node : {n, f, last})
            if (!node.empty()) out += trackcurves::parted(sculpttest::obj(node));
        return out;
    }
    // Runs `mel`; the frame shown and the state of the node (and its follower) after its undo
    // are those before, and after its redo those after; no curve parts from the track lists
    // that did not before.
    void undoRedoShow(const std::string& mel) {
        std::vector<MObject> nodes{sculpttest::obj(n)};
        for (const std::string& node : {f, last})
            if (!node.empty()) nodes.push_back(sculpttest::obj(node));
        auto capture = [&nodes] {
            std::vector<NodeState> states;
            for (const MObject& node : nodes) states.push_back(NodeState::capture(node));
            return states;
        };
        auto difference = [&nodes, &capture](const std::vector<NodeState>& want) {
            const std::vector<NodeState> now = capture();
            for (size_t i = 0; i < nodes.size(); ++i)
                if (const std::string d = NodeState::difference(want[i], now[i]); !d.empty()) return d;
            return std::string();
        };
        const std::vector<MPoint> before = playtest::pulledPoints(s, "head");
        const std::vector<NodeState> was = capture();
        // A curve the user took off a keyed track before is no parting the operation made.
        const std::string partedBefore = parted();
        auto newlyParted = [&] { return trackcurves::newlyParted(parted(), partedBefore); };
        on(mel);
        EXPECT_EQ(newlyParted(), "") << "after " << mel;
        const std::vector<MPoint> after = playtest::pulledPoints(s, "head");
        const std::vector<NodeState> done = capture();
        run("undo");
        EXPECT_EQ(off(before), "") << "after the undo of " << mel;
        EXPECT_EQ(difference(was), "") << "after the undo of " << mel;
        EXPECT_EQ(newlyParted(), "") << "after the undo of " << mel;
        run("redo");
        EXPECT_EQ(off(after), "") << "after the redo of " << mel;
        EXPECT_EQ(difference(done), "") << "after the redo of " << mel;
        EXPECT_EQ(newlyParted(), "") << "after the redo of " << mel;
    }
};

// A track deleted on a lead goes from each follower that holds one at its place, and from no
// other: a follower with fewer tracks is left as it is, and nothing is said. One undo gives every
// node its track back.
TEST_F(SweepFaults, ATrackDeletedOnALeadGoesOnlyFromFollowersThatHoldIt) {
    run("polySphere -n head -r 1 -sx 12 -sy 8; polySphere -n few -r 1 -sx 12 -sy 8; polySphere -n all -r 1 -sx 12 -sy 8;");
    n = run("Morvek -create -node head");
    const std::string few = run("Morvek -create -node few");
    // The follower that joins before the lead's new track gets one of its own; the other not.
    const std::string all = run("Morvek -create -node all");
    run("select -r " + all + "; MorvekFollow -c " + n + "; select -r " + n + "; MorvekTracks -nt 1;");
    run("select -r " + few + "; MorvekFollow -c " + n + ";");
    // Asked outside the undo queue, so that the selection made for it is no entry of its own.
    auto tracks = [&](const std::string& node) {
        int count = -1;
        MGlobal::executeCommand(("select -r " + node + "; MorvekTracks -q -tl").c_str(), count, false, false);
        return count;
    };
    const int lead = tracks(n), withFew = tracks(few), withAll = tracks(all);
    ASSERT_EQ(withAll, lead);
    ASSERT_EQ(withFew, lead - 1);

    s.clearJournal();
    run("select -r " + n + "; MorvekTracks -dt " + std::to_string(lead - 1));
    EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lines(reze::testing::Line::kError)[0];
    EXPECT_EQ(tracks(n), lead - 1);
    EXPECT_EQ(tracks(all), withAll - 1);
    EXPECT_EQ(tracks(few), withFew);
    run("undo");
    EXPECT_EQ(tracks(n), lead);
    EXPECT_EQ(tracks(all), withAll);
    EXPECT_EQ(tracks(few), withFew);
}

// A target loaded at a frame past the keys shows as loaded until the time changes: a corrective
// keyed there, then undone, leaves that frame as it was, whatever evaluates the node in between.
TEST_F(SweepFaults, ACorrectiveKeyedOverALoadIsUndoneToTheLoad) {
    build();
    on("currentTime 30; select -r $n; MorvekTarget -d 2;");
    const std::vector<MPoint> loaded = playtest::pulledPoints(s, "head");
    // An evaluation at the same time, for another reason than a time change.
    on("setAttr $n.param3 0");
    EXPECT_EQ(off(loaded), "") << "evaluated again at the frame of the load";
    undoRedoShow("MorvekFlexor -kf");
}

// The input mesh replaced under a node with a pose part: the part's mask and the pose driver are
// made again over the new mesh, and undo and redo give each back as it was.
TEST_F(SweepFaults, AnInputMeshReplacedUnderAPosePartIsUndoneAndRedone) {
    build();
    on("select -r $n; MorvekPoseParts -a \"upper,skull\"; MorvekTarget -d 2;");
    undoRedoShow("Morvek -fixTopo raise20src");
}

// The same in an interactive session, where the node puts out its top level only in a render.
struct SweepFaultsInteractive : SweepFaults {
    void SetUp() override {
        s.host().interactive = true;
        SweepFaults::SetUp();
    }
};

// A written output-level setting has the node read its input again at the level it gives (the
// same level too): the sculpt object the node holds, and saves, is made again. Its undo gives the
// node back as it was, the levels its object held with it, and its redo as the write left it. The
// smoothing switches beside it change nothing until a level is added.
TEST_F(SweepFaultsInteractive, ALevelSettingIsUndoneToTheNodeAsItWas) {
    for (const char* mel : {"MorvekSubdivs -frt 1", "MorvekSubdivs -frt 0", "MorvekSubdivs -ol 1",
                            "MorvekSubdivs -sg 0", "MorvekSubdivs -sc 1", "MorvekSubdivs -su 1"}) {
        build();
        // A level added, taken back and added again in one go: the redo gives back the sculpt
        // object as the level left it, with levels the base level shown does not use.
        on("select -r $n; MorvekSubdivs -newsubdiv; undo; redo; select -r $n;");
        undoRedoShow(mel);
    }
}

// A node file read over a lead whose tracks and groups are not the file's: element i of
// "subTracks" belongs to track i and of "groupTracks" to group i, so the tracks and groups the read
// replaces take their curves with them (as a deleted track's goes), and every track and group read
// with keys has its curve; on the follower too. One undo gives back every curve where it was, one
// redo the read again.
TEST_F(SweepFaults, ANodeFileReadOverALeadLeavesEachCurveOnATrackItHolds) {
    const std::string file = shelltest::tempDir() + "/sweepFaultsTracks.mvn";
    const struct {
        const char* name;
        const char* beforeExport;   // on the lead, keyed on track 0 at frame 0
        const char* afterExport;
    } kCases[] = {
        // A second track keyed and a new group, which the file holds neither of.
        {"the file holds fewer", "",
         "MorvekTracks -nt 1; MorvekTracks -ac 1; MorvekTarget -keyframe 2 12; MorvekGroups -ng;"
         "setKeyframe -t 6 -v 0.5 $n.groupTracks[0];"},
        // The file's second track is keyed; the lead's went, with its curve.
        {"the file holds more", "MorvekTracks -nt 1; MorvekTracks -ac 1; MorvekTarget -keyframe 2 12;",
         "MorvekTracks -dt 1;"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        f.clear();
        build();
        on(std::string("select -r $n; MorvekTarget -keyframe 2 0;") + c.beforeExport + "Morvek -exportFile \"" + file + "\";");
        run("polySphere -n other -r 1 -sx 12 -sy 8;");
        f = run("Morvek -create -node other");
        run("select -r " + f + "; MorvekFollow -c " + n + ";");
        on(std::string("select -r $n;") + c.afterExport);
        ASSERT_EQ(parted(), "");
        undoRedoShow("select -r $n; Morvek -importFile \"" + file + "\"");
    }
}

// The input mesh replaced under a node with a pose part, where the sculpt object still holds the
// input as it was before the frame moved to 12 (in an interactive session a time change does not
// read the input again) and the part's
// highlight shows over the painted colours, so that the output is made from the object: the undo
// builds the object again from that older input, not from the input now, and shows the highlight
// again.
TEST_F(SweepFaultsInteractive, AnInputMeshReplacedUnderAPosePartIsUndoneAndRedone) {
    build();
    on("select -r $n; MorvekPoseParts -a \"upper,skull\"; MorvekTarget -d 2;");
    undoRedoShow("Morvek -fixTopo raise20src");
}

// In a sculpt session the node's content can not be kept: the replacement of the input mesh says
// that it cannot be undone, and makes no entry that an undo would pass over.
TEST_F(SweepFaultsInteractive, AnInputMeshReplacedInASculptSessionSaysItCannotBeUndone) {
    build();
    on("select -r $n; if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext MorvekToolContext1;"
       "setToolTo MorvekToolContext1;");
    s.clearJournal();
    on("Morvek -fixTopo raise20src");
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning,
                      "MorvekCmd: " + n + ": the input mesh is replaced during a sculpt session; this cannot be undone."));
    s.clearJournal();
    run("undo");
    EXPECT_FALSE(s.saw(reze::testing::Line::kInfo, "Undo: Morvek -fixTopo"));
    run("setToolTo selectSuperContext;");
}

// Strokes no target holds, made through the sculpt tool, go with the old mesh: the replacement
// says so, its one undo gives them back and its redo takes them away again.
TEST(SweepFaultsStrokes, AnInputMeshReplacedOverStrokesNoTargetHoldsIsUndoneWithThem) {
    const std::string out = shelltest::rezebatchOutput(
        "-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" + commandtest::uiStubs() +
        "global proc report(string $tag) {" SHELLTEST_HEAD_REPORT_LINES "}" SHELLTEST_SCULPTED_HEAD
        "polySphere -n other -r 1 -sx 16 -sy 12; select -r $n; report(\"before\"); Morvek -fixTopo other;"
        "report(\"after\"); undo; report(\"undone\"); redo; report(\"redone\");'");
    std::map<std::string, std::string> r = shelltest::taggedReports(out);
    ASSERT_EQ(r.count("redone"), 1u) << out;
    EXPECT_NE(out.find("MorvekNode2: MorvekND1: the new input mesh replaces the sculpt no target holds; undo brings it back."),
              std::string::npos)
        << out;
    EXPECT_NE(r["after"], r["before"]) << out;
    EXPECT_EQ(r["undone"], r["before"]) << out;
    EXPECT_EQ(r["redone"], r["after"]) << out;
}

// A pose part added plays at once: the frame shown is the one the node plays once the time leaves
// and comes back, the pose weighed by the part's joints through the part's mask. The highlight of
// the active parts, which is no part of the content, shows again over the colours an undo or redo
// reads back. Undo and redo give back the frame and the colours exactly.
TEST_F(SweepFaults, APosePartAddedPlaysAtOnceAndItsUndoAndRedoAreExact) {
    build();
    on("currentTime 24; setAttr $n.hiActiveParts 1;");
    const MObject node = sculpttest::obj(n);
    auto colours = [&] {
        std::vector<KPoint3> out;
        const KColorDelta* c = NodeState::engineOf(node)->GetColorDelta();
        for (int v = 0; c && !c->IsColorsEmpty() && v < c->GetVertCount(0); ++v) out.push_back(c->GetColorAt(v, 0));
        return out;
    };
    const std::vector<MPoint> before = playtest::pulledPoints(s, "head");
    const std::vector<KPoint3> painted = colours();
    // The skull's part leaves out the pose raised on the jaw's side.
    on("select -r $n; MorvekPoseParts -a \"upper,skull\"");
    const std::vector<MPoint> after = playtest::pulledPoints(s, "head");
    const std::vector<KPoint3> highlighted = colours();
    EXPECT_NE(off(before), "") << "the part changed nothing shown";
    EXPECT_TRUE(highlighted != painted) << "no highlight shown";
    on("currentTime 12; currentTime 24;");
    EXPECT_EQ(off(after), "") << "the frame played again differs from the one shown when the part was added";

    for (const char* step : {"undo", "redo"}) {
        run(step);
        const bool undone = std::string(step) == "undo";
        size_t at = 0;
        EXPECT_EQ(playtest::apart(playtest::pulledPoints(s, "head"), undone ? before : after, at), 0.0)
            << "after the " << step << ", at vertex " << at;
        EXPECT_TRUE(colours() == (undone ? painted : highlighted)) << "the colours after the " << step;
    }
}

// The pose space names the space the poses are kept in, which the evaluation and a read take them
// to be in: a change carries each pose into it by its rest shape (the frame plays as before,
// nothing is said), a pose stored in a sculpt session as well as one stored outside, and the redo
// reads back the poses the change left, not ones converted again by the read. A value naming the
// space the poses are in already says so and changes nothing.
TEST_F(SweepFaults, APoseSpaceChangeCarriesThePosesAndItsRedoIsExact) {
    build();
    const MObject node = sculpttest::obj(n);
    auto pose = [&] { return NodeState::engineOf(node)->GetPoses()[0]; };
    using reze::testing::Line;
    auto saidNothing = [&] {
        EXPECT_TRUE(s.lines(Line::kWarning).empty()) << s.lines(Line::kWarning)[0];
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    };
    on("currentTime 24;");
    ASSERT_TRUE(pose()->HasDeltas());
    const std::vector<MPoint> posed = playtest::pulledPoints(s, "head");
    size_t at = 0;
    // The pose build() stored in a sculpt session.
    s.clearJournal();
    on("select -r $n; MorvekPose -s 2");
    saidNothing();
    EXPECT_EQ(pose()->GetSpace(), eSpaceTangent);
    EXPECT_LT(playtest::apart(playtest::pulledPoints(s, "head"), posed, at), 1e-5) << "at vertex " << at;
    on("select -r $n; MorvekPose -s 1");
    EXPECT_EQ(pose()->GetSpace(), eSpaceObject);

    // Stored again outside a session, the pose takes the rest shape and keeps its offsets.
    on("select -r $n; MorvekTarget -d 2; MorvekPose -l 0; MorvekTarget -d 5; currentTime 12; currentTime 24;");
    ASSERT_TRUE(pose()->HasDeltas());
    s.clearJournal();
    on("select -r $n; MorvekPose -s 2");
    saidNothing();
    EXPECT_EQ(pose()->GetSpace(), eSpaceTangent);
    EXPECT_LT(playtest::apart(playtest::pulledPoints(s, "head"), posed, at), 1e-4) << "at vertex " << at;
    const NodeState carried = NodeState::capture(node);
    run("undo");
    EXPECT_EQ(pose()->GetSpace(), eSpaceObject);
    run("redo");
    playtest::pulledPoints(s, "head");
    EXPECT_EQ(NodeState::difference(carried, NodeState::capture(node)), "");

    s.clearJournal();
    on("select -r $n; MorvekPose -s 2");
    EXPECT_TRUE(s.saw(Line::kWarning, "Target already in specified space."));
    playtest::pulledPoints(s, "head");
    EXPECT_EQ(NodeState::difference(carried, NodeState::capture(node)), "");
}

}  // namespace

using reze::testing::Line;

// Reconnecting a group's or a track's curve. A curve that drives the element already is left as it
// is, and nothing is said; one taken off the element is made again and holds the keys the node
// plays, in one undo entry; an element that another node drives can take no curve, and that is
// said. The same on either command.
TEST_F(SweepFaults, ACurveIsReconnectedOnlyWhereNoneDrivesTheElement) {
    struct Row {
        const char* mel;
        const char* element;
        const char* refusal;
    } rows[] = {
        {"MorvekGroups -rc 0", "groupTracks[0]", "MorvekGroupsCmd: can not create animation node for group track\n"},
        {"MorvekTracks -rc 0", "subTracks[0]", "MorvekTracksCmd: can not create animation node for sub track."},
    };
    bare();
    // A keyed track (targets 1 and 0) and a keyed group (the pad points (0.5, 0.25) and (0.25, -0.5)).
    on("select -r $n; MorvekTracks -nt 1; setKeyframe -t 4 -v 1 $n.subTracks[0]; setKeyframe -t 20 -v 0 $n.subTracks[0];"
       "setKeyframe -t 6 -v 1.1920931752840147e-07 $n.groupTracks[0];"
       "setKeyframe -t 30 -v -3.051758523042736e-05 $n.groupTracks[0]; select -r $n;");
    auto complaints = [&] {
        std::vector<std::string> out = s.lines(Line::kWarning), errors = s.lines(Line::kError);
        out.insert(out.end(), errors.begin(), errors.end());
        return out;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mel);
        const std::string plug = n + "." + r.element;
        const std::string curve = run("listConnections -s 1 -d 0 " + plug);
        const std::vector<std::string> keys = keysOf(plug);
        ASSERT_FALSE(curve.empty());
        ASSERT_EQ(keys.size(), 4u);

        const NodeState was = NodeState::capture(sculpttest::obj(n));
        s.clearJournal();
        run(r.mel);
        EXPECT_EQ(complaints(), std::vector<std::string>{}) << "with the curve connected";
        EXPECT_EQ(run("listConnections -s 1 -d 0 " + plug), curve);
        EXPECT_EQ(NodeState::difference(was, NodeState::capture(sculpttest::obj(n))), "");

        run("disconnectAttr " + curve + ".output " + plug);
        // The elements the array holds: the undo leaves none behind that was not there.
        const std::string array = std::string(r.element).substr(0, std::string(r.element).find('['));
        const std::string elements = run("getAttr -size " + n + "." + array);
        s.clearJournal();
        undoRedoShow("select -r $n;" + std::string(r.mel));
        EXPECT_EQ(complaints(), std::vector<std::string>{}) << "with the curve taken off";
        const std::string made = run("listConnections -s 1 -d 0 " + plug);
        EXPECT_FALSE(made.empty());
        EXPECT_NE(made, curve);
        EXPECT_EQ(keysOf(plug), keys);
        run("undo");
        EXPECT_EQ(run("listConnections -s 1 -d 0 " + plug), "");
        EXPECT_EQ(run("getAttr -size " + n + "." + array), elements);
        run("redo");
        EXPECT_EQ(run("listConnections -s 1 -d 0 " + plug), made);
    }
    // An element another node drives (of a track or group the node holds, whose curve the user
    // deleted).
    on("select -r $n; MorvekTracks -nt 1; MorvekTracks -nt 1; MorvekTracks -nt 1;"
       "delete `listConnections -s 1 -d 0 $n.subTracks[3]`; MorvekGroups -ng; MorvekGroups -ng; MorvekGroups -ng;"
       "delete `listConnections -s 1 -d 0 $n.groupTracks[3]`;");
    run("polyCube -n driver; connectAttr driver.tx " + n + ".groupTracks[3]; connectAttr driver.ty " + n +
        ".subTracks[3]; select -r " + n);
    for (const Row& r : rows) {
        s.clearJournal();
        std::string mel = r.mel;
        mel.back() = '3';
        run(mel);
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{r.refusal});
    }
}

// A group's keys deleted, or its curve written again, where the curve was taken off: the node gives
// its element a curve again (also the legacy node, which the group command does not find), and
// one undo gives back what there was.
TEST_F(SweepFaults, AGroupCurveTakenOffIsMadeAgainByTheNodesCodes) {
    bare();
    on("select -r $n; setKeyframe -t 6 -v 0.5 $n.groupTracks[0]; setKeyframe -t 30 -v 0.25 $n.groupTracks[0];");
    on("disconnectAttr `listConnections -s 1 -d 0 -p 1 $n.groupTracks[0]` $n.groupTracks[0]; select -r $n;");
    s.clearJournal();
    undoRedoShow("MorvekGroups -dk 0");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    EXPECT_FALSE(on("listConnections -s 1 -d 0 $n.groupTracks[0]").empty());

    const std::string legacy = run("polySphere -n old -r 1 -sx 12 -sy 8; MorvekNew -geometry old -isdeformer");
    ASSERT_FALSE(legacy.empty());
    const std::string code = "setAttr " + legacy + ".param0 0; setAttr " + legacy + ".commnad ";
    run(code + "170; setAttr " + legacy + ".execute 1; setKeyframe -t 6 -v 0.5 " + legacy + ".groupTracks[0];");
    n = legacy;
    for (const char* c : {"57", "62"}) {
        SCOPED_TRACE(c);
        on("disconnectAttr `listConnections -s 1 -d 0 -p 1 $n.groupTracks[0]` $n.groupTracks[0]");
        s.clearJournal();
        undoRedoShow(code + c + "; setAttr $n.execute 1");
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        EXPECT_FALSE(on("listConnections -s 1 -d 0 $n.groupTracks[0]").empty());
    }
}

namespace {

// A track deleted through a lead whose follower holds fewer tracks, after the user deleted the curve
// of an earlier track that had no keys: each later track's curve follows its track down one
// element on every node that holds the track, the deleted track's curve goes, and nothing else
// moves. One undo gives back every curve where it was, one redo the delete again.
TEST_F(SweepFaults, ATrackDeletedThroughALeadTakesItsOwnCurveOnEveryNode) {
    build();
    run("polySphere -n other -r 1 -sx 12 -sy 8;");
    f = run("Morvek -create -node other");
    on("select -r $n; MorvekTarget -keyframe 2 0; MorvekTracks -nt 1; MorvekTracks -nt 1;");
    run("select -r " + f + "; MorvekFollow -c " + n + ";");
    on("select -r $n; MorvekTracks -nt 1; MorvekTracks -ac 3; MorvekTarget -keyframe 2 12;");
    const std::string last = on("listConnections -s 1 -d 0 $n.subTracks[3]");
    ASSERT_NE(last, "");
    on("delete `listConnections -s 1 -d 0 $n.subTracks[1]`;");
    ASSERT_EQ(parted(), "");
    undoRedoShow("select -r $n; MorvekTracks -dt 2");
    EXPECT_EQ(on("listConnections -s 1 -d 0 $n.subTracks[2]"), last);
}

}  // namespace

// The query of the group curves to show gives each group whose element has no curve one, holding
// the keys the group plays, in one undo entry: its undo deletes exactly the curves it made and its
// redo brings them back on their elements. Element i is group i's whatever other elements the
// array holds: with group 0's curve deleted by the user, the later groups' curves are listed as
// theirs and nothing is said. A query that makes nothing takes no entry.
TEST_F(SweepFaults, TheCurvesTheGroupCurveQueryMakesAreOneUndoEntry) {
    bare();
    // Three groups, each with its curve; group 0 keyed at the pad points (0.5, 0.25) and (0.25, -0.5).
    on("select -r $n; MorvekGroups -ng; MorvekGroups -ng; setAttr $n.groupsActive 1;"
       "setKeyframe -t 6 -v 1.1920931752840147e-07 $n.groupTracks[0];"
       "setKeyframe -t 30 -v -3.051758523042736e-05 $n.groupTracks[0];");
    ASSERT_EQ(on("select -r $n; MorvekGroups -q -to"), "3");
    auto curveOf = [&](int group) { return on("listConnections -s 1 -d 0 $n.groupTracks[" + std::to_string(group) + "]"); };
    const std::vector<std::string> keys0 = keysOf(n + ".groupTracks[0]");
    ASSERT_EQ(keys0.size(), 4u);
    const std::string curve1 = curveOf(1), curve2 = curveOf(2);
    ASSERT_FALSE(curve1.empty());
    ASSERT_FALSE(curve2.empty());
    on("delete `listConnections -s 1 -d 0 $n.groupTracks[0]`; select -r $n;");
    ASSERT_EQ(curveOf(0), "");

    s.clearJournal();
    undoRedoShow("select -r $n; MorvekGroups -q -as");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    const std::string made = curveOf(0);
    EXPECT_NE(made, "");
    EXPECT_EQ(keysOf(n + ".groupTracks[0]"), keys0);
    // Asked again with every curve there, the query makes nothing and takes no entry: the next
    // undo takes back the curve the first one made.
    std::vector<std::string> listed;
    s.melArray("MorvekGroups -q -as", listed);
    EXPECT_EQ(listed, (std::vector<std::string>{made, curve1, curve2}));
    run("undo");
    EXPECT_EQ(curveOf(0), "");
    EXPECT_EQ(curveOf(1), curve1);
    EXPECT_EQ(curveOf(2), curve2);
    EXPECT_EQ(run("objExists " + made), "0");
}

// A mix target deleted after the user deleted an earlier target's curve: the curve that goes is the
// deleted target's own (on its element), though no connection stands at its place among the
// connections any more, and the earlier element stays as the user left it. No error is said, and
// one undo gives back every curve where it was, one redo the delete again.
TEST_F(SweepFaults, AMixTargetDeletedAfterAnEarlierCurveWentTakesItsOwnCurve) {
    bare();
    on("select -r $n; MorvekMixTarget -nt; MorvekMixTarget -nt; currentTime 6; select -r $n; MorvekMixTarget -k 0;"
       "currentTime 12; select -r $n; MorvekMixTarget -k 1;");
    auto curveOf = [&](int i) { return on("listConnections -s 1 -d 0 $n.mixTracks[" + std::to_string(i) + "]"); };
    const std::string second = curveOf(1);
    ASSERT_NE(second, "");
    on("delete `listConnections -s 1 -d 0 $n.mixTracks[0]`; select -r $n;");
    ASSERT_EQ(parted(), "");

    s.clearJournal();
    undoRedoShow("select -r $n; MorvekMixTarget -dt 1");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    EXPECT_EQ(curveOf(0), "");
    EXPECT_EQ(curveOf(1), "");
    EXPECT_EQ(run("objExists " + second), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "1");
    run("undo");
    EXPECT_EQ(curveOf(0), "");
    EXPECT_EQ(curveOf(1), second);
}

// Posing the scene joints from a corrective sculpt writes the joints' channels: the skull, turned
// since, takes the angle it had where the corrective was keyed, as it does when the corrective is
// loaded with its joints on. The undo gives the joints, the frame shown and the node back as they
// were, and the redo as the pose left them.
TEST_F(SweepFaults, JointsPosedFromACorrectiveAreUndoneAndRedone) {
    for (const char* mel : {"MorvekFlexor -j 0", "MorvekFlexor -d 0"}) {
        SCOPED_TRACE(mel);
        build();
        on("currentTime 30; select -r $n; MorvekTarget -d 2; MorvekFlexor -kf; currentTime 12; setAttr skull.ry 15;");
        const std::string turned = on("getAttr skull.ry");
        s.clearJournal();
        undoRedoShow(std::string("select -r $n; ") + mel);
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
        EXPECT_EQ(on("getAttr skull.ry"), "0");
        run("undo");
        EXPECT_EQ(on("getAttr skull.ry"), turned);
    }
}

namespace {

// A node file `path` with the rest shape of the first pose it holds taken out, as files written
// when a pose stored in a sculpt session kept none hold it; false when it holds no such pose.
bool dropFirstPoseRestShape(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto u32 = [&bytes](size_t i) {
        uint32_t v = 0;
        if (i + 4 <= bytes.size()) std::memcpy(&v, &bytes[i], 4);
        return v;
    };
    // An entry of the pose lists (a corrective sculpt holds a pose of its own), and the rest shape
    // member of the target inside it.
    const uint16_t kPose = 1606, kRestShape = 26;
    std::vector<uint16_t> open;
    // The byte count and the version word, then the stream: "007<", the chunks, '>'.
    for (size_t at = 12; at < bytes.size();) {
        const char c = bytes[at];
        if (c == '!' && at + 3 <= bytes.size()) {
            uint16_t tag = 0;
            std::memcpy(&tag, &bytes[at + 1], 2);
            if (tag == kRestShape && std::find(open.begin(), open.end(), kPose) != open.end() && bytes[at + 3] == '$') {
                // '!' tag, '$' byte count, the bytes, '*'.
                const uint32_t length = 1 + 2 + 1 + 4 + u32(at + 4) + 1;
                bytes.erase(at, length);
                const uint32_t size = u32(0) - length;
                std::memcpy(&bytes[0], &size, 4);
                std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
                return true;
            }
            open.push_back(tag);
            at += 3;
        } else if (c == '*') {
            if (!open.empty()) open.pop_back();
            at += 1;
        } else if (c == '@' || c == '#') {
            at += 5;
        } else if (c == '+') {
            at += 13;
        } else if (c == '~') {
            at += 17;
        } else if (c == '$' || c == '%') {
            at += 5 + u32(at + 1);
        } else {
            break;
        }
    }
    return false;
}

}  // namespace

// A pose that holds offsets but no rest shape to carry them by (read from a file written before
// poses stored in a sculpt session kept one) can not be carried into another space. The change is
// refused whole: the error says so, and the setting keeps naming the space every pose is in, which
// the evaluation, a save and a read take them to be in. Nothing changes, and the frame plays as
// before.
TEST_F(SweepFaults, APoseSpaceChangeIsRefusedWholeForAPoseWithoutRestShape) {
    const std::string file = shelltest::tempDir() + "/sweepFaultsNoRest.mvn";
    build();
    on("select -r $n; Morvek -exportFile \"" + file + "\";");
    ASSERT_TRUE(dropFirstPoseRestShape(file));
    on("select -r $n; Morvek -importFile \"" + file + "\"; currentTime 12; currentTime 24;");
    const MObject node = sculpttest::obj(n);
    const std::vector<MPoint> posed = playtest::pulledPoints(s, "head");
    const NodeState was = NodeState::capture(node);
    using reze::testing::Line;
    for (const char* mel : {"MorvekPose -s 2", "setAttr $n.psdSpace 2"}) {
        SCOPED_TRACE(mel);
        s.clearJournal();
        on(std::string("select -r $n;") + mel);
        EXPECT_TRUE(s.saw(Line::kError, "Can not convert target to specified space."));
        EXPECT_EQ(on("getAttr $n.psdSpace"), "1");
        EXPECT_EQ(off(posed), "");
        EXPECT_EQ(NodeState::difference(was, NodeState::capture(node)), "");
    }
}

// A pose stored with the sculpt tool up keeps the rest shape it plays on, as one stored with the
// tool down does: a change of the pose space carries it into it without a word, the frame plays as
// before, in the scene saved and opened again too, and the change is undone and redone exactly.
TEST_F(SweepFaultsInteractive, APoseStoredWithTheToolUpIsCarriedIntoAnotherSpace) {
    const std::string file = shelltest::tempDir() + "/sweepFaultsToolUp.rzb";
    using reze::testing::Line;
    build();
    // Target 2's shape loaded into the work area with the tool up at frame 24, the jaw open, and
    // stored there as pose 0.
    on("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 5;"
       "if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext MorvekToolContext1;"
       "setToolTo MorvekToolContext1; MorvekTarget -d 2; MorvekPose -l 0;"
       "setToolTo selectSuperContext; currentTime 12; currentTime 24;");
    const MObject node = sculpttest::obj(n);
    auto pose = [&] { return NodeState::engineOf(node)->GetPoses()[0]; };
    ASSERT_TRUE(pose()->HasDeltas());
    ASSERT_EQ(pose()->GetSpace(), eSpaceObject);
    const std::vector<MPoint> posed = playtest::pulledPoints(s, "head");

    s.clearJournal();
    undoRedoShow("select -r $n; MorvekPose -s 2");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_EQ(pose()->GetSpace(), eSpaceTangent);
    on("currentTime 12; currentTime 24;");
    EXPECT_EQ(off(posed), "") << "played in the new space";

    run("file -rename \"" + file + "\"; file -save;");
    run("file -f -open \"" + file + "\"; currentTime 12; currentTime 24;");
    EXPECT_EQ(off(posed), "") << "played in the scene opened again";
}

namespace {

// The output-level settings written by setAttr have the node make its sculpt object again at the
// level they give. One undo of the write gives back the node exactly as it was, its content as a
// save writes it included, and one redo the node as the write left it; the scene saved after the
// undo is the scene saved before, and opened again it plays the frame shown before.
struct LevelSettingWrites {
    // The first line where two scene files part, shortened ("" where they do not).
    static std::string firstDifference(const std::string& a, const std::string& b) {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        if (at == a.size() && at == b.size()) return "";
        const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        return "from byte " + std::to_string(at) + ": " + a.substr(line, 120) + "\nagainst\n" + b.substr(line, 120);
    }
    // A write, after a setup that has it change the value.
    struct Write {
        const char* setup;
        const char* mel;
    };
    static constexpr Write kWrites[] = {{"", "setAttr $n.numRenderSubdivLvls 1"},
                                        {"", "setAttr $n.forceRenderTopLevel 0"},
                                        {"setAttr $n.forceRenderTopLevel 0;", "setAttr $n.forceRenderTopLevel 1"}};

    // The write on the node `prepare` makes, through undoRedoShow; then, on the node made again,
    // the scene saved before the write against the scene saved after its undo, and each opened
    // again. A save has the next evaluation build the sculpt object again, so the scene before is
    // saved once the node has evaluated after a save.
    template <class Fixture>
    static void check(Fixture& t, const std::function<void()>& prepare, const Write& w) {
        SCOPED_TRACE(w.mel);
        prepare();
        t.on(w.setup);
        t.undoRedoShow(w.mel);

        prepare();
        t.on(w.setup);
        const std::string folder = shelltest::tempDir() + "/levelSettingWrites" + std::to_string(getpid());
        auto saved = [&](const char* name) {
            const std::string file = folder + name;
            t.run("file -rename \"" + file + "\"; file -save -type \"rezeAscii\"");
            std::ifstream in(file);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        auto reopened = [&](const char* name) {
            t.run("file -f -open \"" + folder + name + "\"");
            return playtest::pulledPoints(t.s, "head");
        };
        saved("Before.rza");
        playtest::pulledPoints(t.s, "head");
        const std::string scene = saved("Before.rza");
        t.on(w.mel);
        playtest::pulledPoints(t.s, "head");
        t.run("undo");
        EXPECT_EQ(firstDifference(scene, saved("Undone.rza")), "") << "the scene saved after the undo";
        const std::vector<MPoint> before = reopened("Before.rza");
        reopened("Undone.rza");
        EXPECT_EQ(t.off(before), "") << "the scene saved after the undo, opened again";
        for (const char* name : {"Before.rza", "Undone.rza"}) std::remove((folder + name).c_str());
    }
};

}  // namespace

// On the sculpt node with two levels and a sculpt, whose sculpt object holds levels the base
// level shown does not use (a level added, taken back and added again).
TEST_F(SweepFaultsInteractive, AnOutputLevelWrittenBySetAttrIsUndoneToTheNodeAsItWas) {
    for (const LevelSettingWrites::Write& w : LevelSettingWrites::kWrites)
        LevelSettingWrites::check(*this, [&] {
            build();
            on("select -r $n; MorvekSubdivs -newsubdiv; undo; redo; select -cl;");
        }, w);
}

// The same in a batch run, where the top-level switch decides the level put out.
TEST_F(SweepFaults, AnOutputLevelWrittenBySetAttrIsUndoneToTheNodeAsItWas) {
    for (const LevelSettingWrites::Write& w : LevelSettingWrites::kWrites) LevelSettingWrites::check(*this, [&] { build(); }, w);
}

// On the legacy node, with a sculpt loaded and a second level.
TEST_F(SweepFaultsInteractive, AnOutputLevelWrittenBySetAttrOnTheLegacyNodeIsUndoneToTheNodeAsItWas) {
    const std::string code = "setAttr $n.commnad ";
    for (const LevelSettingWrites::Write& w : LevelSettingWrites::kWrites)
        LevelSettingWrites::check(*this, [&] {
            run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
            n = run("MorvekNew -geometry head -isdeformer");
            ASSERT_FALSE(n.empty());
            on("connectAttr -f time1.outTime $n.inTime; getAttr head.vt[0]; setAttr $n.param0 0;" + code +
               "170; setAttr $n.execute 1;" + raised(20) +
               "connectAttr -f raise20.outputGeometry[0] $n.param2; setAttr $n.param0 2;" + code +
               "16; setAttr $n.execute 1; disconnectAttr raise20.outputGeometry[0] $n.param2;"
               "setAttr $n.param0 2;" + code + "10; setAttr $n.execute 1;");
            on(code + "92; setAttr $n.execute 1; undo; redo; select -cl;");
        }, w);
}

// A legacy deformer on the rigged sphere "head", its NEUTRAL taken from the input with the joints
// at rest.
struct SweepFaultsLegacy : SweepFaults {
    void legacy() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(playtest::kRig);
        n = run("MorvekNew -geometry head -isdeformer");
        ASSERT_FALSE(n.empty());
        on("connectAttr -f time1.outTime $n.inTime; select -cl;" + code(MorvekLegacyCode::eRebuildNeutralJoints, 0));
        playtest::pulledPoints(s, "head");
    }
};

// Mix target i is weighed by its own element of "mixTracks", whatever elements come before: once
// the user deleted the first target's curve (its element going with it), the weight, the keys and
// the codes given target 1 reach target 1's curve, and target 0 stays as the user left it. One
// undo gives back what was there, one redo the change again.
TEST_F(SweepFaults, AMixTargetsWeightAndKeysAreItsOwnAfterAnEarlierCurveWent) {
    bare();
    const std::vector<std::string> keys1 = firstMixCurveDeleted(
        "select -r $n; MorvekMixTarget -nt; MorvekMixTarget -nt; currentTime 6; select -r $n; MorvekMixTarget -k 0;"
        "currentTime 12; select -r $n; MorvekMixTarget -k 1;");
    ASSERT_EQ(keys1, (std::vector<std::string>{"12", "1"}));
    const std::string second = mixCurve(1);

    s.clearJournal();
    undoRedoShow("select -r $n; MorvekMixTarget -b 1 0.25");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    EXPECT_EQ(on("select -r $n; MorvekMixTarget -q -b 1"), "0.25");
    EXPECT_EQ(mixCurve(0), "");
    EXPECT_EQ(mixCurve(1), second);
    secondMixTargetsKeysCleared(code(MorvekCode::eClearMixKeys, 1), keys1);
}

// The same on the legacy node: its key codes given target 1 reach target 1's curve once the first
// target's curve went.
TEST_F(SweepFaultsLegacy, AMixTargetsKeysAreItsOwnAfterAnEarlierCurveWent) {
    legacy();
    const std::vector<std::string> keys1 = firstMixCurveDeleted(
        code(MorvekLegacyCode::eCreateMixTarget, 0) + code(MorvekLegacyCode::eCreateMixTarget, 0) + "currentTime 6;" +
        code(MorvekLegacyCode::eAddMixKey, 0) + "currentTime 12;" + code(MorvekLegacyCode::eAddMixKey, 1));
    ASSERT_EQ(keys1.size(), 2u);
    secondMixTargetsKeysCleared(code(MorvekLegacyCode::eDeleteMixKeys, 1), keys1);
}

// A code a script writes that poses the scene joints from the node's records (a corrective sculpt;
// the NEUTRAL loaded with its joints on) runs in one undo entry with the joints' channels: the
// undo gives the joints, the frame shown and the node back as they were, the redo as the code
// left them.
TEST_F(SweepFaults, JointsPosedByAWrittenCodeAreUndoneAndRedone) {
    build();
    on("currentTime 30; select -r $n; MorvekTarget -d 2; MorvekFlexor -kf; currentTime 12; setAttr skull.ry 15;");
    const std::string turned = on("getAttr skull.ry");
    s.clearJournal();
    undoRedoShow(code(MorvekCode::eSetFlexorJoints, 0, 25));
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_EQ(on("getAttr skull.ry"), "0");
    run("undo");
    EXPECT_EQ(on("getAttr skull.ry"), turned);
}

TEST_F(SweepFaultsLegacy, JointsPosedByAWrittenCodeAreUndoneAndRedone) {
    legacy();
    on("currentTime 12; setAttr skull.ry 15;");
    const std::string turned = on("getAttr skull.ry");
    s.clearJournal();
    undoRedoShow(code(MorvekLegacyCode::eCreateDeltaFromNeutral, 1));
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_EQ(on("getAttr skull.ry"), "0");
    run("undo");
    EXPECT_EQ(on("getAttr skull.ry"), turned);
}

// An operation run on the last follower of a chain of leads that the top of the chain makes and
// hands down to every follower: one undo gives every node of the chain back as it was, and one
// redo as the operation left it. The lists the operation changes agree on every node after it.
TEST_F(SweepFaults, AnOperationRunOnAFollowerThatItsLeadMakesIsUndoneOnTheWholeChain) {
    const struct {
        const char* mel;
        // The query whose answer every node of the chain shares.
        const char* count;
    } kCases[] = {
        {"MorvekTarget -nt", "MorvekTarget -q -tn"},
        {"MorvekTracks -nt 1", "MorvekTracks -q -tl"},
        {"MorvekTracks -dt 0", "MorvekTracks -q -tl"},
        {"MorvekTracks -ac 0", "MorvekTracks -q -ac"},
        {"MorvekTracks -en 0 0", "MorvekTracks -q -en 0"},
        {"MorvekMixTarget -nt", "MorvekMixTarget -q -tn"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mel);
        build();
        run("polySphere -n other -r 1 -sx 12 -sy 8; polySphere -n last -r 1 -sx 12 -sy 8;");
        f = run("Morvek -create -node other");
        last = run("Morvek -create -node last");
        // Each follower with the second level its lead has, which following asks for.
        for (const std::string& node : {f, last}) run("select -r " + node + "; MorvekSubdivs -newsubdiv;");
        run("select -r " + f + "; MorvekFollow -c " + n + "; select -r " + last + "; MorvekFollow -c " + f + ";");
        ASSERT_EQ(run("listConnections -s 1 -d 0 " + f + ".lead"), n);
        ASSERT_EQ(run("listConnections -s 1 -d 0 " + last + ".lead"), f);
        // A track every node of the chain holds, for the rows that delete, switch or turn one off.
        on("select -r $n; MorvekTracks -nt 1;");
        // Asked outside the undo queue, so that the selection made for it is no entry of its own.
        auto counts = [&] {
            std::vector<std::string> out;
            for (const std::string& node : {n, f, last}) {
                MString answer;
                MGlobal::executeCommand(("select -r " + node + "; " + c.count).c_str(), answer, false, false);
                out.push_back(answer.asChar());
            }
            return out;
        };
        const std::vector<std::string> before = counts();
        ASSERT_EQ(before[1], before[0]);
        ASSERT_EQ(before[2], before[0]);

        s.clearJournal();
        undoRedoShow("select -r " + last + "; " + c.mel);
        EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lastError();
        const std::vector<std::string> after = counts();
        EXPECT_NE(after, before);
        EXPECT_EQ(after[1], after[0]);
        EXPECT_EQ(after[2], after[0]);
    }
}
namespace {

// The joints posed from the NEUTRAL: one undo gives each joint back where the user had posed it,
// and the frame with it; one redo poses them again.
TEST_F(SweepFaults, JointsPosedFromTheNeutralAreUndoneAndRedone) {
    build();
    on("setAttr skull.rotateY 15; setAttr skull.translateX 0.1; select -r $n;");
    undoRedoShow("Morvek -zerojoints");
    auto skull = [&] { return std::vector<double>{std::stod(run("getAttr skull.rotateY")), std::stod(run("getAttr skull.translateX"))}; };
    // The NEUTRAL was taken with the skull at rest.
    EXPECT_NEAR(skull()[0], 0.0, 1e-9);
    EXPECT_NEAR(skull()[1], 0.0, 1e-9);
    run("undo");
    EXPECT_NEAR(skull()[0], 15.0, 1e-9);
    EXPECT_NEAR(skull()[1], 0.1, 1e-9);
}

// A second UV set made on the mesh, read by the node and switched to: one undo gives back the set
// the node used and its content, one redo the switch.
TEST_F(SweepFaults, AUVSetSwitchIsUndoneAndRedone) {
    build();
    on("polyUVSet -copy -newUVSet \"map2\" headShapeOrig; select -r $n; Morvek -updateuvsets;");
    ASSERT_EQ(on("select -r $n; Morvek -q -numuvsets"), "2");
    undoRedoShow("select -r $n; Morvek -activeuvset 1");
    EXPECT_EQ(run("Morvek -q -activeuvset"), "1");
    run("undo");
    EXPECT_EQ(run("Morvek -q -activeuvset"), "0");
}

// The marks of the node's colour store (whether anything is painted, whether the stencil holds
// anything), then colour, alpha and stencil of every vertex of its finest level, or of every level.
std::vector<float> paintedOf(const MObject& node, bool everyLevel) {
    std::vector<float> out;
    const KColorDelta* c = NodeState::engineOf(node)->GetColorDelta();
    if (!c) return out;
    out = {c->IsColorsEmpty() ? 1.0f : 0.0f, c->IsStencilEmpty() ? 1.0f : 0.0f};
    for (int level = everyLevel ? 0 : c->GetLevelCount() - 1; level < c->GetLevelCount(); ++level)
        for (int v = 0; v < c->GetVertCount(level); ++v) {
            const KPoint3 colour = c->GetColorAt(v, level);
            out.insert(out.end(), {colour.x, colour.y, colour.z, c->GetAlphaAt(v, level), c->GetStencilAt(v, level)});
        }
    return out;
}

// Sets a channel switch of the sculpt tool.
void toolSwitch(SweepFaults& t, const char* setting, int on) {
    t.run(std::string("MorvekToolContext -e -") + setting + " " + std::to_string(on) + " MorvekToolContext1");
}

// In a sculpt session each whole edit of the painted channels by the tool (its fill, clear and
// invert, its copies between the colours and the stencil) takes an undo entry of its own: one undo
// gives back the colours and the stencil as they were on every level, with the marks of whether
// anything is painted and whether the stencil holds anything (a stencil taken for empty weighs no
// stroke), and one redo as the edit left them. The edits run at the finest level and at the base,
// from which they reach the finer level too.
TEST_F(SweepFaultsInteractive, TheToolsEditsOfColoursAndStencilAreUndoneOneByOneWithTheirMarks) {
    build();
    on("select -r $n; MorvekTarget -d 1; if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext "
       "MorvekToolContext1; setToolTo MorvekToolContext1; MorvekToolContext -e -vertexcolor 0.2 0.4 0.6 MorvekToolContext1;");
    const MObject node = sculpttest::obj(n);
    auto colours = [&] { return NodeState::engineOf(node)->GetColorDelta(); };
    auto painted = [&] { return paintedOf(node, false); };
    auto set = [&](const char* setting, int on) { toolSwitch(*this, setting, on); };
    const struct {
        int vertexColour, stencil;   // the tool's switches for the edit
        const char* edit;
    } edits[] = {
        {1, 1, "-filldelta"},   // the stencil was empty
        {0, 1, "-cleardelta"},   // the stencil holds a mask
        {0, 1, "-colorToStencil"},   // into an empty stencil
        {1, 0, "-invertdelta"},
        {1, 0, "-stencilToColor"},
        {1, 0, "-cleardelta"},   // the colours
        {0, 1, "-cleardelta"},   // the stencil, for the next level
    };
    set("affectgeometry", 0);
    ASSERT_EQ(colours()->GetLevelCount(), 2);
    for (int level : {1, 0}) {
        on("MorvekSubdivs -ac " + std::to_string(level));
        ASSERT_EQ(colours()->GetSubdivCollection()->GetCurrentLevel(), level);
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(e.edit) + " at level " + std::to_string(level));
            set("affectvertcolor", e.vertexColour);
            set("affectstencil", e.stencil);
            const std::vector<float> before = painted();
            on(std::string("MorvekToolContext -e ") + e.edit + " MorvekToolContext1");
            const std::vector<float> after = painted();
            EXPECT_NE(after, before) << "the edit changed nothing";
            run("undo");
            EXPECT_EQ(painted(), before) << "after the undo";
            run("redo");
            EXPECT_EQ(painted(), after) << "after the redo";
        }
    }
    run("setToolTo selectSuperContext;");
}

}  // namespace

namespace {

// The pose parts "lower" (the jaw's) and "upper" (the skull's), picked in the panel's list as the
// user picks them, their highlight shown over the paint: the picked part's mask into the stencil
// (the painted one the highlight covers, which the node keeps), the stencil into the picked part's
// mask, and the other parts' masks less the picked one's. Each changes what the node keeps; one
// undo gives back the node and the frame as they were, one redo as the operation left them.
TEST_F(SweepFaults, OperationsOnThePosePartPickedAreUndoneAndRedone) {
    build();
    const MObject node = sculpttest::obj(n);
    on("select -r $n; setAttr $n.hiActiveParts 1; MorvekPoseParts -a \"lower,jaw\"; MorvekPoseParts -a \"upper,skull\";"
       "window partsPanel; columnLayout; textScrollList -append lower -append upper morvekPartsList; setParent \"..\";");
    for (const auto& [item, mel] : std::vector<std::pair<int, std::string>>{
             {1, "MorvekPoseParts -p2s"}, {2, "MorvekPoseParts -s2p"}, {1, "MorvekPoseParts -na"}}) {
        SCOPED_TRACE(mel);
        run("textScrollList -e -selectIndexedItem " + std::to_string(item) + " morvekPartsList");
        const NodeState was = NodeState::capture(node);
        undoRedoShow("select -r $n; " + mel);
        EXPECT_NE(NodeState::difference(was, NodeState::capture(node)), "") << "changed nothing the node keeps";
    }
    run("deleteUI partsPanel");
}

}  // namespace

namespace {

const char* const kStrokeView =
    "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
    "if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext MorvekToolContext1;"
    "setToolTo MorvekToolContext1;";

// Space changes made in turn on the node, the frame at 24: each one is undone and redone exactly,
// says no error, and the frame plays as before it.
void carriedInTurn(SweepFaults& t, std::initializer_list<const char*> changes) {
    const std::vector<MPoint> posed = playtest::pulledPoints(t.s, "head");
    for (const char* mel : changes) {
        SCOPED_TRACE(mel);
        t.s.clearJournal();
        t.undoRedoShow(std::string("select -r $n; ") + mel);
        EXPECT_TRUE(t.s.lines(Line::kError).empty()) << t.s.lastError();
        // The space changes each time: neither it, nor its undo or redo, finds it in place.
        for (const std::string& w : t.s.lines(Line::kWarning))
            EXPECT_EQ(w.find("already in specified space"), std::string::npos) << w;
        t.on("currentTime 12; currentTime 24;");
        EXPECT_EQ(t.off(posed), "") << "played in the new space";
    }
}

}  // namespace

// A corrective sculpt keyed at the open jaw is carried into tangent space by a change of the
// corrective space, and back: the frame plays as before each change, and the change is undone and
// redone exactly.
TEST_F(SweepFaults, ACorrectiveSpaceChangeCarriesAKeyedCorrective) {
    build();
    on("currentTime 24; select -r $n; MorvekTarget -d 2; MorvekFlexor -kf; MorvekTarget -d 5;"
       "currentTime 12; currentTime 24;");
    carriedInTurn(*this, {"MorvekFlexor -s 2", "MorvekFlexor -s 0"});
}

// A pose sculpted with a real stroke of the tool and stored with the tool put down plays as
// before when the pose space changes, and the change is undone and redone exactly.
TEST_F(SweepFaultsInteractive, APoseMadeWithAStrokeIsCarriedIntoAnotherSpace) {
    build();
    on("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 5;"
       + std::string(kStrokeView));
    toolsession::dragAcross(-0.3);
    on("setToolTo selectSuperContext; select -r $n; MorvekPose -l 0; MorvekTarget -d 5; currentTime 12; currentTime 24;");
    const MObject node = sculpttest::obj(n);
    ASSERT_TRUE(NodeState::engineOf(node)->GetPoses()[0]->HasDeltas());
    carriedInTurn(*this, {"MorvekPose -s 2", "MorvekPose -s 1"});
}

// A lead with a keyed track the follower does not hold: the lead made its tracks before the
// follower joined, and following matches no tracks. The index of the lead's last track.
int leadOnlyTrack(SweepFaults& t) {
    t.bare();
    t.run("polySphere -n other -r 1 -sx 12 -sy 8;");
    t.f = t.run("Morvek -create -node other");
    t.on("select -r $n; MorvekTracks -nt 1; MorvekTracks -nt 1; select -r " + t.f + "; MorvekTracks -nt 1;"
         "MorvekFollow -c $n;");
    auto tracks = [&](const std::string& node) {
        int count = -1;
        MGlobal::executeCommand(("select -r " + node + "; MorvekTracks -q -tl").c_str(), count, false, false);
        return count;
    };
    const int last = tracks(t.n) - 1;
    EXPECT_GE(last, tracks(t.f));
    t.on("select -r $n; MorvekTracks -ac " + std::to_string(last) + "; MorvekTarget -keyframe 1 0;"
         "MorvekTarget -keyframe 2 12; MorvekTracks -ac 0; currentTime 6;");
    return last;
}

// A track operation run on a follower with the index of a track only its lead holds goes to the
// lead, which changes its own track and passes the operation on only to the followers that hold
// one at that index: nothing is refused, the follower is left as it was, one undo gives both
// nodes back and one redo the change again.
TEST_F(SweepFaults, ATrackOnlyTheLeadHoldsChangesThroughAFollowerOnTheLeadAlone) {
    const struct {
        const char* flags;
        const char* answer;
    } kCases[] = {
        {"-ac", "MorvekTracks -q -ac"},
        {"-en", "MorvekTracks -q -en "},
        {"-dt", "MorvekTracks -q -tl"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        run("file -f -new;");
        const std::string last = std::to_string(leadOnlyTrack(*this));
        const std::string answer = std::string(c.answer) + (c.answer[std::strlen(c.answer) - 1] == ' ' ? last : "");
        auto asked = [&] {
            MString out;
            MGlobal::executeCommand(("select -r " + n + "; " + answer).c_str(), out, false, false);
            return std::string(out.asChar());
        };
        const std::string before = asked();
        const NodeState followerBefore = NodeState::capture(sculpttest::obj(f));
        s.clearJournal();
        undoRedoShow("select -r " + f + "; MorvekTracks " + c.flags + " " + last + (c.flags[1] == 'e' ? " 0" : ""));
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
        EXPECT_NE(asked(), before);
        EXPECT_EQ(NodeState::difference(followerBefore, NodeState::capture(sculpttest::obj(f))), "");
    }
}

// Refused whole: an index the node has no track (or group) at gets the error and changes nothing,
// neither the switch an earlier activation set nor a curve on an element no track or group of the
// node has.
TEST_F(SweepFaults, ATrackIndexTheNodeLacksIsRefusedBeforeAnythingChanges) {
    const int last = leadOnlyTrack(*this);
    const struct {
        std::string setup, mel, error;
    } kCases[] = {
        {"select -r " + n + "; MorvekTracks -ac 999;", "MorvekTracks -ac " + std::to_string(last + 5),
         "MorvekNode2: there is no track with such index."},
        {"select -r " + f + ";", "MorvekTracks -rc " + std::to_string(last),
         "MorvekTracksCmd: can not find specified sub track plug."},
        {"select -r " + n + ";", "MorvekGroups -rc 7", "MorvekGroupsCmd: can not find specified group track plug\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mel);
        run(c.setup);
        const NodeState lead = NodeState::capture(sculpttest::obj(n)), follower = NodeState::capture(sculpttest::obj(f));
        s.clearJournal();
        s.mel(c.mel);
        EXPECT_TRUE(s.saw(Line::kError, c.error)) << s.lastError();
        EXPECT_EQ(NodeState::difference(lead, NodeState::capture(sculpttest::obj(n))), "");
        EXPECT_EQ(NodeState::difference(follower, NodeState::capture(sculpttest::obj(f))), "");
        EXPECT_EQ(trackcurves::parted(sculpttest::obj(f)), "");
    }
}

namespace {

// The head's points and the UVs of its two sets at the output level, as numbers in a file; MEL.
const char* const kWriteHead =
    "global proc writeHead(string $file) {"
    "  int $v[] = `polyEvaluate -v headShape`; float $p[] = `getAttr (\"headShape.vt[0:\" + ($v[0] - 1) + \"]\")`;"
    "  float $a[] = `polyEditUV -q -uvSetName map1 headShape`; float $b[] = `polyEditUV -q -uvSetName map2 headShape`;"
    "  int $f = `fopen $file \"w\"`; fprint $f (size($p) + \" \" + size($a) + \" \" + size($b) + \"\\n\");"
    "  fprint $f $p; fprint $f $a; fprint $f $b;"
    "  fclose $f; }";

std::vector<double> numbersIn(const std::string& file) {
    std::ifstream in(file);
    std::vector<double> out;
    for (double x; in >> x;) out.push_back(x);
    return out;
}

// Scenes a test's cases saved, each opened in a step of its own by one new process once the cases
// are done: one start of the host and the module serves them all. The open and the MEL after it
// are one step, so that the opened scene's idle work runs after that MEL, as after the first
// command of a process that opens its scene with -file.
struct OpenedInANewProcess {
    std::string steps;
    void add(const std::string& scene, const std::string& mel) {
        steps += " -command 'file -f -open \"" + scene + "\"; " + mel + "'";
    }
    // Runs the steps after `procs`; what the process printed.
    std::string run(const std::string& procs) const {
        return shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -command '" +
                                          commandtest::uiStubs() + procs + "'" + steps);
    }
};

// A second UV set, a quarter turn of the first, read by the node, which puts out its second level
// (so that its UV sets give the output's). The switch to that set re-expresses the targets over its
// frames, showing the sculpt as it was; the set turned back on the mesh and read again brings its
// UVs into the sculpt and the frames the targets are played on. One undo of each gives back the node, the points and the UVs
// as they were, one redo as the command left them; the scene saved after each, opened in a new
// process, shows the same points and UVs.
TEST_F(SweepFaults, UVSetsSwitchedAndReadAgainAreUndoneRedoneAndKeptBySaves) {
    build();
    on("select -r $n; MorvekSubdivs -outputLevel 1; polyUVSet -copy -newUVSet map2 headShapeOrig;"
       "polyEditUV -uvSetName map2 -angle 90 headShapeOrig; select -r $n; Morvek -updateuvsets;");
    ASSERT_EQ(on("select -r $n; Morvek -q -numuvsets"), "2");
    run(kWriteHead);
    const std::string folder = shelltest::tempDir() + "/uvSetsKept" + std::to_string(getpid());
    run("sysFile -makeDir \"" + folder + "\"");
    auto head = [&](const std::string& name) {
        on("writeHead \"" + folder + "/" + name + ".txt\"");
        return numbersIn(folder + "/" + name + ".txt");
    };
    auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size() || a.empty()) return ::testing::AssertionFailure() << a.size() << " numbers against " << b.size();
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1e-5) return ::testing::AssertionFailure() << "number " << i << ": " << a[i] << " against " << b[i];
        return ::testing::AssertionSuccess();
    };
    // Each command's scene, opened after the last, and what the live node showed after it.
    OpenedInANewProcess reopen;
    std::vector<std::pair<std::string, std::vector<double>>> saved;
    for (const char* command : {"Morvek -activeuvset 1", "Morvek -updateuvsets"}) {
        SCOPED_TRACE(command);
        if (std::string(command) == "Morvek -updateuvsets") on("polyEditUV -uvSetName map2 -angle -90 headShapeOrig;");
        const std::vector<double> before = head("before");
        const NodeState was = NodeState::capture(sculpttest::obj(n));
        undoRedoShow(std::string("select -r $n; ") + command);
        // The node's state holds the UV sets it reads and the one it uses.
        EXPECT_NE(NodeState::difference(was, NodeState::capture(sculpttest::obj(n))), "");
        const std::vector<double> after = head("after");
        // The switch shows the sculpt as it was, on the other set's frames; the set read again
        // shows its new UVs.
        if (std::string(command) == "Morvek -activeuvset 1") EXPECT_TRUE(near(after, before));
        else EXPECT_FALSE(near(after, before)) << "the command changed nothing the user sees";
        run("undo");
        EXPECT_TRUE(near(head("undone"), before));
        run("redo");
        EXPECT_TRUE(near(head("redone"), after));
        const std::string scene = folder + "/scene" + std::to_string(saved.size()) + ".rzb";
        on("file -rename \"" + scene + "\"; file -save;");
        // An open puts the output out at the base level: the user asks for the second again.
        reopen.add(scene, "select -r " + n + "; MorvekSubdivs -outputLevel 1; writeHead \"" + folder + "/reopened" +
                              std::to_string(saved.size()) + ".txt\";");
        saved.push_back({command, after});
    }
    EXPECT_EQ(run("Morvek -q -activeuvset"), "1");
    const std::string out = reopen.run(kWriteHead);
    for (size_t k = 0; k < saved.size(); ++k) {
        SCOPED_TRACE(saved[k].first);
        EXPECT_TRUE(near(numbersIn(folder + "/reopened" + std::to_string(k) + ".txt"), saved[k].second))
            << "opened in a new process\n" << out;
    }
    std::system(("rm -rf \"" + folder + "\"").c_str());
}

}  // namespace

namespace {

// The joints posed from the NEUTRAL, taken at rest, by the command and by its code written by a
// script, with the skull turned by hand and the jaw turned 10 degrees by its curve at frame 12:
// the jaw is keyed there at rest, so that the rest pose holds when the time changes. One undo gives
// back the skull's turn, the jaw's keys and the turn they give; one redo the rest pose and its key.
TEST_F(SweepFaults, TheNeutralsPoseOverAKeyedJointHoldsAndIsUndoneWithItsKey) {
    for (const std::string& mel : {std::string("select -r $n; Morvek -zerojoints"), "select -r $n; " + code(187, 0, 999)}) {
        SCOPED_TRACE(mel);
        build();
        on("setAttr skull.rotateY 15; select -r $n;");
        // The frame left and shown again, as the user scrubs: the curves drive the joints anew.
        auto shown = [&] {
            run("currentTime 13; currentTime 12;");
            return std::vector<double>{std::stod(run("getAttr skull.rotateY")), std::stod(run("getAttr jaw.rotateX"))};
        };
        const std::vector<double> turned = shown();
        ASSERT_NEAR(turned[0], 15.0, 1e-9);
        ASSERT_GT(turned[1], 1.0);
        const std::vector<std::string> keys = keysOf("jaw.rx");
        undoRedoShow(mel);
        const std::vector<std::string> keyed = keysOf("jaw.rx");
        EXPECT_EQ(keyed.size(), keys.size() + 2) << "one key more";
        for (double angle : shown()) EXPECT_NEAR(angle, 0.0, 1e-4);
        run("undo");
        EXPECT_EQ(keysOf("jaw.rx"), keys);
        EXPECT_EQ(shown(), turned);
        run("redo");
        EXPECT_EQ(keysOf("jaw.rx"), keyed);
        for (double angle : shown()) EXPECT_NEAR(angle, 0.0, 1e-4);
    }
}

}  // namespace

namespace {

// Space settings written by setAttr in turn, each left in place for the next: each write says no
// error, puts the targets into the space it names, and is undone and redone exactly, with no
// undo or redo carrying the offsets again.
void spacesWrittenInTurn(SweepFaults& t) {
    const MObject node = sculpttest::obj(t.n);
    MKNode* engine = NodeState::engineOf(node);
    ASSERT_TRUE(engine->GetPoses()[0]->HasDeltas());
    ASSERT_TRUE(engine->GetNumFlexors() > 0 && engine->GetFlexor(0)->HasDeltas());
    const struct {
        const char* mel;
        bool poses;
        int space;
    } kWrites[] = {
        {"setAttr $n.psdSpace 2", true, eSpaceTangent},
        {"setAttr $n.csSpace 2", false, eSpaceTangent},
        {"setAttr $n.psdSpace 0", true, eSpaceObject},
        {"setAttr $n.csSpace 1", false, eSpaceObject},
    };
    for (const auto& w : kWrites) {
        SCOPED_TRACE(w.mel);
        t.s.clearJournal();
        t.undoRedoShow(w.mel);
        EXPECT_TRUE(t.s.lines(Line::kError).empty()) << t.s.lastError();
        const KPoseTarget* target = w.poses ? engine->GetPoses()[0] : engine->GetFlexor(0);
        EXPECT_EQ(target->GetSpace(), w.space);
    }
}

}  // namespace

// On the legacy node, a pose and a corrective sculpt holding offsets over an imported NEUTRAL, at
// two levels: the space settings written by a script are undone and redone exactly.
TEST_F(SweepFaultsLegacy, SpaceSettingsWrittenAreUndoneAndRedoneExactly) {
    legacy();
    on(code(MorvekLegacyCode::eSubdivide, 0) + raised(32) + "connectAttr -f raise32.outputGeometry[0] $n.param2;" +
       code(MorvekLegacyCode::eImportNeutral, 0) + "disconnectAttr raise32.outputGeometry[0] $n.param2; currentTime 24;");
    // Pose 0 and a corrective sculpt keyed at frame 30, both target 2's shape, raised at vertex 20.
    on(raised(20) + "connectAttr -f raise20.outputGeometry[0] $n.param2;" + code(MorvekLegacyCode::eImportTarget, 2) +
       "disconnectAttr raise20.outputGeometry[0] $n.param2;" + code(MorvekLegacyCode::eLoadTargetToWorkArea, 2) +
       code(MorvekLegacyCode::eCreatePose, 0) + code(MorvekLegacyCode::eLoadTargetToWorkArea, 5) + "currentTime 30;" +
       code(MorvekLegacyCode::eLoadTargetToWorkArea, 2) + code(MorvekLegacyCode::eCreateCSKeys, 0) +
       code(MorvekLegacyCode::eLoadTargetToWorkArea, 5) + "currentTime 12; currentTime 24;");
    spacesWrittenInTurn(*this);
}

// The same on the sculpt node, with a corrective sculpt keyed at the open jaw.
TEST_F(SweepFaults, SpaceSettingsWrittenAreUndoneAndRedoneExactly) {
    build();
    on("currentTime 24; select -r $n; MorvekTarget -d 2; MorvekFlexor -kf; MorvekTarget -d 5; currentTime 12; currentTime 24;");
    spacesWrittenInTurn(*this);
}

// A pose space write refused (a pose holds offsets but no rest shape to carry them by) is refused
// again by its redo: the setting goes on naming the space the poses are in, and the frame plays as
// before, after the undo and after the redo.
TEST_F(SweepFaults, ARefusedPoseSpaceWriteIsRefusedAgainByItsRedo) {
    const std::string file = shelltest::tempDir() + "/sweepFaultsRefusedRedo.mvn";
    build();
    on("select -r $n; Morvek -exportFile \"" + file + "\";");
    ASSERT_TRUE(dropFirstPoseRestShape(file));
    on("select -r $n; Morvek -importFile \"" + file + "\"; currentTime 12; currentTime 24;");
    const std::vector<MPoint> posed = playtest::pulledPoints(s, "head");
    on("setAttr $n.psdSpace 2");
    for (const char* step : {"undo", "redo"}) {
        SCOPED_TRACE(step);
        s.clearJournal();
        run(step);
        EXPECT_EQ(on("getAttr $n.psdSpace"), "1");
        EXPECT_EQ(NodeState::engineOf(sculpttest::obj(n))->GetPoses()[0]->GetSpace(), eSpaceObject);
        EXPECT_EQ(off(posed), "");
    }
    EXPECT_TRUE(s.saw(Line::kError, "Can not convert target to specified space."));
}

namespace {

// A pose or corrective sculpt made with strokes, its space changed in turn.
struct StrokeSpaceCase {
    const char* name;
    bool finest;          // the output at the finest level, else at the base level
    bool strokedNeutral;  // the NEUTRAL made with a stroke first, the jaw closed
    const char* first;    // a space change made before the target is stored ("" none)
    const char* store;    // stores the work area's stroke at the open jaw
    std::vector<const char*> changes;
};

// Space changes made in turn on the node, each undone and redone exactly, saying no error; after
// each, the stored frame (24, the open jaw) plays as `played`.
void spaceChangesPlayTheStoredFrame(SweepFaults& t, const std::vector<const char*>& changes,
                                    const std::vector<MPoint>& played) {
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        t.s.clearJournal();
        t.undoRedoShow(std::string("select -r $n; ") + change);
        EXPECT_TRUE(t.s.lines(Line::kError).empty()) << t.s.lastError();
        t.on("currentTime 6; currentTime 24;");
        EXPECT_EQ(t.off(played), "") << "the stored frame played in the new space";
    }
}

}  // namespace

// A pose or a corrective sculpt carried into the other space, and back, plays its own frame (the
// open jaw it was stored at) as before the change, at the base output level as at the finest: the
// base level plays what the finest level plays at its vertices, whichever space the offsets are
// kept in. Each change is undone and redone exactly.
TEST_F(SweepFaultsInteractive, ATargetMadeWithStrokesPlaysItsFrameAsBeforeASpaceChangeAtTheBaseAndFinestOutput) {
    const char* poseDown = "select -r $n; MorvekPose -l 0; MorvekTarget -d 5; setToolTo selectSuperContext;";
    const char* poseUp = "setToolTo selectSuperContext; select -r $n; MorvekPose -l 0; MorvekTarget -d 5;";
    const char* flexUp = "setToolTo selectSuperContext; select -r $n; MorvekFlexor -kf; MorvekTarget -d 5;";
    const char* flexDown = "select -r $n; MorvekFlexor -kf; MorvekTarget -d 5; setToolTo selectSuperContext;";
    const std::vector<const char*> pose{"MorvekPose -s 2", "MorvekPose -s 1"};
    const std::vector<const char*> flex{"MorvekFlexor -s 2", "MorvekFlexor -s 0"};
    const StrokeSpaceCase kCases[] = {
        {"pose, tool down", false, false, "", poseDown, pose},
        {"pose, tool up", false, false, "", poseUp, pose},
        {"pose over a stroked NEUTRAL", false, true, "", poseDown, pose},
        {"pose kept in tangent space first", false, true, "MorvekPose -s 2", poseDown, {"MorvekPose -s 1", "MorvekPose -s 2"}},
        {"corrective, tool up", false, false, "", flexUp, flex},
        {"corrective, tool down", false, false, "", flexDown, flex},
        {"corrective over a stroked NEUTRAL", false, true, "", flexUp, flex},
        {"corrective kept in tangent space first", false, false, "MorvekFlexor -s 2", flexUp,
         {"MorvekFlexor -s 0", "MorvekFlexor -s 2"}},
        {"pose, finest output", true, true, "", poseDown, pose},
        {"corrective, finest output", true, true, "", flexUp, flex},
    };
    for (const StrokeSpaceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        build();
        on(std::string("getAttr head.vt[0]; select -r $n; MorvekTarget -d 5;") + (c.finest ? "MorvekSubdivs -ol 1;" : "") +
           c.first);
        if (c.strokedNeutral) {
            on(std::string("currentTime 0; select -r $n;") + kStrokeView);
            toolsession::dragAcross(-0.4);
            on("setToolTo selectSuperContext; select -r $n; MorvekNeutral -l 0; MorvekTarget -d 5;");
        }
        on(std::string("currentTime 24; select -r $n;") + kStrokeView);
        toolsession::dragAcross(-0.3);
        on(c.store);
        const MObject node = sculpttest::obj(n);
        auto* e = NodeState::engineOf(node);
        const bool stored = c.store == flexUp || c.store == flexDown ? e->GetFlexors()[0]->HasDeltas()
                                                                     : e->GetPoses()[0]->HasDeltas();
        ASSERT_TRUE(stored);
        on("currentTime 6; currentTime 24;");
        const std::vector<MPoint> played = playtest::pulledPoints(s, "head");
        spaceChangesPlayTheStoredFrame(*this, c.changes, played);
    }
}

// On the legacy node, a pose made with a stroke over an imported NEUTRAL plays its frame as before
// its space setting carries it into tangent space and back, at the base output level, at the
// finest, and at a level between them.
TEST_F(SweepFaultsInteractive, ALegacyPoseMadeWithAStrokePlaysItsFrameAsBeforeASpaceChange) {
    struct Levels {
        int levels;
        const char* output;
    };
    for (const Levels l : {Levels{2, "0"}, Levels{2, "1"}, Levels{3, "1"}}) {
        SCOPED_TRACE(std::string("output level ") + l.output + " of " + std::to_string(l.levels));
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(playtest::kRig);
        n = run("MorvekNew -geometry head -isdeformer");
        ASSERT_FALSE(n.empty());
        std::string subdivide;
        for (int i = 1; i < l.levels; ++i) subdivide += code(MorvekLegacyCode::eSubdivide, 0);
        on("connectAttr -f time1.outTime $n.inTime; getAttr head.vt[0];" +
           code(MorvekLegacyCode::eRebuildNeutralJoints, 0) + subdivide + "setAttr $n.numRenderSubdivLvls " + l.output +
           ";");
        // A pose is stored only over a NEUTRAL that holds offsets.
        on(playtest::raisedShape(32) + "connectAttr -f raise32.outputGeometry[0] $n.param2;" +
           code(MorvekLegacyCode::eImportNeutral, 0) +
           "disconnectAttr raise32.outputGeometry[0] $n.param2; currentTime 24; select -r $n;" + kStrokeView);
        toolsession::dragAcross(-0.3);
        on("setToolTo selectSuperContext;" + code(MorvekLegacyCode::eCreatePose, 0) +
           code(MorvekLegacyCode::eLoadTargetToWorkArea, 5) + "currentTime 6; currentTime 24;");
        ASSERT_TRUE(NodeState::engineOf(sculpttest::obj(n))->GetPoses()[0]->HasDeltas());
        const std::vector<MPoint> played = playtest::pulledPoints(s, "head");
        for (int space : {eSpaceTangent, eSpaceObject}) {
            SCOPED_TRACE(space);
            s.clearJournal();
            on("setAttr $n.psdSpace " + std::to_string(space) + "; currentTime 6; currentTime 24;");
            EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
            EXPECT_EQ(off(played), "") << "the stored frame played in the new space";
        }
    }
}

// A pose, a target and the NEUTRAL stored with the tool still up right after a stroke, with and
// without a pull of the output in between, hold the stroke: each, played at its frame or loaded
// into the work area, shows what the work area showed with the tool put down after the same stroke
// and no store.
TEST_F(SweepFaultsInteractive, AStoreRightAfterAStrokeWithTheToolUpHoldsTheStroke) {
    auto stroked = [&] {
        build();
        on(std::string("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 5;") + kStrokeView);
        toolsession::dragAcross(-0.3);
    };
    stroked();
    on("setToolTo selectSuperContext;");
    const std::vector<MPoint> shown = playtest::pulledPoints(s, "head");
    const struct {
        const char* store;
        const char* show;  // with the tool down
    } kStores[] = {
        {"MorvekPose -l 0", "MorvekTarget -d 5; currentTime 12; currentTime 24;"},
        {"MorvekTarget -l 2", "MorvekTarget -d 2;"},
        {"MorvekNeutral -l 0", "MorvekNeutral -d;"},
    };
    for (const auto& c : kStores) {
        for (bool pulled : {false, true}) {
            SCOPED_TRACE(std::string(c.store) + (pulled ? ", pulled before" : ", no pull before"));
            stroked();
            if (pulled) playtest::pulledPoints(s, "head");
            on(std::string("select -r $n; ") + c.store + "; setToolTo selectSuperContext; select -r $n; " + c.show);
            EXPECT_EQ(off(shown), "");
        }
    }
}

namespace {

// The legacy node with two keyed targets and a second level, a second UV set on its input (the
// first turned by `angle` degrees) read by the node, the output at `level`.
void secondSetReadOnLegacy(SweepFaultsLegacy& t, const char* angle, const char* level, bool levelFirst) {
    namespace L = MorvekLegacyCode;
    t.legacy();
    const std::string subdivide = SweepFaults::code(L::eSubdivide, 0);
    t.on((levelFirst ? subdivide : "") + playtest::raisedShape(10) + playtest::raisedShape(20) +
         "connectAttr -f raise10.outputGeometry[0] $n.param2;" + SweepFaults::code(L::eImportTarget, 1) +
         "disconnectAttr raise10.outputGeometry[0] $n.param2; connectAttr -f raise20.outputGeometry[0] $n.param2;" +
         SweepFaults::code(L::eImportTarget, 2) + "disconnectAttr raise20.outputGeometry[0] $n.param2;" +
         "setAttr $n.param1 0;" + SweepFaults::code(L::eAddTargetKey, 1) + "setAttr $n.param1 12;" +
         SweepFaults::code(L::eAddTargetKey, 2) + (levelFirst ? "" : subdivide) + "setAttr $n.numRenderSubdivLvls " +
         level + "; polyUVSet -copy -newUVSet \"map2\" headShapeOrig; polyEditUV -uvSetName map2 -angle " + angle +
         " headShapeOrig;" + SweepFaults::code(L::eImportMeshData, 0));
}

// The frames 0 (the jaw at rest), 12 and 24 played, in turn.
const int kSwitchFrames[] = {0, 12, 24};

std::vector<std::vector<MPoint>> switchFramesPlayed(SweepFaults& t) {
    std::vector<std::vector<MPoint>> frames;
    for (int frame : kSwitchFrames) {
        t.run("currentTime " + std::to_string(frame));
        frames.push_back(playtest::pulledPoints(t.s, "head"));
    }
    return frames;
}

// Runs the switch `mel` and has the node play the rest frame as before it, within 1e-5, and the
// frames with the jaw turned within `posedWithin`; what it plays after.
std::vector<std::vector<MPoint>> switchedPlaysAsBefore(SweepFaults& t, const std::string& mel, double posedWithin) {
    const std::vector<std::vector<MPoint>> before = switchFramesPlayed(t);
    t.s.clearJournal();
    t.on(mel);
    EXPECT_TRUE(t.s.lines(Line::kError).empty()) << t.s.lastError();
    const std::vector<std::vector<MPoint>> live = switchFramesPlayed(t);
    for (size_t i = 0; i < live.size(); ++i) {
        size_t at = 0;
        if (live[i].size() != before[i].size()) {
            ADD_FAILURE() << live[i].size() << " points against " << before[i].size();
            continue;
        }
        EXPECT_LE(playtest::apart(live[i], before[i], at), kSwitchFrames[i] == 0 ? 1e-5 : posedWithin)
            << "after the switch at frame " << kSwitchFrames[i] << ", vertex " << at;
    }
    return live;
}

}  // namespace

// The switch to a second UV set re-expresses the targets over its frames: the node plays the rest
// frame (0) as before it, at the base output level as at the finer one. At the frames the jaw
// turns, offsets follow the surface along the new set's U direction, which the skin shears apart
// from the old one's turned: there a copy of the set plays as before, a turned set close to it.
// The scene saved after the switch and opened (its node converted) plays what the live node plays.
TEST_F(SweepFaultsLegacy, ASwitchToASecondUVSetPlaysAsBeforeAndIsOpenedAsItPlays) {
    const std::string scene = shelltest::tempDir() + "/sweepFaultsSecondSet.rzb";
    struct Case {
        const char* angle;
        double posedWithin;  // how far a frame with the jaw turned may play from before the switch
    };
    for (const Case c : {Case{"0", 1e-5}, Case{"90", 5e-3}})
        for (const char* level : {"0", "1"})
            for (bool levelFirst : {true, false}) {
                SCOPED_TRACE(std::string("turned ") + c.angle + ", output level " + level +
                             (levelFirst ? ", level made before the targets" : ", level made after the targets"));
                secondSetReadOnLegacy(*this, c.angle, level, levelFirst);
                const auto live =
                    switchedPlaysAsBefore(*this, code(MorvekLegacyCode::eSetUVChannel, 1), c.posedWithin);
                // Opened in batch, the node would show its top level, as a render does.
                run("file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene +
                    "\"; string $opened[] = `ls -type MorvekND`; setAttr ($opened[0] + \".forceRenderTopLevel\") 0;");
                for (size_t i = 0; i < live.size(); ++i) {
                    run("currentTime " + std::to_string(kSwitchFrames[i]));
                    EXPECT_EQ(off(live[i]), "") << "opened, at frame " << kSwitchFrames[i];
                }
            }
    std::remove(scene.c_str());
}

// The sculpt node, its target keyed on for every frame, switched to a second UV set turned a
// quarter from the first: it plays the rest frame as before, at the base output level as at the
// finer one, the frames with the jaw turned close to it (the new set's U direction follows the
// skin's shear apart from the old one's turned), and the scene saved after the switch, opened in a
// new process, plays every frame as the live node does.
TEST_F(SweepFaults, ASwitchToATurnedUVSetPlaysTheRestFrameAsBeforeAndIsOpenedAsItPlays) {
    const std::string folder = shelltest::tempDir() + "/turnedSetOpened" + std::to_string(getpid());
    run("sysFile -makeDir \"" + folder + "\"");
    // Each level's scene, opened after the last, and what the live node played at each frame.
    OpenedInANewProcess reopen;
    std::vector<std::vector<std::vector<MPoint>>> played;
    for (const char* level : {"0", "1"}) {
        SCOPED_TRACE(std::string("output level ") + level);
        build();
        on(std::string("select -r $n; setAttr $n.forceRenderTopLevel 0; MorvekTarget -keyframe 2 0;"
                       "MorvekSubdivs -outputLevel ") +
           level + "; polyUVSet -copy -newUVSet map2 headShapeOrig; polyEditUV -uvSetName map2 -angle 90 headShapeOrig;"
           "select -r $n; Morvek -updateuvsets;");
        played.push_back(switchedPlaysAsBefore(*this, "select -r $n; Morvek -activeuvset 1", 5e-3));
        const std::string scene = folder + "/scene" + level + ".rzb";
        on("file -rename \"" + scene + "\"; file -save;");
        std::string writes;
        for (int frame : kSwitchFrames)
            writes += "currentTime " + std::to_string(frame) + "; writeHead \"" + folder + "/level" + level + "frame" +
                      std::to_string(frame) + ".txt\";";
        reopen.add(scene, "select -r " + n + "; MorvekSubdivs -outputLevel " + level + ";" + writes);
    }
    const std::string out = reopen.run(kWriteHead);
    for (const char* level : {"0", "1"}) {
        SCOPED_TRACE(std::string("output level ") + level);
        const auto& live = played[level[0] - '0'];
        for (size_t i = 0; i < live.size(); ++i) {
            const std::vector<double> opened =
                numbersIn(folder + "/level" + level + "frame" + std::to_string(kSwitchFrames[i]) + ".txt");
            ASSERT_GE(opened.size(), 1 + 3 * live[i].size()) << "opened, at frame " << kSwitchFrames[i] << "\n" << out;
            double most = 0;
            for (size_t v = 0; v < live[i].size(); ++v)
                for (int k = 0; k < 3; ++k)
                    most = std::max(most, std::abs(opened[3 + 3 * v + k] - live[i][v][k]));
            EXPECT_LE(most, 1e-5) << "opened in a new process, at frame " << kSwitchFrames[i];
        }
    }
    std::system(("rm -rf \"" + folder + "\"").c_str());
}

namespace {

// A pose or a corrective sculpt, stored at the open jaw, carried from one space to the other.
struct MiddleLevelCase {
    const char* name;
    const char* first;  // a space change made before the target is stored ("" none)
    const char* store;  // stores target 2's shape at the open jaw
    std::vector<const char*> changes;
    int levels;  // levels of the node
    int output;  // the output level, between the base and the finest
};

// The head's points at the output level, as numbers in a file; MEL.
const char* const kWritePoints =
    "global proc writePoints(string $file) {"
    "  int $v[] = `polyEvaluate -v headShape`; float $p[] = `getAttr (\"headShape.vt[0:\" + ($v[0] - 1) + \"]\")`;"
    "  int $f = `fopen $file \"w\"`; fprint $f $p; fclose $f; }";

}  // namespace

// A pose or a corrective sculpt carried into the other space, and back, plays its own frame (the
// open jaw it was stored at) as before the change at an output level between the base and the
// finest: that level plays the offsets the finest level holds at its vertices, whichever space they
// are kept in. Each change is undone and redone exactly, and the scene saved after it, opened in a
// new process at the same output level, plays the frame the same.
TEST_F(SweepFaultsInteractive, ATargetPlaysItsFrameAsBeforeASpaceChangeAtAMiddleOutputLevel) {
    const char* pose = "MorvekTarget -d 2; MorvekPose -l 0; MorvekTarget -d 5;";
    const char* flex = "MorvekTarget -d 2; MorvekFlexor -kf; MorvekTarget -d 5;";
    const std::vector<const char*> poseChanges{"MorvekPose -s 2", "MorvekPose -s 1"};
    const std::vector<const char*> flexChanges{"MorvekFlexor -s 2", "MorvekFlexor -s 0"};
    const MiddleLevelCase kCases[] = {
        {"pose, level 1 of 3", "", pose, poseChanges, 3, 1},
        {"pose kept in tangent space first, level 1 of 3", "MorvekPose -s 2;", pose, {"MorvekPose -s 1", "MorvekPose -s 2"}, 3, 1},
        {"corrective, level 1 of 3", "", flex, flexChanges, 3, 1},
        {"corrective kept in tangent space first, level 1 of 3", "MorvekFlexor -s 2;", flex,
         {"MorvekFlexor -s 0", "MorvekFlexor -s 2"}, 3, 1},
        {"pose, level 1 of 4", "", pose, poseChanges, 4, 1},
        {"pose, level 2 of 4", "", pose, poseChanges, 4, 2},
        {"corrective, level 2 of 4", "", flex, flexChanges, 4, 2},
    };
    const std::string folder = shelltest::tempDir() + "/middleLevel" + std::to_string(getpid());
    run("sysFile -makeDir \"" + folder + "\"");
    // What each case played, and its scene, opened after the last case.
    std::vector<std::vector<MPoint>> playedIn(std::size(kCases));
    OpenedInANewProcess reopen;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const MiddleLevelCase& c = kCases[k];
        SCOPED_TRACE(c.name);
        build();
        std::string levels;
        for (int l = 2; l < c.levels; ++l) levels += "MorvekSubdivs -newsubdiv;";
        const std::string output = "MorvekSubdivs -ol " + std::to_string(c.output) + ";";
        on("select -r $n; " + levels + output + c.first + "currentTime 24; getAttr head.vt[0]; select -r $n;" + c.store +
           "currentTime 6; currentTime 24;");
        const std::vector<MPoint> played = playtest::pulledPoints(s, "head");
        ASSERT_EQ(played.size(), size_t(NodeState::engineOf(sculpttest::obj(n))->GetDeltaMesh()->GetLevelVertCount(c.output)))
            << "the head is put out at the output level";
        spaceChangesPlayTheStoredFrame(*this, c.changes, played);
        playedIn[k] = played;
        const std::string scene = folder + "/scene" + std::to_string(k) + ".rzb";
        on("file -rename \"" + scene + "\"; file -save;");
        reopen.add(scene, "select -r " + n + ";" + output + "currentTime 6; currentTime 24; writePoints \"" + folder +
                              "/opened" + std::to_string(k) + ".txt\";");
    }
    const std::string out = reopen.run(kWritePoints);
    for (size_t k = 0; k < std::size(kCases); ++k) {
        SCOPED_TRACE(kCases[k].name);
        const std::vector<MPoint>& played = playedIn[k];
        const std::vector<double> opened = numbersIn(folder + "/opened" + std::to_string(k) + ".txt");
        ASSERT_EQ(opened.size(), 3 * played.size()) << "opened in a new process\n" << out;
        double most = 0;
        for (size_t v = 0; v < played.size(); ++v)
            for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(opened[3 * v + i] - played[v][i]));
        EXPECT_LE(most, 1e-5) << "opened in a new process";
    }
    std::system(("rm -rf \"" + folder + "\"").c_str());
}

namespace {

// `mel` run at frame `at`, then undone and redone there, each followed by frames 0, 12 and 24
// played straight from the rest frame: the undo plays each as before `mel`, the redo as after.
void putBackAndPlayedFromAnotherFrame(SweepFaults& t, const std::string& mel, int at = 12) {
    auto atFrame = [&](const std::string& m) {
        t.run("currentTime " + std::to_string(at));
        playtest::pulledPoints(t.s, "head");
        t.on(m);
    };
    auto expectPlayed = [&](const std::vector<std::vector<MPoint>>& want, const char* when) {
        for (size_t i = 0; i < want.size(); ++i) {
            t.run("currentTime " + std::to_string(kSwitchFrames[i]));
            EXPECT_EQ(t.off(want[i]), "") << when << ", frame " << kSwitchFrames[i];
        }
    };
    const std::vector<std::vector<MPoint>> before = switchFramesPlayed(t);
    atFrame(mel);
    const std::vector<std::vector<MPoint>> after = switchFramesPlayed(t);
    atFrame("undo");
    expectPlayed(before, "undone");
    atFrame("redo");
    expectPlayed(after, "redone");
}

}  // namespace

// Content an undo or redo puts back sets the node up again at its next evaluation, from the input
// it was kept with, so that the node is the one kept. Where the scene's time (and the skin with
// it) moved before that evaluation, the node plays the new frame from the input there: a purge
// and a UV set switch, each undone and redone at frame 12 and played straight from frame 0, play
// every frame as before and after (the rest frame was 0.04 off at the raised vertex of the target
// keyed there, until the input next changed).
TEST_F(SweepFaultsLegacy, ContentPutBackPlaysTheFrameTheSceneMovedTo) {
    for (const std::string& mel : {std::string("Morvek -purge $n"), code(MorvekLegacyCode::eSetUVChannel, 1)}) {
        SCOPED_TRACE(mel);
        secondSetReadOnLegacy(*this, "90", "0", true);
        putBackAndPlayedFromAnotherFrame(*this, mel);
    }
}

// The same on the sculpt node, its target keyed on for every frame and a second UV set, a quarter
// turn of the first, read by it: a UV set switch undone and redone at frame 12 and a purge undone
// and redone at frame 24, each played straight from frame 0, play every frame as before and after
// (the rest frame was 0.08 off at the raised vertex after the switch's undo and redo, until the
// input next changed).
TEST_F(SweepFaults, ContentPutBackPlaysTheFrameTheSceneMovedTo) {
    const struct {
        const char* mel;
        int at;
    } kCases[] = {{"select -r $n; Morvek -activeuvset 1", 12}, {"Morvek -purge $n", 24}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mel);
        build();
        on("select -r $n; setAttr $n.forceRenderTopLevel 0; MorvekTarget -keyframe 2 0;"
           "polyUVSet -copy -newUVSet map2 headShapeOrig; polyEditUV -uvSetName map2 -angle 90 headShapeOrig;"
           "select -r $n; Morvek -updateuvsets;");
        putBackAndPlayedFromAnotherFrame(*this, c.mel, c.at);
    }
}

// In a sculpt session the first move of a two-level sphere's active level down makes the detail
// the lower level keeps, which reworks the sculpt object's subdivision records that a save
// writes; its redo does the same, on every round of undo and redo, and a move back up and its
// undo and redo leave the node as that move did.
// Neither the undo nor the redo sends the node its level code again: each puts back what the
// change found or left, and the node says nothing of a level set.
struct SweepFaultsLevels : shelltest::Loaded {
    // A lead `n` on the sphere "head" and its follower `f` on "eye", each of two levels, in the
    // lead's multi-mesh session with the tool up; nothing to undo.
    void leadsSession(std::string& n, std::string& f) {
        run("polySphere -n head -r 1 -sx 12 -sy 8; polySphere -n eye -r 0.5 -sx 8 -sy 6; currentTime 0;");
        n = run("Morvek -create -node head");
        f = run("Morvek -create -node eye");
        run("select -r " + f + "; MorvekSubdivs -newsubdiv; select -r " + n + "; MorvekSubdivs -newsubdiv;"
            "MorvekFollow -connect " + n + " " + f + "; MorvekFollow -multiSculpt 1 " + n + ";"
            "select -r head; MorvekSculpt -mode 1; flushUndo;");
    }
    // The node's own words as it runs its level code.
    bool levelCodeRan() {
        for (const std::string& line : s.lines(reze::testing::Line::kInfo))
            if (line.rfind("(set) level", 0) == 0) return true;
        return false;
    }
    // Moves the active level of `lead` down and up again in the sculpt session, each move undone
    // and redone twice: every node of `nodes` is as the move found it after each undo and as the
    // move left it after each redo, and no undo or redo runs the level code. Each node is read as
    // anything outside the brush reads it, with its share of a multi-mesh session handed back.
    // `atTheBase` runs once the level is down.
    void movedDownAndUp(const std::string& lead, const std::vector<std::string>& nodes,
                        const std::function<void()>& atTheBase = [] {}) {
        for (const char* mel : {"MorvekSubdivs -active 0", "MorvekSubdivs -active 1"}) {
            SCOPED_TRACE(mel);
            if (mel[std::strlen(mel) - 1] == '1') atTheBase();
            auto capture = [&] {
                // A question to the lead, asked outside the undo queue, reads it as the module does.
                MGlobal::executeCommand(("setAttr " + lead + ".commnad " + std::to_string(MorvekCode::eGetNumLevels) +
                                         "; setAttr " + lead + ".execute0 111").c_str(),
                                        false, false);
                std::vector<NodeState> states;
                for (const std::string& node : nodes) states.push_back(NodeState::capture(commandtest::obj(node)));
                return states;
            };
            auto expectAs = [&](const std::vector<NodeState>& want, const std::string& when) {
                const std::vector<NodeState> now = capture();
                for (size_t i = 0; i < nodes.size(); ++i)
                    EXPECT_EQ(NodeState::difference(want[i], now[i]), "") << nodes[i] << ", " << when;
            };
            const std::vector<NodeState> was = capture();
            s.clearJournal();
            run("select -r " + lead + "; " + mel);
            ASSERT_TRUE(levelCodeRan());
            const std::vector<NodeState> done = capture();
            for (int round = 0; round < 2; ++round) {
                s.clearJournal();
                run("undo");
                expectAs(was, "undo, round " + std::to_string(round));
                run("redo");
                expectAs(done, "redo, round " + std::to_string(round));
                EXPECT_FALSE(levelCodeRan()) << "round " << round;
            }
        }
    }
};
TEST_F(SweepFaultsLevels, AnActiveLevelChangeInASculptSessionIsRedoneAsItWasMade) {
    run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    run("select -r " + n + "; MorvekSubdivs -newsubdiv; select -r head; MorvekSculpt -mode 1; flushUndo;");
    movedDownAndUp(n, {n});
}

// Where the keyed tracks play target 1, target 2 loaded and stored as target 3 is stored as the
// frame shows it, and that frame keeps showing it: after the store's undo and redo, in the scene
// saved after the store and opened (which played the tracks' target 1 there instead, 0.46 off at
// its raised vertex), and with target 3 loaded at once.
TEST_F(SweepFaults, ALoadStoredAtAKeyedFrameStaysWhatTheFrameShows) {
    bare();
    on("pointPosition head.vtx[0]; select -r $n; MorvekNeutral -l 0;");
    for (int target : {1, 2}) {
        const std::string raise = "raise" + std::to_string(10 * target);
        on(playtest::raisedShape(10 * target) + "connectAttr -f " + raise + ".outputGeometry[0] $n.param2;" +
           code(MorvekCode::eImportTarget, target) + "disconnectAttr " + raise + ".outputGeometry[0] $n.param2;");
    }
    on("select -r $n; MorvekTarget -keyframe 1 12; currentTime 12; select -r $n; MorvekTarget -d 2;");
    // The sphere at rest, vertex 20 raised as target 2's shape raises it.
    std::vector<MPoint> loaded = playtest::pulledPoints(s, "raise20src");
    loaded[20] += MVector(0.1, 0.4, -0.2);
    ASSERT_EQ(off(loaded), "");
    s.clearJournal();
    undoRedoShow("MorvekTarget -load 3");
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
    run("undo");
    on("MorvekTarget -load 3");
    const std::string scene = shelltest::tempDir() + "/sweepFaultsKeyedStore.rzb";
    on("file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene + "\";");
    std::remove(scene.c_str());
    EXPECT_EQ(off(loaded), "") << "reopened";
    on("select -r $n; MorvekTarget -d 3;");
    EXPECT_EQ(off(loaded), "") << "target 3 loaded";
}

namespace {

// The sphere with a target raised at vertex 20, keyed on at frame 0 and off (NEUTRAL) at frame
// 24, seen from the front; the frame at 24 as the keyed tracks play it there after a plain time
// change, with the output pulled at the frame between.
std::vector<MPoint> keyedOffAt24(SweepFaults& t) {
    t.run("file -f -new;");
    t.bare();
    t.on("setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0; select -r $n; MorvekNeutral -l 0;" +
         t.raised(20) + "connectAttr -f raise20.outputGeometry[0] $n.param2;" + SweepFaults::code(16, 2) +
         "disconnectAttr raise20.outputGeometry[0] $n.param2;"
         "select -r $n; MorvekTarget -d 5; MorvekTarget -keyframe 2 0; MorvekNeutral -keyframe 24;");
    t.on("currentTime 12; getAttr head.vt[0]; currentTime 24;");
    return playtest::pulledPoints(t.s, "head");
}

using reze::testing::Line;

const char* const kToolUp = "select -r $n; if (!`MorvekToolContext -exists MorvekToolContext1`) "
                            "MorvekToolContext MorvekToolContext1; setToolTo MorvekToolContext1;";

}  // namespace

// Target 2 loaded at frame 24, where the tracks play NEUTRAL, with the sculpt tool up and down;
// then the time moved to 12 and back to 24 by a script. The frame at 24 is the one the tracks play
// there, whether or not anything pulled the output at 12, however the time went away.
TEST_F(SweepFaultsInteractive, ALoadGivesWayToTheTracksAtATimeChangedAwayAndBack) {
    struct Row {
        bool toolUp;
        const char* away;
    } rows[] = {
        {false, "currentTime 12;"},
        {false, "currentTime 12; getAttr head.vt[0];"},
        {false, "currentTime 12 -update false;"},
        {true, "currentTime 12;"},
        {true, "currentTime 12; getAttr head.vt[0];"},
        {true, "currentTime 12 -update false;"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.toolUp ? "tool up, " : "tool down, ") + r.away);
        const std::vector<MPoint> tracks = keyedOffAt24(*this);
        if (r.toolUp) on(kToolUp);
        on("select -r $n; MorvekTarget -d 2;");
        if (!r.toolUp) EXPECT_NE(off(tracks), "") << "the load shows";
        s.clearJournal();
        on(std::string(r.away) + "currentTime 24;");
        EXPECT_EQ(off(tracks), "");
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
        run("setToolTo selectSuperContext;");
    }
}

// Strokes no target holds at frame 24, the tool put down; the time moved to 12 and back by a
// script with nothing pulled between: frame 24 shows the tracks, one warning names the frame the
// tracks replaced the strokes at, and one undo gives the strokes back, its redo the tracks.
TEST_F(SweepFaultsInteractive, StrokesATimeChangedAwayAndBackReplacesAreWarnedOfAndUndone) {
    const std::vector<MPoint> tracks = keyedOffAt24(*this);
    on(kToolUp);
    toolsession::dragAcross(-0.3);
    const std::vector<double> strokes = toolsession::workAreaShown(n);
    run("setToolTo selectSuperContext;");
    const std::vector<MPoint> sculpted = playtest::pulledPoints(s, "head");
    ASSERT_NE(off(tracks), "") << "the strokes show";
    s.clearJournal();
    on("currentTime 12; currentTime 24;");
    EXPECT_EQ(off(tracks), "");
    const std::vector<std::string> warned = s.lines(Line::kWarning);
    EXPECT_EQ(std::count_if(warned.begin(), warned.end(),
                            [](const std::string& w) { return w.find("keyed tracks replace") != std::string::npos; }),
              1);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: " + n +
                                          ": at frame 12 the keyed tracks replace the sculpt no target holds; undo "
                                          "brings it back."));
    run("undo");
    EXPECT_EQ(toolsession::workAreaShown(n), strokes) << "after the undo";
    EXPECT_EQ(off(sculpted), "") << "after the undo";
    run("redo");
    EXPECT_EQ(off(tracks), "") << "after the redo";
}

// The time set again to the frame the node was evaluated at is no time change: a load and
// strokes no target holds stay, nothing is said, and no undo entry is made.
TEST_F(SweepFaultsInteractive, TheSameTimeSetAgainChangesNothing) {
    for (bool strokes : {false, true}) {
        SCOPED_TRACE(strokes ? "strokes" : "a load");
        keyedOffAt24(*this);
        if (strokes) {
            on(kToolUp);
            toolsession::dragAcross(-0.3);
            run("setToolTo selectSuperContext;");
        } else {
            on("select -r $n; MorvekTarget -d 2;");
        }
        const std::vector<MPoint> shown = playtest::pulledPoints(s, "head");
        const NodeState was = NodeState::capture(sculpttest::obj(n));
        s.clearJournal();
        on("currentTime 24; currentTime 24;");
        EXPECT_EQ(off(shown), "");
        EXPECT_EQ(NodeState::difference(was, NodeState::capture(sculpttest::obj(n))), "");
        EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{});
        run("undo");
        EXPECT_TRUE(s.saw(Line::kInfo, strokes ? "Undo: MorvekStroke" : "Undo: MorvekTarget -d 2"));
    }
}

// A load at frame 24 undone and redone, then the time moved to 12 and back before anything pulled
// the output: the content the redo read back was kept at 24, and the change away from it has the
// tracks play there as after the load itself.
TEST_F(SweepFaultsInteractive, ALoadRedoneGivesWayToTheTracksAtATimeChangedAwayAndBack) {
    const std::vector<MPoint> tracks = keyedOffAt24(*this);
    on("select -r $n; MorvekTarget -d 2;");
    EXPECT_NE(off(tracks), "") << "the load shows";
    run("undo");
    EXPECT_EQ(off(tracks), "") << "after the undo";
    // Nothing pulls the output between the redo and the time change.
    run("redo; currentTime 12; currentTime 24;");
    EXPECT_EQ(off(tracks), "") << "away and back after the redo";
}

// The same on the legacy node, its target 2 filled in by the load code at frame 24: the frame at
// 24 after the time went to 12 and back is the tracks', whether or not the output was pulled at 12.
TEST_F(SweepFaultsInteractive, ALegacyLoadGivesWayToTheTracksAtATimeChangedAwayAndBack) {
    for (const char* away : {"currentTime 12;", "currentTime 12; getAttr head.vt[0];"}) {
        SCOPED_TRACE(away);
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run("MorvekNew -geometry head -isdeformer");
        ASSERT_FALSE(n.empty());
        on("connectAttr -f time1.outTime $n.inTime; getAttr head.vt[0];" + code(170, 0) + raised(20) +
           "connectAttr -f raise20.outputGeometry[0] $n.param2;" + code(16, 2) +
           "disconnectAttr raise20.outputGeometry[0] $n.param2; setAttr $n.param1 0;" + code(11, 2) +
           "setAttr $n.param1 24;" + code(173, 0));
        on("currentTime 12; getAttr head.vt[0]; currentTime 24;");
        const std::vector<MPoint> tracks = playtest::pulledPoints(s, "head");
        on(code(10, 2));
        EXPECT_NE(off(tracks), "") << "the load shows";
        s.clearJournal();
        on(std::string(away) + "currentTime 24;");
        EXPECT_EQ(off(tracks), "");
        EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    }
}

// A level added in the session after the change (which no undo takes back) leaves the record of the
// change no level to put back as it was: the undo says so and leaves the level and the levels made.
TEST_F(SweepFaultsLevels, AnActiveLevelChangeWhoseLevelsChangedSinceSaysItStays) {
    run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    run("select -r " + n + "; MorvekSubdivs -newsubdiv; select -r head; MorvekSculpt -mode 1; flushUndo;");
    run("select -r " + n + "; MorvekSubdivs -active 0; MorvekSubdivs -newsubdiv");
    const NodeState added = NodeState::capture(commandtest::obj(n));
    s.clearJournal();
    run("undo");
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, MorvekSubdivsCmd::kLevelNotPutBack));
    EXPECT_EQ(NodeState::difference(added, NodeState::capture(commandtest::obj(n))), "");
    EXPECT_FALSE(levelCodeRan());
}

// An active level change in a lead's multi-mesh session carries the detail of the follower's
// share as well and reworks the subdivision records of the follower's sculpt object: the undo and
// redo give the follower back as the change found and left it too, and a save after the redo
// writes what a save after the change wrote.
TEST_F(SweepFaultsLevels, AnActiveLevelChangeInALeadsSessionIsUndoneOnTheFollowerToo) {
    std::string n, f;
    leadsSession(n, f);
    movedDownAndUp(n, {n, f});

    const std::string dir = shelltest::tempDir();
    auto saved = [&](const std::string& name) {
        const std::string file = dir + "/" + name + ".rza";
        run("file -rename \"" + file + "\"; file -save -type \"rezeAscii\"");
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(file.c_str());
        return bytes;
    };
    run("select -r " + n + "; MorvekSubdivs -active 0");
    const std::string changed = saved("levelChanged");
    run("undo; redo");
    EXPECT_TRUE(saved("levelChanged") == changed) << "the save after the redo";
}

// A stroke made at the base after the move down has the move back up carry the detail kept for the
// top level onto it, which moves the top level's points, and the stroke's evaluation had left the
// sculpt object its base level alone, which the move up subdivides again: the move's undo and redo
// give the points and the object's levels back as the move found and left them.
struct SweepFaultsLevelsInteractive : SweepFaultsLevels {
    void SetUp() override {
        s.host().interactive = true;
        SweepFaultsLevels::SetUp();
    }
};
TEST_F(SweepFaultsLevelsInteractive, AMoveUpOverAStrokeAtTheBaseIsUndoneAndRedoneExactly) {
    run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    run("select -r " + n + "; MorvekSubdivs -newsubdiv; select -r " + n + ";" + kStrokeView);
    toolsession::dragAcross(-0.3);
    run("flushUndo");
    movedDownAndUp(n, {n}, [] { toolsession::dragAcross(0.1); });
}

namespace {

// The largest difference between the points in `file` and `points`, coordinate by coordinate;
// infinity when their counts differ.
double farthestFrom(const std::string& file, const std::vector<MPoint>& points) {
    const std::vector<double> read = numbersIn(file);
    if (read.size() != 3 * points.size() || points.empty()) return INFINITY;
    double most = 0;
    for (size_t v = 0; v < points.size(); ++v)
        for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(read[3 * v + k] - points[v][k]));
    return most;
}

// The scene as it stands saved, with nothing evaluated since its last change: the scene opened
// from that save plays every frame as the live scene does, the first one shown too, whichever
// frame that is: in this process from each of frames 12, 0 and 24, and in a new process frames
// 12, 0 and 24 in turn. `name` names the test's folder.
void savedSceneOpensPlayingAsLive(SweepFaults& t, const std::string& name) {
    const int kFrames[] = {12, 0, 24};
    const std::string folder = shelltest::tempDir() + "/" + name + std::to_string(getpid());
    t.run("sysFile -makeDir \"" + folder + "\"");
    const std::string scene = folder + "/scene.rzb";
    t.on("file -rename \"" + scene + "\"; file -save;");
    std::map<int, std::vector<MPoint>> live;
    for (int frame : kFrames) {
        t.run("currentTime " + std::to_string(frame));
        live[frame] = playtest::pulledPoints(t.s, "head");
    }
    for (int first : kFrames) {
        t.on("file -f -open \"" + scene + "\"; currentTime " + std::to_string(first) + ";");
        EXPECT_EQ(t.off(live[first]), "") << "the first frame shown after the open, " << first;
    }
    std::string writes;
    for (int frame : kFrames)
        writes += "currentTime " + std::to_string(frame) + "; writePoints \"" + folder + "/frame" +
                  std::to_string(frame) + ".txt\";";
    shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -file \"" + scene +
                               "\" -command '" + commandtest::uiStubs() + kWritePoints + writes + "'");
    for (int frame : kFrames)
        EXPECT_LE(farthestFrom(folder + "/frame" + std::to_string(frame) + ".txt", live[frame]), 1e-5)
            << "opened in a new process, at frame " << frame;
    std::system(("rm -rf \"" + folder + "\"").c_str());
}

// A level added at the open jaw, then the time moved to 12 and the scene saved with nothing
// evaluated in between: the sculpt object a save writes holds the levels and the input as they
// were at the open jaw. The scene opened from that save plays every frame as the live scene does
// (the first frame shown was 0.035 to 0.056 off at the raised vertex of the pose's target, until
// the input next changed).
TEST_F(SweepFaultsInteractive, ASceneSavedAfterALevelAddedAndATimeChangeOpensPlayingAsTheLiveScene) {
    build();
    savedSceneOpensPlayingAsLive(*this, "levelThenTime");
}

}  // namespace

// A group's keys edited on its curve, on either node kind: the undo of each edit gives the group
// back exactly the keys it had, and the redo exactly those after, each key with the recording pass
// it was made in (which a save keeps): the undo of a cut or a move puts back the key that was
// there, not a new one, and a value changed on the curve leaves the key the key it was.
TEST_F(SweepFaultsLegacy, AGroupCurvesKeyEditsAreUndoneAndRedoneExactly) {
    const char* const kEdits[] = {
        "setKeyframe -t 9 -v 0.001 $n.groupTracks[0]",
        "setKeyframe -t 5 -v 0.002 $n.groupTracks[0]",
        "keyframe -e -t 5 -vc 0.002 $n.groupTracks[0]",
        "keyframe -e -t 5 -tc 8 $n.groupTracks[0]",
        "cutKey -t 5 $n.groupTracks[0]",
        "copyKey -t 12 $n.groupTracks[0]; pasteKey -t 9 $n.groupTracks[0]",
    };
    for (const bool legacyNode : {false, true}) {
        SCOPED_TRACE(legacyNode ? "legacy node" : "sculpt node");
        run("file -f -new");
        if (legacyNode) {
            run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
            n = run("deformer -type Morvek head");
            on("connectAttr -f time1.outTime $n.inTime; select -cl;" + code(MorvekLegacyCode::eAddGroup, 0));
        } else {
            bare();
            on("select -r $n; MorvekGroups -ng;");
        }
        // The pad points (0.5, 0.25) and (0.25, -0.5).
        on("setKeyframe -t 5 -v 1.1920931752840147e-07 $n.groupTracks[0];"
           "setKeyframe -t 12 -v -3.051758523042736e-05 $n.groupTracks[0]; currentTime 3;");
        for (const char* edit : kEdits) {
            SCOPED_TRACE(edit);
            undoRedoShow(edit);
            run("undo");
        }
    }
}

// Corrective keys edited on their curve, with a second corrective after the first in the node's
// list: the key cut or moved, its value changed to name no sculpt, and a key set over it. The
// undo of each gives back exactly the node it found: the sculpt the key named, not a copy of it
// under a new id, in the place it had among the sculpts (which a save keeps in order); the redo
// exactly the node it left.
TEST_F(SweepFaults, ACorrectiveKeysEditsAreUndoneToTheSculptsTheyFound) {
    build();
    on("currentTime 30; select -r $n; MorvekTarget -d 2; MorvekFlexor -kf; currentTime 36; MorvekTarget -d 2;"
       "MorvekFlexor -kf; select -r $n;");
    // The node's one track is its corrective track: two keys, at 30 and 36.
    ASSERT_EQ(keysOf(n + ".subTracks[0]").size(), 4u);
    for (const char* edit : {"cutKey -t 30 $n.subTracks[0]", "keyframe -e -t 30 -tc 31 $n.subTracks[0]",
                             "keyframe -e -t 30 -vc 5 $n.subTracks[0]", "setKeyframe -t 30 -v 7 $n.subTracks[0]"}) {
        SCOPED_TRACE(edit);
        undoRedoShow(edit);
        run("undo");
    }
}

namespace {

// Colours painted with the tool up at the base of a node with a level above it have the move back
// up push them onto the top level and smooth them in; the move's undo gives back the colours and
// the mark of the paint not yet pushed, so that the move made again pushes them as the first did,
// and the redo gives back the colours the move left.
TEST_F(SweepFaultsLevelsInteractive, AMoveUpOverColoursPaintedAtTheBaseIsUndoneAndRedoneExactly) {
    run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    run("select -r " + n + "; MorvekSubdivs -newsubdiv; select -r " + n + ";" + kStrokeView +
        "MorvekToolContext -e -affectgeometry 0 MorvekToolContext1; MorvekToolContext -e -affectvertcolor 1 "
        "MorvekToolContext1; MorvekToolContext -e -vertexcolor 0.2 0.4 0.6 MorvekToolContext1;"
        "MorvekToolContext -e -brushMode 8 MorvekToolContext1; select -r " + n + "; MorvekSubdivs -active 0;");
    toolsession::dragAcross(0.1);
    run("flushUndo");
    const MObject node = commandtest::obj(n);
    const KColorDelta* colours = NodeState::engineOf(node)->GetColorDelta();
    ASSERT_TRUE(colours->IsEdited()) << "the paint is pushed up the levels only as the level changes";
    const NodeState was = NodeState::capture(node);
    run("select -r " + n + "; MorvekSubdivs -active 1");
    const NodeState done = NodeState::capture(node);
    ASSERT_NE(NodeState::difference(was, done), "") << "the move pushed no paint";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        run("undo");
        EXPECT_EQ(NodeState::difference(was, NodeState::capture(node)), "") << "after the undo";
        EXPECT_TRUE(colours->IsEdited()) << "after the undo";
        run("redo");
        EXPECT_EQ(NodeState::difference(done, NodeState::capture(node)), "") << "after the redo";
        EXPECT_FALSE(colours->IsEdited()) << "after the redo";
    }
    run("undo; select -r " + n + "; MorvekSubdivs -active 1");
    EXPECT_EQ(NodeState::difference(done, NodeState::capture(node)), "") << "the move made again after its undo";
    run("setToolTo selectSuperContext;");
}

}  // namespace

namespace {

// A level changed in a lead's multi-mesh session that the tool's putting down has ended since: the
// composite the change worked on is gone, so its undo and redo leave the level as it is and say so,
// and each node stays as the tool left it; nothing runs the level code again.
TEST_F(SweepFaultsLevels, AnActiveLevelChangeInALeadsSessionEndedSinceSaysItStays) {
    std::string n, f;
    leadsSession(n, f);
    run("select -r " + n + "; MorvekSubdivs -active 0; setToolTo selectSuperContext;");
    auto states = [&] {
        std::vector<NodeState> out;
        for (const std::string& node : {n, f}) out.push_back(NodeState::capture(commandtest::obj(node)));
        return out;
    };
    const std::vector<NodeState> down = states();
    for (const char* step : {"undo", "redo"}) {
        SCOPED_TRACE(step);
        s.clearJournal();
        run(step);
        EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, MorvekSubdivsCmd::kLevelNotPutBack));
        const std::vector<NodeState> now = states();
        for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(NodeState::difference(down[i], now[i]), "") << i;
        EXPECT_FALSE(levelCodeRan());
        EXPECT_EQ(NodeState::engineOf(commandtest::obj(n))->GetDeltaMesh()->GetCurrentLevel(), 0);
    }
    EXPECT_EQ(s.lines(reze::testing::Line::kError), std::vector<std::string>{});
}

// On a node whose tracks are keyed, a level change undone after the time moved on gives back the
// node the frame it moved to shows without the change, and its redo the change at that frame.
TEST_F(SweepFaults, AnActiveLevelChangeOnAKeyedNodeIsUndoneAfterATimeChange) {
    build();
    on("select -r $n; MorvekTarget -keyframe 2 0; MorvekTarget -keyframe 1 24; currentTime 24;");
    const std::vector<MPoint> at24 = playtest::pulledPoints(s, "head");
    const NodeState was = NodeState::capture(sculpttest::obj(n));
    on("currentTime 12; select -r $n; MorvekSubdivs -active 0; currentTime 24;");
    ASSERT_EQ(NodeState::engineOf(sculpttest::obj(n))->GetDeltaMesh()->GetCurrentLevel(), 0);
    const std::vector<MPoint> changed = playtest::pulledPoints(s, "head");
    const NodeState done = NodeState::capture(sculpttest::obj(n));
    run("undo");
    EXPECT_EQ(off(at24), "") << "after the undo";
    EXPECT_EQ(NodeState::difference(was, NodeState::capture(sculpttest::obj(n))), "") << "after the undo";
    run("redo");
    EXPECT_EQ(off(changed), "") << "after the redo";
    EXPECT_EQ(NodeState::difference(done, NodeState::capture(sculpttest::obj(n))), "") << "after the redo";
}

// A scene saved after a level change and opened in a new process holds no undo step, and its node
// sculpts at the level it sculpted at when saved.
TEST_F(SweepFaultsLevels, ASceneSavedAfterALevelChangeOpensAtThatLevelWithNothingToUndo) {
    run("polySphere -n head -r 1 -sx 6 -sy 4; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    const std::string scene = shelltest::tempDir() + "/levelChanged" + std::to_string(getpid()) + ".rzb";
    run("select -r " + n + "; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; MorvekSubdivs -active 1;"
        "file -rename \"" + scene + "\"; file -save;");
    const std::string out = shelltest::rezebatchOutput(
        "-plugin " + std::string(MORVEK_MODULE) + " -file \"" + scene + "\" -command '" + commandtest::uiStubs() +
        "undo; select -r " + n + "; print(\"@active \" + `MorvekSubdivs -q -active` + \"\\n\");'");
    std::remove(scene.c_str());
    std::vector<std::string> active;
    for (size_t at = out.find("@active "); at != std::string::npos; at = out.find("@active ", at + 1))
        active.push_back(out.substr(at + 8, out.find('\n', at) - at - 8));
    EXPECT_EQ(active, std::vector<std::string>{"1"}) << out;
    EXPECT_NE(out.find("There are no more commands to undo."), std::string::npos) << out;
}

}  // namespace

namespace {

// The points of the mesh shape `shape`, written to a file.
const char* const kWriteShape =
    "global proc writeShape(string $s, string $file) {"
    "  int $v[] = `polyEvaluate -v $s`; float $p[] = `getAttr ($s + \".vt[0:\" + ($v[0] - 1) + \"]\")`;"
    "  int $f = `fopen $file \"w\"`; fprint $f $p; fclose $f; }";

// A stroke of a lead's multi-mesh session over the lead's mesh and the follower's in front of it:
// the follower's state, read at once with nothing evaluated or asked in between, holds the
// stroke's share as a read after the follower's output was pulled does (it read the follower as
// the session found it until the module's code or evaluation next handed the shares back). The
// scene saved with the session up and nothing pulled opens in a new process showing the follower
// as this process shows it.
TEST_F(SweepFaultsInteractive, AFollowersStateInALeadsSessionHoldsItsShareOfAStrokeAtOnce) {
    const std::string folder = shelltest::tempDir() + "/followerAtOnce" + std::to_string(getpid());
    run("sysFile -makeDir \"" + folder + "\"");
    const std::string scene = folder + "/scene.rzb";
    run("polySphere -n head -r 1 -sx 12 -sy 8; polySphere -n eye -r 0.3 -sx 8 -sy 6;"
        "setAttr eye.translate 0.25 -0.3 0.9; currentTime 0;");
    n = run("Morvek -create -node head");
    f = run("Morvek -create -node eye");
    on("MorvekFollow -connect $n " + f + "; MorvekFollow -multiSculpt 1 $n; select -r $n;" + kStrokeView);
    const MObject follower = sculpttest::obj(f);
    const NodeState rest = NodeState::capture(follower);
    toolsession::dragAcross(-0.3);
    const NodeState stroked = NodeState::capture(follower);
    EXPECT_NE(NodeState::difference(rest, stroked), "") << "the stroke's share of the follower";
    on("file -rename \"" + scene + "\"; file -save;");
    const std::vector<MPoint> shown = playtest::pulledPoints(s, "eye");
    EXPECT_EQ(NodeState::difference(stroked, NodeState::capture(follower)), "") << "read after a pull";
    shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -file \"" + scene +
                               "\" -command '" + commandtest::uiStubs() + kWriteShape + "writeShape eyeShape \"" +
                               folder + "/eye.txt\";'");
    EXPECT_LE(farthestFrom(folder + "/eye.txt", shown), 1e-5) << "opened in a new process";
    std::system(("rm -rf \"" + folder + "\"").c_str());
}

}  // namespace

namespace {

// `scene` built (at frame 24, the work area holding target 2's shape, the pose of that shape stored
// there); `keep` run there and undone, then the time moved to 12; then each of `operations`, first
// with nothing evaluated since the time change and then in the same steps with the frame pulled
// before it: both show the same frame after it and play frames 0, 12 and 24 the same after.
void operatedOnAfterAnUndoAndATimeChange(SweepFaults& t, const std::function<void()>& scene, const std::string& keep,
                                         const std::vector<std::string>& operations) {
    for (const std::string& operation : operations) {
        SCOPED_TRACE(operation);
        std::vector<std::vector<MPoint>> played[2];
        for (int shown = 0; shown < 2; ++shown) {
            scene();
            playtest::pulledPoints(t.s, "head");
            t.on(keep);
            t.run("undo");
            t.run("currentTime 12");
            if (shown) playtest::pulledPoints(t.s, "head");
            t.on(operation);
            played[shown] = {playtest::pulledPoints(t.s, "head")};
            for (const std::vector<MPoint>& frame : switchFramesPlayed(t)) played[shown].push_back(frame);
        }
        for (size_t i = 0; i < played[0].size(); ++i) {
            size_t at = 0;
            EXPECT_LE(playtest::apart(played[0][i], played[1][i], at), 1e-5)
                << (i == 0 ? "the frame shown first, 12" : "frame " + std::to_string(kSwitchFrames[i - 1]))
                << ", at vertex " << at;
        }
    }
}

// The legacy node over an imported NEUTRAL raised at vertex 32, with a target raised at vertex 20
// and a pose of that shape stored at the open jaw, frame 24, the work area emptied again.
void legacyPosed(SweepFaultsLegacy& t) {
    namespace L = MorvekLegacyCode;
    t.legacy();
    t.on(t.raised(32) + "connectAttr -f raise32.outputGeometry[0] $n.param2;" + SweepFaults::code(L::eImportNeutral, 0) +
         "disconnectAttr raise32.outputGeometry[0] $n.param2; currentTime 24; getAttr head.vt[0];" + t.raised(20) +
         "connectAttr -f raise20.outputGeometry[0] $n.param2;" + SweepFaults::code(L::eImportTarget, 2) +
         "disconnectAttr raise20.outputGeometry[0] $n.param2;" + SweepFaults::code(L::eLoadTargetToWorkArea, 2) +
         SweepFaults::code(L::eCreatePose, 0) + SweepFaults::code(L::eLoadTargetToWorkArea, 5));
}

}  // namespace

// Content an undo put back waits to be set up from the input it was kept with; where the time
// moved before anything evaluated the node (and the skin moved with it), the set-up follows the
// input now. An operation run first thing after that time change sets the node up before it runs:
// the work area stored as a target there and loaded back, and a level added there by its code,
// show the frame that the same steps show with the frame pulled before them, and play every frame
// after as those steps do (the load showed 0.03 off at the raised vertex: the node still took
// itself as evaluated at the frame the undo was made at, and had the time change give the load
// way at once).
TEST_F(SweepFaults, AnOperationRightAfterAnUndoAndATimeChangeWorksOnTheFrameMovedTo) {
    // The level added by its code written by a script: the command shows the frame first.
    operatedOnAfterAnUndoAndATimeChange(
        *this,
        [this] {
            build();
            on("currentTime 24; select -r $n; MorvekTarget -d 2;");
        },
        "select -r $n; MorvekTarget -l 3",
        {"select -r $n; MorvekTarget -l 4; MorvekTarget -d 4", code(MorvekCode::eSubdivide, 0)});
}

// The same on the legacy node, by its codes.
TEST_F(SweepFaultsLegacy, AnOperationRightAfterAnUndoAndATimeChangeWorksOnTheFrameMovedTo) {
    namespace L = MorvekLegacyCode;
    operatedOnAfterAnUndoAndATimeChange(
        *this,
        [this] {
            legacyPosed(*this);
            on(code(L::eLoadTargetToWorkArea, 2));
        },
        code(L::eCreateTargetFromDelta, 3),
        {code(L::eCreateTargetFromDelta, 4) + code(L::eLoadTargetToWorkArea, 4), code(L::eSubdivide, 0)});
}

// The same on the legacy node, in an interactive session: a pose of a target's shape over an
// imported NEUTRAL stored at the open jaw, a level added there and put out (the output is made
// from the sculpt object), then the time moved to 12 and the scene saved with nothing evaluated
// in between.
struct SweepFaultsLegacyInteractive : SweepFaultsLegacy {
    void SetUp() override {
        s.host().interactive = true;
        SweepFaultsLegacy::SetUp();
    }
};
TEST_F(SweepFaultsLegacyInteractive, ASceneSavedAfterALevelAddedAndATimeChangeOpensPlayingAsTheLiveScene) {
    legacyPosed(*this);
    on(code(MorvekLegacyCode::eSubdivide, 0) + "setAttr $n.numRenderSubdivLvls 1; currentTime 12;");
    savedSceneOpensPlayingAsLive(*this, "legacyLevelThenTime");
}

namespace {

// The tool's invert with the geometry on and a painted channel on beside it inverts both, in one
// undo entry: one undo gives back the work area and the colours and stencil as they were on every
// level, with their marks, one redo both as the invert left them.
TEST_F(SweepFaultsInteractive, AnInvertOfTheGeometryWithAPaintedChannelIsUndoneWhole) {
    build();
    on("select -r $n; MorvekTarget -d 1;" + std::string(kStrokeView) +
       "MorvekToolContext -e -vertexcolor 0.2 0.4 0.6 MorvekToolContext1;");
    const MObject node = sculpttest::obj(n);
    auto painted = [&] { return paintedOf(node, true); };
    auto set = [&](const char* setting, int on) { toolSwitch(*this, setting, on); };
    // Colours and a stencil to invert, and strokes in the work area.
    set("affectgeometry", 0);
    set("affectvertcolor", 1);
    set("affectstencil", 1);
    on("MorvekToolContext -e -filldelta MorvekToolContext1");
    set("affectgeometry", 1);
    toolsession::dragAcross(0.0);
    for (const char* channel : {"affectstencil", "affectvertcolor"}) {
        SCOPED_TRACE(channel);
        set("affectvertcolor", 0);
        set("affectstencil", 0);
        set(channel, 1);
        const std::vector<double> workBefore = toolsession::workAreaShown(n);
        const std::vector<float> before = painted();
        s.clearJournal();
        on("MorvekToolContext -e -invertdelta MorvekToolContext1");
        const std::vector<double> workAfter = toolsession::workAreaShown(n);
        const std::vector<float> after = painted();
        ASSERT_NE(after, before);
        ASSERT_NE(workAfter, workBefore);
        run("undo");
        EXPECT_EQ(painted(), before) << "after the undo";
        EXPECT_EQ(toolsession::workAreaShown(n), workBefore) << "after the undo";
        run("redo");
        EXPECT_EQ(painted(), after) << "after the redo";
        EXPECT_EQ(toolsession::workAreaShown(n), workAfter) << "after the redo";
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    }
    run("setToolTo selectSuperContext;");
}

}  // namespace

// A stroke at the base of a node with two levels, made with the tool up and the base active, the
// finest level holding detail of its own; the time slider then dragged to another frame and let go
// (the session drops the detail kept for the finest level and goes on), and the stroke undone: the
// work area on every level and the finest points are bit for bit as the stroke found them. On a
// keyed node and on the lead and the follower of a multi-mesh session.
TEST_F(SweepFaultsLevelsInteractive, AStrokeAtTheBaseUndoneAfterTheTimeSliderWasDraggedIsExact) {
    struct Row {
        const char* name;
        bool keyed, follower;
    } rows[] = {{"keyed", true, false}, {"multi-mesh", false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        const std::string n = run("Morvek -create -node head");
        std::vector<std::string> nodes{n}, meshes{"head"};
        run("select -r " + n + "; MorvekSubdivs -newsubdiv;");
        if (r.keyed) run("select -r " + n + "; MorvekNeutral -keyframe 0; MorvekNeutral -keyframe 24;");
        if (r.follower) {
            run("polySphere -n eye -r 0.5 -sx 8 -sy 6; setAttr eye.translateZ 0.7;");
            const std::string f = run("Morvek -create -node eye");
            run("select -r " + f + "; MorvekSubdivs -newsubdiv; MorvekFollow -connect " + n + " " + f +
                "; MorvekFollow -multiSculpt 1 " + n + ";");
            nodes.push_back(f);
            meshes.push_back("eye");
        }
        auto points = [&] {
            std::vector<std::vector<MPoint>> out;
            for (const std::string& m : meshes) out.push_back(playtest::pulledPoints(s, m));
            return out;
        };
        // The work area of each node on every level, as a save writes it.
        auto workAreas = [&] {
            std::vector<std::string> out;
            for (const std::string& node : nodes) {
                DorvantaSDK::KChunkStream bytes;
                const DorvantaSDK::KMorphDelta* delta = NodeState::engineOf(commandtest::obj(node))->GetMorphDelta();
                EXPECT_EQ(bytes.BeginWrite(), 0);
                EXPECT_EQ(delta->Write(bytes), 0);
                EXPECT_EQ(bytes.EndWrite(), 0);
                out.emplace_back(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
            }
            return out;
        };
        // The first stroke gives the finest level detail of its own.
        run(std::string(kStrokeView) + "select -r head; MorvekSculpt -mode 1;");
        toolsession::dragAcross(0.2);
        run("select -r " + n + "; MorvekSubdivs -active 0; flushUndo;");
        const std::vector<std::vector<MPoint>> was = points();
        const std::vector<std::string> wasWorkAreas = workAreas();
        toolsession::dragAcross(0.1);
        ASSERT_NE(workAreas(), wasWorkAreas) << "the stroke moved nothing";
        // The time slider dragged: the time changes with a mouse button held.
        using reze::testing::Mouse;
        reze::testing::sendMouse(Mouse::Press, 5, 5, Qt::MiddleButton);
        run("currentTime 6;");
        reze::testing::sendMouse(Mouse::Release, 5, 5, Qt::MiddleButton);
        points();
        run("undo");
        EXPECT_TRUE(workAreas() == wasWorkAreas) << "after the undo";
        const std::vector<std::vector<MPoint>> now = points();
        for (size_t m = 0; m < meshes.size(); ++m) {
            size_t at = 0;
            EXPECT_EQ(playtest::apart(now[m], was[m], at), 0.0) << meshes[m] << " at vertex " << at;
        }
        run("setToolTo selectSuperContext;");
    }
}

// A stroke at the base of a node with two levels, made with the tool up after the base was made
// active, then undone with the tool still up: the node is as the stroke found it, its sculpt object
// with both levels too (the display shown at the base after the level went down had it dropped
// the finer one, so that a save after the undo wrote 28,061 bytes fewer than one before the stroke).
TEST_F(SweepFaultsLevelsInteractive, AStrokeAtTheBaseUndoneWithTheToolUpLeavesTheNodeAsItWas) {
    run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
    const std::string n = run("Morvek -create -node head");
    run("select -r " + n + "; MorvekSubdivs -newsubdiv;" + std::string(kStrokeView) + "select -r head; MorvekSculpt -mode 1;");
    toolsession::dragAcross(0.2);
    run("select -r " + n + "; MorvekSubdivs -active 0; flushUndo;");
    // The ray the pointer wrote last is no part of the stroke: it is set aside.
    auto state = [&] {
        MFnDependencyNode fn(commandtest::obj(n));
        for (const char* ray : {"rayPosX", "rayPosY", "rayPosZ", "rayDirX", "rayDirY", "rayDirZ"})
            fn.findPlug(ray).setValue(0.0f);
        return NodeState::capture(commandtest::obj(n));
    };
    const NodeState was = state();
    const std::vector<MPoint> shown = playtest::pulledPoints(s, "head");
    toolsession::dragAcross(0.1);
    ASSERT_NE(NodeState::difference(was, state()), "") << "the stroke changed nothing";
    run("undo");
    EXPECT_EQ(NodeState::difference(was, state()), "");
    size_t at = 0;
    EXPECT_EQ(playtest::apart(playtest::pulledPoints(s, "head"), shown, at), 0.0) << "at vertex " << at;
    run("setToolTo selectSuperContext;");
}
