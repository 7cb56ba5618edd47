// Import-target picking as a user drives it: MorvekPick makes the pick tool current, the
// destination is chosen through the context command, and a real click on the offscreen view (or
// a name) picks the source; MorvekOutlinerPick keeps its index, tests topology and imports by
// name. The logging node shows the requests.
#include <reze/MPoint.h>
#include "tools/tests/PickGroupFixture.h"

using namespace picktest;
using reze::testing::Mouse;
using reze::testing::sendMouse;

namespace {

// A cube "src" of 8 vertices and 12 triangles in the middle of the view; the node's base level
// has 8 vertices and 12 triangles.
struct ImportPick : Logged {
    void SetUp() override {
        Logged::SetUp();
        run("polyCube -n src -w 4 -h 4 -d 4; setAttr n.verts 8; setAttr n.faces 12; select outShape");
        writes();
        s.clearJournal();
    }
    // A left click on the cube's centre.
    void clickSource(Qt::KeyboardModifiers mods = Qt::NoModifier) {
        short x = 0, y = 0;
        ASSERT_TRUE(M3dView::active3dView().worldToView(MPoint(0, 0, 0), x, y));
        ASSERT_TRUE(sendMouse(Mouse::Press, x, y, Qt::LeftButton, mods));
        sendMouse(Mouse::Release, x, y, Qt::LeftButton, mods);
    }
    std::string selection() { return run("ls -sl"); }
};

const Writes kSetup = {"p0=0", "cmd=94", "ex0=11008"};

}  // namespace

// A target takes code 16, a pose 148 and the neutral (1000 on -importTo) 193 with "param0" left
// alone; each pick leaves the tool and keeps the user's selection.
TEST_F(ImportPick, AClickImportsIntoTheChosenSlot) {
    struct Row {
        const char* name;
        const char* edits;
        const char* queried;
        Writes chosen, picked;
    } rows[] = {
        {"target", "-importDest 0 MorvekPickContext1; MorvekPickContext -e -importTo 2", "2",
         {"p0=2", "cmd=14", "ex=101"}, {"p0=2", "p2=mesh", "cmd=16", "ex=100"}},
        {"pose", "-importTo 1 MorvekPickContext1; MorvekPickContext -e -importDest 1", "1",
         {"p0=1", "cmd=14", "ex=101"}, {"p0=1", "p2=mesh", "cmd=148", "ex=100"}},
        {"neutral", "-importDest 1 MorvekPickContext1; MorvekPickContext -e -importTo 1000", "-1", {},
         {"p2=mesh", "cmd=193", "ex=100"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        run("MorvekPick");
        EXPECT_EQ(currentTool(), "MorvekPickContext1");
        EXPECT_EQ(writes(), kSetup);
        run(std::string("MorvekPickContext -e ") + r.edits + " MorvekPickContext1");
        EXPECT_EQ(run("MorvekPickContext -q -importTo MorvekPickContext1"), r.queried);
        EXPECT_EQ(writes(), r.chosen);
        s.clearJournal();
        clickSource();
        EXPECT_EQ(writes(), r.picked);
        EXPECT_TRUE(s.saw(Line::kInfo, "Picked: srcShape\n"));
        EXPECT_EQ(currentTool(), "selectSuperContext");
        EXPECT_EQ(selection(), "outShape");
    }
}

// Back in the tool after a pick no destination is chosen: the click warns, sends nothing and
// still leaves the tool. A cube of another vertex count is refused with a warning.
TEST_F(ImportPick, ClicksThatImportNothing) {
    run("MorvekPick; MorvekPickContext -e -importTo 0 MorvekPickContext1");
    clickSource();
    run("MorvekPick");
    writes();
    s.clearJournal();
    clickSource();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(s.lines(Line::kWarning),
              (std::vector<std::string>{"MorvekPickContext: you must specify the destination swatch first\n"}));
    EXPECT_EQ(currentTool(), "selectSuperContext");

    run("setAttr n.verts 9; MorvekPick; MorvekPickContext -e -importTo 0 MorvekPickContext1");
    writes();
    s.clearJournal();
    clickSource();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(s.lines(Line::kWarning),
              (std::vector<std::string>{
                  "topology mismatch - pick object with the same number of vertices as level 0 has."}));
    EXPECT_EQ(currentTool(), "selectSuperContext");

    // A Shift-click is no pick: the tool stays.
    run("setAttr n.verts 8; MorvekPick");
    clickSource(Qt::ShiftModifier);
    EXPECT_EQ(currentTool(), "MorvekPickContext1");
}

// A pick by name keeps the index, so leaving the tool re-applies the transformation to it.
TEST_F(ImportPick, APickByNameKeepsTheIndexForTheCleanup) {
    run("MorvekPick; MorvekPickContext -e -importTo 3 MorvekPickContext1");
    writes();
    run("MorvekPickContext -e -namePick src MorvekPickContext1");
    EXPECT_EQ(writes(), (Writes{"p0=3", "p2=mesh", "cmd=16", "ex=100", "p0=3", "cmd=13", "ex=101"}));
    EXPECT_EQ(currentTool(), "selectSuperContext");
    EXPECT_EQ(selection(), "outShape");
    EXPECT_TRUE(ran("MorvekUpdateNeutral"));
}

TEST_F(ImportPick, MorvekPickNeedsExactlyOneNode) {
    run("select -cl; MorvekPick");
    run("createNode MorvekND -n m; createNode mesh -n otherShape; connectAttr m.outputGeom otherShape.inMesh");
    run("select outShape otherShape; MorvekPick");
    EXPECT_EQ(s.lines(Line::kInfo),
              (std::vector<std::string>{"Select the Morvek deformer first", "Select one Morvek deformer only"}));
    EXPECT_EQ(currentTool(), "selectSuperContext");
}

// -topotest compares the vertex count, then the triangle count (only a triangle mismatch is
// reported).
TEST_F(ImportPick, OutlinerTopologyTest) {
    EXPECT_EQ(run("MorvekOutlinerPick -topotest src"), "1");
    EXPECT_EQ(writes(), (Writes{"p0=0", "cmd=94", "ex0=11008", "p0=0", "cmd=95", "ex0=11009"}));
    run("setAttr n.faces 10");
    EXPECT_EQ(run("MorvekOutlinerPick -topotest src"), "0");
    EXPECT_TRUE(s.saw(Line::kInfo, "topology mismatch - pick object with the same number of triangles\n"));
    s.clearJournal();
    run("setAttr n.verts 9");
    EXPECT_EQ(run("MorvekOutlinerPick -topotest src"), "0");
    EXPECT_EQ(run("MorvekOutlinerPick -topotest nothing"), "0");
    EXPECT_TRUE(s.lines(Line::kInfo).empty());
}

// The index stays between calls; a selected object is never imported.
TEST_F(ImportPick, OutlinerImportIntoTheKeptTarget) {
    run("MorvekOutlinerPick -importTo -1; MorvekOutlinerPick -import src");
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekOutlinerPickCmd: target index is not set\n"));
    EXPECT_TRUE(writes().empty());
    run("MorvekOutlinerPick -importTo 4");
    EXPECT_EQ(writes(), (Writes{"p0=4", "cmd=14", "ex=1"}));
    run("MorvekOutlinerPick -import outShape");
    EXPECT_TRUE(writes().empty());
    s.clearJournal();
    run("MorvekOutlinerPick -import src");
    EXPECT_EQ(writes(), (Writes{"p0=4", "p2=mesh", "cmd=16", "ex=100"}));
    EXPECT_TRUE(s.saw(Line::kInfo, "Picked: src\n"));
    EXPECT_TRUE(ran("release_morvekOutlinerImportTargetBox"));

    run("select -cl");
    s.clearJournal();
    refuse("MorvekOutlinerPick -importTo 2");
    EXPECT_EQ(s.lines(Line::kError), (std::vector<std::string>{"MorvekOutlinerPickCmd: no MorvekNode selected\n"}));
}
