// Whether a group member is empty, asked as the editor's scripts ask it (MorvekGroups -q -iszero)
// and through the node's plugs: a member of the table answers 1 or 0, and a group or member
// outside the table fails with the node's message instead of answering the operand it was given.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

namespace {

// The cube's node holds one group; member 1 of group 0 holds a raised vertex 0 (from target 2,
// imported from a cube whose vertex 0 a tweak lifts 0.5, loaded into the work area and stored as
// the member), and member 0 holds nothing.
struct GroupMemberQuery : Commands {
    void SetUp() override {
        Commands::SetUp();
        ASSERT_EQ(run("MorvekGroups -q -total"), "1");
        run("MorvekNeutral -load 0");  // members are stored over a NEUTRAL
        run("polyCube -n shaped; createNode tweak -n tw; connectAttr shapedShape.outMesh tw.input[0].inputGeometry;"
            "setAttr tw.vlist[0].vertex[0] 0 0.5 0; connectAttr tw.outputGeometry[0] n.param2;"
            "setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; select outShape");
        ASSERT_EQ(run("MorvekTarget -q -z 2"), "0");
        run("MorvekTarget -d 2; MorvekGroups -lo 0 1");
    }
};

}  // namespace

TEST_F(GroupMemberQuery, EmptyMembersAnswerAndIndicesOutsideTheTableFail) {
    const char* const kNoGroup = "MorvekNode2: there is no group with this index\n";
    const char* const kNoSlot = "MorvekNode2: swatch index is out of bounds\n";
    // The node's protocol as a script writes it: the code, the group, the member, the trigger.
    auto protocol = [](const char* group, const char* member) {
        return std::string("setAttr n.commnad 69; setAttr n.param0 ") + group + "; setAttr n.param1 " + member +
               "; setAttr n.execute0 222; getAttr n.param0";
    };
    struct Row {
        std::string what, mel;
        const char* answer;   // null: the request fails
        const char* message;  // the error it shows (null: none)
    };
    const Row rows[] = {
        {"an empty member", "MorvekGroups -q -iszero 0 0", "1", nullptr},
        {"a member holding data", "MorvekGroups -q -iszero 0 1", "0", nullptr},
        {"member 7 of group 0", "MorvekGroups -q -iszero 0 7", nullptr, kNoSlot},
        {"group 9", "MorvekGroups -q -iszero 9 0", nullptr, kNoGroup},
        {"group 1, one past the last", "MorvekGroups -q -iszero 1 0", nullptr, kNoGroup},
        {"a negative group", "MorvekGroups -q -iszero -1 0", nullptr, "MorvekGroupsCmd: can not parse arguments\n"},
        {"an empty member, through the plugs", protocol("0", "3"), "1", nullptr},
        {"member 4, through the plugs", protocol("0", "4"), nullptr, kNoSlot},
        {"group -1, through the plugs", protocol("-1", "0"), nullptr, kNoGroup},
        {"member -1, through the plugs", protocol("0", "-1"), nullptr, kNoSlot},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        s.clearJournal();
        std::string answer;
        const bool ok = static_cast<bool>(s.mel(r.mel, &answer));
        EXPECT_EQ(ok, r.answer != nullptr) << s.lastError();
        if (r.answer) {
            EXPECT_EQ(answer, r.answer);
        }
        if (r.message) {
            EXPECT_TRUE(s.saw(Line::kError, r.message)) << s.lastError();
        } else {
            EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
        }
    }
}
