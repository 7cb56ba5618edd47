// Values a careless or hostile user gives the commands and the node: huge, negative, non-finite
// and out-of-range numbers are refused or bounded with a message, the session stays sound and
// exits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "commands/tests/CommandFixture.h"

using namespace commandtest;
using reze::testing::Line;

namespace {

// Runs rezebatch with the module and the script; the exit status and what it printed.
int batchExit(const std::string& script, std::string* out, const char* mode = "") {
    shelltest::Environment env;
    const std::string cmd = std::string(REZEBATCH) + " " + mode + " -plugin " + MORVEK_MODULE + " -command '" +
                            uiStubs() + script + "' 2>&1";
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

// A scene saved while the sculpt tool was current opens with the session's display put away:
// neither the reopened scene's redraws nor a new session's draw a surface shape without its value.
TEST(HostileSession, ASceneSavedDuringASessionReopensWithoutDisplayErrors) {
    const std::string path = shelltest::tempDir() + "/saved_in_session.rza";
    const std::string script =
        "polyPlane -n plane -sx 4 -sy 4; createNode MorvekND -n n; connectAttr planeShape.outMesh n.inputGeom;"
        "createNode transform -n outT; createNode mesh -n outShape -p outT; connectAttr n.outputGeom outShape.inMesh;"
        "connectAttr time1.outTime n.inTime; select -r outShape; MorvekToolContext MorvekToolContext1;"
        "setToolTo MorvekToolContext1; refresh; file -rn \"" + path + "\"; file -s; file -f -new;"
        "file -f -o \"" + path + "\"; refresh; select -r outShape; setToolTo MorvekToolContext1; refresh;";
    std::string out;
    EXPECT_EQ(batchExit(script, &out, "-interactive"), 0) << out;
    EXPECT_EQ(out.find("MorvekSurfaceShape: can not grab callback data"), std::string::npos) << out;
    EXPECT_EQ(out.find("surface display callback is NULL"), std::string::npos) << out;
    std::remove(path.c_str());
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
        run(std::string("setAttr n.param0 0; setAttr n.param1 3e9; setAttr n.commnad ") + code + "; setAttr n.execute 1");
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: the group setting needs a whole number; it is left as it was")) << code;
    }
    std::string after;
    ASSERT_TRUE(s.mel("setAttr n.param0 0; setAttr n.commnad 253; setAttr n.execute 1; getAttr n.param0", &after));
    EXPECT_EQ(after, blur);
}

// Float settings refuse what is not a finite number, or is a double beyond the float range (it
// would be stored as an infinity), with a warning and keep their value.
TEST_F(Commands, FloatSettingsRefuseNonFiniteValues) {
    run("MorvekGroups -ng");
    struct Case {
        const char* mel;
        const char* warning;
        const char* query;   // the setting, unchanged
    };
    const Case cases[] = {
        {"MorvekPose -sc inf", "MorvekPoseCmd: the value of -sc is not a finite number", "getAttr n.rbfScale"},
        {"MorvekPose -sc -inf", "MorvekPoseCmd: the value of -sc is not a finite number", "getAttr n.rbfScale"},
        {"MorvekPose -ex nan", "MorvekPoseCmd: the value of -ex is not a finite number", "getAttr n.rbfExponent"},
        {"MorvekMasks -g nan", "MorvekMasksCmd: the value of -g is not a finite number", "getAttr n.dynMaksGamma"},
        {"MorvekMasks -c inf", "MorvekMasksCmd: the value of -c is not a finite number", "getAttr n.dynMaksCeiling"},
        {"MorvekGroups -bk 0 nan inf -inf", "MorvekGroupsCmd: the value of -bk is not a finite number",
         "MorvekGroups -q -to"},
        {"MorvekGroups -bk 0 0.5 0.5 nan", "MorvekGroupsCmd: the value of -bk is not a finite number",
         "MorvekGroups -q -to"},
        {"MorvekPose -sc -1e308", "MorvekPoseCmd: the value of -sc is not a finite number", "getAttr n.rbfScale"},
        {"MorvekPose -ex 1e308", "MorvekPoseCmd: the value of -ex is not a finite number", "getAttr n.rbfExponent"},
        {"MorvekMasks -g 1e39", "MorvekMasksCmd: the value of -g is not a finite number", "getAttr n.dynMaksGamma"},
        {"MorvekMasks -c -1e39", "MorvekMasksCmd: the value of -c is not a finite number", "getAttr n.dynMaksCeiling"},
        {"MorvekGroups -bk 0 1e308 1e308 -1e308", "MorvekGroupsCmd: the value of -bk is not a finite number",
         "MorvekGroups -q -to"},
        // a time that is not a number leaves the current time as it was
        {"MorvekScrub -am nan", "MorvekScrubCmd: the value of -am is not a finite number", "currentTime -q"},
        {"MorvekScrub -bw -am inf", "MorvekScrubCmd: the value of -am is not a finite number", "currentTime -q"},
    };
    for (const Case& c : cases) {
        std::string before, after;
        ASSERT_TRUE(s.mel(c.query, &before)) << c.query;
        s.clearJournal();
        refuse(c.mel);
        EXPECT_TRUE(s.saw(Line::kWarning, c.warning)) << c.mel;
        ASSERT_TRUE(s.mel(c.query, &after));
        EXPECT_EQ(after, before) << c.mel;
    }
    std::string before, after;
    ASSERT_TRUE(s.mel("currentTime -q", &before));
    for (const char* mel : {"currentTime nan", "currentTime inf", "currentTime -e nan"}) {
        s.clearJournal();
        refuse(mel);
        EXPECT_TRUE(s.saw(Line::kError, "currentTime: the time must be a finite number")) << mel;
    }
    ASSERT_TRUE(s.mel("currentTime -q", &after));
    EXPECT_EQ(after, before);
}

// Counts that make the evaluation or the display run for ever: the operations refuse a count out
// of range with a warning; a count set directly, as a scene file sets it, is held to the range.
TEST_F(Commands, CountsKeepTheirRange) {
    s.clearJournal();
    run("Morvek -os 2147483647");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: objSmIt takes 0 to 100; it stays 0"));
    EXPECT_EQ(run("getAttr n.objSmIt"), "0");
    run("Morvek -os 2");
    EXPECT_EQ(run("getAttr n.objSmIt"), "2");

    struct Held {
        const char* mel;
        const char* query;
        const char* value;
    };
    const Held held[] = {
        {"setAttr n.objSmIt 2147483647", "getAttr n.objSmIt", "100"},
        {"setAttr n.objSmIt -5", "getAttr n.objSmIt", "0"},
        {"setAttr n.SSAOsamples 100000", "getAttr n.SSAOsamples", "64"},
        {"setAttr n.SSAOsamples 0", "getAttr n.SSAOsamples", "1"},
    };
    for (const Held& h : held) {
        s.clearJournal();
        run(h.mel);
        EXPECT_EQ(s.lines(Line::kWarning).size(), 1u) << h.mel;
        EXPECT_EQ(run(h.query), h.value) << h.mel;
        evaluate();
    }

    run("MorvekGroups -ng; MorvekGroups -bl 0 3");
    s.clearJournal();
    run("MorvekGroups -bl 0 1000");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: the group blur takes 0 to 100; it is left as it was"));
    EXPECT_EQ(run("setAttr n.param0 0; setAttr n.commnad 253; setAttr n.execute 1; getAttr n.param0"), "3");

    // From a scene file: held to the range with a warning when the file is read.
    const std::string path = shelltest::tempDir() + "/hostile_counts.rza";
    run("setAttr n.objSmIt 3; file -rename \"" + path + "\"; file -save");
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = text.find("setAttr \"n.objSmIt\" 3");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("setAttr \"n.objSmIt\" 3"), "setAttr \"n.objSmIt\" 2147483647");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    s.clearJournal();
    run("file -f -open \"" + path + "\"");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: objSmIt 2147483647 is out of its range 0 to 100; it is held to 100"));
    EXPECT_EQ(run("getAttr n.objSmIt"), "100");
    std::remove(path.c_str());
}

}  // namespace
