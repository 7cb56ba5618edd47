// Work a script sends a node before the node's first evaluation: the evaluation sets the node up
// from its input and must neither replace what that work made nor leave the mesh hidden. Each
// operation sent to a never-evaluated node leaves the node as the same operation sent after the
// first evaluation does.
#include <string>
#include <vector>
#include "commands/tests/CommandFixture.h"

namespace {

using commandtest::uiStubs;
using reze::testing::Line;

struct FirstEvaluation : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(uiStubs());
    }
    // A sphere "ball" with a new node of the kind on it, not evaluated; the node's name.
    std::string fresh(bool legacy) {
        run("file -f -new; polySphere -n ball -r 1 -sx 8 -sy 6");
        return legacy ? run("deformer -type Morvek -n lg ball") : run("Morvek -create -node ball");
    }
    void evaluate() { run("pointPosition ball.vtx[0]"); }
    void send(const std::string& n, int code, const std::string& operands) {
        run("setAttr " + n + ".param0 0; setAttr " + n + ".param1 0; " + operands);
        run("setAttr " + n + ".commnad " + std::to_string(code) + "; setAttr " + n + ".execute 1");
    }
    std::string ask(const std::string& n, int code, const char* answer) {
        run("setAttr " + n + ".commnad " + std::to_string(code) + "; setAttr " + n + ".execute0 1");
        return run("getAttr " + n + "." + answer);
    }
    // What the node's queries answer, a point of the output, and the shape's visibility after a
    // session end (code 1 on both kinds).
    std::vector<std::string> state(const std::string& n, bool legacy) {
        struct Query {
            int sculpt, legacy;
            const char* answer;
        };
        // targets, tracks, groups, levels, poses, flexors, mix targets; the names of phoneme 0,
        // group 0 and pose 0; the red of group 0 (the patterns, which load their pictures first,
        // are left out for time)
        static const Query queries[] = {{19, 19, "param0"},  {35, 32, "param0"},  {45, 42, "param0"},
                                        {90, 85, "param0"},  {145, 136, "param0"},
                                        {175, 166, "param0"}, {219, 203, "param0"}, {7, 7, "param2"},
                                        {46, 43, "param2"},  {135, 128, "param2"}, {71, 67, "param1"}};
        std::vector<std::string> out;
        run("setAttr " + n + ".param0 0");
        for (const Query& q : queries) out.push_back(ask(n, legacy ? q.legacy : q.sculpt, q.answer));
        out.push_back(run("pointPosition ball.vtx[5]"));
        run("setAttr " + n + ".commnad 1; setAttr " + n + ".execute 1");
        evaluate();
        out.push_back("visible " + run("getAttr ballShape.visibility"));
        return out;
    }
};

// Groups made on a new node and the name given to one come through the first evaluation: the
// node's own group and two more, the first renamed, and further groups can be added.
TEST_F(FirstEvaluation, GroupsMadeBeforeTheFirstEvaluationStay) {
    fresh(false);
    run("MorvekGroups -ng; MorvekGroups -ng; MorvekGroups -nm 0 \"brows\"");
    EXPECT_EQ(run("MorvekGroups -q -to"), "3");
    evaluate();
    run("MorvekGroups -ao 0");
    EXPECT_EQ(run("MorvekGroups -q -to"), "3");
    EXPECT_EQ(run("MorvekGroups -q -nm 0"), "brows");
    s.clearJournal();
    run("MorvekGroups -ng");
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_EQ(run("MorvekGroups -q -to"), "4");
}

// A session opened on a node never evaluated hides the mesh while it lasts and shows it again
// when it ends.
TEST_F(FirstEvaluation, ASessionOnANewNodeEndsWithTheMeshShown) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "sculpt");
        const std::string n = fresh(legacy);
        send(n, 0, "");
        EXPECT_EQ(run("getAttr ballShape.visibility"), "0");
        send(n, 1, "");
        EXPECT_EQ(run("getAttr ballShape.visibility"), "1");
    }
}

// A table of operations that add, remove, rename or reshape content, each sent once before and
// once after the first evaluation (on a new node each time).
TEST_F(FirstEvaluation, OperationsBeforeTheFirstEvaluationAreKept) {
    struct Row {
        const char* what;
        int sculpt, legacy;   // -1: the kind has no such operation
        const char* operands;   // "@" stands for the node's name
    };
    const Row rows[] = {
        {"start a session", 0, 0, ""},
        {"rename phoneme 0", 8, 8, "setAttr @.param2 -type \"string\" \"jaw\""},
        {"delete phoneme 0", 23, 23, ""},
        {"add tracks", 39, 36, ""},
        {"rename group 0", 47, 44, "setAttr @.param2 -type \"string\" \"brows\""},
        {"add a group", 49, 46, ""},
        {"remove group 0", 51, 47, ""},
        {"colour group 0", 70, 66, "setAttr @.param1 0.25"},
        {"subdivide", 97, 92, ""},
        {"rename pose 0", 136, 129, "setAttr @.param2 -type \"string\" \"arm up\""},
        {"add a pose", 146, 137, ""},
        {"delete pose 0", 147, 138, ""},
    };
    for (bool legacy : {false, true}) {
        for (const Row& r : rows) {
            const int code = legacy ? r.legacy : r.sculpt;
            if (code < 0) continue;
            SCOPED_TRACE(std::string(legacy ? "legacy: " : "sculpt: ") + r.what);
            std::string operands = r.operands;
            std::vector<std::string> before, after;
            for (bool evaluatedFirst : {false, true}) {
                const std::string n = fresh(legacy);
                for (size_t at; (at = operands.find('@')) != std::string::npos;) operands.replace(at, 1, n);
                if (evaluatedFirst) evaluate();
                send(n, code, operands);
                evaluate();
                (evaluatedFirst ? after : before) = state(n, legacy);
                operands = r.operands;
            }
            EXPECT_EQ(before, after);
        }
    }
}

// A new legacy deformer and a sculpt node made without the tool's curve both start with falloff
// ramps without entries: their first evaluation says nothing, so a strict batch run goes on.
TEST(NewNodeRamps, AStrictBatchRunEvaluatesNewNodesWithoutAWord) {
    const std::string out = shelltest::rezebatchOutput(
        std::string("-strict -plugin ") + MORVEK_MODULE +
        " -command 'polyPlane -n pl; deformer -type Morvek -n mv pl; pointPosition pl.vtx[0];"
        " polyPlane -n flat; createNode MorvekND -n nd; createNode mesh -n outShape;"
        " connectAttr flatShape.outMesh nd.inputGeom; connectAttr nd.outputGeom outShape.inMesh;"
        " getAttr outShape.vt[0]' -command 'print \"went on\\n\"'");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("went on\n"), std::string::npos) << out;
}

}  // namespace
