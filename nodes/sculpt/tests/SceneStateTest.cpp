// The node's whole state through the stand-in's scene files: saved with its value filled before
// the save and emptied after it, reopened in both formats and restored into the same state.
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;

TEST_F(ContentNodes, AFullNodeSurvivesSaveAndReopenInBothFormats) {
    for (const char* ext : {".rza", ".rzb"}) {
        SCOPED_TRACE(ext);
        run("file -f -new");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
        MorvekNode2& n = full("n");
        const Bytes want = stateOf(n);
        s.clearJournal();
        const std::string path = shelltest::tempDir() + "/sculpt" + ext;
        code("n", 28);   // before the save
        run("file -rename \"" + path + "\"");
        run("file -save");
        code("n", 30);   // after the save
        run("file -f -new");
        run("file -open \"" + path + "\"");
        MorvekNode2& back = *static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        code("n", 29);   // after the open
        EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lastError();
        EXPECT_EQ(stateOf(back), want);
        EXPECT_TRUE(back.m_restored);
        ASSERT_EQ(back.GetTargetCount(), 18);
        EXPECT_TRUE(back.GetTarget(17)->HasDeltas());
        ASSERT_NE(back.getControlCollection(), nullptr);
        EXPECT_EQ(back.getControlCollection()->GetControl(0)->GetCount(), 2);
        const DorvantaSDK::KPoint3 v = back.GetMorphDelta()->GetDeltaMesh()->GetGlobalVert(4);
        EXPECT_EQ(v.z, 0.125f);
        EXPECT_EQ(run("getAttr n.versionInt"), "6527");
    }
}

// A reopened node saved and reopened once more: the per-mode arrays its restore filled are set
// by the file before the restore runs, and their reactions must not empty the value that still
// holds the node's state.
TEST_F(ContentNodes, AReopenedNodeSurvivesASecondSaveAndReopen) {
    run("file -f -new");
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
    MorvekNode2& n = full("n");
    const Bytes want = stateOf(n);
    const std::string path = shelltest::tempDir() + "/sculpt_twice.rza";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        code("n", 28);
        run("file -rename \"" + path + "\"");
        run("file -save");
        code("n", 30);
        run("file -f -new");
        run("file -open \"" + path + "\"");
        code("n", 29);
        MorvekNode2& back = *static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        EXPECT_EQ(stateOf(back), want);
        EXPECT_EQ(back.GetTargetCount(), 18);
    }
}
