// The scene joints that operations pose from a node's records (its NEUTRAL, a corrective sculpt, a
// mix target), on a lead whose follower another skin deforms, each skin with a joint keyed by the
// user and one turned by hand. Every code of the sculpt node's table that changes the node, written
// by a script to the lead, and the command flags that pose joints, run in turn on one scene; the
// operations that pose joints are found by what they write. For each: one undo gives back every
// channel of both skins' joints, the keys of their curves, the state of both nodes and the meshes
// shown as they were, and one redo as the operation left them; a time change after the undo shows
// the scene as before the operation, and one after the redo as the operation left it with the time
// changed. A second scene, with each node's NEUTRAL and target holding joint records of its own
// skin, has an operation on the lead pose the follower's skin; and a follower records and poses
// only the joints of the skin it deforms. A follower that no skin deforms is a node without a skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPoint.h>
#include "commands/JointPose.h"
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "core/morph/KJoint.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKNode.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using sculpttest::obj;

// The rig of the sphere "head" (skull and keyed jaw) made again for the sphere `mesh`, with the
// joints `top` and `low` and the skin `skin`.
std::string rigFor(const std::string& mesh, const std::string& top, const std::string& low, const std::string& skin) {
    using playtest::replaced;
    return replaced(replaced(replaced(replaced(playtest::kRig, "skull", top), "jaw", low), "head", mesh), "skinCluster1",
                    skin);
}

struct JointSeam : shelltest::Loaded {
    std::string n, f;   // the lead and its follower

    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc MorvekUpdatePartsList() {} global proc MorvekUpdatePoseSwatches() {}"
            "global proc MorvekUpdateMixTargSliders() {}");
    }
    std::string on(const std::string& mel) { return run(playtest::onNode(playtest::replaced(mel, "$f", f), n)); }

    // What the operations can change: the joints of both skins with their curves' keys, and both
    // nodes' states.
    struct Seen {
        JointPose joints[2];   // the lead's skin, the follower's
        std::vector<NodeState> nodes;
        std::vector<std::vector<MPoint>> points;
    };
    // Every channel (translate, rotate, scale, each axis) of the named joints.
    static std::vector<MPlug> channelsOf(std::initializer_list<const char*> joints) {
        std::vector<MPlug> channels;
        for (const char* joint : joints)
            for (const char* channel : {"translate", "rotate", "scale"}) {
                const MPlug plug = MFnDependencyNode(obj(joint)).findPlug(channel);
                for (unsigned int c = 0; c < plug.numChildren(); ++c) channels.push_back(plug.child(c));
            }
        return channels;
    }
    Seen seen() {
        Seen s;
        // Pulled first, so that each node has taken up the input its posed skin gives it.
        for (const char* mesh : {"head", "other"}) s.points.push_back(playtest::pulledPoints(this->s, mesh));
        s.joints[0].keep(channelsOf({"skull", "jaw"}));
        s.joints[1].keep(channelsOf({"neck", "chin"}));
        for (const std::string& node : {n, f}) s.nodes.push_back(NodeState::capture(obj(node)));
        return s;
    }
    // Where `now` parts from `want`, in words ("" nowhere); the nodes only where `nodes` is set.
    static std::string parted(const Seen& want, const Seen& now, bool nodes) {
        for (int skin = 0; skin < 2; ++skin)
            if (std::string d = JointPose::difference(want.joints[skin], now.joints[skin]); !d.empty())
                return "joint " + d;
        for (size_t i = 0; nodes && i < want.nodes.size(); ++i)
            if (std::string d = NodeState::difference(want.nodes[i], now.nodes[i]); !d.empty()) return "node " + d;
        for (size_t i = 0; nodes && i < want.points.size(); ++i) {
            size_t at = 0;
            if (want.points[i].size() != now.points[i].size() || playtest::apart(want.points[i], now.points[i], at) > 1e-5)
                return "the points of mesh " + std::to_string(i) + " at vertex " + std::to_string(at);
        }
        return "";
    }
    // The time moved away and back, as the user scrubs: keyed channels take their curves' values.
    void timeMoved() { run("currentTime 13; currentTime 12;"); }

    // Two spheres, "head" deformed by the skull and jaw, "other" by the neck and chin, each lower
    // joint keyed from 0 degrees at frame 0 to 20 at frame 24, a sculpt node on each.
    void twoSkins() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; polySphere -n other -r 1 -sx 12 -sy 8;"
            "currentTime 0;");
        run(playtest::kRig);
        run(rigFor("other", "neck", "chin", "skinCluster2"));
        n = run("Morvek -create -node head");
        f = run("Morvek -create -node other");
        ASSERT_FALSE(n.empty());
        ASSERT_FALSE(f.empty());
        playtest::pulledPoints(s, "head");
        playtest::pulledPoints(s, "other");
    }

    // The two skins with the node on "other" following the one on "head". Each node's NEUTRAL is
    // taken at frame 6 with the upper joints turned 10 degrees, so that it holds joint offsets; each
    // node's target 1 holds a raised vertex and is stored from the work area at frame 18 with the
    // upper joints turned 25 degrees, recording its own skin's joints. Each node keys its NEUTRAL at
    // frame 0 and target 1 at frame 30 on its phoneme track (the follower told by its lead for the
    // target); the active phoneme tracks of both pose the joints. At frame 12 the upper joints are
    // turned 15 degrees by hand.
    void buildKeyedTargets() {
        twoSkins();
        on("select -r $f; MorvekFollow -c $n; currentTime 6; setAttr skull.ry 10; setAttr neck.ry 10;"
           "getAttr head.vt[0]; getAttr other.vt[0];"
           "select -r $n; MorvekNeutral -l 0; select -r $f; MorvekNeutral -l 0;" +
           playtest::raisedShape(20));
        for (const std::string& node : {n, f})
            run(playtest::onNode("connectAttr -f raise20.outputGeometry[0] $n.param2; setAttr $n.param0 1;"
                                 "setAttr $n.commnad 16; setAttr $n.execute 1;"
                                 "disconnectAttr raise20.outputGeometry[0] $n.param2;",
                                 node));
        on("currentTime 18; setAttr skull.ry 25; setAttr neck.ry 25; getAttr head.vt[0]; getAttr other.vt[0];"
           "select -r $n; MorvekTarget -d 1; MorvekTarget -l 1; select -r $f; MorvekTarget -d 1; MorvekTarget -l 1;"
           "select -r $n; MorvekNeutral -k 0; MorvekTarget -k 1 30; select -r $f; MorvekNeutral -k 0;"
           "select -r $n; MorvekTarget -jo 1; select -r $f; MorvekTarget -jo 1;"
           "currentTime 12; setAttr skull.ry 15; setAttr neck.ry 15; select -r $n;");
    }

    // Two spheres, "head" deformed by the skull and jaw, "other" by the neck and chin, each lower
    // joint keyed from 0 degrees at frame 0 to 20 at frame 24; a sculpt node on each, the one on
    // "other" following the one on "head". Each node holds a NEUTRAL taken at rest, and two
    // correctives, poses and mix targets stored at frames 24 and 20 with the upper joints turned 5
    // degrees; its active track poses the joints, and so do its mix targets. At frame 12 the upper
    // joints are turned 15 degrees by hand: a pose from a record moves them.
    void build() {
        twoSkins();
        on("select -r $n; MorvekNeutral -l 0; select -r $f; MorvekNeutral -l 0;" + playtest::raisedShape(20) +
           "connectAttr -f raise20.outputGeometry[0] $n.param2; setAttr $n.param0 1; setAttr $n.commnad 16;"
           "setAttr $n.execute 1; disconnectAttr raise20.outputGeometry[0] $n.param2;"
           "select -r $f; MorvekFollow -c $n; select -r $n; MorvekTarget -jo 1; select -r $f; MorvekTarget -jo 1;");
        on("currentTime 24; setAttr skull.ry 5; setAttr neck.ry 5; getAttr head.vt[0]; getAttr other.vt[0];"
           "select -r $n; setAttr $n.mixTargComp 0; setAttr $f.mixTargComp 0;");
        for (int i = 0; i < 2; ++i)
            on("currentTime " + std::to_string(24 - 4 * i) + "; select -r $n; MorvekTarget -d 1; MorvekFlexor -kf;" +
               "MorvekPose -l " + std::to_string(i) + "; MorvekMixTarget -nt; MorvekTarget -d 5;");
        on("setAttr $n.mixJointsOn 1; setAttr $f.mixJointsOn 1; currentTime 12; setAttr skull.ry 15;"
           "setAttr neck.ry 15; select -r $n;");
    }

    // The skins whose joints an operation posed.
    enum Posed { kNone = 0, kLeadSkin = 1, kFollowerSkin = 2 };

    // Runs `mel` and checks its undo and redo; the skins it posed. A code given no operand it needs
    // may refuse (`mustRun` false): it must leave everything as it was.
    int check(const std::string& mel, bool mustRun = true) {
        SCOPED_TRACE(mel);
        timeMoved();
        const Seen before = seen();
        if (mustRun) on(mel);
        else s.mel(playtest::onNode(mel, n));
        const Seen after = seen();
        int skins = kNone;
        for (int skin = 0; skin < 2; ++skin)
            if (!JointPose::difference(before.joints[skin], after.joints[skin]).empty()) skins |= 1 << skin;
        const bool posed = skins != kNone;
        Seen moved;
        if (posed) {
            timeMoved();
            moved = seen();
        }
        run("undo");
        EXPECT_EQ(parted(before, seen(), posed), "") << "after the undo";
        if (posed) {
            timeMoved();
            EXPECT_EQ(parted(before, seen(), true), "") << "after the undo and a time change";
        }
        run("redo");
        EXPECT_EQ(parted(posed ? moved : after, seen(), posed), "") << "after the redo";
        if (posed) {
            timeMoved();
            EXPECT_EQ(parted(moved, seen(), true), "") << "after the redo and a time change";
        }
        run("undo");
        return skins;
    }
};

// Every code of the sculpt node's table that changes the node, written by a script to the lead with
// the operand 1 (an index that names a record of each kind), and the command flags that pose
// joints from a record.
TEST_F(JointSeam, EveryOperationThatPosesJointsIsUndoneAndRedoneOnBothSkins) {
    build();
    std::vector<int> posing;
    MFnDependencyNode lead(obj(n));
    for (int code = 0; code < 512; ++code) {
        if (!MorvekNode2::hasOperation(code) || !MorvekNode2::contentCodes().changesContent(code)) continue;
        // The operands, outside the undo queue: the one undo is the code's.
        lead.findPlug("param0").setValue(1);
        lead.findPlug("commnad").setValue(code);
        if (check("setAttr $n.execute 1", false) != kNone) posing.push_back(code);
    }
    // The codes that pose the joints from a corrective, from one loaded with its joints on, from the
    // NEUTRAL loaded with its joints, from the NEUTRAL, and from it again with the view refreshed.
    for (int code : {178, 180, 186, 187, 191})
        EXPECT_NE(std::find(posing.begin(), posing.end(), code), posing.end()) << "code " << code << " posed nothing";
    for (const char* mel : {"Morvek -zerojoints", "MorvekFlexor -j 1", "MorvekFlexor -d 1", "MorvekMixTarget -d 1",
                            "MorvekMixTarget -b 1 0.5", "MorvekNeutral -d"}) {
        EXPECT_NE(check(std::string("select -r $n; ") + mel), kNone) << mel << " posed nothing";
    }
}

// Keying a target on the lead, by the command and by the code written by a script: the lead poses
// its skin from its target, and the follower, told by its lead, keys its own target and poses its
// skin from it.
TEST_F(JointSeam, KeyingATargetOnTheLeadPosesBothSkinsAndIsUndoneAndRedone) {
    buildKeyedTargets();
    for (const char* frame : {"12", "40"}) {
        const std::string mel = std::string("select -r $n; MorvekTarget -k 1 ") + frame;
        EXPECT_EQ(check(mel), kLeadSkin | kFollowerSkin) << mel;
    }
    MFnDependencyNode lead(obj(n));
    lead.findPlug("param0").setValue(1);
    lead.findPlug("param1").setValue(40.0f);
    lead.findPlug("commnad").setValue(11);
    EXPECT_EQ(check("setAttr $n.execute 1"), kLeadSkin | kFollowerSkin) << "code 11";
}

// A follower's records and poses are of the skin it deforms: its target records the neck and chin
// only, and keying it poses no joint of its lead's skin.
TEST_F(JointSeam, AFollowersTargetRecordsAndPosesItsOwnSkinOnly) {
    buildKeyedTargets();
    std::vector<std::string> recorded;
    for (const DorvantaSDK::KJoint* joint : NodeState::engineOf(obj(f))->GetTarget(1)->Joints())
        recorded.push_back(joint->GetName());
    EXPECT_EQ(recorded, (std::vector<std::string>{"neck", "chin"}));
    EXPECT_EQ(check("select -r $f; MorvekTarget -k 1 40"), kFollowerSkin);
}

// A follower's mix target poses the follower's skin from its NEUTRAL and its own records, whose
// joints are those of that skin.
TEST_F(JointSeam, AFollowersMixTargetPosesItsOwnSkin) {
    build();
    s.clearJournal();
    EXPECT_EQ(check("select -r $f; MorvekMixTarget -b 1 0.5"), kFollowerSkin);
    EXPECT_FALSE(s.saw(Line::kWarning, "Dorvanta: number of joints mismatch, can't animate"));
}

// Sculpt nodes on four spheres: the lead on "head" (its skin of the skull and jaw), a follower on
// "other" with a skin of its own (the neck and chin), a follower on "plain" that no skin deforms,
// and, following nothing, a node on "bare" that no skin deforms either. Each holds a pose and a
// corrective sculpt.
struct FollowerSkin : JointSeam {
    std::string u, b;   // the follower without a skin, the node without a skin that follows nothing

    void SetUp() override {
        JointSeam::SetUp();
        twoSkins();
        run("polySphere -n plain -r 1 -sx 12 -sy 8; polySphere -n bare -r 1 -sx 12 -sy 8;");
        u = run("Morvek -create -node plain");
        b = run("Morvek -create -node bare");
        ASSERT_FALSE(u.empty());
        ASSERT_FALSE(b.empty());
        for (const std::string& node : {n, f, u, b}) run("select -r " + node + "; MorvekPose -np; MorvekFlexor -kf;");
        run("select -r " + f + "; MorvekFollow -c " + n + "; select -r " + u + "; MorvekFollow -c " + n + ";");
    }
};

// A follower that no skin deforms takes no skin from its lead: each pose, corrective and pose-part
// operation on it says and answers what it does on a node without a skin, word for word, and
// records and poses no joint; a follower with a skin of its own records and poses that skin's
// joints. No operation on a follower turns a joint of its lead's skin.
TEST_F(FollowerSkin, AFollowerWithoutASkinIsANodeWithoutASkin) {
    const std::string noPoseSkin = "Morvek: need to have SkinCluster before Morvek to create Pose.";
    const std::string noHighlightSkin = "MorvekNode: can not show Joint hightlight - no SkinCluster found";
    const struct {
        const char* byHand;   // run first, outside what is compared
        const char* mel;
        std::vector<std::string> unskinnedSays;
    } rows[] = {
        {"setAttr skull.ry 10; setAttr neck.ry 10;", "MorvekPose -l 0", {noPoseSkin, noPoseSkin}},
        {"", "MorvekFlexor -gs 0", {}},
        {"", "MorvekPoseParts -hi 1 \"neck\"", {noHighlightSkin}},
        {"", "MorvekPoseParts -q -aj", {}},
        {"setAttr skull.ry 20; setAttr neck.ry 20;", "MorvekPose -jo 1; MorvekPose -d 0", {}},
    };
    auto said = [this] {
        std::vector<std::string> lines = s.lines(Line::kWarning);
        for (const std::string& e : s.lines(Line::kError)) lines.push_back(e);
        return lines;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mel);
        std::vector<std::string> bareSays;
        std::string bareAnswer;
        for (const std::string& node : {b, u, f}) {
            SCOPED_TRACE(node == b ? "the node without a skin" : node == u ? "the follower without a skin"
                                                                            : "the follower with a skin");
            run(row.byHand);
            JointPose lead;
            lead.keep(channelsOf({"skull", "jaw"}));
            JointPose leadAfter;
            s.clearJournal();
            std::string answer;
            EXPECT_TRUE(s.mel("select -r " + node + "; " + row.mel, &answer));
            leadAfter.keep(channelsOf({"skull", "jaw"}));
            EXPECT_EQ(JointPose::difference(lead, leadAfter), "");
            if (node == b) {
                bareSays = said();
                bareAnswer = answer;
                EXPECT_EQ(bareSays, row.unskinnedSays);
            } else if (node == u) {
                EXPECT_EQ(said(), bareSays);
                EXPECT_EQ(answer, bareAnswer);
            } else {
                for (const std::string& line : row.unskinnedSays)
                    EXPECT_FALSE(s.saw(Line::kWarning, line) || s.saw(Line::kError, line)) << line;
            }
        }
    }
    // What each node recorded, pose then corrective: a follower with a skin its own skin's joints.
    auto recorded = [](const std::string& node) {
        std::string names;
        const MKNode* engine = NodeState::engineOf(obj(node));
        for (const DorvantaSDK::KMorphTarget* t : {static_cast<const DorvantaSDK::KMorphTarget*>(engine->GetPose(0)),
                                                   static_cast<const DorvantaSDK::KMorphTarget*>(engine->GetFlexor(0))}) {
            for (const DorvantaSDK::KJoint* joint : t->Joints()) names += std::string(joint->GetName()) + " ";
            names += "/ ";
        }
        return names;
    };
    EXPECT_EQ(recorded(b), "/ / ");
    EXPECT_EQ(recorded(u), "/ / ");
    EXPECT_EQ(recorded(f), "neck chin / neck chin / ");
    // The follower with a skin answered its own joints, and its pose turned them back.
    std::string joints;
    ASSERT_TRUE(s.mel("select -r " + f + "; MorvekPoseParts -q -aj", &joints));
    EXPECT_NE(joints.find("neck"), std::string::npos) << joints;
    EXPECT_EQ(joints.find("skull"), std::string::npos) << joints;
    EXPECT_NEAR(std::stod(run("getAttr neck.ry")), 10.0, 1e-5);
}

}  // namespace
