// The legacy node's pose operations, driven through the command protocol as a user's scripts
// drive them: the pose list, the index checks with their messages, a pose loaded into the work
// area, the emptiness query and the weights update without a pose driver.
#include <string>
#include <reze/MFnPluginData.h>
#include "core/morph/KPoseTarget.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

struct Poses : Registered {
    MorvekNode* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        n = &deformedPlane("n");
    }
    // Runs `code` with `param0` and answers param0 afterwards.
    int code(int op, int param0 = 0) {
        run("setAttr n.param0 " + std::to_string(param0) + "; setAttr n.commnad " + std::to_string(op) +
            "; setAttr n.execute 1");
        return std::stoi(run("getAttr n.param0"));
    }
    const void* blindValue() {
        MObject value;
        n->plug(MorvekLegacyAttr::aBlindData).getValue(value);
        return value.isNull() ? nullptr : MFnPluginData(value).data();
    }
};

}  // namespace

// Adding poses grows the count and renews the saved state; deleting one shrinks it.
TEST_F(Poses, AddCountAndDelete) {
    const int start = code(136);
    EXPECT_EQ(start, static_cast<int>(n->GetPoses().size()));
    const void* before = blindValue();
    code(137);
    EXPECT_NE(blindValue(), before);
    code(137);
    EXPECT_EQ(code(136), start + 2);
    before = blindValue();
    code(138, 0);
    EXPECT_EQ(code(136), start + 1);
    EXPECT_NE(blindValue(), before);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// Each index check prints its own text, byte for byte, and changes nothing.
TEST_F(Poses, IndexErrorsKeepTheirTexts) {
    code(137);
    const int count = code(136);
    const struct {
        int op;
        int index;
        const char* text;
    } rows[] = {
        {132, count, "MorvekNode: there is no pose target with such index."},
        {134, count, "MorvekNode: there is no pose with such index."},
        {135, -1, "MorvekNode: there is no pose with such index\n"},
        {138, count + 4, "MorvekNode: there is no pose with such index."},
        {139, count, "MorvekNode: there is no pose with such index."},
        {140, -2, "MorvekNode: there is no pose with such index."},
    };
    for (const auto& row : rows) {
        const void* before = blindValue();
        s.clearJournal();
        code(row.op, row.index);
        EXPECT_EQ(nodeErrors(s), std::vector<std::string>{row.text}) << row.op;
        EXPECT_EQ(blindValue(), before) << row.op;
    }
    EXPECT_EQ(code(136), count);
}

// Import with -100 stands for no pose: nothing happens and nothing is printed, even without poses;
// an import without a source object says so.
TEST_F(Poses, ImportWithoutAPose) {
    while (!n->GetPoses().empty()) n->DeletePose(0);
    s.clearJournal();
    code(139, -100);
    EXPECT_TRUE(s.lines(Line::kError).empty());
    EXPECT_FALSE(s.saw(Line::kMel, "release_morvekImportPoseBox"));
    code(137);
    s.clearJournal();
    // Nothing to import from: said, and the write fails.
    run("setAttr n.param0 0; setAttr n.commnad 139");
    EXPECT_FALSE(s.mel("setAttr n.execute 1"));
    EXPECT_EQ(nodeErrors(s), std::vector<std::string>{"MorvekNode: null source object."});
}

// A pose loaded into the work area outside a session: the next evaluation re-reads the input and
// leaves the tracks alone once, and the saved state is renewed.
TEST_F(Poses, CreateDeltaFromPoseSkipsTheTracksOnce) {
    code(137);
    const int last = code(136) - 1;
    const void* before = blindValue();
    code(132, last);
    EXPECT_TRUE(n->skipTrackEval);
    EXPECT_TRUE(n->inputDirty);
    EXPECT_NE(blindValue(), before);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
    evaluate("n");
    EXPECT_FALSE(n->skipTrackEval);
}

// The emptiness query answers 1 for an empty pose and for a bad index, 0 for a pose holding only
// colour deltas.
TEST_F(Poses, EmptinessQuery) {
    code(137);
    const int last = code(136) - 1;
    EXPECT_EQ(code(142, last), 1);
    EXPECT_EQ(code(142, last + 1), 1);
    EXPECT_EQ(code(142, -1), 1);
    n->GetPoses()[last]->SetZeroColors(4);
    ASSERT_TRUE(n->GetPoses()[last]->HasColorDeltas());
    EXPECT_FALSE(n->GetPoses()[last]->HasDeltas());
    EXPECT_EQ(code(142, last), 0);
}

// Updating the pose weights needs a pose driver first.
TEST_F(Poses, WeightsUpdateNeedsADriver) {
    s.clearJournal();
    code(141);
    EXPECT_EQ(nodeErrors(s), std::vector<std::string>{"MorvekNode: nothing to update."});
}
