// Values a careless or hostile user gives the commands and the node: huge, negative, non-finite
// and out-of-range numbers are refused or bounded with a message, the session stays sound and
// exits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "commands/tests/CommandFixture.h"

using namespace commandtest;
using reze::testing::Line;

namespace {

// Runs rezebatch with the module and the script; the exit status and what it printed.
int batchExit(const std::string& script, std::string* out) {
    shelltest::Environment env;
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + uiStubs() +
                            script + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (size_t k = fread(buf, 1, sizeof buf, p)) out->append(buf, k);
    return pclose(p);
}

// Whatever a session was left holding when it ends, it exits with status 0: no host state
// (such as the objects component selection hilites) may outlive the scene or the module.
TEST(HostileSession, EndsCleanlyWhateverItHeld) {
    const std::string node =
        "polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
        "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh; select n; ";
    const char* const endings[] = {
        "selectMode -component; MorvekSel;",
        "selectMode -component; file -f -new;",
        "selectMode -component; select -cl; delete n;",
        "selectMode -component; selectMode -object;",
    };
    for (const char* ending : endings) {
        std::string out;
        EXPECT_EQ(batchExit(node + ending, &out), 0) << ending << "\n" << out;
    }
}

// Integer operands the node's plugs cannot hold (unsigned arguments at or above 2^31) are
// refused with a message instead of wrapping round or standing for 0.
TEST_F(Commands, IntegerOperandsOutOfRangeAreRefused) {
    run("MorvekGroups -ng");
    std::string before;
    ASSERT_TRUE(s.mel("MorvekGroups -q -to", &before));
    struct Case {
        const char* mel;
        const char* error;
    };
    const Case cases[] = {
        {"Morvek -iob 2147483648 \"/nowhere/x.obj\"", "MorvekCmd: the value of -iob is out of range"},
        {"MorvekGroups -dg 4294967295", "MorvekGroupsCmd: the value of -dg is out of range"},
        {"MorvekGroups -bl 0 2147483648", "MorvekGroupsCmd: the value of -bl is out of range"},
        {"MorvekSubdivs -ol 4294967295", "MorvekSubdivsCmd: the value of -ol is out of range"},
    };
    for (const Case& c : cases) {
        s.clearJournal();
        refuse(c.mel);
        EXPECT_TRUE(s.saw(Line::kError, c.error)) << c.mel;
    }
    std::string groups;
    ASSERT_TRUE(s.mel("MorvekGroups -q -to", &groups));
    EXPECT_EQ(groups, before);
}

// Times, level counts and operands from outside that an integer cannot hold: the evaluation and
// the operations go on with a value held to range, or refuse the operand, and nothing else changes.
TEST_F(Commands, HostileTimesLevelsAndOperandsEvaluate) {
    const char* const steps[] = {
        "setAttr n.numRenderSubdivLvls 2147483647",
        "currentTime 13000000",
        "currentTime -13000000",
        "currentTime 0",
    };
    for (const char* mel : steps) {
        run(mel);
        evaluate();
    }
    run("MorvekGroups -ng; MorvekGroups -bl 0 3");
    std::string blur;
    ASSERT_TRUE(s.mel("setAttr n.param0 0; setAttr n.commnad 253; setAttr n.execute 1; getAttr n.param0", &blur));
    for (const char* code : {"254", "256"}) {
        s.clearJournal();
        run(std::string("setAttr n.param0 0; setAttr n.param1 nan; setAttr n.commnad ") + code + "; setAttr n.execute 1");
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: the group setting needs a whole number; it is left as it was")) << code;
    }
    std::string after;
    ASSERT_TRUE(s.mel("setAttr n.param0 0; setAttr n.commnad 253; setAttr n.execute 1; getAttr n.param0", &after));
    EXPECT_EQ(after, blur);
}

}  // namespace
