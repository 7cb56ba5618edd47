// MorvekFlexor as a user runs it: the codes and trigger values each flag sends, the space that
// combines with one operation, automatic keying that excludes them, the answers and their
// precedence, what it says when the node lacks a setting or when there is no node; then a
// corrective sculpt keyed on the real node.
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PoseCommandsFixture.h"

namespace {

using posecmdtest::Recorded;
using posecmdtest::RecordingNode;
using posecmdtest::Sent;
using Line = reze::testing::Line;

using FlexorProtocol = Recorded;
using FlexorWithoutSettings = posecmdtest::Bare;
using FlexorOnTheNode = commandtest::Commands;

TEST_F(FlexorProtocol, OperationsAndTheSpaceBesideThem) {
    const struct {
        const char* mel;
        std::vector<Sent> sent;
        int param0;
    } kCases[] = {
        {"MorvekFlexor -j 1", {{178, "ex", 25}}, 1},
        {"MorvekFlexor -gs 2", {{179, "ex", 33}}, 2},
        {"MorvekFlexor -d 3", {{180, "ex", 23}}, 3},
        {"MorvekFlexor -kf", {{177, "ex", 23}}, 0},
        {"MorvekFlexor -kf -j 4", {{178, "ex", 25}}, 4},
        // The space is set and the key still made.
        {"MorvekFlexor -s 2 -kf", {{177, "ex", 23}}, 0},
        // Automatic keying excludes the operations.
        {"MorvekFlexor -ak 1 -d 3", {}, 0},
    };
    for (const auto& c : kCases) {
        run("setAttr n.param0 0");
        taken();
        run(c.mel);
        const std::vector<Sent> sent = taken();
        EXPECT_EQ(sent, c.sent) << c.mel;
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].param0, c.param0) << c.mel;
        }
    }
    EXPECT_EQ(run("getAttr n.csSpace"), "2");
    EXPECT_EQ(run("getAttr n.csAutokey"), "1");
}

TEST_F(FlexorProtocol, Answers) {
    RecordingNode::param0Answers = {{175, 0}, {176, 1}};
    EXPECT_EQ(run("MorvekFlexor -q -tn"), "0");
    EXPECT_EQ(run("MorvekFlexor -q -z 2"), "1");
    const std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{175, "ex0", 2}, {176, "ex0", 222}}));
    EXPECT_EQ(sent[1].param0, 2);
    run("MorvekFlexor -s 3");
    EXPECT_EQ(run("MorvekFlexor -q -s"), "3");
    // The autokey answer replaces the space.
    EXPECT_EQ(run("MorvekFlexor -q -s -ak"), "0");
    EXPECT_TRUE(taken().empty());
}

TEST_F(FlexorProtocol, WithoutANodeOnlyWarns) {
    run("select -cl");
    run("MorvekFlexor -kf");
    run("MorvekFlexor -q -tn");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>(2, "Morvek CS Command: select Morvek to display AE correctly."));
    EXPECT_TRUE(taken().empty());
    run("select outShape");
    refuse("MorvekFlexor -d");
    EXPECT_TRUE(s.saw(Line::kError, "Morvek CS Command: can not parse arguments\n"));
}

TEST_F(FlexorWithoutSettings, MissingSettingsFail) {
    for (const char* mel : {"MorvekFlexor -s 1 -kf", "MorvekFlexor -q -s"}) {
        s.clearJournal();
        refuse(mel);
        EXPECT_EQ(errors(), std::vector<std::string>{"Morvek CS Command: can not find CS space plug."}) << mel;
    }
    for (const char* mel : {"MorvekFlexor -ak 1", "MorvekFlexor -q -ak"}) {
        s.clearJournal();
        refuse(mel);
        EXPECT_EQ(errors(), std::vector<std::string>{"Morvek CS Command: can not find CS autokey plug."}) << mel;
    }
    EXPECT_TRUE(taken().empty());
}

// The real node: no corrective sculpt at first; a key made at frame 5 gives one; loading it back
// goes through, an index past it is refused by the node.
TEST_F(FlexorOnTheNode, KeyedAndLoaded) {
    run("global proc MorvekUpdatePoseSwatches() {}");
    EXPECT_EQ(run("MorvekFlexor -q -tn"), "0");
    run("currentTime 5");
    run("MorvekFlexor -kf");
    EXPECT_EQ(run("MorvekFlexor -q -tn"), "1");
    // Past the last corrective sculpt the answer is "empty".
    EXPECT_EQ(run("MorvekFlexor -q -z 1"), "1");
    s.clearJournal();
    run("MorvekFlexor -d 0");
    run("MorvekFlexor -d 4");
    EXPECT_EQ(s.lines(Line::kError),
              std::vector<std::string>{"MorvekNode2: there is no flexor target with such index."});
}

// Frame 20 of film is no whole number of key ticks (3333.33): the key still lies on frame 20 on
// the track's curve, as made and when the curve is written again from the key list.
TEST_F(FlexorOnTheNode, AKeyLiesOnItsFrame) {
    run("global proc MorvekUpdatePoseSwatches() {}");
    run("currentTime 20");
    run("MorvekFlexor -kf");
    EXPECT_EQ(run("keyframe -q -tc n.subTracks[0]"), "20");
    run("MorvekTracks -activate 0");
    EXPECT_EQ(run("keyframe -q -tc n.subTracks[0]"), "20");
}

}  // namespace
