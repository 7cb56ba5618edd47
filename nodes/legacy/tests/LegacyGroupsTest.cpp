// The legacy node's group codes: the table's cap, the checks of groups and member slots, removal
// with the controller, colours, the group keys with the process-wide stamp and their curve, and
// the refusals of indices outside the table.
#include <cstdint>
#include <cstring>
#include <reze/MAnimControl.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphKey.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/legacy/tests/TracksGroupsFixture.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"

using reze::testing::Line;
using namespace legacytest;
using namespace MorvekLegacyAttr;

namespace {

struct Groups : CubeNode {
    // A controller deletes its keys only when cleared.
    void TearDown() override {
        GetGroupRecorder().recording = false;
        for (int k = 0; k < DorvantaSDK::KNode::kGroupRows; ++k)
            if (DorvantaSDK::KGroupControl* c = n->GetGroupControl(k)) c->Clear();
    }
    MKMorphGroup& group(int k) { return *static_cast<MKMorphGroup*>(n->GetMorphGroup(k)); }
    DorvantaSDK::KGroupControl& control(int k) { return *n->GetGroupControl(k); }
    // Keys group k at pad point (x, y) at the current time.
    void keyGroup(int k, float x, float y) {
        run("setAttr n.param1 " + std::to_string(x) + "; setAttr n.param3 " + std::to_string(y));
        code(59, k);
    }
    void at(double seconds) { MAnimControl::setCurrentTime(MTime(seconds, MTime::kSeconds)); }
};

}  // namespace

// The node starts with one group; the table takes 39 and refuses the 40th, unchanged.
TEST_F(Groups, TheTableHoldsThirtyNineGroups) {
    ASSERT_EQ(code(42), "1");
    for (int i = 1; i < 39; ++i) code(46);
    EXPECT_EQ(code(42), "39");
    EXPECT_FALSE(curveOf(aGroupTracks, 38).empty());
    EXPECT_NE(n->GetGroupControl(38), nullptr);
    s.clearJournal();
    code(46);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not add any more groups\n"));
    EXPECT_EQ(code(42), "39");
    EXPECT_EQ(n->GetGroupControl(39), nullptr);
}

// Group indices outside the table answer "error", and the emptiness question fails; the slot is
// param1 truncated: 3.9 names slot 3 and 4.0 none.
TEST_F(Groups, ChecksOfGroupsAndSlots) {
    for (int bad : {-1, 1}) {
        s.clearJournal();
        code(43, bad);
        EXPECT_EQ(run("getAttr n.param2"), "error") << bad;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no group with this index\n")) << bad;
        // The emptiness question has no answer for a group outside the table: its write fails.
        s.clearJournal();
        run("setAttr n.param0 " + std::to_string(bad) + "; setAttr n.param1 0; setAttr n.commnad 65");
        EXPECT_FALSE(s.mel("setAttr n.execute 1")) << bad;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no group with this index\n")) << bad;
    }
    run("setAttr n.param1 3.9");
    code(55, 0);
    EXPECT_EQ(run("getAttr n.param2"), group(0).GetTarget(3)->GetName());
    EXPECT_EQ(code(65, 0), "1");  // member 3 holds nothing
    run("setAttr n.param1 4.0");
    for (int c : {55, 65, 49}) {
        s.clearJournal();
        run("setAttr n.param0 0; setAttr n.commnad " + std::to_string(c));
        // The emptiness question has no answer for a slot outside the group: its write fails.
        EXPECT_EQ(static_cast<bool>(s.mel("setAttr n.execute 1")), c != 65) << c;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: swatch index is out of bounds\n")) << c;
    }
}

// Removing group 0 of two leaves the former group 1 at index 0, with its controller.
TEST_F(Groups, RemovingAGroupMovesTheLaterOnesDown) {
    code(46);
    MKMorphGroup* second = &group(1);
    DorvantaSDK::KGroupControl* secondControl = &control(1);
    code(47, 0);
    EXPECT_EQ(code(42), "1");
    EXPECT_EQ(&group(0), second);
    EXPECT_EQ(&control(0), secondControl);
}

// A group without a controller is refused before either table changes, so the tables stay in step.
TEST_F(Groups, RemovalWithoutAControllerChangesNothing) {
    code(46);
    MKMorphGroup* first = &group(0);
    DorvantaSDK::KGroupControl*& row = n->GroupControlRowRef(0);
    DorvantaSDK::KGroupControl* kept = row;
    row = nullptr;
    s.clearJournal();
    code(47, 0);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: null group controller\n"));
    EXPECT_EQ(code(42), "2");
    EXPECT_EQ(&group(0), first);
    row = kept;
}

// Codes 61 and 62 refuse indices outside the group table, before any MEL, curve or controller.
TEST_F(Groups, IndicesOutsideTheTableAreRefused) {
    for (int c : {61, 62}) {
        for (int bad : {-1, 1, 40}) {
            SCOPED_TRACE(std::to_string(c) + " " + std::to_string(bad));
            s.clearJournal();
            code(c, bad);
            EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no group with this index\n"));
            EXPECT_FALSE(s.saw(Line::kMel, "MorvekGroups"));
        }
    }
}

// A colour component written is read back; a group with the default colour answers the host's
// swatch background instead.
TEST_F(Groups, SwatchColours) {
    code(46);
    code(46);
    ASSERT_TRUE(group(1).HasDefaultColor());
    code(67, 1);
    const std::string background = run("getAttr n.param1");
    run("setAttr n.param1 0.25");
    code(70, 1);
    EXPECT_FALSE(group(1).HasDefaultColor());
    code(71, 1);
    EXPECT_EQ(run("getAttr n.param1"), "0.25");
    code(67, 2);
    EXPECT_EQ(run("getAttr n.param1"), background);
}

// While the recorder records, code 59 keys the controller with the current stamp (a second key
// within a tick updates it) and keys the group's curve with the packed pad point; the node is
// put first in the selection through a quoted name.
TEST_F(Groups, KeyingAGroupWhileRecording) {
    GetGroupRecorder().recording = true;
    at(1.5);
    keyGroup(0, 0.25f, 0.75f);
    keyGroup(0, 0.5f, -0.5f);
    ASSERT_EQ(control(0).GetCount(), 1);
    const DorvantaSDK::KGroupKey* key = control(0).FirstKey();
    EXPECT_EQ(key->GetTime(), 6000);
    EXPECT_EQ(key->x, 0.5f);
    EXPECT_EQ(key->y, -0.5f);
    EXPECT_EQ(key->value, g_groupKeyPass);

    MFnAnimCurve curve(n->plug(aGroupTracks).elementByLogicalIndex(0));
    ASSERT_GE(curve.numKeys(), 1u);
    EXPECT_EQ(curve.value(curve.numKeys() - 1), MorvekPackPadPoint(0.5f, -0.5f));
    EXPECT_TRUE(s.saw(Line::kMel, "select -addFirst \"n\""));
    EXPECT_EQ(run("ls -sl"), "n");
}

// With the recorder idle the curve is keyed but the controller keeps its keys.
TEST_F(Groups, KeyingAGroupWhileIdleLeavesTheController) {
    at(2.0);
    keyGroup(0, 0.25f, 0.25f);
    EXPECT_EQ(control(0).GetCount(), 0);
    EXPECT_EQ(keysOn(aGroupTracks, 0), 1u);
}

// Code 61 removes a key of an earlier pass, from the controller and the curve, but keeps a key
// carrying the current stamp.
TEST_F(Groups, DeletingAKeyKeepsTheCurrentPass) {
    GetGroupRecorder().recording = true;
    at(1.0);
    keyGroup(0, 0.1f, 0.1f);
    code(61, 0);
    EXPECT_EQ(control(0).GetCount(), 1);
    EXPECT_EQ(keysOn(aGroupTracks, 0), 1u);

    control(0).FirstKey()->value = g_groupKeyPass + 1;
    code(61, 0);
    EXPECT_EQ(control(0).GetCount(), 0);
    EXPECT_EQ(keysOn(aGroupTracks, 0), 0u);
}

// Code 62 empties the controller and the curve; code 60 writes every group curve and every track
// curve from the node's lists again.
TEST_F(Groups, ClearingAndSyncingTheCurves) {
    GetGroupRecorder().recording = true;
    for (double t : {1.0, 2.0}) {
        at(t);
        keyGroup(0, 0.3f, 0.3f);
    }
    ASSERT_EQ(control(0).GetCount(), 2);
    code(62, 0);
    EXPECT_EQ(control(0).GetCount(), 0);
    EXPECT_EQ(keysOn(aGroupTracks, 0), 0u);

    keyGroup(0, 0.3f, 0.3f);
    code(36, 1);
    n->getControlCollection()->GetControl(0)->InsertKey(new DorvantaSDK::KMorphKey(4000, 2));
    n->getControlCollection()->Activate(0);
    code(60);
    EXPECT_EQ(keysOn(aGroupTracks, 0), 1u);
    EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    EXPECT_EQ(control(0).GetCount(), 1);  // the controller keeps its keys
}

// Code 57 with an index naming no controller says so, and still writes the track curves again.
TEST_F(Groups, SelectingANonexistentControllerStillWritesTheTrackCurves) {
    code(36, 1);
    n->getControlCollection()->GetControl(0)->InsertKey(new DorvantaSDK::KMorphKey(4000, 2));
    for (int bad : {-1, 1, 40}) {
        SCOPED_TRACE(bad);
        code(38, 0);
        ASSERT_EQ(keysOn(aSubTracks, 0), 1u);
        s.clearJournal();
        code(57, bad);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: no group conroller with such index\n"));
        EXPECT_FALSE(s.saw(Line::kError, "there is no group with this index"));
        EXPECT_FALSE(s.saw(Line::kMel, "MorvekGroups"));
        EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    }
}

// Code 57 writes the group's keys onto its curve; the track curves keep their tracks' keys.
TEST_F(Groups, SelectingAGroupControllerRewritesItsCurve) {
    ASSERT_FALSE(MorvekCreateTrackCurve(n->plug(aGroupTracks).elementByLogicalIndex(0)).isNull());
    control(0).InsertKey(new DorvantaSDK::KGroupKey(6000, 0.25f, 0.75f, 1));
    code(36, 1);
    n->getControlCollection()->GetControl(0)->InsertKey(new DorvantaSDK::KMorphKey(4000, 2));
    code(38, 0);
    ASSERT_EQ(keysOn(aSubTracks, 0), 1u);
    code(57, 0);
    EXPECT_EQ(keysOn(aSubTracks, 0), 1u);
    ASSERT_EQ(keysOn(aGroupTracks, 0), 1u);
    // x's bytes in the low half of the key value, y's in the high half.
    const double value = MFnAnimCurve(n->plug(aGroupTracks).elementByLogicalIndex(0)).value(0);
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const float x = 0.25f, y = 0.75f;
    std::uint32_t xb, yb;
    std::memcpy(&xb, &x, 4);
    std::memcpy(&yb, &y, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(bits), xb);
    EXPECT_EQ(static_cast<std::uint32_t>(bits >> 32), yb);
}

// Code 56 evaluates the tracks; with no key anywhere they have nothing to give, and the sculpt in
// the work area stays as it was.
TEST_F(Groups, EvaluatingWithoutKeysKeepsTheWorkArea) {
    DorvantaSDK::KMorphDelta* delta = n->GetMorphDelta();
    ASSERT_NE(delta, nullptr);
    const DorvantaSDK::KPoint3 offset(0.25f, -0.5f, 0.125f);
    delta->SetVertex(3, offset);
    code(56);
    const DorvantaSDK::KPoint3 kept = *delta->GetVertex(3);
    EXPECT_EQ(kept.x, offset.x);
    EXPECT_EQ(kept.y, offset.y);
    EXPECT_EQ(kept.z, offset.z);
}
