// The legacy deformer's track keys as a user's MEL sees them with the module loaded: the node's
// own rewrites of its track curves must not come back through the curves' key-edit callbacks
// and change the tracks' key lists.
#include <gtest/gtest.h>

#include "plugin/tests/ShellFixture.h"

using namespace shelltest;

namespace {

struct LegacyTrackKeys : Loaded {
    std::string lg;
    void SetUp() override {
        Loaded::SetUp();
        run("global proc MorvekUpdateTrackList() {}"
            "global proc MorvekUpdateSwatches() {}"
            "global proc MorvekUpdateSubdivLevelsList() {}");
        run("polyPlane -w 2 -h 2 -sx 1 -sy 1 -n base; polyPlane -w 3 -h 3 -sx 1 -sy 1 -n raised");
        lg = run("string $d[] = `deformer -type Morvek baseShape`; $d[0]");
        ASSERT_FALSE(lg.empty());
        run("connectAttr time1.outTime " + lg + ".inTime");
        run("getAttr " + lg + ".og[0]");
    }
    void code(int c) {
        run("setAttr " + lg + ".commnad " + std::to_string(c));
        run("setAttr " + lg + ".execute0 1");
    }
    std::string keys() { return run("keyframe -q -kc " + lg + ".subTracks[0]"); }
};

// A target made from another mesh, keyed on track 0: activating the track rewrites its curve from
// the track's keys, and the key stays in both.
TEST_F(LegacyTrackKeys, ActivatingATrackKeepsItsKeys) {
    run("setAttr " + lg + ".param0 0");
    run("connectAttr raisedShape.outMesh " + lg + ".param2");
    code(16);
    run("disconnectAttr raisedShape.outMesh " + lg + ".param2");
    run("setAttr " + lg + ".param0 0; setAttr " + lg + ".param1 36");
    code(11);
    ASSERT_EQ(keys(), "1");
    run("setAttr " + lg + ".param0 0");
    code(38);
    EXPECT_EQ(keys(), "1");
    // Once more: the curve is emptied and written again from the track's own list.
    code(38);
    EXPECT_EQ(keys(), "1");
}

}  // namespace
