// The core's host services once the module is loaded: the diagnostic log that the user's
// preference switches on lands in the host's user temporary directory and records the node's
// work; a warning of the core reaches the host's warning output; after the unload the core finds
// no host any more.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "plugin/tests/ShellFixture.h"

using reze::testing::Line;
using namespace shelltest;

namespace {

// The user's twelve preference procedures, the log switched on.
const char* kPrefs[][2] = {
    {"MorvekGetNumSmoothIterationsPref", "2"}, {"MorvekGetNumSharpenIterationsPref", "1"},
    {"MorvekGetTreeUpdateOnStrokeEndPref", "2"}, {"MVGetDoSampTexEdgesPref", "1"},
    {"MorvekGetDumpDiagsPref", "1"}, {"MorvekGetOctTreeLeafSizePref", "70"},
    {"MorvekGet2SidedFacesPref", "0"}, {"MorvekGetNfDisplayFallbackPref", "2250000"},
    {"MorvekGetDoPixPref", "0"}, {"MorvekGetDoSampPref", "1"},
    {"MorvekGetMulithSmoothPref", "0"}, {"MorvekGetRehashMtlsPref", "0"},
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct DiagnosticLog : Session {
    std::string logPath;
    void SetUp() override {
        for (const auto& p : kPrefs) run(std::string("global proc int ") + p[0] + "() { return " + p[1] + "; }");
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        logPath = run("internalVar -userTmpDir") + "morvek_reze.log";
    }
};

TEST_F(DiagnosticLog, ThePreferenceWritesTheLogInTheUserTemporaryDirectory) {
    EXPECT_TRUE(s.saw(Line::kInfo, "Dorvanta: writing log to " + logPath));
    EXPECT_FALSE(s.saw(Line::kPrint, "cant write log"));
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2");
    run("Morvek -create -node pPlaneShape1");
    EXPECT_EQ(run("getAttr -type pPlaneShape1.outMesh"), "mesh");
    EXPECT_EQ(run("filetest -f (`internalVar -userTmpDir` + \"morvek_reze.log\")"), "1");

    const std::string log = slurp(logPath);
    EXPECT_NE(log.find("] initalized"), std::string::npos) << log;
    // The node's evaluation and the plugs dirtied on it are recorded as they happen.
    EXPECT_NE(log.find("| MorvekNode2::compute("), std::string::npos) << log;
    EXPECT_NE(log.find("| comp 1"), std::string::npos) << log;
    EXPECT_NE(log.find("| ig"), std::string::npos) << log;
}

TEST_F(DiagnosticLog, AfterTheUnloadTheCoreFindsNoHost) {
    ASSERT_TRUE(s.unloadPlugin("Morvek")) << s.lastError();
    s.clearJournal();
    // Loaded again with the log switched off: nothing may reach an unloaded module's hook, and
    // the new load installs its own.
    run("global proc int MorvekGetDumpDiagsPref() { return 0; }");
    ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
    EXPECT_FALSE(s.saw(Line::kInfo, "Dorvanta: writing log to"));
    run("global proc int MorvekGetDumpDiagsPref() { return 1; }");
    run("polyPlane -w 2 -h 2 -sx 1 -sy 1");
    run("Morvek -create -node pPlaneShape1");
    run("getAttr -type pPlaneShape1.outMesh");
    EXPECT_TRUE(s.saw(Line::kInfo, "Dorvanta: writing log to " + logPath));
}

// A pose blend's report of a pose part that does not exist (code 203 with index -1) is a warning of
// the core: it reaches the host's warning output.
TEST_F(Loaded, ACoreWarningReachesTheHost) {
    for (const char* proc : {"MorvekUpdatePoseSwatches", "release_morvekImportPoseBox", "MorvekUpdateNeutral",
                             "MorvekUpdateSwatches", "MorvekUpdateGrpSwatches"})
        run(std::string("global proc ") + proc + "() {}");
    run("createNode joint -n hip; createNode joint -n knee -p hip");
    run("polyPlane -n body -sx 1 -sy 1; polyPlane -n raised -w 3 -h 3 -sx 1 -sy 1");
    run("createNode skinCluster -n skin");
    run("connectAttr hip.worldMatrix[0] skin.matrix[0]; connectAttr knee.worldMatrix[0] skin.matrix[1]");
    run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
    run("createNode MorvekND -n n; createNode transform -n out; createNode mesh -n outShape -p out");
    run("connectAttr skin.outputGeometry[0] n.inputGeom; connectAttr n.outputGeom outShape.inMesh");
    run("getAttr outShape.vt[0]");
    auto code = [&](int c) { run("setAttr n.commnad " + std::to_string(c) + "; setAttr n.execute 1"); };
    run("setAttr n.param0 1");
    code(182);  // the NEUTRAL
    run("setAttr n.param0 0; connectAttr raisedShape.outMesh n.param2");
    code(148);  // pose 0 from the larger plane
    run("disconnectAttr raisedShape.outMesh n.param2");
    run("setAttr n.poseAnimOn 1; getAttr outShape.vt[0]");  // the evaluation builds the pose blend
    s.clearJournal();
    run("setAttr n.param0 -1");
    code(203);
    EXPECT_TRUE(s.saw(Line::kWarning, "Part with this index does not exist")) << s.lastError();
}

}  // namespace
