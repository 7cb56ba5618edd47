// The legacy node's level codes: the queries over the sculpt delta's levels (with their missing
// pieces and negative indices), switching the active level, adding and dropping a level, and the
// answer of an engine refusal.
#include <memory>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/legacy/tests/TracksGroupsFixture.h"

using reze::testing::Line;
using namespace legacytest;

namespace {
struct Levels : CubeNode {};
}  // namespace

// The cube's base level: the name carries the engine's face count (two triangles per side) and
// its vertex count; the kind of level 0 is an information, not an error.
TEST_F(Levels, QueriesOfTheBaseLevel) {
    EXPECT_EQ(code(85), "1");
    code(91, 0);
    EXPECT_EQ(run("getAttr n.param2"), "0 Original [f12 v8]");
    EXPECT_EQ(code(89, 0), "8");
    EXPECT_EQ(code(90, 0), "12");
    s.clearJournal();
    EXPECT_EQ(code(88, 0), "-1");
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekNode: can not retrieve the subdivision level 0 type - it is original geometry\n"));
    EXPECT_TRUE(nodeErrors(s).empty());
}

// Levels that no layer has, negative ones included, are refused with the missing-level answers.
TEST_F(Levels, LevelsWithoutALayerAreRefused) {
    const struct {
        int code;
        const char* answer;
        const char* error;
    } rows[] = {
        {88, "-1", "MorvekNode: can not retrieve the subdivision level type - null level\n"},
        {89, "0", "MorvekNode: can not retrieve the number of level verts - null level\n"},
        {90, "0", "MorvekNode: can not retrieve the number of level faces - null level\n"},
        {91, "", "MorvekNode: can not retrieve the subdiv level name - null level\n"},
    };
    for (const auto& row : rows)
        for (int level : {-1, 1, -1000}) {
            SCOPED_TRACE(std::to_string(row.code) + " " + std::to_string(level));
            s.clearJournal();
            const std::string answer = code(row.code, level);
            EXPECT_TRUE(s.saw(Line::kError, row.error));
            if (row.code == 91) {
                EXPECT_EQ(run("getAttr n.param2"), "none");
            } else {
                EXPECT_EQ(answer, row.answer);
            }
        }
}

// Adding a level answers 1 and says so; the new level is current and can be left and deleted;
// levels outside the stack are refused.
TEST_F(Levels, AddingSwitchingAndDroppingALevel) {
    s.clearJournal();
    EXPECT_EQ(code(92), "1");
    EXPECT_TRUE(s.saw(Line::kInfo, "Subdivs done"));
    EXPECT_EQ(code(85), "2");
    EXPECT_EQ(code(86), "1");
    code(91, 1);
    EXPECT_EQ(run("getAttr n.param2").rfind("1 ", 0), 0u);
    EXPECT_EQ(code(89, 1), std::to_string(n->GetMeshObject()->GetMesh()->GetLevelVertCount(1)));

    for (int bad : {2, -1}) {
        s.clearJournal();
        EXPECT_EQ(code(87, bad), "0") << bad;
        EXPECT_FALSE(nodeErrors(s).empty()) << bad;
        EXPECT_EQ(code(86), "1") << bad;
    }
    EXPECT_EQ(code(87, 0), "1");
    EXPECT_EQ(code(86), "0");

    run("setAttr n.numRenderSubdivLvls 1");
    EXPECT_EQ(code(93), "1");
    EXPECT_EQ(code(85), "1");
    EXPECT_EQ(run("getAttr n.numRenderSubdivLvls"), "0");

    // The base level cannot go; the editor lists are not refreshed.
    s.clearJournal();
    EXPECT_EQ(code(93), "0");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not delete 0 subdivion level\n"));
    EXPECT_FALSE(s.saw(Line::kMel, "MorvekUpdateSubdivLevelsList"));
}

// An engine that refuses to add a level (here: no colour delta) is answered 0, without "Subdivs
// done".
TEST_F(Levels, ARefusedSubdivisionIsReported) {
    std::unique_ptr<DorvantaSDK::KColorDelta> colours(n->GetColorDelta());
    *n->ColorDeltaRef() = nullptr;
    s.clearJournal();
    EXPECT_EQ(code(92), "0");
    EXPECT_FALSE(s.saw(Line::kInfo, "Subdivs done"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not subdivide\n"));
    EXPECT_EQ(code(85), "1");
    *n->ColorDeltaRef() = colours.release();
}

// A node that was never evaluated has no sculpt delta: one level, no counts.
TEST_F(Registered, LevelQueriesWithoutASculptDelta) {
    run("createNode Morvek -n bare");
    for (const auto& [c, answer] : {std::pair{85, "1"}, {89, "0"}, {90, "0"}}) {
        run("setAttr bare.param0 0; setAttr bare.commnad " + std::to_string(c) + "; setAttr bare.execute 1");
        EXPECT_EQ(run("getAttr bare.param0"), answer) << c;
    }
}
