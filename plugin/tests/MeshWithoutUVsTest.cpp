// A node wired by hand onto a mesh without UVs: both node kinds refuse, where they first need the
// UVs, in the words the node-creation command uses. No level is added and no session opens; the
// same wiring on a mesh with UVs works.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include "plugin/tests/ShellFixture.h"

using reze::testing::Line;
using namespace shelltest;

namespace {

const std::string kRefusal = "Morvek: boxShape has no UVs: give it a UV set first.";

// A box as an OBJ file without texture coordinates, imported as "boxShape" (from a folder of this
// process's own, as the file's name gives the mesh's).
struct MeshWithoutUVs : Loaded {
    std::string dir = tempDir() + "/mesh_without_uvs_" + std::to_string(getpid());
    std::string obj = dir + "/box.obj";
    std::string scene = dir + "/scene.rza";
    void SetUp() override {
        Loaded::SetUp();
        mkdir(dir.c_str(), 0700);
        {
            std::ofstream out(obj);
            for (int i = 0; i < 8; ++i) out << "v " << (i & 1) << " " << (i >> 1 & 1) << " " << (i >> 2 & 1) << "\n";
            out << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
        }
        run("file -import \"" + obj + "\"");
    }
    void TearDown() override {
        std::remove(obj.c_str());
        std::remove(scene.c_str());
        rmdir(dir.c_str());
    }
    // Sends a command code through the node's protocol; its answer.
    std::string code(const std::string& node, int c) {
        run("setAttr " + node + ".commnad " + std::to_string(c) + "; setAttr " + node + ".execute 1");
        return run("getAttr " + node + ".param0");
    }
    int refusals() {
        int n = 0;
        for (const std::string& l : s.lines(Line::kError)) n += l.find(kRefusal) != std::string::npos;
        return n;
    }
    bool sawNullBases() { return s.saw(Line::kError, "null bases"); }
    std::string count(const char* type) { return run(std::string("size(`ls -type ") + type + "`)"); }
};

// The creation command's refusal is the text the nodes give.
TEST_F(MeshWithoutUVs, TheCreationCommandRefusesInTheSameWords) {
    s.clearJournal();
    EXPECT_FALSE(s.mel("Morvek -create -node boxShape"));
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(count("MorvekND"), "0");
}

// A sculpt node wired between the box and a mesh of its own takes no level, and neither the sculpt
// tool (whose command fails) nor the session code opens a session on it, also after the scene was
// saved and opened again.
TEST_F(MeshWithoutUVs, AHandWiredSculptNodeRefusesLevelsAndTheTool) {
    run("createNode MorvekND -n sn; createNode mesh -n outShape;"
        "connectAttr boxShape.outMesh sn.inputGeom; connectAttr sn.outputGeom outShape.inMesh");
    s.clearJournal();
    EXPECT_FALSE(s.mel("select -r sn; MorvekSubdivs -newsubdiv"));
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(run("select -r sn; MorvekSubdivs -q -total"), "1");

    run("file -rename \"" + scene + "\"; file -save -type \"rezeAscii\"; file -f -open \"" + scene + "\"");
    s.clearJournal();
    // The command fails in the node's words, and no tool is left current and idle.
    EXPECT_FALSE(s.mel("select -r outShape; MorvekSculpt -mode 1"));
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(count("morvekTool"), "0");
    EXPECT_EQ(count("MorvekSurface"), "0");
    run("setToolTo selectSuperContext");

    s.clearJournal();
    code("sn", 0);
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(count("MorvekSurface"), "0");
    EXPECT_FALSE(sawNullBases());
}

// The legacy deformer put on the box by hand: the level code answers 0 and adds nothing, and the
// session code opens nothing; the mesh is named as the user knows it, not its hidden original.
TEST_F(MeshWithoutUVs, ALegacyDeformerRefusesLevelsAndTheSession) {
    run("select -r boxShape; string $d[] = `deformer -type Morvek boxShape`");
    const std::string node = run("$d[0]");
    s.clearJournal();
    EXPECT_EQ(code(node, 92), "0");
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(code(node, 85), "1");
    s.clearJournal();
    code(node, 0);
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(count("MorvekSurface"), "0");
    EXPECT_FALSE(sawNullBases());
}

// The same wiring on a mesh with UVs: both kinds add their level and say nothing of UVs.
TEST_F(Loaded, HandWiredNodesOnAMeshWithUVsTakeLevels) {
    run("polySphere -n ball -r 1 -sx 8 -sy 6; polySphere -n ball2 -r 1 -sx 8 -sy 6;"
        "createNode MorvekND -n sn; createNode mesh -n outShape;"
        "connectAttr ballShape.outMesh sn.inputGeom; connectAttr sn.outputGeom outShape.inMesh;"
        "select -r sn; MorvekSubdivs -newsubdiv");
    EXPECT_EQ(run("select -r sn; MorvekSubdivs -q -total"), "2");
    run("select -r ball2Shape; string $d[] = `deformer -type Morvek ball2Shape`;"
        "setAttr ($d[0] + \".commnad\") 92; setAttr ($d[0] + \".execute\") 1");
    EXPECT_EQ(run("getAttr ($d[0] + \".param0\")"), "1");
    EXPECT_FALSE(s.saw(Line::kError, "has no UVs"));
}

}  // namespace
