// The subdivision level codes: the queries and their refusals, adding, switching and dropping
// levels with the detail of a finer level kept, the follower forms, and what a leader sends.
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"
#include "reze/binding/MKProgressStep.h"

using reze::testing::Line;
using namespace sculpttest;

namespace {

// A node with no sculpt object yet: every query names what is missing.
struct Unbound : Registered {
    std::string code(int c, int param0) {
        run("setAttr n.param0 " + std::to_string(param0));
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
        return run("getAttr n.param0");
    }
};

}  // namespace

TEST_F(Unbound, QueriesNameWhatIsMissing) {
    node("n");
    struct Row {
        int code;
        const char* answer;
        const char* error;  // empty: nothing printed
    } rows[] = {
        {90, "1", ""},
        {91, "0", "MorvekNode2: can not retrieve active subdivision level index - null object\n"},
        {92, "0", "MorvekNode2: can not set active subdivision level - null object\n"},
        {93, "0", "MorvekNode2: can not retrieve number of subdivision levels - null object\n"},
        {94, "0", ""},
        {95, "0", "MorvekNode2: can not retrieve number of subdivision levels - null object\n"},
        {96, "0", "MorvekNode2: can not retrieve number of subdivision levels - null object\n"},
        {97, "0", "MorvekNode2: can not subdivide - null object\n"},
        {98, "0", "MorvekNode2: can not delete top subdivion level - null object\n"},
        {99, "0", "MorvekNode2: can not subdivide - null object\n"},
        {100, "0", "MorvekNode2: can not subdivide - null object\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        s.clearJournal();
        EXPECT_EQ(code(r.code, 5), r.answer);
        const std::vector<std::string> errors = s.lines(Line::kError);
        if (*r.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(r.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

// The cube's base: 8 vertices, 12 triangles; each quad level splits every face into four.
TEST_F(BoundNode, LevelsAreAddedQueriedSwitchedAndDropped) {
    EXPECT_EQ(code(90), "1");
    EXPECT_EQ(code(96, 0), "0");
    EXPECT_EQ(run("getAttr n.param2"), "0 Original [f12 v8]");

    s.clearJournal();
    // A subdivision past the progress delay shows its name in the progress window.
    MKProgressStep::SetDelay(0.0);
    EXPECT_EQ(code(97), "1");
    MKProgressStep::SetDelay(1.0);
    EXPECT_TRUE(s.saw(Line::kMel, "-status \"Subdividing (Progress 100%)\""));
    EXPECT_TRUE(s.saw(Line::kInfo, "Subdivs done"));
    EXPECT_TRUE(s.saw(Line::kMel, "MorvekUpdateSubdivLevelsList"));
    EXPECT_EQ(code(90), "2");
    EXPECT_EQ(code(91), "1");

    const DorvantaSDK::KSubdivMesh* mesh = n->GetMorphDelta()->GetDeltaMesh();
    EXPECT_EQ(code(93, 1), "1");   // a quad level
    EXPECT_EQ(code(94, 1), std::to_string(mesh->GetLevelVertCount(1)));
    EXPECT_EQ(code(95, 1), std::to_string(mesh->GetLevelFaceCount(1)));
    EXPECT_EQ(code(94, 0), "8");
    EXPECT_EQ(code(95, 0), "12");
    code(96, 1);
    EXPECT_EQ(run("getAttr n.param2").rfind("1 Quad [f", 0), 0u);

    // Level 0 has no kind; a level that is not there answers as the refusal table says.
    s.clearJournal();
    EXPECT_EQ(code(93, 0), "-1");
    EXPECT_TRUE(s.saw(Line::kInfo, "it is original geometry"));
    for (int missing : {2, -1}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(code(93, missing), "-1");
        EXPECT_EQ(code(94, missing), "0");
        EXPECT_EQ(code(95, missing), "0");
        code(96, missing);
        EXPECT_EQ(run("getAttr n.param2"), "none");
    }

    // A level equal to the count is refused after both information lines.
    s.clearJournal();
    EXPECT_EQ(code(92, 2), "0");
    EXPECT_TRUE(s.saw(Line::kInfo, "(set) num levels 2"));
    EXPECT_TRUE(s.saw(Line::kInfo, "(set) level 2"));
    EXPECT_TRUE(s.saw(Line::kError, "greater than number of levels present"));
    EXPECT_EQ(code(92, 0), "1");
    EXPECT_EQ(code(91), "0");

    EXPECT_EQ(code(98), "1");
    EXPECT_EQ(code(90), "1");
    // Only the base is left: refused, and the editor is not refreshed.
    s.clearJournal();
    EXPECT_EQ(code(98), "0");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: can not delete 0 subdivion level\n"));
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekUpdateSubdivLevelsList"));
}

// Dropping the finest level keeps "numRenderSubdivLvls" below the level count.
TEST_F(BoundNode, DroppingALevelLimitsTheRenderLevels) {
    for (int i = 0; i < 3; ++i) code(97);
    ASSERT_EQ(code(90), "4");
    struct Row {
        int before, after;
    } rows[] = {{3, 2}, {1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        run("setAttr n.numRenderSubdivLvls " + std::to_string(r.before));
        code(98);
        EXPECT_EQ(run("getAttr n.numRenderSubdivLvls"), std::to_string(r.after));
        code(97);
    }
}

// Detail sculpted on level 3 survives stepping down to level 1 and back up.
TEST_F(BoundNode, DetailOfAFinerLevelIsKeptAcrossLevelSwitches) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(code(97), "1");
    ASSERT_EQ(code(91), "3");
    DorvantaSDK::KMorphDelta* delta = n->GetMorphDelta();
    DorvantaSDK::KSubdivMesh* mesh = delta->GetDeltaMesh();
    const int finest = mesh->GetLevelVertCount(3);
    const int v = finest - 1;   // a vertex that only level 3 has
    delta->SetVertex(v, DorvantaSDK::KPoint3(0.0f, 0.25f, 0.0f));
    mesh->SetDirty(true);
    EXPECT_EQ(code(92, 1), "1");
    EXPECT_EQ(code(91), "1");
    EXPECT_EQ(code(92, 3), "1");
    EXPECT_EQ(code(91), "3");
    const DorvantaSDK::KPoint3 kept = *n->GetMorphDelta()->GetDeltaMesh()->GetLevelVert(v, 3);
    EXPECT_FLOAT_EQ(kept.y, 0.25f);
}

// The follower forms do nothing while the follower sculpts; otherwise they add and drop a level.
TEST_F(BoundNode, FollowerFormsWaitForTheSessionToEnd) {
    n->SculptingRef() = true;
    s.clearJournal();
    for (int c : {99, 100}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(code(c, 77), "77");
        EXPECT_TRUE(s.lines(Line::kInfo).empty() && s.lines(Line::kError).empty());
    }
    n->SculptingRef() = false;
    EXPECT_EQ(code(99), "1");
    EXPECT_EQ(code(90), "2");
    EXPECT_EQ(code(100), "1");
    EXPECT_EQ(code(90), "1");
}

// A leader asks a follower's level count with code 90 through "execute0"; a subdivision outside
// a multi-mesh sculpt sends the follower nothing, even with "multiSculpt" on.
TEST_F(BoundNode, APlainSubdivisionSendsFollowersNothing) {
    run("createNode MorvekND -n f");
    run("connectAttr n.followers f.lead");
    EXPECT_EQ(code(90, "f", "execute0"), "1");
    run("setAttr f.commnad 5");
    for (bool multi : {false, true}) {
        run(std::string("setAttr n.multiSculpt ") + (multi ? "1" : "0"));
        code(97);
        EXPECT_EQ(run("getAttr f.commnad"), "5");
    }
}
