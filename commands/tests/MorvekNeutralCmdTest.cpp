// MorvekNeutral as a user runs it: the node's name and state queries, flag precedence in query
// mode, and what it does without a node.
#include "commands/tests/CommandFixture.h"

using namespace commandtest;

TEST_F(Commands, NeutralWithoutANodeOnlyWarnsWhateverItsArguments) {
    run("select -cl");
    s.clearJournal();
    run("MorvekNeutral -q -nn");
    run("MorvekNeutral -bogus 3");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>(2, "MorvekNeutralCmd: select Morvek to display AE correctly."));
    EXPECT_TRUE(s.lines(Line::kError).empty());
    run("select outShape");
    s.clearJournal();
    refuse("MorvekNeutral -bogus 3");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNeutralCmd: can not parse arguments\n"));
}

TEST_F(Commands, NeutralNamesTheNodeAndKeysThroughTheMixUpdate) {
    EXPECT_EQ(run("MorvekNeutral -q -nn"), "n");
    s.clearJournal();
    run("MorvekNeutral -k 1.5");
    EXPECT_TRUE(ran("MorvekMixKeysUpdate"));
    EXPECT_EQ(run("getAttr n.param1"), "1.5");
    // -nojoints alone sends nothing.
    run("setAttr n.commnad -7");
    run("MorvekNeutral -nj");
    EXPECT_EQ(run("getAttr n.commnad"), "-7");
}

// rezebatch: a target loaded into the work area becomes the NEUTRAL; with 0 the node re-expresses
// its targets over it (old target + old NEUTRAL - sculpt), so the target alone now holds nothing
// there and, loaded again, NEUTRAL + target keeps the raised centre 0.5 high (not 1).
TEST(NeutralBatch, LoadedNeutralRebasesTheTargets) {
    const std::string out = rezebatch(
        std::string(batchPlaneWithTarget()) +
        "MorvekTarget -d 2; float $v[] = `getAttr outShape.vt[4]`; "
        "print (\"before \" + `MorvekNeutral -q -z` + \" \" + $v[1] + \"\\n\"); "
        "MorvekNeutral -l 0; MorvekTarget -d 2; $v = `getAttr outShape.vt[4]`; "
        "print (\"after \" + `MorvekNeutral -q -z` + \" \" + $v[1] + \" \" + `MorvekNeutral -q -nn` + \"\\n\");");
    EXPECT_NE(out.find("before 1 0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after 0 0.5 n\n"), std::string::npos) << out;
}
