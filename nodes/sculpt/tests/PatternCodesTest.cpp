// The brush-pattern operations through the command protocol: loading the shipped list on
// demand, selecting and deselecting by a second click, the names and preview files, the index
// checks with their messages, and reading every pattern again.
#include <algorithm>
#include <fstream>
#include "dg/BaseTypes.h"
#include "display/reze/MorvekStencilLocator.h"
#include "maps/core/KPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

// Drives the pattern operations the way a tool would: a test writes an index into param0, and a
// string into param2 where one is needed, then sends a numeric code. The answer comes back through
// the same two attributes, and the tests also look at the pattern collection, the written files
// and the journal of messages. Tests that work on the shipped patterns send code 77 first, since
// that loads the list. The last test connects a stencil locator to the same node and follows the
// link until the locator is deleted.
struct PatternCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &bound("n");
    }
    // The index has to be written right before the code, because param0 also carries answers.
    // After code 77 it holds the count, 4, so a following code sent without this step would take 4
    // as its index.
    void at(int index, int c) {
        run("setAttr n.param0 " + std::to_string(index));
        code("n", c);
    }
    // Counts journal lines that contain the text, over everything recorded since the last
    // clearJournal().
    int count(Line::Kind kind, const std::string& text) const {
        const auto all = s.lines(kind);
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    DorvantaSDK::KPatternCollection* patterns() const { return n->GetPatternCollection(); }
    // Callers append a file name directly, so the answer has to end in a path separator.
    std::string bitmaps() { return run("internalVar -userBitmapsDir"); }
};

TEST_F(PatternCodes, TheCountLoadsTheShippedListFirst) {
    // Shows that the 4 below comes from the load done by code 77 and not from the fixture.
    ASSERT_FALSE(n->HasPatterns());
    code("n", 77);
    EXPECT_EQ(param0("n"), 4);
    ASSERT_NE(patterns(), nullptr);
    at(1, 84);
    EXPECT_EQ(param2("n"), "ring");
}

TEST_F(PatternCodes, ASecondClickDeselectsAndOnlyTheFirstTellsHow) {
    code("n", 77);
    // Loading selects nothing, so the selected index is still -1.
    code("n", 83);
    EXPECT_EQ(param0("n"), -1);
    at(2, 82);
    code("n", 83);
    EXPECT_EQ(param0("n"), 2);
    EXPECT_EQ(count(Line::kInfo, "Click pattern again to un select it."), 1);
    at(2, 82);
    code("n", 83);
    EXPECT_EQ(param0("n"), -1);
    // The journal is not cleared in between, so a total of 1 means the second click added no hint
    // of its own.
    EXPECT_EQ(count(Line::kInfo, "Click pattern again to un select it."), 1);

    at(3, 81);   // a plain select never deselects
    // The same index twice through 81 stays selected, where 82 would have gone back to -1.
    at(3, 81);
    code("n", 83);
    EXPECT_EQ(param0("n"), 3);
}

TEST_F(PatternCodes, NamesAndPreviewFileNames) {
    code("n", 77);
    run("setAttr n.param2 -type \"string\" \"bumps\"");
    at(0, 85);
    at(0, 84);
    EXPECT_EQ(param2("n"), "bumps");
    // The preview name is built from the current pattern name, so a rename changes the file asked
    // for.
    at(0, 87);
    EXPECT_EQ(param2("n"), "kpattern_bumps.png");

    code("n", 78);   // a new pattern has no image file
    code("n", 77);
    ASSERT_EQ(param0("n"), 5);
    // The new pattern is appended behind the four loaded ones, at index 4.
    at(4, 87);
    EXPECT_EQ(param2("n"), "EMPTY");
}

TEST_F(PatternCodes, IndexChecksAnswerUndefAndSayWhy) {
    code("n", 77);
    struct Row {
        int code, index;
        const char* error;
    } rows[] = {
        {84, 4, "MorvekNode2: can not get pattern name - no pattern with this index"},
        {84, -1, "MorvekNode2: can not get pattern name - null pattern"},
        {87, 9, "MorvekNode2: can not get pattern swatch image name - no pattern with this index"},
        {87, -3, "MorvekNode2: can not get pattern swatch image name - null pattern"},
    };
    // With four patterns loaded, 0 to 3 are valid. Index 4 is the first past the end, and negative
    // indices get a different message.
    for (const Row& r : rows) {
        s.clearJournal();
        // Filling param2 first proves that "undef" is written by this code and is not left over
        // from the row before.
        run("setAttr n.param2 -type \"string\" \"kept\"");
        at(r.index, r.code);
        EXPECT_EQ(param2("n"), "undef") << r.code << " " << r.index;
        EXPECT_TRUE(sawError(r.error)) << r.error;
    }
    // Negative indices never reach the removal or the selection.
    for (int c : {79, 81, 82}) {
        at(-1, c);
        EXPECT_EQ(patterns()->GetCount(), 4);
    }
    code("n", 83);
    EXPECT_EQ(param0("n"), -1);
}

TEST_F(PatternCodes, DeletingPastTheEndStillRefreshesTheSavedState) {
    code("n", 77);
    // Kept only to compare addresses and never dereferenced, as the refresh puts another object in
    // its place.
    const MorvekBlindData* before = blindValue("n");
    at(4, 79);
    EXPECT_TRUE(sawError("MorvekNode2: can not delete pattern - no pattern with this index"));
    EXPECT_EQ(patterns()->GetCount(), 4);
    EXPECT_NE(blindValue("n"), before);
    EXPECT_NE(blindValue("n"), nullptr);

    at(0, 79);
    EXPECT_EQ(patterns()->GetCount(), 3);
    // Removal closes the gap: "ring" moves from index 1 to 0.
    at(0, 84);
    EXPECT_EQ(param2("n"), "ring");
}

TEST_F(PatternCodes, WithoutACollectionEveryCodeSaysSo) {
    delete *n->PatternCollectionRef();
    *n->PatternCollectionRef() = nullptr;
    struct Row {
        int code;
        const char* error;
    } rows[] = {
        {78, "MorvekNode2: can not add pattern - null pattern collection"},
        {79, "MorvekNode2: can not delete pattern - null pattern collection"},
        {80, "MorvekNode2: can not load pattern - null pattern collection"},
        {82, "MorvekNode2: can not select pattern - null pattern collection"},
        {85, "MorvekNode2: can not set pattern name - null pattern collection"},
    };
    for (const Row& r : rows) {
        // Index 0 is not negative, so the message expected here is the one about the missing
        // collection.
        at(0, r.code);
        EXPECT_TRUE(sawError(r.error)) << r.code;
    }
    // None of the refused codes may create a collection as a side effect.
    EXPECT_EQ(patterns(), nullptr);
    code("n", 88);   // nothing to read again
    code("n", 89);
    EXPECT_EQ(patterns(), nullptr);
}

TEST_F(PatternCodes, LoadingKeepsTheFileOnlyWhenTheImageReads) {
    code("n", 77);
    code("n", 78);
    const std::string ring = shelltest::moduleDir() + "/patterns/mvpat_ring.png";
    run("setAttr n.param2 -type \"string\" \"" + ring + "\"");
    at(4, 80);
    DorvantaSDK::KPattern* p = patterns()->GetItem(4);
    ASSERT_NE(p->GetFile(), nullptr);
    EXPECT_EQ(std::string(p->GetFile()), ring);
    EXPECT_NE(p->GetPreviewSwatch(), nullptr);

    run("setAttr n.param2 -type \"string\" \"" + shelltest::tempDir() + "/no-such-pattern.png\"");
    at(4, 80);
    // A load puts a new pattern in the old one's place (the old one is kept for the undo).
    p = patterns()->GetItem(4);
    // Stops the test on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(p->GetFile(), nullptr);
    EXPECT_EQ(std::string(p->GetFile()), ring);
    // Five patterns exist by now, so 7 is past the end.
    at(7, 80);
    EXPECT_TRUE(sawError("MorvekNode2: can not load pattern - no pattern with this index"));
}

TEST_F(PatternCodes, PreviewsAreWrittenForEveryPatternOrOne) {
    code("n", 77);
    // For this code -1 stands for every pattern, while the name and selection codes refuse it.
    at(-1, 86);
    for (const char* name : {"softRound", "ring", "stripes", "grain"})
        EXPECT_TRUE(std::ifstream(bitmaps() + "kpattern_" + name + ".png").good()) << name;
    code("n", 78);
    at(4, 86);
    EXPECT_TRUE(sawError("MorvekNode2: pattern is empty."));
}

// Reading every pattern again: the one without a file reports once and the loop goes on.
TEST_F(PatternCodes, ReloadReportsTheEmptyPatternAndGoesOn) {
    code("n", 77);
    code("n", 78);   // pattern 4 without a file
    // Selected before the reloads so that the last check can show the selection survives both.
    at(1, 81);
    s.clearJournal();
    code("n", 88);
    EXPECT_EQ(count(Line::kError, "MorvekNode2: pattern is empty."), 1);
    // Stops at 3 because pattern 4 has no file to read a swatch from.
    for (int i = 0; i < 4; ++i) EXPECT_NE(patterns()->GetItem(i)->GetPreviewSwatch(), nullptr) << i;
    s.clearJournal();
    code("n", 89);
    EXPECT_EQ(count(Line::kError, "MorvekNode2: pattern is empty."), 1);
    code("n", 83);
    EXPECT_EQ(param0("n"), 1);
}

// The stencil locator fed by the node's "stencilCbk": it takes the node's engine, which then
// holds its projection; the tool's commands project the node's vertices and keep them while the
// camera stays.
TEST_F(PatternCodes, TheStencilLocatorTakesTheNodesEngine) {
    MFn::Type api;
    // Fills api as well as returning the base name, so it runs as its own statement before the
    // registration uses both.
    const char* base = reze::baseTypeFor(MPxNode::kLocatorNode, &api);
    ASSERT_TRUE(s.host().graph().registerNodeType("morvekStencil", MorvekStencilLocator::id.id(),
                                                  MorvekStencilLocator::creator, MorvekStencilLocator::initialize,
                                                  MPxNode::kLocatorNode, api, base, nullptr));
    run("createNode morvekStencil -n st");
    auto* locator = dynamic_cast<MorvekStencilLocator*>(MFnDependencyNode(obj("st")).userNode());
    ASSERT_NE(locator, nullptr);
    run("connectAttr n.stencilCbk st.callback");
    EXPECT_EQ(locator->GetNode(), static_cast<DorvantaSDK::KNode*>(n));
    EXPECT_EQ(MKDisplayStencilObj::Of(n), locator);

    // The command number is set first, as execute is what triggers it.
    run("setAttr st.command 3; setAttr st.execute 1");
    EXPECT_TRUE(locator->AreValuesValid());
    EXPECT_EQ(locator->GetValueCount(), 9);
    run("setAttr st.command 4; setAttr st.execute 1");
    EXPECT_TRUE(locator->AreValuesValid());
    // Changing a camera value is enough to make the kept values invalid, with no execute in
    // between.
    run("setAttr st.cpos1 0.5");
    EXPECT_FALSE(locator->AreValuesValid());
    // The node outlives the locator, so its projection pointer must be cleared here or it would
    // dangle.
    run("delete st");
    EXPECT_EQ(n->GetStencilProjection(), nullptr);
}

}  // namespace
