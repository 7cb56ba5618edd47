// What refers to an entry of a node's lists follows the entry: a sweep over the list operations,
// driven through the commands and the codes as scripts drive them, on both node kinds. Each row
// builds a small keyed sphere, runs one operation and plays every keyed frame: each shows what a
// scene built without the operation's entry (or with the entry as the operation leaves it) shows
// there, live and after the scene is saved and opened again in either form. Where the operation is
// one command (on the legacy node, one code write), one undo brings back what the frame it changed
// showed, and redo what the operation left.
//
// Targets take their shapes from tweaked copies of the sphere (the target import, code 16), each
// a single vertex raised, so that a frame that plays another target is far from the one expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MSelectionList.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// One target of a scene: its index and the vertex its shape raises.
struct Target {
    int index;
    int vertex;
};
// One key: the frame and the target it plays (-1: the NEUTRAL).
struct Key {
    int frame;
    int target;
};
// One key of a mix target's weight.
struct MixKey {
    int mix;
    int frame;
    double weight;
};
// A weight given to a mix target whose track holds no key, as its slider gives it.
struct MixWeight {
    int mix;
    double weight;
};
// What a scene is built from: the NEUTRAL's raised vertex (-1: none), the targets, the keys, the
// mix targets (each the shape of the target it is made from) and their weights' keys, the groups.
struct Scene {
    int neutral;
    std::vector<Target> targets;
    std::vector<Key> keys;
    std::vector<int> mixes = {};
    std::vector<MixKey> mixKeys = {};
    // Performance groups (each with member 0 the shape of the target it is made from) and keys
    // that play a group's member 0 alone at full weight.
    std::vector<int> groups = {};
    std::vector<Key> groupKeys = {};
    // A rig skinning the sphere before the node: the jaw weighs the lower half and turns about x
    // from 0 degrees at frame 0 to 20 at frame 24.
    bool rigged = false;
    // Poses in their order, each stored at a frame from the work area holding a target's shape
    // (-1: the work area empty), and the poses then switched off.
    std::vector<Key> poses = {};
    std::vector<int> posesOff = {};
    // Corrective sculpts keyed on the corrective track, each at its frame from the work area
    // holding a target's shape (-1: the work area empty).
    std::vector<Key> correctives = {};
    // A group entry of -1 stands for a group with no member. The weights set on unkeyed mix tracks.
    std::vector<MixWeight> mixWeights = {};
    // Extra targets appended (empty) before the targets take their shapes.
    int extras = 0;
};
// The pad point (0.5, 0.5) / 0.707106 packed into a key value, which plays member 0 alone.
const char* const kMember0 = "0.0003207326510229064";

// How a node kind is made and driven: MEL with "$n" naming the node, "$m" the shape's tweak node.
struct Kind {
    const char* name;
    // The node on the sphere "head" (12 x 8), deformed in place, answering its name; then its time
    // made the scene's.
    const char* create;
    const char* setUp;
    const char* importTarget;   // $i: the target's index
    const char* importNeutral;
    const char* key;   // $i: the target, $f: the frame
    const char* keyNeutral;
    // The row operations, with $i their index where they take one.
    const char* deleteTarget;
    const char* foldNeutral;
    const char* clearNeutral;   // the NEUTRAL emptied, the targets left as they are
    const char* importNeutralObj;   // $p: the file
    // A mix target made from the work area with target $i loaded into it; the work area emptied.
    const char* makeMix;
    const char* emptyWorkArea;
    const char* deleteMix;
    // A group with member 0 made from the work area with target $i loaded into it (group $g).
    const char* makeGroup;
    const char* deleteGroup;
    bool undoable;   // the deletion and the fold are commands (or one code write), undone in one step
    // An operation that is one code write (an import by a file's name) is undone in one step too.
    bool codeWritesUndone = false;
    // Target $i loaded into the work area.
    const char* loadTarget = nullptr;
    // The joints taken into the NEUTRAL, at rest, before a pose is stored.
    const char* neutralJoints = nullptr;
    // Pose $i stored from the work area and the joints as they stand; switched on or off; deleted.
    const char* storePose = nullptr;
    const char* togglePose = nullptr;
    const char* deletePose = nullptr;
    // A corrective sculpt stored from the work area and keyed at the time shown.
    const char* keyCorrective = nullptr;
    const char* addGroup = nullptr;   // a group with no member
    const char* clearGroup = nullptr;   // every member of group $i cleared
    const char* blendMix = nullptr;   // mix target $i given the weight $w on its unkeyed track
    // No command writes the weight: the curve's value is written as a slider writes it, and
    // blendMix has the node remember it.
    bool weightOnCurve = false;
    const char* addExtra = nullptr;   // an empty extra target appended
    // The node made a follower of the node the MEL variable $lead names; a new extra target made
    // on that lead.
    const char* follow = nullptr;
    const char* newTargetOnLead = nullptr;
};

const Kind kSculpt{
    "sculpt node",
    "Morvek -create -node head",
    "",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.commnad 193; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "select -r $n; MorvekTarget -keyframe $i $f;",
    "select -r $n; MorvekNeutral -keyframe $f;",
    "select -r $n; MorvekTarget -dt $i;",
    "select -r $n; MorvekNeutral -cl 0;",
    "select -r $n; MorvekNeutral -cl 1;",
    "setAttr -type \"string\" $n.param2 \"$p\"; setAttr $n.commnad 194; setAttr $n.execute 1;",
    "select -r $n; MorvekTarget -d $i; setAttr $n.mixTargComp 0; MorvekMixTarget -nt;",
    "select -r $n; MorvekTarget -d 5;",
    "select -r $n; MorvekMixTarget -dt $i;",
    "select -r $n; MorvekGroups -ng; MorvekTarget -d $i; MorvekGroups -lo $g 0;",
    "select -r $n; MorvekGroups -dg $i;",
    true,
    false,
    "select -r $n; MorvekTarget -d $i;",
    "select -r $n; MorvekNeutral -l 0;",
    "select -r $n; MorvekPose -l $i;",
    "select -r $n; MorvekPose -t $i;",
    "select -r $n; MorvekPose -dp $i;",
    "select -r $n; MorvekFlexor -kf;",
    "select -r $n; MorvekGroups -ng;",
    "select -r $n; MorvekGroups -cl $i;",
    "select -r $n; MorvekMixTarget -b $i $w;",
    false,
    "setAttr $n.commnad 22; setAttr $n.execute0 1;",
    "select -r $n; MorvekFollow -c $lead;",
    "select -r $lead; MorvekTarget -nt;"};

const Kind kLegacy{
    "legacy node",
    "MorvekNew -geometry head -isdeformer",
    "connectAttr -f time1.outTime $n.inTime; select -cl;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.commnad 178; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "setAttr $n.param0 $i; setAttr $n.param1 $f; setAttr $n.commnad 11; setAttr $n.execute 1;",
    "setAttr $n.param1 $f; setAttr $n.commnad 173; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 23; setAttr $n.execute 1;",
    "setAttr $n.param0 0; setAttr $n.commnad 175; setAttr $n.execute 1;",
    "setAttr $n.param0 1; setAttr $n.commnad 175; setAttr $n.execute 1;",
    "setAttr -type \"string\" $n.param2 \"$p\"; setAttr $n.commnad 179; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1; setAttr $n.mixTargComp 0;"
    "setAttr $n.commnad 204; setAttr $n.execute 1;",
    "setAttr $n.param0 5; setAttr $n.commnad 10; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 205; setAttr $n.execute 1;",
    "setAttr $n.commnad 46; setAttr $n.execute0 1; setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1;"
    "setAttr $n.param0 $g; setAttr $n.param1 0; setAttr $n.commnad 49; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 47; setAttr $n.execute 1;",
    true,
    true,
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1;",
    "setAttr $n.param0 0; setAttr $n.commnad 170; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 131; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 130; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 138; setAttr $n.execute 1;",
    "setAttr $n.commnad 168; setAttr $n.execute 1;",
    "setAttr $n.commnad 46; setAttr $n.execute0 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 48; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 222; setAttr $n.execute 1;",
    true,
    "setAttr $n.commnad 22; setAttr $n.execute0 1;",
    "connectAttr ($lead + \".followers\") $n.lead;",
    "setAttr ($lead + \".commnad\") 22; setAttr ($lead + \".execute0\") 1;"};

using playtest::replaced;

using playtest::kRig;

// The sculpt tool put down and up again, on either kind.
const std::string kSculptOn = "setAttr $n.sculptMode 0; setAttr $n.commnad 0; setAttr $n.execute 1;";
const std::string kSculptOff = "setAttr $n.commnad 1; setAttr $n.execute 1;";

// A tweaked copy of the sphere with `vertex` raised, named after it; MEL.
std::string shape(int vertex) { return playtest::raisedShape(vertex); }

struct ListReferrersSweep : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    const Kind* kind = nullptr;

    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
        shelltest::runIn(s, "global proc string keysOn(string $plug, int $times) {"
                            "  if (!`connectionInfo -id $plug`) return \"\";"
                            "  float $k[]; if ($times) $k = `keyframe -q -tc $plug`; else $k = `keyframe -q -vc $plug`;"
                            "  string $r = \"\"; for ($v in $k) $r += $v + \" \"; return $r; }");
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, playtest::onNode(mel, n)); }
    std::vector<MPoint> points() { return playtest::pulledPoints(s, "head"); }
    std::vector<MPoint> at(int frame) {
        run("currentTime " + std::to_string(frame));
        return points();
    }
    std::string withTarget(const char* mel, int index, int vertex) {
        return shape(vertex) + replaced(replaced(mel, "$i", std::to_string(index)), "$m", "raise" + std::to_string(vertex));
    }
    // A new scene holding `scene` on the kind's node.
    void build(const Scene& scene) {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        if (scene.rigged) run(kRig);
        n = run(kind->create);
        ASSERT_FALSE(n.empty());
        run(kind->setUp);
        points();
        if (scene.rigged) run(kind->neutralJoints);
        for (int e = 0; e < scene.extras; ++e) run(kind->addExtra);
        // The targets take their shapes over the base; the NEUTRAL is laid under them.
        for (const Target& t : scene.targets) run(withTarget(kind->importTarget, t.index, t.vertex));
        if (scene.neutral >= 0) run(withTarget(kind->importNeutral, 0, scene.neutral));
        for (const Key& k : scene.keys) {
            const std::string f = std::to_string(k.frame);
            run(k.target < 0 ? replaced(kind->keyNeutral, "$f", f)
                             : replaced(replaced(kind->key, "$i", std::to_string(k.target)), "$f", f));
        }
        for (int m : scene.mixes) run(replaced(kind->makeMix, "$i", std::to_string(m)));
        for (size_t g = 0; g < scene.groups.size(); ++g)
            run(scene.groups[g] < 0 ? std::string(kind->addGroup)
                                    : replaced(replaced(kind->makeGroup, "$i", std::to_string(scene.groups[g])), "$g",
                                               std::to_string(g)));
        if (!scene.mixes.empty() || !scene.groups.empty()) run(kind->emptyWorkArea);
        for (const Key& k : scene.groupKeys)
            run("setKeyframe -t " + std::to_string(k.frame) + " -v " + kMember0 + " $n.groupTracks[" +
                std::to_string(k.target) + "]");
        for (const MixKey& k : scene.mixKeys)
            run("setKeyframe -t " + std::to_string(k.frame) + " -v " + std::to_string(k.weight) + " $n.mixTracks[" +
                std::to_string(k.mix) + "]");
        for (const MixWeight& w : scene.mixWeights) {
            const std::string i = std::to_string(w.mix);
            if (kind->weightOnCurve) {
                MSelectionList sel;
                MPlug curve;
                const std::string source = run("connectionInfo -sfd $n.mixTracks[" + i + "]");
                ASSERT_TRUE(sel.add(source.c_str()) && sel.getPlug(0, curve)) << source;
                curve.setValue(static_cast<float>(w.weight));
            }
            run(replaced(replaced(kind->blendMix, "$i", i), "$w", std::to_string(w.weight)));
        }
        // Poses and corrective sculpts each taken at their frame from the work area, emptied after.
        auto fromWorkArea = [&](const Key& k, const std::string& store) {
            run("currentTime " + std::to_string(k.frame));
            points();
            run(k.target >= 0 ? replaced(kind->loadTarget, "$i", std::to_string(k.target)) : kind->emptyWorkArea);
            points();
            run(store);
            run(kind->emptyWorkArea);
        };
        // A pose takes the work area with the tool down.
        for (size_t p = 0; p < scene.poses.size(); ++p)
            fromWorkArea(scene.poses[p], kSculptOn + replaced(kind->storePose, "$i", std::to_string(p)) + kSculptOff);
        for (int p : scene.posesOff) run(replaced(kind->togglePose, "$i", std::to_string(p)));
        for (const Key& k : scene.correctives) fromWorkArea(k, kind->keyCorrective);
        // Their last load shows itself at a frame no row plays.
        if (!scene.poses.empty() || !scene.correctives.empty()) run("currentTime -6");
        // A load shows itself at the next evaluation, whatever the keys say: taken at the frame
        // the scene was built at, so that every frame played shows its keys.
        run("select -cl");
        points();
    }
    // The curves on the first element of each array a list operation carries: the values of the
    // first track's keys, the times of the first mix target's and the first group's; and the times
    // of the second track's keys (the corrective track's, where there is one).
    std::string curve() {
        return run("keysOn(\"$n.subTracks[0]\", 0) + \"| \" + keysOn(\"$n.mixTracks[0]\", 1) + \"| \" + "
                   "keysOn(\"$n.groupTracks[0]\", 1) + \"| \" + keysOn(\"$n.subTracks[1]\", 1)");
    }
    // The scene saved in `form` and opened again.
    void reopen(const char* form) {
        const std::string file = shelltest::tempDir() + "/list_referrers" + form;
        run("file -rename \"" + file + "\"; file -save" + (form[2] == 'a' ? " -type \"rezeAscii\"" : "") +
            "; file -f -open \"" + file + "\"");
        std::remove(file.c_str());
    }
    // The points at each frame; then, for a target `loaded` of 0 or more, with that target loaded
    // into the work area.
    std::vector<std::vector<MPoint>> play(const std::vector<int>& frames, int loaded = -1) {
        std::vector<std::vector<MPoint>> out;
        for (int f : frames) out.push_back(at(f));
        if (loaded >= 0) {
            run(replaced(kind->loadTarget, "$i", std::to_string(loaded)));
            out.push_back(points());
        }
        return out;
    }
    void expectSame(const std::vector<std::vector<MPoint>>& got, const std::vector<std::vector<MPoint>>& want,
                    const std::vector<int>& frames, const std::string& when) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string what = i < frames.size() ? "frame " + std::to_string(frames[i]) : "the target loaded";
            ASSERT_EQ(got[i].size(), want[i].size()) << when << ", " << what;
            size_t v = 0;
            EXPECT_LT(playtest::apart(got[i], want[i], v), 1e-4) << when << ", " << what << ", vertex " << v;
        }
    }
};

// One row: the scene the operation runs on, the operation, the scene expected after it, the frames
// played and the frame the undo is checked at.
struct Row {
    const char* name;
    Scene before;
    std::string (*op)(const Kind&);
    Scene expected;   // an empty target list: the scene before the operation
    std::vector<int> frames;
    int changed;
    // The operation is one command where the kind has it: one undo takes back what it changed at
    // the frame shown.
    bool oneCommand;
    // The frame shown shows what the operation left at once, at the next evaluation.
    bool atOnce;
    // The operation is one code write where the kind has no command for it.
    bool oneCodeWrite = false;
    // A target loaded into the work area after the frames are played, compared too (-1: none).
    int loaded = -1;
};

const char* const kForms[] = {".rzb", ".rza"};

std::string deleteTarget1(const Kind& k) { return replaced(k.deleteTarget, "$i", "1"); }
std::string deleteTarget0(const Kind& k) { return replaced(k.deleteTarget, "$i", "0"); }
std::string storeOver2(const Kind& k) {
    return shape(70) + replaced(replaced(k.importTarget, "$i", "2"), "$m", "raise70");
}
std::string foldNeutral(const Kind& k) { return k.foldNeutral; }
std::string deleteMix0(const Kind& k) { return replaced(k.deleteMix, "$i", "0"); }
std::string deleteGroup0(const Kind& k) { return replaced(k.deleteGroup, "$i", "0"); }
std::string deletePose1(const Kind& k) { return replaced(k.deletePose, "$i", "1"); }
std::string deletePose0(const Kind& k) { return replaced(k.deletePose, "$i", "0"); }
std::string togglePose1(const Kind& k) { return replaced(k.togglePose, "$i", "1"); }
// The corrective key at frame 24 (on the corrective track's curve) cut as a user cuts it.
std::string cutCorrective24(const Kind&) { return "cutKey -t \"23:25\" $n.subTracks[1]"; }
// A corrective sculpt of target 4's shape, loaded and shown, keyed at the time shown (over the
// corrective key there).
std::string storeCorrective4(const Kind& k) {
    return replaced(k.loadTarget, "$i", "4") + "getAttr head.vt[0];" + k.keyCorrective;
}
std::string clearGroup0(const Kind& k) { return replaced(k.clearGroup, "$i", "0"); }
// A lead on a sphere of its own, with no extra target, which the node follows; then a new extra
// target made on the lead.
std::string newTargetThroughLead(const Kind& k) {
    return "{ polySphere -n leadHead -r 1 -sx 12 -sy 8; string $lead = `" + replaced(k.create, "head", "leadHead") +
           "`; " + k.follow + k.newTargetOnLead + " }";
}
std::string importNeutral(const Kind& k) { return shape(60) + replaced(k.importNeutral, "$m", "raise60"); }
std::string clearNeutral(const Kind& k) { return k.clearNeutral; }
// The OBJ file of the sphere with vertex 60 raised, written once.
std::string neutralObj() { return shelltest::tempDir() + "/list_referrers_neutral.obj"; }
std::string importNeutralObj(const Kind& k) { return replaced(k.importNeutralObj, "$p", neutralObj()); }

}  // namespace

TEST_F(ListReferrersSweep, EveryKeyedFramePlaysWhatWasKeyedAfterEachListOperation) {
    // Targets 1, 2 and the last standard one (16) keyed at frames 12, 24 and 36.
    const Scene keyed{-1, {{1, 10}, {2, 20}, {16, 30}}, {{12, 1}, {24, 2}, {36, 16}}};
    const std::vector<int> frames{12, 24, 36};
    // A rig whose jaw opens from frame 0 to 24, target 1 keyed at frame 12 between NEUTRAL keys, and
    // two poses: an empty one at rest and one at frame 24 correcting the open jaw with target 2's
    // shape.
    Scene posed{-1, {{1, 10}, {2, 20}}, {{0, -1}, {12, 1}, {24, -1}}};
    posed.rigged = true;
    posed.poses = {{0, -1}, {24, 2}};
    Scene restPoseOnly = posed;
    restPoseOnly.poses = {{0, -1}};
    Scene openPoseOnly = posed;
    openPoseOnly.poses = {{24, 2}};
    // Target 1 keyed at frame 60 after the NEUTRAL at 0, and corrective sculpts of targets 2 and 3
    // keyed at frames 24 and 36 between empty ones at 12 and 48 (so that every frame played lies
    // between two keys of each track).
    Scene corrected{-1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, {{0, -1}, {60, 1}}};
    corrected.correctives = {{12, -1}, {24, 2}, {36, 3}, {48, -1}};
    Scene correctedBut24 = corrected;
    correctedBut24.correctives = {{12, -1}, {36, 3}, {48, -1}};
    Scene correctedOver24 = corrected;
    correctedOver24.correctives = {{12, -1}, {24, 4}, {36, 3}, {48, -1}};
    // Mix targets of targets 1 and 2 weighed 0.3 and 0.8 on tracks without keys; target 2's alone.
    Scene weighted{-1, {{1, 10}, {2, 20}}, {}, {1, 2}}, weightedLeft{-1, {{1, 10}, {2, 20}}, {}, {2}};
    weighted.mixWeights = {{0, 0.3}, {1, 0.8}};
    weightedLeft.mixWeights = {{0, 0.8}};
    // A node with an extra target of its own (17) keyed at frame 36; the same with a second extra
    // target holding target 2's shape.
    Scene follower{50, {{1, 10}, {2, 20}, {17, 30}}, {{0, -1}, {12, 1}, {24, 2}, {36, 17}}};
    follower.extras = 1;
    Scene followerWithNew = follower;
    followerWithNew.targets.push_back({18, 20});
    followerWithNew.extras = 2;
    const Row rows[] = {
        // Target 1 goes with its key; the later ones move down one, their keys with them; the
        // NEUTRAL's key at frame 0 stays.
        {"target delete",
         {50, keyed.targets, {{0, -1}, {12, 1}, {24, 2}, {36, 16}}},
         deleteTarget1,
         {50, {{1, 20}, {15, 30}}, {{0, -1}, {24, 1}, {36, 15}}},
         {0, 12, 24, 36},
         12,
         true,
         true},
        // Target 0, which no key plays: every key moves down one, the last target's too.
        {"first target delete", keyed, deleteTarget0, {-1, {{0, 10}, {1, 20}, {15, 30}}, {{12, 0}, {24, 1}, {36, 15}}},
         frames, 24, true, true},
        // A target stored over: its key plays the new shape.
        {"target store-over", keyed, storeOver2, {-1, {{1, 10}, {2, 70}, {16, 30}}, {{12, 1}, {24, 2}, {36, 16}}},
         frames, 24, false, true},
        // The NEUTRAL folded into the targets: every frame keyed on a target plays what it played.
        {"NEUTRAL fold", {50, keyed.targets, keyed.keys}, foldNeutral, {}, frames, 24, true, true},
        // A NEUTRAL imported: the keyed frames lay it under their targets.
        {"NEUTRAL import", keyed, importNeutral, {60, keyed.targets, keyed.keys}, frames, 24, false, true},
        {"NEUTRAL import from OBJ", keyed, importNeutralObj, {60, keyed.targets, keyed.keys}, frames, 24, false, true,
         true},
        // The NEUTRAL emptied, the targets kept: the keyed frames play the targets alone.
        {"NEUTRAL clear", {50, keyed.targets, keyed.keys}, clearNeutral, keyed, frames, 24, true, true},
        // Mix target 0 goes with its weight's curve; mix target 1 takes its place with its own.
        {"mix target delete",
         {-1, {{1, 10}, {2, 20}}, {}, {1, 2}, {{0, 12, 1}, {0, 24, 0}, {1, 12, 0}, {1, 24, 1}}},
         deleteMix0,
         {-1, {{1, 10}, {2, 20}}, {}, {2}, {{0, 12, 0}, {0, 24, 1}}},
         {12, 24},
         24,
         true,
         true},
        // Group 0 goes with its keys and their curve; group 1 takes its place with its own. Each
        // plays its member 0 from frame 6 (group 0) or 0 (group 1) to frame 48.
        {"group delete",
         {50, {{1, 10}, {2, 20}}, {}, {}, {}, {1, 2}, {{6, 0}, {48, 0}, {0, 1}, {48, 1}}},
         deleteGroup0,
         {50, {{1, 10}, {2, 20}}, {}, {}, {}, {2}, {{0, 0}, {48, 0}}},
         frames,
         12,
         true,
         true},
        // The pose at the open jaw goes with its correction; the rest pose alone corrects nothing.
        {"pose delete", posed, deletePose1, restPoseOnly, {0, 12, 24}, 24, true, true},
        // The rest pose goes: the pose left, now pose 0, is the driver's one sample and corrects
        // every frame but its own.
        {"first pose delete", posed, deletePose0, openPoseOnly, {0, 12, 24}, 0, true, true},
        // A pose switched off corrects nothing, as if it were not there.
        {"pose toggle", posed, togglePose1, restPoseOnly, {0, 12, 24}, 24, true, true},
        // A corrective key cut takes its corrective sculpt along; the frames around it play the
        // keys left.
        {"corrective key delete", corrected, cutCorrective24, correctedBut24, {24, 30, 36}, 24, true, true},
        // A corrective sculpt stored over a keyed one: the sculpt the key named goes and the key
        // plays the new one. The work area shows what it holds until the time changes.
        {"flexor delete", corrected, storeCorrective4, correctedOver24, {30, 24, 36}, 24, false, false},
        // The members of group 0 cleared: its keys play nothing, as those of a group that never
        // held a member; group 1 keeps playing its own. Group 0's first key lies on a frame
        // played, where its smoothing reads the key list just before the key too.
        {"group member delete",
         {50, {{1, 10}, {2, 20}}, {}, {}, {}, {1, 2}, {{12, 0}, {36, 0}, {0, 1}, {48, 1}}},
         clearGroup0,
         {50, {{1, 10}, {2, 20}}, {}, {}, {}, {-1, 2}, {{12, 0}, {36, 0}, {0, 1}, {48, 1}}},
         frames,
         24,
         true,
         true},
        // Mix target 0 goes; mix target 1 takes its place with the weight set on it, unkeyed.
        {"mix target delete, weights unkeyed",
         weighted,
         deleteMix0,
         weightedLeft,
         {12, 24},
         24,
         true,
         true},
        // A new extra target made on a lead that holds one target fewer: the follower's own extra
        // target keeps its key, and the new one takes what the frame shown showed (target 2's
        // shape) into the follower's own new index.
        {"extra target through a lead",
         follower,
         newTargetThroughLead,
         followerWithNew,
         {0, 12, 24, 36},
         24,
         true,
         true,
         false,
         18},
    };
    // The OBJ: the points of the sphere with vertex 60 raised.
    run(shape(60) + "createNode transform -n objSource; createNode mesh -n objSourceShape -p objSource;"
                    "connectAttr raise60.outputGeometry[0] objSourceShape.inMesh");
    {
        std::FILE* obj = std::fopen(neutralObj().c_str(), "w");
        ASSERT_NE(obj, nullptr);
        for (const MPoint& p : playtest::pulledPoints(s, "objSource")) std::fprintf(obj, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
        std::fclose(obj);
    }
    for (const Kind* k : {&kSculpt, &kLegacy}) {
        kind = k;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(k->name) + ", " + row.name);
            const bool expectedIsBefore = row.expected.targets.empty();
            std::vector<std::vector<MPoint>> want;
            std::string wantCurve;
            if (!expectedIsBefore) {
                build(row.expected);
                want = play(row.frames, row.loaded);
                wantCurve = curve();
            }
            build(row.before);
            const std::vector<std::vector<MPoint>> before = play(row.frames, expectedIsBefore ? row.loaded : -1);
            const std::string beforeCurve = curve();
            if (expectedIsBefore) want = before, wantCurve = beforeCurve;
            // The operation at the frame it changes; with one undo that frame shows what it showed.
            const size_t changed = static_cast<size_t>(std::find(row.frames.begin(), row.frames.end(), row.changed) -
                                                       row.frames.begin());
            ASSERT_LT(changed, row.frames.size());
            run("currentTime " + std::to_string(row.changed));
            points();
            run(row.op(*k));
            size_t v = 0;
            if (row.atOnce) EXPECT_LT(playtest::apart(points(), want[changed], v), 1e-4) << "at once, vertex " << v;
            EXPECT_EQ(curve(), wantCurve);
            if (k->undoable && (row.oneCommand || (k->codeWritesUndone && row.oneCodeWrite))) {
                run("undo");
                EXPECT_LT(playtest::apart(points(), before[changed], v), 1e-4) << "undone, vertex " << v;
                EXPECT_EQ(curve(), beforeCurve) << "undone";
                // Every frame played, not only the frame shown, plays what it played before: what
                // the node keeps beside its content (the poses' driver, remembered weights) is back.
                expectSame(play(row.frames), {before.begin(), before.begin() + row.frames.size()}, row.frames,
                           "undone");
                run("currentTime " + std::to_string(row.changed));
                run("redo");
                EXPECT_LT(playtest::apart(points(), want[changed], v), 1e-4) << "redone, vertex " << v;
                EXPECT_EQ(curve(), wantCurve) << "redone";
            }
            expectSame(play(row.frames, row.loaded), want, row.frames, "live");
            for (int f = 0; f < 2; ++f) {
                reopen(kForms[f]);
                // An opened scene's legacy nodes are converted to sculpt nodes under new names: the
                // node is found again by its keyed track, for the load.
                if (row.loaded >= 0 && run("objExists $n") != "1")
                    n = run("string $r = \"\"; string $all[] = `ls -type MorvekND`;"
                            "for ($x in $all) if (`connectionInfo -id ($x + \".subTracks[0]\")`) $r = $x; $r");
                expectSame(play(row.frames, row.loaded), want, row.frames,
                           std::string("reopened from ") + kForms[f]);
            }
        }
    }
    std::remove(neutralObj().c_str());
}

// A key whose value has a fraction plays the target its whole part names, and a target deleted
// below it carries it as the track's list does: a key of 2.6 on target 2 becomes target 1's.
TEST_F(ListReferrersSweep, AFractionalKeyFollowsTheTargetItsWholePartNames) {
    kind = &kSculpt;
    const Scene expected{-1, {{0, 10}, {1, 30}}, {{0, 0}, {12, 1}}};
    build(expected);
    const std::vector<MPoint> want = at(12);
    build({-1, {{0, 10}, {1, 20}, {2, 30}}, {{0, 0}}});
    run("setKeyframe -t 12 -v 2.6 $n.subTracks[0]");
    run(deleteTarget1(*kind));
    EXPECT_EQ(run("keysOn(\"$n.subTracks[0]\", 0)"), "0 1 ");
    size_t v = 0;
    EXPECT_LT(playtest::apart(at(12), want, v), 1e-4) << "vertex " << v;
}

// In a sculpt session a legacy node's content is not kept for an undo (the session's caches stand
// on it as it is): the undo of a list code's write there takes nothing back, and deletes nothing
// more either, although the write of the old value reaches the node again. Redo deletes nothing
// more as well.
TEST_F(ListReferrersSweep, InASculptSessionTheUndoOfALegacyTargetDeleteDeletesNoOtherTarget) {
    kind = &kLegacy;
    build({-1, {{1, 10}, {2, 20}}, {}});
    // The target count, asked with undo off, so that the question is no entry of its own; the
    // operand goes back to the deleted index, as a write that runs the code again would find it.
    auto targets = [this] {
        int count = -1;
        MGlobal::executeCommand(
            playtest::onNode("setAttr $n.commnad 19; setAttr $n.execute 1; int $c = `getAttr $n.param0`;"
                             "setAttr $n.param0 1; setAttr $n.commnad 23; $c",
                             n)
                .c_str(),
            count, false, false);
        return count;
    };
    const int before = targets();
    run("setAttr $n.commnad 0; setAttr $n.execute 1;");
    run(deleteTarget1(*kind));
    EXPECT_EQ(targets(), before - 1);
    run("undo");
    EXPECT_EQ(targets(), before - 1);
    run("redo");
    EXPECT_EQ(targets(), before - 1);
    run("setAttr $n.commnad 1; setAttr $n.execute 1;");
}

// A legacy lead passes a group delete on to its follower: one undo of the write brings the group
// back on both nodes, and redo deletes it on both again.
TEST_F(ListReferrersSweep, OneUndoOfALegacyLeadsGroupDeleteBringsTheGroupBackOnItsFollowerToo) {
    kind = &kLegacy;
    build({-1, {}, {}});
    const std::string lead = n;
    run("polySphere -n other -r 1 -sx 12 -sy 8");
    const std::string follower = run("MorvekNew -geometry other -isdeformer");
    run("connectAttr -f time1.outTime " + follower + ".inTime; select -cl; polyEvaluate -v other;");
    run("connectAttr " + lead + ".followers " + follower + ".lead");
    run("setAttr $n.commnad 46; setAttr $n.execute0 1; setAttr $n.commnad 46; setAttr $n.execute0 1;");
    // The group counts of lead and follower, asked with undo off.
    auto groups = [&] {
        std::vector<int> counts;
        for (const std::string& node : {lead, follower}) {
            int count = -1;
            MGlobal::executeCommand(MString(("setAttr " + node + ".commnad 42; setAttr " + node + ".execute0 1; getAttr " +
                                             node + ".param0")
                                                .c_str()),
                                    count, false, false);
            counts.push_back(count);
        }
        return counts;
    };
    const std::vector<int> before = groups();
    ASSERT_EQ(before[1], before[0]);
    ASSERT_GE(before[0], 2);
    const std::vector<int> after{before[0] - 1, before[0] - 1};
    run(deleteGroup0(*kind));
    EXPECT_EQ(groups(), after);
    run("undo");
    EXPECT_EQ(groups(), before);
    run("redo");
    EXPECT_EQ(groups(), after);
}

// A corrective key cut and pasted back plays the sculpt it was cut with, also after another
// corrective sculpt was stored meanwhile: the new sculpt takes no id a cut key names.
TEST_F(ListReferrersSweep, ACorrectiveKeyPastedBackPlaysItsOwnSculptAfterANewOneWasStored) {
    for (const Kind* k : {&kSculpt, &kLegacy}) {
        kind = k;
        SCOPED_TRACE(k->name);
        Scene scene{-1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, {{0, -1}, {96, 1}}};
        scene.correctives = {{12, -1}, {24, 2}, {36, 3}};
        build(scene);
        const std::vector<MPoint> want = at(36);
        run("copyKey -t \"35:37\" $n.subTracks[1]; cutKey -t \"35:37\" $n.subTracks[1]");
        run("currentTime 48");
        points();
        run(storeCorrective4(*k));
        run("pasteKey -t 36 $n.subTracks[1]");
        size_t v = 0;
        EXPECT_LT(playtest::apart(at(36), want, v), 1e-4) << "vertex " << v;
    }
}

// One undo of a corrective sculpt stored over a keyed one (the sculpt node's command) puts back
// the sculpt the key played, and its redo the new one: the frames around the key play each.
TEST_F(ListReferrersSweep, OneUndoOfACorrectiveStoredOverAKeyedOnePutsTheOldOneBack) {
    kind = &kSculpt;
    Scene scene{-1, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, {{0, -1}, {60, 1}}};
    scene.correctives = {{12, -1}, {24, 4}, {36, 3}, {48, -1}};
    build(scene);
    const std::vector<int> frames{30, 24, 36};
    const std::vector<std::vector<MPoint>> over = play(frames);
    scene.correctives = {{12, -1}, {24, 2}, {36, 3}, {48, -1}};
    build(scene);
    const std::vector<std::vector<MPoint>> before = play(frames);
    run("currentTime 24");
    points();
    run(storeCorrective4(*kind));
    expectSame(play(frames), over, frames, "stored");
    run("currentTime 24");
    points();
    run("undo");
    expectSame(play(frames), before, frames, "undone");
    run("currentTime 24");
    points();
    run("redo");
    expectSame(play(frames), over, frames, "redone");
}
