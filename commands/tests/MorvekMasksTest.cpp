// MorvekMasks as a user runs it: the settings each flag writes and the mask update that follows,
// the precedence of its flags in either mode, the answers, a node without the settings, and what
// it does without a node; then the real node's three masks.
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PoseCommandsFixture.h"

namespace {

using posecmdtest::Recorded;
using posecmdtest::RecordingNode;
using posecmdtest::Sent;
using Line = reze::testing::Line;

using MasksProtocol = Recorded;
using MasksWithoutSettings = posecmdtest::Bare;
using MasksOnTheNode = commandtest::Commands;

TEST_F(MasksProtocol, SettingsAndTheUpdateAfterThem) {
    const struct {
        const char* mel;
        std::vector<Sent> sent;
    } kCases[] = {
        // Switching off asks for no update.
        {"MorvekMasks -douse 0", {}},
        {"MorvekMasks -u 3", {{216, "ex0", 9999}}},
        {"MorvekMasks -g 0.25", {{216, "ex0", 9999}}},
        {"MorvekMasks -c 0.75", {{216, "ex0", 9999}}},
        {"MorvekMasks -al 30", {{216, "ex0", 99999}}},
        {"MorvekMasks -az -40", {{216, "ex0", 99999}}},
        // Activating comes first and alone.
        {"MorvekMasks -g 0.5 -ac 2", {{216, "ex0", 999}}},
        // Counting, naming and the active index only answer.
        {"MorvekMasks -t 0 -n 1 -a 0", {}},
    };
    for (const auto& c : kCases) {
        run(c.mel);
        EXPECT_EQ(taken(), c.sent) << c.mel;
    }
    EXPECT_EQ(run("getAttr n.dynMasksOn"), "1");
    EXPECT_EQ(run("getAttr n.dynMaksGamma"), "0.25");
    EXPECT_EQ(run("getAttr n.dynMaksCeiling"), "0.75");
    EXPECT_EQ(run("getAttr n.dynMaskAlt"), "30");
    EXPECT_EQ(run("getAttr n.dynMaskAzm"), "-40");
    EXPECT_EQ(run("getAttr n.dynMaskActive"), "2");
    run("MorvekMasks -douse 0");
    EXPECT_EQ(run("getAttr n.dynMasksOn"), "0");
}

TEST_F(MasksProtocol, Answers) {
    RecordingNode::param0Answers = {{214, 3}};
    RecordingNode::param2Answers = {{215, "Edge Mask"}};
    EXPECT_EQ(run("MorvekMasks -q -t"), "3");
    EXPECT_EQ(run("MorvekMasks -q -total 0"), "3");
    EXPECT_EQ(run("MorvekMasks -q -n 1"), "Edge Mask");
    const std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{214, "ex0", 9}, {214, "ex0", 9}, {215, "ex0", 99}}));
    EXPECT_EQ(sent[2].param0, 1);

    run("setAttr n.dynMasksOn 5; setAttr n.dynMaskActive 1");
    EXPECT_EQ(run("MorvekMasks -q -u"), "1");
    EXPECT_EQ(run("MorvekMasks -q -a"), "1");
    EXPECT_EQ(run("MorvekMasks -q -al"), "0");
    EXPECT_EQ(run("MorvekMasks -q -az"), "-85");
    run("MorvekMasks -g 0.1");
    EXPECT_EQ(std::stod(run("MorvekMasks -q -g")), static_cast<double>(0.1f));
    EXPECT_EQ(std::stod(run("MorvekMasks -q -c")), static_cast<double>(0.3f));
    // The active index answers before the switch.
    EXPECT_EQ(run("MorvekMasks -q -u -a"), "1");
}

TEST_F(MasksProtocol, WithoutANodeWarnsAndAnswersZero) {
    run("select -cl");
    EXPECT_EQ(run("MorvekMasks -q -t"), "0");
    run("MorvekMasks -g 0.5");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>(2, "MorvekMasksCmd: select Morvek to display AE correctly."));
    EXPECT_TRUE(taken().empty());
    run("select outShape");
    refuse("MorvekMasks -g");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekMasksCmd: can not parse arguments\n"));
}

// Without the settings nothing is written or sent, and the queries answer nothing; the count and
// the names still come from the node.
TEST_F(MasksWithoutSettings, SettingsAreLeftAlone) {
    for (const char* mel : {"MorvekMasks -ac 1", "MorvekMasks -u 1", "MorvekMasks -g 1", "MorvekMasks -al 1"}) run(mel);
    EXPECT_TRUE(taken().empty());
    for (const char* mel : {"MorvekMasks -q -a", "MorvekMasks -q -u", "MorvekMasks -q -c", "MorvekMasks -q -az"})
        EXPECT_EQ(run(mel), "") << mel;
    EXPECT_TRUE(errors().empty());
    RecordingNode::param0Answers = {{214, 3}};
    EXPECT_EQ(run("MorvekMasks -q -t"), "3");
}

// The real node holds its three masks under their names; switching masking on and activating a
// mask go through the node's update.
TEST_F(MasksOnTheNode, ThreeNamedMasks) {
    EXPECT_EQ(run("MorvekMasks -q -t"), "3");
    EXPECT_EQ(run("MorvekMasks -q -n 0"), "Inverse Edge Mask");
    EXPECT_EQ(run("MorvekMasks -q -n 1"), "Edge Mask");
    EXPECT_EQ(run("MorvekMasks -q -n 2"), "SAAO mask");
    run("MorvekMasks -u 1");
    run("MorvekMasks -ac 2");
    EXPECT_EQ(run("MorvekMasks -q -u"), "1");
    EXPECT_EQ(run("MorvekMasks -q -a"), "2");
    run("MorvekMasks -u 0");
    EXPECT_EQ(run("MorvekMasks -q -u"), "0");
    for (const std::string& e : s.lines(Line::kError)) EXPECT_EQ(e.find("MorvekMasksCmd"), std::string::npos) << e;
}

}  // namespace
