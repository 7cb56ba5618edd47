// MorvekExport and MorvekImport as a script and the export and import boxes use them: targets and
// poses moved through meshes between two scenes bit for bit, the order of -targidx and -poseidx,
// the boxes closed only for a node that was not named, the help texts, and bad input (files that
// do not import, a mesh of another vertex count, a missing or unnamed source) refused with the
// node left as it was.
#include <fstream>
#include <iterator>
#include "commands/tests/TargetTransferFixture.h"

using namespace transfertest;

namespace {

struct ExportImport : Transfer {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Transfer::SetUp();
        n = &planeNode("n", "plane");
        shapedPlane("shaped", kShape, std::size(kShape));
        run("select nOut");
    }
    Stores target(MorvekNode2& node, int i) { return Stores(node.GetTarget(i)); }
    Stores pose(MorvekNode2& node, int i) {
        std::vector<DorvantaSDK::KPoseTarget*>& poses = node.GetPoses();
        return Stores(i < (int)poses.size() ? poses[i] : nullptr);
    }
    void addPose(const std::string& node) { run("setAttr " + node + ".commnad 146; setAttr " + node + ".execute 1"); }
};

}  // namespace

// Scene A: target 2 and pose 0 imported from the shaped plane, then exported as meshes, which are
// written to a scene file alone. Scene B: a new node on the same plane imports them from that
// file into target 5 and pose 0. Both give the stores of scene A to the last bit, in either file
// form.
TEST_F(ExportImport, TargetsAndPosesCrossScenesBitForBit) {
    for (const char* ext : {".rza", ".rzb"}) {
        SCOPED_TRACE(ext);
        const std::string file = tempPath(std::string("shapes") + ext);
        run("MorvekImport n -ti 2 -src shaped");
        addPose("n");
        run("MorvekImport n -pi 0 -src shaped");
        const Stores targetA = target(*n, 2), poseA = pose(*n, 0);
        ASSERT_FALSE(targetA.empty());
        ASSERT_FALSE(poseA.empty());

        const std::vector<std::string> exportedTarget = madeBy("MorvekExport n -ti 2");
        const std::vector<std::string> exportedPose = madeBy("MorvekExport n -pi 0");
        ASSERT_EQ(exportedTarget.size(), 1u);
        ASSERT_EQ(exportedPose.size(), 1u);
        run("delete n nOut plane shaped shapedSrc shapedTweak");
        run("file -exportAll \"" + file + "\"");

        run("file -new");
        stubs();
        MorvekNode2& m = planeNode("m", "face");
        run("file -import \"" + file + "\"");
        run("MorvekImport m -ti 5 -src " + exportedTarget[0]);
        addPose("m");
        run("MorvekImport m -pi 0 -src " + exportedPose[0]);
        EXPECT_TRUE(target(m, 5) == targetA);
        EXPECT_TRUE(pose(m, 0) == poseA);
        std::remove(file.c_str());

        run("file -new");
        stubs();
        n = &planeNode("n", "plane");
        shapedPlane("shaped", kShape, std::size(kShape));
    }
}

// -targidx wins over -poseidx in an export; an import takes both, the target first. The boxes
// are closed only when the node was found from the selection; a named node makes the import
// drop the swatch files first.
TEST_F(ExportImport, IndexOrderAndTheBoxes) {
    addPose("n");
    s.clearJournal();
    EXPECT_EQ(madeBy("MorvekExport -ti 1 -pi 0").size(), 1u);
    EXPECT_TRUE(s.saw(Line::kMel, "release_morvekExportTargetBox"));
    EXPECT_FALSE(s.saw(Line::kMel, "release_morvekExportPoseBox"));
    s.clearJournal();
    EXPECT_EQ(madeBy("MorvekExport n -pi 0").size(), 1u);
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekExportCmd: exporting from n"));
    EXPECT_FALSE(s.saw(Line::kMel, "release_morvekExportPoseBox"));

    s.clearJournal();
    run("MorvekImport -ti 3 -pi 0 -src shaped");
    EXPECT_FALSE(target(*n, 3).empty());
    EXPECT_FALSE(pose(*n, 0).empty());
    const std::vector<std::string> mel = s.lines(Line::kMel);
    const auto at = [&](const char* text) { return std::find(mel.begin(), mel.end(), text) - mel.begin(); };
    EXPECT_LT(at("release_morvekImportTargetBox"), at("release_morvekImportPoseBox"));
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekInvalidateSwatchFiles"));
    s.clearJournal();
    run("MorvekImport n -ti 4 -src shaped");
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekInvalidateSwatchFiles"));
    EXPECT_FALSE(s.saw(Line::kMel, "release_morvekImportTargetBox"));
}

TEST_F(ExportImport, HelpTexts) {
    for (const auto& [mel, help] : {std::pair<const char*, const char*>{"MorvekExport -h", MorvekExportCmd::kHelp},
                                    {"MorvekImport -help", MorvekImportCmd::kHelp}}) {
        s.clearJournal();
        run(mel);
        EXPECT_EQ(s.lines(Line::kInfo), std::vector<std::string>{help}) << mel;
    }
    EXPECT_EQ(std::string(MorvekExportCmd::kHelp).rfind("\nUsage of MorvekExport command.\n\nCommand flags:\n", 0), 0u);
    EXPECT_EQ(std::string(MorvekImportCmd::kHelp).rfind("\nUsage of MorvekImort command.\n", 0), 0u);
    EXPECT_NE(std::string(MorvekImportCmd::kHelp).find("\tMorvekImport <string> [-help] [-poseidx|-targidx integer] "
                                                       "[-source string];\n"),
              std::string::npos);
}

// Commands that cannot start: each its error, nothing sent to the node.
TEST_F(ExportImport, RefusalsSendNothing) {
    run("createNode transform -n other; select nOut");
    const struct {
        const char* mel;
        const char* error;
    } rows[] = {
        {"MorvekExport other -ti 0", "MorvekExportCmd: Morvek node not found or not specified."},
        {"MorvekExport n", "MorvekExportCmd: targidx flag is needed\n"},
        {"MorvekImport -ti 0", "MorvekImportCmd: -source flag argument should be specified."},
        {"MorvekImport -ti 0 -src nowhere", "MorvekImportCmd: can not find specifed node nowhere"},
        {"MorvekImport -ti 0 -src other", "MorvekImportCmd: can not find 'outMesh' plug."},
        {"MorvekImport -src shaped", "MorvekImportCmd: targidx flag is needed."},
        {"MorvekImport other -ti 0 -src shaped", "MorvekImportCmd: Morvek node not found or not specified."},
    };
    run("setAttr n.commnad 0");
    for (const auto& row : rows) {
        s.clearJournal();
        EXPECT_FALSE(s.mel(row.mel)) << row.mel;
        const bool shown = s.saw(Line::kError, row.error) || s.saw(Line::kWarning, row.error);
        EXPECT_TRUE(shown) << row.mel;
        EXPECT_EQ(run("getAttr n.commnad"), "0") << row.mel;
    }
    run("select -cl");
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekExport -ti 0"));
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekExportCmd: can not find Morvek node."));
}

// Files that do not import (a path that does not exist, a scene cut short, a file of another
// format) leave no source to import, and a mesh of another vertex count is refused: each with a
// clear error, and target 2 keeps what it held.
TEST_F(ExportImport, BadSourcesLeaveTheTargetAsItWas) {
    run("MorvekImport -ti 2 -src shaped");
    const Stores before = target(*n, 2);
    ASSERT_FALSE(before.empty());

    // The scene holding the exported target, to cut short; then the exported mesh goes away, as
    // if it were still to come from a file.
    const std::string whole = tempPath("whole.rzb");
    const std::string exported = madeBy("MorvekExport -ti 2").at(0);
    run("file -exportAll \"" + whole + "\"");
    run("delete " + exported);
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 64u);
    const auto write = [](const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    };
    const std::string cut = tempPath("cut.rzb"), png = tempPath("picture.rza"), tri = tempPath("triangle.obj");
    write(cut, bytes.substr(0, bytes.size() / 2));
    write(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write(tri, "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");

    for (const std::string& path : {tempPath("nowhere.rzb"), cut, png}) {
        s.clearJournal();
        EXPECT_FALSE(s.mel("file -import \"" + path + "\"")) << path;
        EXPECT_FALSE(s.mel("MorvekImport -ti 2 -src " + exported)) << path;
        EXPECT_TRUE(sawError("MorvekImportCmd: can not find specifed node " + exported)) << path;
        EXPECT_TRUE(target(*n, 2) == before) << path;
    }
    const std::vector<std::string> made = madeBy("file -import \"" + tri + "\"");
    ASSERT_EQ(made.size(), 1u);
    s.clearJournal();
    EXPECT_FALSE(s.mel("MorvekImport -ti 2 -src " + made[0]));
    EXPECT_TRUE(sawError("MorvekImportCmd: " + made[0] + " has 3 vertices and the Morvek node's base mesh 9"));
    EXPECT_TRUE(target(*n, 2) == before);
    addPose("n");
    EXPECT_FALSE(s.mel("MorvekImport -pi 0 -src " + made[0]));
    EXPECT_TRUE(pose(*n, 0).empty());
    for (const std::string& path : {whole, cut, png, tri}) std::remove(path.c_str());
}
