// The user's preferences as a new sculpt node reads them, through the UI scripts' procedures, when
// "Morvek -create" binds it to its mesh: a procedure that fails shows its own warning, the read
// stops there, and the node is made and follows its mesh all the same.
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;
using reze::testing::Line;

const char* const kPrefProcs[] = {
    "MorvekGetNumSmoothIterationsPref", "MorvekGetNumSharpenIterationsPref", "MorvekGetTreeUpdateOnStrokeEndPref",
    "MVGetDoSampTexEdgesPref",          "MorvekGetDumpDiagsPref",            "MorvekGetOctTreeLeafSizePref",
    "MorvekGet2SidedFacesPref",         "MorvekGetNfDisplayFallbackPref",    "MorvekGetDoPixPref",
    "MorvekGetDoSampPref",              "MorvekGetMulithSmoothPref",         "MorvekGetRehashMtlsPref",
};

struct NodePreferences : Loaded {
    // Every procedure answers plainly; the one named fails, and each run is counted in a global.
    void DefineProcs(const std::string& failing) {
        run("global int $prefRuns[]; for ($k = 0; $k < 12; $k++) $prefRuns[$k] = 0;");
        run("global proc int prefRunsOf(int $i) { global int $prefRuns[]; return $prefRuns[$i]; }");
        for (int i = 0; i < 12; ++i) {
            const std::string name = kPrefProcs[i];
            const std::string body = "global int $prefRuns[]; $prefRuns[" + std::to_string(i) + "] += 1; " +
                                     (name == failing ? "error \"no\"; " : "") + "return " +
                                     (name == "MorvekGetOctTreeLeafSizePref" ? "70" : "0") + ";";
            run("global proc int " + name + "() { " + body + " }");
        }
    }
    int Runs(int i) { return std::stoi(run("prefRunsOf " + std::to_string(i))); }
    // Creates the node and lets it evaluate once.
    std::string Create() {
        run("polyPlane -n flat -sx 2 -sy 2");
        const std::vector<MPoint> before = points("flatShape");
        const std::string node = run("Morvek -create -node flat");
        EXPECT_EQ("MorvekND", typeOf(node));
        EXPECT_EQ(before, points("flatShape"));
        return node;
    }
};

// The messages are the texts of the failing row; the rows after it are not run.
TEST_F(NodePreferences, AFailingProcedureWarnsWithItsRowsTextAndEndsTheRead) {
    const struct {
        int row;
        const char* warning;
    } rows[] = {
        {0, "MKNode: can not read number of smooth iterations\n"},
        {3, "MKNode: can not read sampling texuture edges pref pref\n"},
        {6, "MKNode: can not read 2sided faces pref\n"},
        {8, "MKNode: can not read number dopix pref."},
        {9, "MKNode: can not read sample textures pref."},
        {11, "MKNode: can not read use rehash mtls pref."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(kPrefProcs[r.row]);
        run("file -f -new");
        s.clearJournal();
        DefineProcs(kPrefProcs[r.row]);
        Create();
        EXPECT_TRUE(s.saw(Line::kWarning, r.warning));
        EXPECT_GE(Runs(r.row), 1);
        for (int later = r.row + 1; later < 12; ++later) EXPECT_EQ(Runs(later), 0) << kPrefProcs[later];
    }
}

TEST_F(NodePreferences, ProceduresThatAnswerAreEachRunAndWarnNothing) {
    DefineProcs("");
    Create();
    for (int i = 0; i < 12; ++i) EXPECT_GE(Runs(i), 1) << kPrefProcs[i];
    for (const std::string& w : s.lines(Line::kWarning)) EXPECT_EQ(w.find("MKNode: can not read"), std::string::npos) << w;
}

}  // namespace
