// The core's host services once the module is loaded: the diagnostic log that the user's
// preference switches on lands in the host's user temporary directory and records the node's
// work; after the unload the core finds no host any more.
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

}  // namespace
