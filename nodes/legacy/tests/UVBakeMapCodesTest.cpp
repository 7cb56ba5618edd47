// The legacy node's UV sets, bakes, dynamic masks and display maps through the command protocol:
// set names and their refusals (a negative index too), a UV set change that is no change or names
// no set, the bake dialog, a normal-map level the object lacks, the displacement switches, and the
// masks' names and refresh.
#include <cstdio>
#include <fstream>
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/engine/KMeshObject.h"
#include "display/core/KDynMask.h"
#include "nodes/legacy/tests/CodeNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

bool exists(const std::string& path) { return std::ifstream(path).good(); }

struct Bakes : CodeNode {
    void SetUp() override {
        CodeNode::SetUp();
        run("setAttr n.bakeTexSize 16 16");
    }
    std::string file(const std::string& name) {
        const std::string path = shelltest::tempDir() + "/legacy_" + name;
        std::remove(path.c_str());
        return path;
    }
    void setString(const std::string& attr, const std::string& value) {
        run("setAttr n." + attr + " -type \"string\" \"" + value + "\"");
    }
};

}  // namespace

TEST_F(CodeNode, UVSetCountAndNames) {
    code(117);
    const int sets = param0();
    ASSERT_GE(sets, 1);
    at(0, 118);
    EXPECT_EQ(param2(), "map1");
    for (int i : {-1, -5, sets}) {
        s.clearJournal();
        at(i, 118);
        EXPECT_EQ(param2(), "error") << i;
        EXPECT_TRUE(sawError("MorvekNode: can not retrieve UV set name - index is out of range\n")) << i;
    }
}

// The current set changes nothing and dirties nothing; a set the object lacks is refused before
// any target is converted.
TEST_F(CodeNode, UVSetChangeThatIsNoChangeOrNamesNoSet) {
    const MTime t = n->changeStamp;
    at(0, 119);
    EXPECT_EQ(n->changeStamp, t);
    EXPECT_TRUE(s.lines(Line::kError).empty());
    for (int i : {7, -1}) {
        at(i, 119);
        EXPECT_TRUE(sawError("MorvekNode: there is no UV set with such index.")) << i;
        EXPECT_EQ(run("getAttr n.UVchannel"), "0");
        EXPECT_EQ(n->changeStamp, t);
    }
}

// Without a face selection the bake asks first and bakes only on "Yes".
TEST_F(Bakes, NoToTheDialogBakesNothing) {
    const std::string path = file("normals.png");
    setString("bakeNormalFile", path);
    run("setAttr n.bakeNormalSpace 1");
    s.answerDialogs({"No"});
    code(120);
    EXPECT_TRUE(s.saw(Line::kMel, "confirmDialog -title \"Dorvanta\" -message \"Nothing is selected. Bake for all faces?\""));
    EXPECT_FALSE(exists(path));
    code(120);
    EXPECT_TRUE(exists(path));
}

// A normal-map level the object does not have, or a UV set it lacks, ends the bake before the dialog.
TEST_F(Bakes, MissingLevelOrSetBakesNothing) {
    const std::string path = file("level_normals.png");
    setString("bakeNormalFile", path);
    const int levels = n->GetSubdivMesh()->GetLevelCount();
    run("setAttr n.bakeNormalSpace 0; setAttr n.bakeNormalLevel " + std::to_string(levels));
    code(120);
    EXPECT_TRUE(sawError("Morvek Bake: specified mapping set does not exist"));
    EXPECT_FALSE(s.saw(Line::kMel, "confirmDialog"));
    EXPECT_FALSE(exists(path));

    s.clearJournal();
    run("setAttr n.bakeTexUVChannel 3");
    for (int c : {120, 121, 122}) code(c);
    EXPECT_EQ(count(Line::kWarning, "Morvek Bake: specified mapping set does not exist"), 2);
    EXPECT_FALSE(s.saw(Line::kMel, "confirmDialog"));
    EXPECT_FALSE(exists(path));
}

TEST_F(Bakes, DisplacementNeedsASwitchAndItsFiles) {
    const std::string strength = file("strength.png"), directions = file("directions.png");
    run("setAttr n.bakeDispDoStren 0; setAttr n.bakeDispDoDirs 0");
    code(121);
    EXPECT_TRUE(sawWarning("Morvek: you need to select some/both of 'Strength' or 'Direction' options."));

    run("setAttr n.bakeDispDoStren 1; setAttr n.bakeDispDoDirs 1");
    setString("bakeDispStrenFile", "");
    setString("bakeDispDirsFile", directions);
    code(121);
    EXPECT_TRUE(sawWarning("Morvek: you need to specify 'Strength' ouput file."));
    EXPECT_FALSE(exists(directions));

    n->GetDeltaMesh()->SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0.5f, 0));
    setString("bakeDispStrenFile", strength);
    code(121);
    EXPECT_TRUE(s.saw(Line::kInfo, "Morvek: baking displacement max magnitude: 0.5"));
    EXPECT_TRUE(exists(strength));
    EXPECT_TRUE(exists(directions));
}

// A multi-mesh sculpt is refused with the node's own words.
TEST_F(Bakes, MultiMeshSculptsAreRefused) {
    n->GetMeshObject()->SetCompMesh(new DorvantaSDK::KSubdivMeshComp(n->GetSubdivMesh()));
    for (int c : {120, 121}) {
        s.clearJournal();
        code(c);
        EXPECT_TRUE(sawWarning("MorvekNode: this operation is not supported for mesh compositions,")) << c;
        EXPECT_TRUE(sawWarning("            exit sculpting mode and try again.")) << c;
    }
    delete n->GetMeshObject()->GetCompMesh();
    n->GetMeshObject()->SetCompMesh(nullptr);
}

// The three built-in masks by name; an index past them leaves "param2" alone. The refresh does
// nothing while the masks are off, and flags the display once they are on.
TEST_F(CodeNode, DynamicMasks) {
    code(198);
    EXPECT_EQ(param0(), 3);
    at(2, 199);
    EXPECT_EQ(param2(), "SAAO mask");
    setParam2("kept");
    for (int i : {3, -1}) {
        at(i, 199);
        EXPECT_EQ(param2(), "kept") << i;
    }

    run("setAttr n.dynMasksOn 0; setAttr n.dynMaskActive 1");
    n->SetDisplayChanged(false);
    code(200);
    EXPECT_FALSE(n->DisplayChangedRef());
    run("setAttr n.dynMasksOn 1");
    n->SetDisplayChanged(false);
    code(200);
    EXPECT_TRUE(n->DisplayChangedRef());

    n->SetDisplayChanged(false);
    code(202);
    EXPECT_TRUE(n->DisplayChangedRef());
    code(197);   // no pattern selected, no stencil: nothing to do
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// The brush preview is written whether or not a texture is being painted.
TEST_F(CodeNode, BrushPreviewFile) {
    const std::string file = bitmaps() + "morvekPreview.png";
    std::remove(file.c_str());
    code(201);
    EXPECT_TRUE(exists(file));
}
