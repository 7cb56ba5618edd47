// The UV set and space operations and the bakes through the command protocol: the set count and
// names with their errors, a UV set change that is no change or names no set, the bake dialog's
// "No", the multi-mesh refusal, the displacement switches and files, and a bake run by rezebatch
// whose images the host reads back.
#include <cstdio>
#include <fstream>
#include <reze/MImage.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

bool exists(const std::string& path) { return std::ifstream(path).good(); }

struct UVBakeCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    std::string dir;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &bound("n");
        dir = shelltest::tempDir();
        run("setAttr n.bakeTexSize 16 16");
        s.clearJournal();
    }
    std::string file(const std::string& name) {
        const std::string path = dir + "/" + name;
        std::remove(path.c_str());
        return path;
    }
    void setString(const std::string& attr, const std::string& value) {
        run("setAttr n." + attr + " -type \"string\" \"" + value + "\"");
    }
};

}  // namespace

TEST_F(UVBakeCodes, SetCountAndNames) {
    run("setAttr n.commnad 122; setAttr n.execute 1");
    const int sets = param0("n");
    ASSERT_GE(sets, 1);
    run("setAttr n.param0 0");
    code("n", 123);
    EXPECT_EQ(param2("n"), "map1");
    for (int i : {-1, sets}) {
        s.clearJournal();
        run("setAttr n.param0 " + std::to_string(i));
        code("n", 123);
        EXPECT_EQ(param2("n"), "error");
        EXPECT_TRUE(sawError("MorvekNode2: can not retrieve UV set name - index is out of range\n"));
    }
}

// The current set changes nothing at all; a set the object lacks is refused before anything moves.
TEST_F(UVBakeCodes, UVSetChangeThatIsNoChangeOrNamesNoSet) {
    const MTime t = n->EvalTimeRef();
    run("setAttr n.param0 0");
    code("n", 124);
    EXPECT_EQ(n->EvalTimeRef(), t);
    EXPECT_TRUE(s.lines(Line::kError).empty());

    run("setAttr n.param0 7");
    code("n", 124);
    EXPECT_TRUE(sawError("MorvekNode2: there is no UV set with such index."));
    EXPECT_EQ(run("getAttr n.UVchannel"), "0");
    EXPECT_EQ(n->EvalTimeRef(), t);
}

TEST_F(UVBakeCodes, NoToTheDialogBakesNothing) {
    const std::string path = file("normals.png");
    setString("bakeNormalFile", path);
    run("setAttr n.bakeNormalSpace 1");
    s.answerDialogs({"No"});
    code("n", 126);
    EXPECT_TRUE(s.saw(Line::kMel, "Nothing is selected. Bake for all faces?"));
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(s.saw(Line::kInfo, "Morvek Bake: wrote " + path));
    code("n", 126);   // the default answer, "Yes"
    EXPECT_TRUE(exists(path));
    // Where it went, for the window's message line.
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek Bake: wrote " + path));
}

TEST_F(UVBakeCodes, MultiMeshSculptsAreRefused) {
    n->GetMeshObject()->SetCompMesh(new DorvantaSDK::KSubdivMeshComp(n->GetSubdivMesh()));
    const std::string path = file("normals.png");
    setString("bakeNormalFile", path);
    for (int c : {126, 127}) {
        s.clearJournal();
        code("n", c);
        EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: this operation is not supported for mesh compositions,"));
        EXPECT_TRUE(s.saw(Line::kWarning, "            exit sculpting mode and try again."));
    }
    EXPECT_FALSE(exists(path));
    delete n->GetMeshObject()->GetCompMesh();
    n->GetMeshObject()->SetCompMesh(nullptr);
}

TEST_F(UVBakeCodes, DisplacementNeedsASwitchAndItsFiles) {
    const std::string strength = file("strength.png"), directions = file("directions.png");
    run("setAttr n.bakeDispDoStren 0; setAttr n.bakeDispDoDirs 0");
    code("n", 127);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: you need to select some/both of 'Strength' or 'Direction' options."));

    run("setAttr n.bakeDispDoStren 1; setAttr n.bakeDispDoDirs 1");
    setString("bakeDispStrenFile", "");
    setString("bakeDispDirsFile", directions);
    code("n", 127);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: you need to specify 'Strength' ouput file."));
    EXPECT_FALSE(exists(directions));

    // A sculpted vertex: the largest length is reported and both images are written.
    n->GetDeltaMesh()->SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0.5f, 0));
    setString("bakeDispStrenFile", strength);
    code("n", 127);
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek: baking displacement max magnitude: 0.5"));
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek Bake: wrote " + strength));
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek Bake: wrote " + directions));
    MImage image;
    EXPECT_TRUE(image.readFromFile(strength.c_str()));
    EXPECT_TRUE(image.readFromFile(directions.c_str()));
}

// rezebatch: a plane through the node, sculpted by loading a shaped target, baked into
// displacement and normal maps.
TEST(UVBakeBatch, BakesWriteImagesTheHostReads) {
    shelltest::Environment env;
    const std::string dir = shelltest::tempDir();
    const std::string strength = dir + "/batch_strength.png", normals = dir + "/batch_normals.png";
    std::remove(strength.c_str());
    std::remove(normals.c_str());
    const std::string script =
        "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; createNode MorvekND -n n; "
        "connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape; "
        "connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0]; "
        // The sculpt: a target imported from a plane with its centre raised, loaded into the work area.
        "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n shaped; createNode tweak -n tw; "
        "connectAttr shapedShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[4] 0 0.5 0; "
        "connectAttr tw.outputGeometry[0] n.param2; setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; "
        "setAttr n.commnad 10; setAttr n.execute 1; "
        "setAttr n.bakeTexSize 32 32; setAttr n.bakeDispDoStren 1; setAttr n.bakeDispDoDirs 0; "
        "setAttr n.bakeDispStrenFile -type \"string\" \"" + strength + "\"; "
        "setAttr n.bakeNormalFile -type \"string\" \"" + normals + "\"; setAttr n.bakeNormalSpace 1; "
        "setAttr n.commnad 127; setAttr n.execute 1; setAttr n.commnad 126; setAttr n.execute 1;";
    const std::string cmd = std::string(REZEBATCH) + " -plugin " + MORVEK_MODULE + " -command '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        pclose(p);
    }
    EXPECT_NE(out.find("Morvek: baking displacement max magnitude: 0.5"), std::string::npos) << out;
    for (const std::string& path : {strength, normals}) {
        MImage image;
        ASSERT_TRUE(image.readFromFile(path.c_str())) << path << "\n" << out;
        unsigned int w = 0, h = 0;
        image.getSize(w, h);
        EXPECT_EQ(w, 32u);
        EXPECT_EQ(h, 32u);
    }
}
