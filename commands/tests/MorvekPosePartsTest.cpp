// MorvekPoseParts as a user runs it: the codes, trigger values and operands each flag sends, the
// precedence of its flags, the highlight switch, the joint tree it lists for the panel, and its
// silence without a node; then parts added, listed, switched and removed on the real node.
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PoseCommandsFixture.h"

namespace {

using posecmdtest::Recorded;
using posecmdtest::RecordingNode;
using posecmdtest::Sent;
using Line = reze::testing::Line;

using PartsProtocol = Recorded;
using PartsWithoutSettings = posecmdtest::Bare;

TEST_F(PartsProtocol, EachFlagSendsItsCodeTriggerAndOperands) {
    const struct {
        const char* mel;
        Sent sent;
    } kCases[] = {
        {"MorvekPoseParts -a \"arm,shoulder,elbow\"", {198, "ex", 119, 0, 0.0f, "arm,shoulder,elbow"}},
        {"MorvekPoseParts -d 2", {199, "ex", 120, 2}},
        {"MorvekPoseParts -uhi", {200, "ex", 1340}},
        {"MorvekPoseParts -hi 1 \"hips,spine\"", {209, "ex", 124, 0, 0.0f, "hips,spine"}},
        {"MorvekPoseParts -hi 0 \"\"", {210, "ex", 125}},
        {"MorvekPoseParts -in 3", {203, "ex0", 399, 3}},
        {"MorvekPoseParts -en 2 1", {204, "ex0", 399, 2, 1.0f}},
        {"MorvekPoseParts -en 4 0", {204, "ex0", 399, 4, 0.0f}},
        {"MorvekPoseParts -s2p", {207, "ex", 409}},
        {"MorvekPoseParts -p2s", {206, "ex", 410}},
        {"MorvekPoseParts -na", {208, "ex0", 411}},
        // Adding goes first and alone, so the highlight is not refreshed besides it; the refresh
        // comes before the rest.
        {"MorvekPoseParts -uhi -a \"leg,hip\"", {198, "ex", 119, 0, 0.0f, "leg,hip"}},
        {"MorvekPoseParts -na -uhi", {200, "ex", 1340}},
        {"MorvekPoseParts -na -in 1", {203, "ex0", 399, 1}},
    };
    for (const auto& c : kCases) {
        run("setAttr n.param0 0; setAttr n.param1 0.5; setAttr n.param2 -type \"string\" \"\"");
        taken();
        run(c.mel);
        const std::vector<Sent> sent = taken();
        ASSERT_EQ(sent, std::vector<Sent>{c.sent}) << c.mel;
        EXPECT_EQ(sent[0].param0, c.sent.param0) << c.mel;
        EXPECT_EQ(sent[0].param2, c.sent.param2) << c.mel;
        if (c.sent.code == 204) {
            EXPECT_EQ(sent[0].param1, c.sent.param1) << c.mel;
        }
    }
}

// Showing needs joints: with the switch on and no names nothing is sent.
TEST_F(PartsProtocol, HighlightWithoutJointsIsRefused) {
    run("MorvekPoseParts -hi 1 \"\"");
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(errors(), std::vector<std::string>{"MorvekPosePartsCmd: no joints specified to highlight."});
}

TEST_F(PartsProtocol, QueriesAnswerFromTheNode) {
    RecordingNode::param0Answers = {{202, 3}, {205, 0}};
    RecordingNode::param2Answers = {{201, "not found"}};
    EXPECT_EQ(run("MorvekPoseParts -q -t"), "3");
    EXPECT_EQ(run("MorvekPoseParts -q -n 7"), "not found");
    EXPECT_EQ(run("MorvekPoseParts -q -ien 1"), "0");
    RecordingNode::param0Answers[205] = 1;
    EXPECT_EQ(run("MorvekPoseParts -q -ien 1"), "1");
    const std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{202, "ex0", 9}, {201, "ex0", 99}, {205, "ex0", 399}, {205, "ex0", 399}}));
    EXPECT_EQ(sent[1].param0, 7);
    EXPECT_EQ(sent[2].param0, 1);

    // The highlight switch is a plain attribute.
    run("MorvekPoseParts -hia 0");
    EXPECT_EQ(run("MorvekPoseParts -q -hia"), "0");
    EXPECT_EQ(run("getAttr n.hiActiveParts"), "0");
    // No skin cluster before the node: no joints to list.
    EXPECT_EQ(run("MorvekPoseParts -q -aj"), "");
    // The count comes first among the queries.
    EXPECT_EQ(run("MorvekPoseParts -q -aj -t"), "3");
    EXPECT_TRUE(taken().size() == 1u);
}

TEST_F(PartsProtocol, WithoutANodeNothingIsSaid) {
    run("select -cl");
    run("MorvekPoseParts -a \"arm,elbow\"");
    EXPECT_EQ(run("MorvekPoseParts -q -t"), "");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    EXPECT_TRUE(taken().empty());
    run("select outShape");
    refuse("MorvekPoseParts -en 1");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekPosePartsCmd: can not parse arguments\n"));
}

TEST_F(PartsWithoutSettings, MissingHighlightSwitch) {
    run("MorvekPoseParts -hia 1");
    refuse("MorvekPoseParts -q -hia");
    EXPECT_EQ(errors(), std::vector<std::string>(2, "MorvekPosePartsCmd: can not find 'hiActiveParts' plug."));
}

// A skin of the chain hips > spine > chest and a shoulder at the top of the scene, feeding node
// "n2"; its output mesh is selected.
struct SkinnedParts : commandtest::Commands {
    void SetUp() override {
        Commands::SetUp();
        run("global proc MorvekUpdatePartsList() {}");
        run("createNode joint -n hips; createNode joint -n spine -p hips; createNode joint -n chest -p spine");
        run("polyPlane -n body -sx 1 -sy 1; createNode skinCluster -n skin");
        run("connectAttr hips.worldMatrix[0] skin.matrix[0]; connectAttr spine.worldMatrix[0] skin.matrix[1]");
        run("connectAttr chest.worldMatrix[0] skin.matrix[2]");
        run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
        run("createNode MorvekND -n n2; connectAttr skin.outputGeometry[0] n2.inputGeom");
        run("createNode mesh -n out2Shape; connectAttr n2.outputGeom out2Shape.inMesh; getAttr out2Shape.outMesh");
        run("select out2Shape");
    }
};

TEST_F(SkinnedParts, JointsListedAsAnIndentedTree) {
    EXPECT_EQ(run("MorvekPoseParts -q -aj"), "  hips,    spine,      chest");
    // Influence order, not the hierarchy, orders the list.
    run("createNode joint -n shoulder; connectAttr shoulder.worldMatrix[0] skin.matrix[3]; select out2Shape");
    EXPECT_EQ(run("MorvekPoseParts -q -aj"), "  hips,    spine,      chest,  shoulder");
    // The node of the cube has no skin before it.
    run("select outShape");
    EXPECT_EQ(run("MorvekPoseParts -q -aj"), "");
}

TEST_F(SkinnedParts, PartsAddedSwitchedAndRemoved) {
    EXPECT_EQ(run("MorvekPoseParts -q -t"), "0");
    EXPECT_EQ(run("MorvekPoseParts -q -n 0"), "not found");
    run("MorvekPoseParts -a \"torso, hips, spine\"");
    run("MorvekPoseParts -a \"top,chest\"");
    EXPECT_EQ(run("MorvekPoseParts -q -t"), "2");
    EXPECT_EQ(run("MorvekPoseParts -q -n 0"), "torso");
    EXPECT_EQ(run("MorvekPoseParts -q -n 1"), "top");
    EXPECT_EQ(run("MorvekPoseParts -q -n 7"), "not found");
    EXPECT_EQ(run("MorvekPoseParts -q -ien 1"), "1");
    run("MorvekPoseParts -en 1 0");
    EXPECT_EQ(run("MorvekPoseParts -q -ien 1"), "0");
    run("MorvekPoseParts -d 0");
    EXPECT_EQ(run("MorvekPoseParts -q -t"), "1");
    EXPECT_EQ(run("MorvekPoseParts -q -n 0"), "top");
    // The highlight of the listed joints goes into the colours and away again.
    s.clearJournal();
    run("MorvekPoseParts -hi 1 \"hips,spine\"");
    run("MorvekPoseParts -hi 0 \"\"");
    EXPECT_TRUE(ran("polyOptions -global -colorShadedDisplay 1;"));
    EXPECT_TRUE(ran("polyOptions -global -colorShadedDisplay 0;"));
}

}  // namespace
