// Key edits on the group-track curves, end to end with the module loaded: a key set on the curve
// of a group of either node kind reaches the group's key list, and only while the curve drives it.
#include "commands/tests/CommandFixture.h"
#include "core/engine/KNode.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"

using namespace commandtest;

namespace {

// A legacy deformer "lg" and a sculpt node made by the main command, each with one group.
struct GroupTrackEdits : shelltest::Loaded {
    std::string sculpt;
    void SetUp() override {
        Loaded::SetUp();
        run(uiStubs());
        run("polySphere -n ball; deformer -type Morvek -n lg ball; polySphere -n head");
        sculpt = run("Morvek -create -node head");
        ASSERT_FALSE(sculpt.empty());
        send("lg", 46, 1);      // the legacy node's code for a new group
        send(sculpt, 49, 1);    // the sculpt node's
    }
    void send(const std::string& node, int code, int trigger) {
        run("setAttr " + node + ".commnad " + std::to_string(code) + "; setAttr " + node + ".execute " +
            std::to_string(trigger));
    }
    // Whether group 0 holds keys, as the node answers it (legacy code 45, sculpt code 48).
    std::string groupHasKeys(const std::string& node, int code) {
        run("setAttr " + node + ".param0 0");
        send(node, code, 2);
        return run("getAttr " + node + ".param0");
    }
};

}  // namespace

TEST_F(GroupTrackEdits, AKeySetOnEitherNodesGroupCurveReachesItsGroup) {
    EXPECT_EQ(groupHasKeys("lg", 45), "0");
    EXPECT_EQ(groupHasKeys(sculpt, 48), "0");
    run("setKeyframe -t 5 -v 0.001 lg.groupTracks[0]");
    run("setKeyframe -t 5 -v 0.001 " + sculpt + ".groupTracks[0]");
    EXPECT_EQ(groupHasKeys("lg", 45), "1");
    EXPECT_EQ(groupHasKeys(sculpt, 48), "1");
}

// A key cut from the curve, alone or with the keys around it, leaves the group of either node kind.
TEST_F(GroupTrackEdits, AKeyCutFromEitherNodesGroupCurveLeavesItsGroup) {
    for (const std::string node : {std::string("lg"), sculpt}) {
        SCOPED_TRACE(node);
        const int code = node == "lg" ? 45 : 48;
        run("setKeyframe -t 5 -v 0.001 " + node + ".groupTracks[0]");
        run("cutKey -t 5 " + node + ".groupTracks[0]");
        EXPECT_EQ(groupHasKeys(node, code), "0");
        for (int frame : {1, 5, 9}) run("setKeyframe -t " + std::to_string(frame) + " -v 0.001 " + node + ".groupTracks[0]");
        run("cutKey -t \"1:9\" " + node + ".groupTracks[0]");
        EXPECT_EQ(groupHasKeys(node, code), "0");
    }
}

// A curve taken off the node keeps no say over the keys of the track or group it drove: keys moved
// on it move nothing in either node kind; connected again, its edits count again.
TEST_F(GroupTrackEdits, ACurveTakenOffEitherNodeEditsNothingUntilConnectedAgain) {
    send("lg", 36, 1);   // a track on the legacy node
    run("select -r " + sculpt + "; MorvekTracks -nt 1");
    for (const std::string node : {std::string("lg"), sculpt}) {
        SCOPED_TRACE(node);
        auto* engine = dynamic_cast<DorvantaSDK::KNode*>(MFnDependencyNode(sculpttest::obj(node)).userNode());
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(engine->GetControls(), nullptr);
        DorvantaSDK::KMorphControl2* track = engine->GetControls()->GetControl(0);
        DorvantaSDK::KGroupControl* group = engine->GetGroupControl(0);
        ASSERT_NE(track, nullptr);
        ASSERT_NE(group, nullptr);
        run("setKeyframe -t 0 -v 0 " + node + ".subTracks[0]; setKeyframe -t 5 -v 0.001 " + node + ".groupTracks[0]");
        const std::string trackCurve = run("listConnections -s 1 -d 0 " + node + ".subTracks[0]");
        const std::string groupCurve = run("listConnections -s 1 -d 0 " + node + ".groupTracks[0]");
        ASSERT_FALSE(trackCurve.empty());
        ASSERT_FALSE(groupCurve.empty());
        ASSERT_EQ(track->GetCount(), 1);
        ASSERT_EQ(group->GetCount(), 1);

        run("disconnectAttr " + trackCurve + ".output " + node + ".subTracks[0]; disconnectAttr " + groupCurve +
            ".output " + node + ".groupTracks[0]");
        const int trackTime = track->GetFirst()->GetTime(), groupTime = group->GetFirst()->time;
        run("keyframe -e -t 0 -tc 9 " + trackCurve + "; keyframe -e -t 5 -tc 9 -vc 0.002 " + groupCurve);
        EXPECT_EQ(track->GetCount(), 1);
        EXPECT_EQ(group->GetCount(), 1);
        EXPECT_EQ(track->GetFirst()->GetTime(), trackTime);
        EXPECT_EQ(group->GetFirst()->time, groupTime);

        run("connectAttr -f " + trackCurve + ".output " + node + ".subTracks[0]; connectAttr -f " + groupCurve +
            ".output " + node + ".groupTracks[0]");
        const int trackKeys = track->GetCount(), groupKeys = group->GetCount();
        run("setKeyframe -t 14 -v 0 " + node + ".subTracks[0]; setKeyframe -t 14 -v 0.001 " + node + ".groupTracks[0]");
        EXPECT_EQ(track->GetCount(), trackKeys + 1);
        EXPECT_EQ(group->GetCount(), groupKeys + 1);
    }
}
