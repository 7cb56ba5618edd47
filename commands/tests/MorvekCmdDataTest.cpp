// The main node command's data flags, driven by MEL with the module loaded: the displacement
// settings, the node file with and without -node, the input mesh replaced, the surface made a
// mesh, neutralisation, the displacement import and the operations whose plugs are looked up
// silently.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include "commands/tests/MorvekCmdFixture.h"
#include "core/foundation/tests/FullDisk.h"

namespace {

using namespace morvekcmdtest;

using MorvekCmdData = morvekcmdtest::MorvekCmd;

// Each setting written and read back through the command, and the attribute it lands in. The
// strength is a float attribute: 0.3 comes back as the float nearest to it, widened.
TEST_F(MorvekCmdData, DisplacementSettingsAreWrittenAndQueried) {
    struct Row {
        const char* flag;
        const char* value;
        const char* attribute;
        std::string answer;
    };
    const Row rows[] = {
        {"-importddfile", "\"disp.png\"", "dimpDispFile", "disp.png"},
        {"-importdnfile", "\"dirs.png\"", "dimpDirFile", "dirs.png"},
        {"-importdnkind", "2", "dipImpDirKind", "2"},
        {"-importdnspace", "1", "dispImpDirSpace", "1"},
        {"-importduvset", "3", "dispImpUVChan", "3"},
        {"-importdstren", "0.3", "dispImpStrength", MString::formatNumber((double)0.3f)},
        {"-importdcenter", "1", "dispImpCenter", "1"},
    };
    for (const Row& r : rows) {
        run(std::string("Morvek ") + r.flag + " " + r.value);
        EXPECT_EQ(r.answer, run(std::string("Morvek -q ") + r.flag)) << r.flag;
        EXPECT_EQ(r.answer, plugOf("n", r.attribute).asString().asChar()) << r.flag;
    }
    EXPECT_NE("0.3", run("Morvek -q -importdstren"));   // about 0.30000001

    // No sculpt node: nothing to set or read, and nothing said.
    run("select -cl");
    s.clearJournal();
    refuse("Morvek -q -importdstren");
    refuse("Morvek -importdnkind 4");
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
    EXPECT_EQ(2, plugOf("n", "dipImpDirKind").asInt());
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The node file goes to the node named by -node, or to the selected one when that name is
// unknown; a named node without the protocol plugs is told in the command's words.
TEST_F(MorvekCmdData, NodeFileFollowsTheNamedOrTheSelectedNode) {
    const std::string path = shelltest::tempDir() + "/morvekcmd_data.mvk";
    std::remove(path.c_str());
    run("Morvek -exportFile \"" + path + "\" -node nosuch");
    std::string bytes = fileBytes(path);
    ASSERT_GT(bytes.size(), 8u);
    int version = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    EXPECT_EQ(6527, version);

    // Read back into a second node, named, while "n" stays selected: it takes n's target names.
    run("createNode MorvekND -n m; polyCube -n other; connectAttr otherShape.outMesh m.inputGeom; select outShape");
    run("setAttr n.param0 0; setAttr -type \"string\" n.param2 \"smile\"; setAttr n.commnad 8; setAttr n.execute 1");
    run("Morvek -exportFile \"" + path + "\"");
    run("Morvek -importFile \"" + path + "\" -node m");
    run("setAttr m.param0 0; setAttr m.commnad 7; setAttr m.execute 1");
    EXPECT_EQ("smile", run("getAttr m.param2"));

    std::string said = refusal("Morvek -importFile \"" + path + "\" -node time1");
    EXPECT_EQ("MorvekCmd: can not find command plug\n|", said);
    std::remove(path.c_str());
}

// A node file exported over another on a disk that fills up on the way: the command fails with
// the node's message, and the file exported before stays whole, with nothing left beside it.
TEST_F(MorvekCmdData, ExportFileOnAFullDiskFailsAndKeepsThePreviousFile) {
    const std::string folder = shelltest::tempDir();
    const std::string path = folder + "/morvekcmd_full.mvk";
    run("Morvek -exportFile \"" + path + "\"");
    const std::string before = fileBytes(path);
    ASSERT_GT(before.size(), 64u);
    std::string said;
    {
        FullDisk disk(before.size() / 2);
        ASSERT_TRUE(disk.ok());
        said = refusal("Morvek -exportFile \"" + path + "\"");
    }
    EXPECT_NE(std::string::npos, said.find("Dorvanta: failed to write to file " + path + "|")) << said;
    EXPECT_TRUE(fileBytes(path) == before);
    EXPECT_TRUE(NamesHolding(folder, "morvekcmd_full.mvk.writing").empty());
    std::remove(path.c_str());
}

// The surface becomes a new mesh; the command keeps no undo step for it.
TEST_F(MorvekCmdData, ExportDeltaMakesAMeshAndUndoLeavesIt) {
    std::vector<std::string> before = list("ls -type mesh");
    run("Morvek -exportDelta");
    std::vector<std::string> after = list("ls -type mesh");
    EXPECT_EQ(before.size() + 1, after.size());
    s.mel("undo");
    EXPECT_EQ(after, list("ls -type mesh"));
}

// The operations that only send a code, each met by the node's own answer or message.
TEST_F(MorvekCmdData, OperationsReachTheNode) {
    s.clearJournal();
    refuse("Morvek -importdisp");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not import displacement, image file not specified."))
        << s.lastError();
    // A target index the node does not have: the node refuses it in its own words, the command
    // reports success.
    run("Morvek -importObj 999 \"none.obj\"");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no target with such index"));
    EXPECT_EQ(999, plugOf("n", "param0").asInt());
    run("Morvek -previewdisp -1");
    EXPECT_EQ(-1, plugOf("n", "param0").asInt());
    run("Morvek -clearshots 0.25");
    EXPECT_FLOAT_EQ(0.25f, plugOf("n", "param1").asFloat());
    EXPECT_EQ(34, plugOf("n", "commnad").asInt());

    // No NEUTRAL yet: the node says so, the command succeeds and the switch stays off.
    EXPECT_EQ("0", run("Morvek -q -neutralize"));
    s.clearJournal();
    run("Morvek -neutralize true");
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can't neutralize. Create NUTRAL first."));
    EXPECT_EQ("0", run("Morvek -q -neutralize"));
}

// The named mesh's geometry replaces the node's input; an unknown name changes nothing.
TEST_F(MorvekCmdData, FixTopoSendsTheNamedMeshOrNothing) {
    s.clearJournal();
    refuse("Morvek -fixTopo nosuch");
    EXPECT_EQ(1u, s.lines(Line::kError).size());   // the host's own "failed" line only
    EXPECT_NE(104, plugOf("n", "commnad").asInt());
    run("polyPlane -n flat; select outShape");
    run("Morvek -fixTopo flat");
    EXPECT_EQ(104, plugOf("n", "commnad").asInt());
    MObject sent;
    plugOf("n", "param2").getValue(sent);
    EXPECT_EQ(MFnMesh(obj("flatShape")).numVertices(), MFnMesh(sent).numVertices());
}

}  // namespace
