// The exact protocol of the target, neutral, tracks and mix-target commands: for each flag, in
// each mode, the codes written into "commnad", the trigger plug and value of each, the operands
// the node saw, and which flag wins when several are given. The node records what it is sent, so
// the rows below are the commands' documented tables, not the code's.
#include "commands/MorvekCmd.h"
#include "commands/MorvekMixTargetCmd.h"
#include "commands/MorvekNeutralCmd.h"
#include "commands/MorvekTargetCmd.h"
#include "commands/MorvekTracksCmd.h"
#include "commands/tests/PoseCommandsFixture.h"

namespace {

using posecmdtest::RecordingNode;
using posecmdtest::Sent;

// An operand that a row does not check.
const int kAny = -12345;

// One trigger write as a row expects it: code, trigger, value and the "param0" the node saw.
struct Write {
    int code;
    const char* trigger;
    int value;
    int param0 = kAny;
};

struct Row {
    const char* mel;
    std::vector<Write> sent;
};

struct ProtocolTables : posecmdtest::Recorded {
    void SetUp() override {
        Recorded::SetUp();
        reze::Commands& c = s.host().commands();
        ASSERT_TRUE(c.registerCommand("MorvekTarget", MorvekTargetCmd::creator, MorvekTargetCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekNeutral", MorvekNeutralCmd::creator, MorvekNeutralCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekTracks", MorvekTracksCmd::creator, MorvekTracksCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("Morvek", MorvekCmd::creator, MorvekCmd::newSyntax, false, nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekMixTarget", MorvekMixTargetCmd::creator, MorvekMixTargetCmd::newSyntax,
                                      false, nullptr));
        run("global proc release_morvekDeleteTargetBox() {} global proc MorvekMixKeysUpdate() {}"
            "global proc MorvekUpdateTrackList() {} global proc MorvekUpdateMixTargSliders() {}");
        taken();
        s.clearJournal();
    }
    // Runs each row's MEL and compares what the node was sent with the row.
    void check(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            run("setAttr n.param0 0");
            taken();
            ASSERT_TRUE(s.mel(r.mel)) << r.mel << "\n" << s.lastError();
            const std::vector<Sent> sent = taken();
            ASSERT_EQ(sent.size(), r.sent.size()) << r.mel;
            for (size_t i = 0; i < sent.size(); ++i) {
                const Write& w = r.sent[i];
                EXPECT_EQ(sent[i], (Sent{w.code, w.trigger, w.value})) << r.mel << " #" << i;
                if (w.param0 != kAny) {
                    EXPECT_EQ(sent[i].param0, w.param0) << r.mel << " #" << i;
                }
            }
        }
    }
};

TEST_F(ProtocolTables, TargetCommand) {
    check({
        {"MorvekTarget -l 3", {{9, "ex0", 1, 3}}},
        {"MorvekTarget -d 2", {{10, "ex", 23, 2}}},
        {"MorvekTarget -k 4 12.5", {{11, "ex", 24, 4}}},
        {"MorvekTarget -n 7 \"Smile\"", {{8, "ex0", 777, 7}}},
        {"MorvekTarget -iv 6", {{12, "ex0", 0, 6}}},
        {"MorvekTarget -nt", {{22, "ex0", 222}}},
        {"MorvekTarget -dt 5", {{23, "ex", 0, 5}}},
        {"MorvekTarget -ln", {{132, "ex", 80}, {134, "ex0", 333}, {182, "ex0", 11}, {184, "ex0", 12}}},
        {"MorvekTarget -cl 2", {{157, "ex0", 1001, 2}}},
        {"MorvekTarget -jo 1", {{26, "ex0", 1002, 1}}},
        // Create mode: -l, -ln, -d, -k, -nt, -dt, -iv, -n, -cl, -jo; the first set acts alone.
        {"MorvekTarget -d 2 -l 3", {{9, "ex0", 1, 3}}},
        {"MorvekTarget -d 2 -ln", {{132, "ex", 80}, {134, "ex0", 333}, {182, "ex0", 11}, {184, "ex0", 12}}},
        {"MorvekTarget -iv 1 -dt 3", {{23, "ex", 0, 3}}},
        {"MorvekTarget -jo 1 -cl 2 -n 1 \"x\"", {{8, "ex0", 777, 1}}},
        // Query-only flags do nothing without -q.
        {"MorvekTarget -tn -sn -en -nn -as", {}},
        {"MorvekTarget -q -n 4", {{7, "ex0", 888, 4}}},
        {"MorvekTarget -q -i 5", {{13, "ex0", 11, 5}}},
        {"MorvekTarget -q -tn", {{19, "ex0", 2}}},
        {"MorvekTarget -q -sn", {{20, "ex0", 2}}},
        {"MorvekTarget -q -en", {{21, "ex0", 2}}},
        {"MorvekTarget -q -z 2", {{24, "ex0", 222, 2}}},
        {"MorvekTarget -q -m 3", {{15, "ex0", 228, 3}}},
        {"MorvekTarget -q -jo", {{25, "ex0", 1004}}},
        {"MorvekTarget -q -je 0", {{27, "ex0", 1004}}},
        // Query mode: -n, -i, -tn, -sn, -en answer alone; -nn, -z, -m each; after -m nothing more.
        {"MorvekTarget -q -sn -i 1 -n 2", {{7, "ex0", 888, 2}}},
        {"MorvekTarget -q -z 1 -m 2 -jo", {{24, "ex0", 222, 1}, {15, "ex0", 228, 2}}},
        {"MorvekTarget -q -z 1 -jo -je 0", {{24, "ex0", 222, 1}, {25, "ex0", 1004}}},
    });
    // The key's time goes in "param1", the new name in "param2".
    run("MorvekTarget -k 4 12.5");
    EXPECT_FLOAT_EQ(12.5f, taken().at(0).param1);
    run("MorvekTarget -n 7 \"Smile\"");
    EXPECT_EQ("Smile", taken().at(0).param2);

    RecordingNode::param0Answers = {{19, 18}, {24, 1}, {15, 0}};
    RecordingNode::param2Answers = {{7, "AH"}};
    EXPECT_EQ(run("MorvekTarget -q -tn"), "18");
    EXPECT_EQ(run("MorvekTarget -q -n 0"), "AH");
    EXPECT_EQ(run("MorvekTarget -q -nn"), "n");
    // The integer of -iszero replaces the node's name, and that of -ismarked replaces both.
    EXPECT_EQ(run("MorvekTarget -q -nn -z 0"), "1");
    EXPECT_EQ(run("MorvekTarget -q -nn -z 0 -m 0"), "0");
}

TEST_F(ProtocolTables, NeutralCommand) {
    const std::vector<Write> load0 = {{132, "ex", 80}, {134, "ex0", 333}, {182, "ex0", 1, 0}, {184, "ex0", 2, 0}};
    check({
        {"MorvekNeutral -l 0", load0},
        {"MorvekNeutral -l 1", {{132, "ex", 80}, {134, "ex0", 333}, {182, "ex0", 1, 1}, {184, "ex0", 2, 1}}},
        {"MorvekNeutral -d", {{186, "ex", 23, 1}}},
        {"MorvekNeutral -d -nj", {{186, "ex", 23, 0}}},
        {"MorvekNeutral -nj", {}},
        {"MorvekNeutral -k 2.5", {{188, "ex", 24}}},
        {"MorvekNeutral -iv", {{189, "ex0", 1200}}},
        {"MorvekNeutral -cl 1", {{190, "ex0", 1001, 1}}},
        {"MorvekNeutral -ex", {{195, "ex0", 1004}}},
        // -load, -delta, -keyframe, -invalidate, -clear, -export: the first set acts alone.
        {"MorvekNeutral -ex -cl 0 -iv -k 1 -d -l 0", load0},
        {"MorvekNeutral -ex -cl 0 -iv -k 1 -d", {{186, "ex", 23, 1}}},
        {"MorvekNeutral -ex -cl 3 -iv", {{189, "ex0", 1200}}},
        {"MorvekNeutral -ex -cl 3", {{190, "ex0", 1001, 3}}},
        // Query-only flags do nothing without -q.
        {"MorvekNeutral -i -z -nn", {}},
        {"MorvekNeutral -q -i", {{192, "ex0", 11}}},
        {"MorvekNeutral -q -z", {{196, "ex0", 222}}},
        {"MorvekNeutral -q -i -z", {{192, "ex0", 11}}},
    });
    s.clearJournal();
    run("MorvekNeutral -k 2.5");
    EXPECT_FLOAT_EQ(2.5f, taken().at(0).param1);
    EXPECT_TRUE(s.saw(reze::testing::Line::kMel, "MorvekMixKeysUpdate"));

    RecordingNode::param0Answers = {{196, 1}};
    EXPECT_EQ(run("MorvekNeutral -q -nn"), "n");
    EXPECT_EQ(run("MorvekNeutral -q -nn -z"), "1");
}

TEST_F(ProtocolTables, TracksCommand) {
    const std::vector<Write> rewrite = {{211, "ex", 1003}, {212, "ex", 1004}};
    check({
        {"MorvekTracks -q -tl", {{35, "ex0", 9}}},
        {"MorvekTracks -q -tp 2", {{37, "ex0", 333, 2}}},
        {"MorvekTracks -q -nm 1", {{36, "ex0", 3, 1}}},
        {"MorvekTracks -q -ac", {{42, "ex0", 8, -2}}},
        {"MorvekTracks -q -en 1", {{44, "ex0", 40, 1}}},
        // Query mode: -total, -type, -name, -activate, -enable.
        {"MorvekTracks -q -en 1 -ac -nm 2 -tp 3 -tl", {{35, "ex0", 9}}},
        {"MorvekTracks -q -en 1 -ac -nm 2", {{36, "ex0", 3, 2}}},
        {"MorvekTracks -nm 1 \"Lips\"", {{38, "ex0", 23, 1}}},
        {"MorvekTracks -nt 2", {{39, "ex0", 110, 2}, rewrite[0], rewrite[1]}},
        {"MorvekTracks -dt 1", {{40, "ex", 333, 1}, rewrite[0], rewrite[1]}},
        {"MorvekTracks -ac 1001", {{41, "ex0", 220, 1001}}},
        {"MorvekTracks -en 2 1", {{43, "ex", 454, 2}, {246, "ex0", 235}}},
        // The master track keeps its name and stays.
        {"MorvekTracks -nm -1 \"Master\"", {}},
        {"MorvekTracks -dt -1", {}},
        // Command mode: -name, -newtrack, -reconnect, -deltrack, -activate, -timeline, -enable.
        {"MorvekTracks -en 1 1 -ac 3 -dt 0 -nt 1 -nm 0 \"a\"", {{38, "ex0", 23, 0}}},
        {"MorvekTracks -en 1 1 -ac 3 -dt 0 -nt 1", {{39, "ex0", 110, 1}, rewrite[0], rewrite[1]}},
        {"MorvekTracks -en 1 1 -ac 3 -dt 0", {{40, "ex", 333, 0}, rewrite[0], rewrite[1]}},
        {"MorvekTracks -en 1 1 -ac 3", {{41, "ex0", 220, 3}}},
        {"MorvekTracks -tl -tp 1", {}},
    });
    // Enabling writes 1.0 into "param1", disabling 0.0; the new name goes in "param2".
    run("MorvekTracks -en 2 1");
    EXPECT_FLOAT_EQ(1.0f, taken().at(0).param1);
    run("MorvekTracks -en 2 0");
    EXPECT_FLOAT_EQ(0.0f, taken().at(0).param1);
    run("MorvekTracks -nm 1 \"Lips\"");
    EXPECT_EQ("Lips", taken().at(0).param2);

    RecordingNode::param0Answers = {{35, 3}, {37, 2}};
    RecordingNode::param2Answers = {{36, "Poses 03"}};
    EXPECT_EQ(run("MorvekTracks -q -tl"), "3");
    EXPECT_EQ(run("MorvekTracks -q -tp 0"), "2");
    EXPECT_EQ(run("MorvekTracks -q -nm 2"), "Poses 03");
    // Without a track collection the node leaves the -2 the command wrote before the question.
    EXPECT_EQ(run("MorvekTracks -q -ac"), "-2");
}

TEST_F(ProtocolTables, MixTargetCommand) {
    const std::vector<Write> apply = {{246, "ex0", 235}};
    check({
        {"MorvekMixTarget -l 1", {{226, "ex0", 12, 1}}},
        {"MorvekMixTarget -d 1", {{225, "ex", 23, 1}}},
        {"MorvekMixTarget -cl 2", {{227, "ex", 444, 2}}},
        {"MorvekMixTarget -k 1", {{233, "ex", 245, 1}, {41, "ex0", 220, 1001}}},
        {"MorvekMixTarget -ck 1", {{237, "ex", 246, 1}}},
        {"MorvekMixTarget -nt", {{220, "ex0", 232}}},
        {"MorvekMixTarget -ta", {{229, "ex0", 7777, 0}, apply[0]}},
        {"MorvekMixTarget -t 2", {{232, "ex0", 77777, 2}, {228, "ex0", 7777, 2}, apply[0]}},
        {"MorvekMixTarget -sh 1", {{232, "ex0", 77777, 1}, {246, "ex0", 235, 1}}},
        {"MorvekMixTarget -n 1 \"Brow\"", {{222, "ex0", 777, 1}}},
        {"MorvekMixTarget -s \"Tangent\"", {{224, "ex", 22, 2}}},
        {"MorvekMixTarget -s \"Object\"", {{224, "ex", 22, 1}}},
        // The space is applied, then the first operation flag of the order.
        {"MorvekMixTarget -s \"Object\" -jo 1 -n 0 \"a\" -sh 0 -t 0 -ta -l 2",
         {{224, "ex", 22, 1}, {226, "ex0", 12, 2}}},
        {"MorvekMixTarget -jo 1 -n 0 \"a\" -sh 0 -t 0 -ta", {{229, "ex0", 7777, 0}, apply[0]}},
        {"MorvekMixTarget -jo 1 -n 0 \"a\" -sh 3", {{232, "ex0", 77777, 3}, {246, "ex0", 235, 3}}},
        // Query-only flags and -fallback alone do nothing in command mode.
        {"MorvekMixTarget -hk 0 -nk 0 -tn -nn -as -ah -f", {}},
        {"MorvekMixTarget -q -nk 1", {{235, "ex0", 777, 1}}},
        {"MorvekMixTarget -q -hk 1", {{234, "ex0", 888, 1}}},
        {"MorvekMixTarget -q -b 1", {{239, "ex0", 444, 1}}},
        {"MorvekMixTarget -q -n 1", {{223, "ex0", 888, 1}}},
        {"MorvekMixTarget -q -tn", {{219, "ex0", 2}}},
        {"MorvekMixTarget -q -t 1", {{230, "ex0", 99, 1}}},
        {"MorvekMixTarget -q -sh 1", {{231, "ex0", 99, 1}}},
        // -blend goes on past -name, -total and -toggle to -showkeys; -toggle passes -showkeys over.
        {"MorvekMixTarget -q -b 0 -n 1 -tn -sh 2", {{239, "ex0", 444, 0}, {231, "ex0", 99, 2}}},
        {"MorvekMixTarget -q -t 1 -sh 2", {{230, "ex0", 99, 1}}},
        {"MorvekMixTarget -q -nk 1 -hk 2", {{235, "ex0", 777, 1}}},
    });
    s.clearJournal();
    run("MorvekMixTarget -k 1");
    for (const char* mel : {"MorvekUpdateTrackList", "MorvekMixKeysUpdate", "MorvekUpdateMixTargSliders"})
        EXPECT_TRUE(s.saw(reze::testing::Line::kMel, mel)) << mel;
    run("MorvekMixTarget -n 1 \"Brow\"");
    EXPECT_EQ("Brow", taken().back().param2);

    RecordingNode::param0Answers = {{219, 4}, {230, 1}, {231, 0}};
    RecordingNode::param2Answers = {{223, "n_BlendShape_2"}};
    EXPECT_EQ(run("MorvekMixTarget -q -tn"), "4");
    EXPECT_EQ(run("MorvekMixTarget -q -n 1"), "n_BlendShape_2");
    EXPECT_EQ(run("MorvekMixTarget -q -t 1"), "1");
    EXPECT_EQ(run("MorvekMixTarget -q -sh 1"), "0");
    EXPECT_EQ(run("MorvekMixTarget -q -nn"), "n");
}

// The main node command's operations that go through the protocol, and its refusals that send
// nothing.
TEST_F(ProtocolTables, MainNodeCommand) {
    check({
        {"Morvek -exportDelta", {{4, "ex", 77}}},
        {"Morvek -importObj 3 \"a.obj\"", {{17, "ex", 99, 3}}},
        {"Morvek -importFile \"a.mvk\"", {{31, "ex", 888}}},
        {"Morvek -exportFile \"b.mvk\"", {{32, "ex", 888}}},
        {"Morvek -clearshots 0.25", {{34, "ex", 10002}}},
        {"Morvek -importdisp", {{129, "ex", 1011}}},
        {"Morvek -previewdisp -1", {{130, "ex0", 1022, -1}}},
        {"Morvek -q -numuvsets", {{122, "ex0", 10023}}},
        {"Morvek -q -uvsetname 1", {{123, "ex0", 10044, 1}}},
        {"Morvek -updateuvsets", {{131, "ex", 1099}}},
        {"Morvek -recalcTMs", {{133, "ex", 11102}}},
        {"Morvek -zerowork", {{248, "ex", 999}}},
        {"Morvek -zerojoints", {{187, "ex", 999}}},
        {"Morvek -q -hasmtlset", {{243, "ex0", 1000000}}},
        // The first test in the command's order wins.
        {"Morvek -clearshots 1 -exportFile \"c.mvk\"", {{32, "ex", 888}}},
        {"Morvek -zerojoints -zerowork", {{248, "ex", 999}}},
        {"Morvek -previewdisp 2 -importdisp", {{129, "ex", 1011}}},
        {"Morvek -q -uvsetname 0 -numuvsets", {{122, "ex0", 10023}}},
    });
    run("Morvek -importObj 3 \"a.obj\"");
    EXPECT_EQ("a.obj", taken().at(0).param2);
    run("Morvek -exportFile \"b.mvk\"");
    EXPECT_EQ("b.mvk", taken().at(0).param2);
    run("Morvek -clearshots 0.25");
    EXPECT_FLOAT_EQ(0.25f, taken().at(0).param1);

    RecordingNode::param0Answers = {{122, 2}, {243, 7}};
    RecordingNode::param2Answers = {{123, "map1"}};
    EXPECT_EQ(run("Morvek -q -numuvsets"), "2");
    EXPECT_EQ(run("Morvek -q -uvsetname 0"), "map1");
    EXPECT_EQ(run("Morvek -q -hasmtlset"), "1");
    taken();

    // Query-only flags without query mode select nothing; a node without the UV-set switch refuses
    // to change it.
    for (const char* mel : {"Morvek -numuvsets", "Morvek -uvsetname 1", "Morvek -hasmtlset", "Morvek -activeuvset 1"})
        refuse(mel);
    EXPECT_TRUE(s.saw(reze::testing::Line::kError, "MorvekCmd: can not find UVchannel plug."));
    EXPECT_TRUE(taken().empty());
}

}  // namespace
