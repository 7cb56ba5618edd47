// The legacy node's track curves: the active track's keys onto its "subTracks" curve (made, and
// the array grown, when missing), and the refusals that leave every plug alone.
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "nodes/legacy/tests/TracksGroupsFixture.h"

using reze::testing::Line;
using namespace legacytest;
using namespace MorvekLegacyAttr;

namespace {
struct Curves : CubeNode {
    DorvantaSDK::KControlCollection& tracks() { return *n->getControlCollection(); }
};
}  // namespace

// No active track: -1, and no element, curve or message.
TEST_F(Curves, NoActiveTrackTouchesNothing) {
    code(36, 1);
    run("delete " + curveOf(aSubTracks, 0));
    s.clearJournal();
    EXPECT_EQ(n->updateActiveSubTrackCurve(), -1);
    EXPECT_EQ(n->plug(aSubTracks).numConnectedElements(), 0u);
    EXPECT_TRUE(nodeErrors(s).empty());
}

// An active track without its element: the array grows to the track count and the element gets a
// new cyan curve holding the track's key at ticks / 4000 s (6000 ticks: 1.5 s).
TEST_F(Curves, TheActiveTrackGetsItsCurve) {
    DorvantaSDK::KMorphControl2* track = tracks().CreateControl();
    ASSERT_TRUE(tracks().AddControl(track));
    track->InsertKey(new DorvantaSDK::KMorphKey(6000, 7));
    tracks().Activate(0);
    ASSERT_EQ(n->plug(aSubTracks).numElements(), 0u);
    EXPECT_EQ(n->updateActiveSubTrackCurve(), 0);
    EXPECT_EQ(n->plug(aSubTracks).numElements(), 1u);
    const std::string curve = curveOf(aSubTracks, 0);
    ASSERT_FALSE(curve.empty());
    EXPECT_EQ(run("getAttr " + curve + ".curveColorG") + run("getAttr " + curve + ".curveColorB"), "11");
    MFnAnimCurve keys(n->plug(aSubTracks).elementByLogicalIndex(0));
    ASSERT_EQ(keys.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(keys.time(0).as(MTime::kSeconds), 1.5);
    EXPECT_EQ(keys.value(0), 7.0);

    n->clearSubTrackCurves();
    EXPECT_EQ(keys.numKeys(), 0u);
}

// A group index without a controller is refused before any MEL.
TEST_F(Curves, GroupCurvesNeedAController) {
    for (int k : {-1, 1, 40}) {
        s.clearJournal();
        n->updateGroupTrackCurve(k);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: no group conroller with such index\n")) << k;
        EXPECT_FALSE(s.saw(Line::kMel, "MorvekGroups")) << k;
    }
}
