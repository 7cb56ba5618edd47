// MorvekNeutral as a user runs it: the node's name and state queries, flag precedence in query
// mode, and what it does without a node.
#include <cstdio>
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

// rezebatch: a target loaded into the work area becomes the NEUTRAL; with 0 the node rebases its
// targets over it, so the target's shape stays where it was: its raised centre is still 0.5 high
// when it is loaded again.
TEST(NeutralBatch, LoadedNeutralRebasesTheTargets) {
    shelltest::Environment env;
    const std::string script =
        std::string(uiStubs()) +
        "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; createNode MorvekND -n n; "
        "connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape; "
        "connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0]; "
        "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n shaped; createNode tweak -n tw; "
        "connectAttr shapedShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[4] 0 0.5 0; "
        "connectAttr tw.outputGeometry[0] n.param2; setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; "
        "select outShape; MorvekTarget -d 2; float $v[] = `getAttr outShape.vt[4]`; "
        "print (\"before \" + `MorvekNeutral -q -z` + \" \" + $v[1] + \"\\n\"); "
        "MorvekNeutral -l 0; MorvekTarget -d 2; $v = `getAttr outShape.vt[4]`; "
        "print (\"after \" + `MorvekNeutral -q -z` + \" \" + $v[1] + \" \" + `MorvekNeutral -q -nn` + \"\\n\");";
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        pclose(p);
    }
    EXPECT_NE(out.find("before 1 0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("after 0 0.5 n\n"), std::string::npos) << out;
}
