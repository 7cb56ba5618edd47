// UI script procedures the plug-in runs by name and reads answers from: paint texture size, the
// selected pose part, and the material rehash of a node.
#include <gtest/gtest.h>
#include "tools/tests/SculptToolFixture.h"

using namespace sculpttooltest;

namespace {

struct UiProcedures : Recorded {};

TEST_F(UiProcedures, TextureSizeFollowsTheUsersChoice) {
    EXPECT_EQ(run("MorvekGetTextureSize"), "2048");
    std::vector<std::string> res;
    ASSERT_TRUE(s.melArray("MorvekGetTextureSizeRes", res));
    EXPECT_EQ(res, (std::vector<std::string>{"2048", "2048"}));
    run("optionVar -intValue MorvekTextureSize 1024");
    ASSERT_TRUE(s.melArray("MorvekGetTextureSizeRes", res));
    EXPECT_EQ(res, (std::vector<std::string>{"1024", "1024"}));
    EXPECT_EQ(run("MorvekDoPrintRBFs"), "0");
}

TEST_F(UiProcedures, SelectedPosePartIsZeroBasedOrNone) {
    EXPECT_EQ(run("MorvekGetSelectedPoseParts"), "-1");   // no panel
    run("window w; columnLayout; textScrollList -append a -append b morvekPartsList");
    EXPECT_EQ(run("MorvekGetSelPosePart"), "-1");         // nothing selected
    run("textScrollList -e -selectIndexedItem 2 morvekPartsList");
    EXPECT_EQ(run("MorvekGetSelectedPoseParts"), "1");
    EXPECT_EQ(run("MorvekGetSelPosePart"), "1");
}

TEST_F(UiProcedures, RehashReadsMaterialIdsThenRebuildsTheSet) {
    run("morvekRehasMaterials rec");
    ASSERT_EQ(RecordingNode::writes.size(), 2u);
    EXPECT_EQ(RecordingNode::writes[0].code, 241);
    EXPECT_EQ(RecordingNode::writes[1].code, 242);
    RecordingNode::writes.clear();
    run("morvekRehasMaterials recMesh");   // not a sculpt node: nothing sent
    EXPECT_TRUE(RecordingNode::writes.empty());
}

}  // namespace
