// Undo takes back what a command did, redo does it again, and a failed command changes nothing:
// for each command and flag family that changes the scene, the scene's state (the scene file a
// save writes, with every node's saved state and every connection, and every mesh's output
// vertices) before the command, after it, after its undo and after its redo; then a failing call
// of the same family, which must leave the state as it was.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "commands/tests/MorvekCmdFixture.h"

namespace {

using namespace morvekcmdtest;

struct State {
    std::string scene;
    std::vector<std::pair<std::string, std::vector<MPoint>>> meshes;
    bool operator==(const State& o) const { return scene == o.scene && meshes == o.meshes; }
};

// Where two states first differ, for the failure message.
std::string firstDifference(const State& a, const State& b) {
    if (a.meshes != b.meshes) {
        if (a.meshes.size() != b.meshes.size()) return "the meshes";
        for (size_t i = 0; i < a.meshes.size(); ++i)
            if (a.meshes[i] != b.meshes[i]) {
                double most = 0.0;
                const auto &p = a.meshes[i].second, &q = b.meshes[i].second;
                for (size_t k = 0; k < p.size() && k < q.size(); ++k) most = std::max(most, p[k].distanceTo(q[k]));
                return "the points of " + a.meshes[i].first + " (" + std::to_string(p.size()) + " against " +
                       std::to_string(q.size()) + ", " + std::to_string(most) + " apart at most)";
            }
    }
    std::istringstream x(a.scene), y(b.scene);
    std::string l, m;
    while (true) {
        const bool more = static_cast<bool>(std::getline(x, l)), other = static_cast<bool>(std::getline(y, m));
        if (!more && !other) return "nothing";
        if (l != m || more != other) return "scene line\n  " + l.substr(0, 160) + "\nagainst\n  " + m.substr(0, 160);
    }
}

struct UndoSweep : MorvekCmd {
    std::string file;
    void SetUp() override {
        MorvekCmd::SetUp();
        file = shelltest::tempDir() + "/undoSweep" + std::to_string(getpid()) + ".rza";
        run("file -rename \"" + file + "\"");
        // The node's work area holds a sculpt: a cube with one corner raised, stored as target 2
        // and loaded; a plane without a node for the commands that make one.
        run("polyCube -n shaped; createNode tweak -n tw; connectAttr shapedShape.outMesh tw.input[0].inputGeometry;"
            "setAttr tw.vlist[0].vertex[2] 0 0.5 0; connectAttr tw.outputGeometry[0] n.param2;"
            "setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; disconnectAttr tw.outputGeometry[0] n.param2;"
            "setAttr n.param0 2; setAttr n.commnad 10; setAttr n.execute 1");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n flat; select -r outShape");
    }
    void TearDown() override {
        std::remove(file.c_str());
        MorvekCmd::TearDown();
    }
    State state() {
        State st;
        for (const std::string& mesh : list("ls -type mesh")) st.meshes.emplace_back(mesh, pointsOf(mesh));
        run("file -save");
        // The file as blocks (a line and the indented lines under it) in sorted order: a node that
        // undo puts back, or a connection that redo makes again, may be listed elsewhere.
        std::ifstream in(file);
        std::vector<std::string> blocks;
        for (std::string line; std::getline(in, line);) {
            if (!blocks.empty() && !line.empty() && line[0] == '\t') blocks.back() += "\n" + line;
            else blocks.push_back(line);
        }
        std::sort(blocks.begin(), blocks.end());
        for (const std::string& b : blocks) st.scene += b + "\n";
        return st;
    }
};

struct Row {
    std::string family;
    std::string mel;        // the command, which must change the state
    std::string failing;    // a call of the family that must change nothing ("" for none)
};

// In the order they run: each row starts from the state the rows before it left.
std::vector<Row> rows(const std::string& obj) {
    return {
        {"zero the work area", "Morvek -zerowork", "select -cl; Morvek -zerowork"},
        {"clear a target", "MorvekTarget -cl 2", "MorvekTarget -cl 999"},
        {"new target", "MorvekTarget -nt", "MorvekTarget -dt 999"},
        {"delete a target", "MorvekTarget -dt 17", "MorvekTarget -dt 999"},
        {"rename a target", "MorvekTarget -n 0 \"Smile\"", "MorvekTarget -n 999 \"Smile\""},
        {"follow a lead", "MorvekFollow -c n m", "MorvekFollow -c nosuch m"},
        {"stop following", "MorvekFollow -d m", "MorvekFollow -c m m"},
        {"import a target", "MorvekImport n -ti 0 -source shapedShape", "MorvekImport n -ti 0 -source flatShape"},
        {"export a target", "MorvekExport n -ti 2", "MorvekExport n -ti 999"},
        {"target from an OBJ file", "Morvek -importObj 1 \"" + obj + "\"", "Morvek -importObj 999 \"" + obj + "\""},
        {"load a target into the work area", "MorvekTarget -d 1", "MorvekTarget -d 999"},
        {"make the NEUTRAL", "MorvekNeutral -load 0", ""},
        {"neutralise", "Morvek -neutralize true", "select -cl; Morvek -neutralize true"},
        {"corrective space", "MorvekFlexor -s 0", "MorvekFlexor -j 999"},
        {"corrective autokey", "MorvekFlexor -ak true", "MorvekFlexor -d 999"},
        {"new pose", "MorvekPose -newpose", "MorvekPose -dp 999"},
        {"new mix target", "MorvekMixTarget -nt", "MorvekMixTarget -dt 999"},
        {"new group", "MorvekGroups -ng", "MorvekGroups -dg 999"},
        {"new track", "MorvekTracks -nt 1", "MorvekTracks -dt 999"},
        {"add a level", "MorvekSubdivs -newsubdiv", ""},
        {"add a level above a level", "MorvekSubdivs -newsubdiv", ""},
        {"active level", "MorvekSubdivs -active 0", "MorvekSubdivs -active 9"},
        {"output level", "MorvekSubdivs -outputLevel 1", "MorvekSubdivs -outputLevel 9"},
        {"delete the top level", "MorvekSubdivs -delsubdiv", ""},
        {"new node", "Morvek -create -node flat", "Morvek -create -node nosuch"},
        {"purge", "select -r n; Morvek -purgethis", "Morvek -purge nosuch"},
        {"node by the creation command", "MorvekNew -t -g flat2Shape", "MorvekNew -t -g flat3"},
        {"legacy node", "MorvekNew -d -g flat3", "MorvekNew -d -g nosuch"},
        {"purge a legacy node", "Morvek -purge Morvek1", "Morvek -purge nosuch"},
        {"sculpt a mesh", "select -r flat4; MorvekSculpt -m 0", "select -cl; MorvekSculpt -m 0"},
    };
}

TEST_F(UndoSweep, UndoTakesBackRedoDoesAgainAFailureChangesNothing) {
    // A second node for the lead and follower rows, and an OBJ file with a cube's eight corners,
    // one of them raised.
    run("polyCube -n other; createNode MorvekND -n m; createNode mesh -n mShape;"
        "connectAttr otherShape.outMesh m.inputGeom; connectAttr m.outputGeom mShape.inMesh; getAttr mShape.vt[0];"
        "polyPlane -n flat2; polyPlane -n flat3; polyPlane -n flat4; select -r outShape");
    const std::string obj = shelltest::tempDir() + "/undoSweep" + std::to_string(getpid()) + ".obj";
    {
        std::ofstream out(obj);
        for (const MPoint& p : pointsOf("boxShape"))
            out << "v " << p.x << " " << (p.y > 0 && p.x > 0 && p.z > 0 ? p.y + 0.25 : p.y) << " " << p.z << "\n";
    }
    ASSERT_EQ(state(), state()) << "the state is not stable without a change";
    for (const Row& r : rows(obj)) {
        SCOPED_TRACE(r.family);
        const State before = state();
        s.clearJournal();
        EXPECT_TRUE(s.mel(r.mel)) << r.mel << "\n" << s.lastError();
        const State after = state();
        EXPECT_FALSE(before == after) << r.mel << " changed nothing";
        run("undo");
        const State undone = state();
        EXPECT_TRUE(undone == before) << r.mel << " undo: " << firstDifference(before, undone);
        run("redo");
        const State redone = state();
        EXPECT_TRUE(redone == after) << r.mel << " redo: " << firstDifference(after, redone);
        if (!r.failing.empty()) {
            s.mel(r.failing);
            const State failed = state();
            EXPECT_TRUE(failed == redone) << r.failing << ": " << firstDifference(redone, failed);
        }
        run("select -r outShape");
    }
    std::remove(obj.c_str());
}

// A query changes nothing and takes no undo step: the undo after it takes back the command
// before it.
TEST_F(UndoSweep, QueriesTakeNoUndoStep) {
    run("MorvekSubdivs -newsubdiv");
    for (const char* query : {"MorvekSubdivs -q -total", "MorvekTarget -q -tn", "MorvekNeutral -q -z",
                              "MorvekPose -q -tn", "MorvekMixTarget -q -tn", "MorvekGroups -q -to",
                              "MorvekTracks -q -tl", "MorvekFlexor -q -tn", "MorvekFollow -q -numfollowers n",
                              "Morvek -q -hasallmaps"})
        run(query);
    s.clearJournal();
    run("undo");
    EXPECT_TRUE(s.saw(Line::kInfo, "// Undo: MorvekSubdivs -newsubdiv"));
    EXPECT_EQ("1", run("MorvekSubdivs -q -total"));
}

}  // namespace
