// Key edits on the group-track curves, end to end with the module loaded: a key set on the curve
// of a group of either node kind reaches the group's key list.
#include "commands/tests/CommandFixture.h"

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
