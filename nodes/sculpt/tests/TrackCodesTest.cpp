// The track codes: the collection's tracks as "subTracks" elements with their curves, deleting a
// track with its curve and shifting the later ones down, the active track and the four switches,
// enabling, the followers' copies, and clearing large sculpt-delta vectors.
#include <reze/MFnAnimCurve.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/foundation/KSubdivMeshI.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"

using reze::testing::Line;
using namespace sculpttest;
using namespace MorvekAttr;

namespace {

// The name of the curve that drives "subTracks"[i] ("" when none does).
std::string curveOf(MorvekNode2& n, int i) {
    MPlug source = n.plug(aSubTracks).elementByLogicalIndex(i).source();
    return source.isNull() ? "" : MFnDependencyNode(source.node()).name().asChar();
}

struct Tracks : BoundNode {
    DorvantaSDK::KControlCollection& tracks() { return *n->getControlCollection(); }
    void addTrack(int type, const std::string& node = "n") { code(39, type, node); }
};

}  // namespace

TEST_F(Registered, EveryTrackCodeNeedsTheCollection) {
    node("n");
    for (int c = 35; c <= 44; ++c) {
        SCOPED_TRACE(c);
        s.clearJournal();
        run("setAttr n.param0 0");
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: null animation controller collection."));
        if (c == 35) {
            EXPECT_EQ(run("getAttr n.param0"), "-1");
        }
    }
}

// Tracks A, B, C on elements 0, 1, 2; deleting the first leaves B and C on elements 0 and 1.
TEST_F(Tracks, DeletingATrackShiftsTheLaterCurvesDown) {
    for (int type : {1, 2, 3}) addTrack(type);
    EXPECT_EQ(code(35), "3");
    EXPECT_EQ(code(37, 2), "3");
    code(36, 1);
    EXPECT_EQ(run("getAttr n.param2"), tracks().GetControl(1)->GetName());
    const std::string a = curveOf(*n, 0), b = curveOf(*n, 1), c = curveOf(*n, 2);
    ASSERT_TRUE(!a.empty() && !b.empty() && !c.empty());
    EXPECT_TRUE(a != b && b != c);
    EXPECT_EQ(run("getAttr " + a + ".useCurveColor"), "1");
    EXPECT_EQ(run("getAttr " + a + ".curveColorB"), "1");

    code(40, 0);
    EXPECT_EQ(code(35), "2");
    EXPECT_EQ(tracks().GetType(0), 2);
    // The last element went with its curve (asking for it would make it again).
    EXPECT_EQ(n->plug(aSubTracks).numElements(), 2u);
    EXPECT_EQ(curveOf(*n, 0), b);
    EXPECT_EQ(curveOf(*n, 1), c);

    // Renaming, and indices outside the collection.
    run("setAttr -type \"string\" n.param2 \"jaw\"");
    code(38, 1);
    EXPECT_STREQ(tracks().GetControl(1)->GetName(), "jaw");
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        s.clearJournal();
        code(40, bad);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no track with such index."));
        EXPECT_EQ(tracks().GetCount(), 2);
    }
}

// Activating a special index sets its switch alone and leaves no track active; a bad index fails
// and leaves the switches as they were; a track's keys go onto its own curve, the others' curves
// emptied.
TEST_F(Tracks, ActivationPicksATrackOrOneSwitch) {
    for (int type : {1, 1, 2}) addTrack(type);
    code(41, 999);
    EXPECT_EQ(run("getAttr n.posesActive"), "1");
    for (const char* off : {"rezeActive", "groupsActive", "mixActive"})
        EXPECT_EQ(run(std::string("getAttr n.") + off), "0") << off;
    EXPECT_EQ(tracks().GetActive(), -1);
    EXPECT_EQ(code(42), "999");

    // A bad index is refused before anything changes: the switch set stays on.
    s.clearJournal();
    code(41, 3);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: there is no track with such index."));
    EXPECT_EQ(run("getAttr n.posesActive"), "1");
    EXPECT_EQ(code(42), "999");

    // Track 1 keyed at 0.5 s (target 4) and 1.5 s (target 7).
    DorvantaSDK::KMorphControl2* track = tracks().GetControl(1);
    track->InsertKey(new DorvantaSDK::KMorphKey(2000, 4));
    track->InsertKey(new DorvantaSDK::KMorphKey(6000, 7));
    MFnAnimCurve other(n->plug(aSubTracks).elementByLogicalIndex(0));
    other.addKey(MTime(1.0, MTime::kSeconds), 3.0);
    code(41, 1);
    EXPECT_EQ(code(42), "1");
    EXPECT_EQ(other.numKeys(), 0u);
    MFnAnimCurve curve(n->plug(aSubTracks).elementByLogicalIndex(1));
    ASSERT_EQ(curve.numKeys(), 2u);
    EXPECT_DOUBLE_EQ(curve.time(1).as(MTime::kSeconds), 1.5);
    EXPECT_DOUBLE_EQ(curve.value(1), 7.0);
}

// Any non-zero value enables; the next evaluation is forced and the output dirtied.
TEST_F(Tracks, EnablingForcesTheNextEvaluation) {
    addTrack(1);
    const double before = n->changeStamp.value();
    run("setAttr n.param1 0.25");
    code(43, 0);
    EXPECT_DOUBLE_EQ(n->changeStamp.value(), before + 100.0);
    code(44, 0);
    EXPECT_EQ(run("getAttr n.param1"), "1");
    run("setAttr n.param1 0");
    code(43, 0);
    code(44, 0);
    EXPECT_EQ(run("getAttr n.param1"), "0");
}

// A leader repeats adding, enabling, activating and deleting on its followers, which have their
// own collections, at once.
TEST_F(Tracks, FollowersRepeatTheTrackChanges) {
    run("polyCube -n other");
    MorvekNode2& f = node("f");
    bind(f, "otherShape");
    run("connectAttr n.followers f.lead");
    DorvantaSDK::KControlCollection& theirs = *f.getControlCollection();
    addTrack(2);
    addTrack(3);
    ASSERT_EQ(theirs.GetCount(), 2);
    EXPECT_EQ(theirs.GetType(1), 3);
    run("setAttr n.param1 0");
    code(43, 1);
    EXPECT_FALSE(theirs.IsEnabled(1));
    code(41, 1);
    EXPECT_EQ(theirs.GetActive(), 1);
    code(40, 0);
    ASSERT_EQ(theirs.GetCount(), 1);
    EXPECT_EQ(theirs.GetType(0), 3);
}

// A vector with a component beyond the threshold is cleared; one within it stays.
TEST_F(Tracks, ClearingShotsDropsLargeVectors) {
    DorvantaSDK::KSubdivMeshI* delta = n->GetMorphDelta()->GetMesh();
    struct Row {
        float threshold;
        DorvantaSDK::KPoint3 in;
        bool kept;
    } rows[] = {
        {0.5f, {0.6f, 0.0f, 0.0f}, false},
        {0.5f, {0.5f, -0.5f, 0.2f}, true},
        {0.0f, {0.0f, 0.0f, 1e-6f}, false},
    };
    for (const Row& r : rows) {
        delta->SetGlobalVert(3, r.in);
        run("setAttr n.param1 " + std::to_string(r.threshold));
        code(34);
        const DorvantaSDK::KPoint3 out = delta->GetGlobalVert(3);
        EXPECT_EQ(out.x == r.in.x && out.y == r.in.y && out.z == r.in.z, r.kept) << r.in.x;
        if (!r.kept) {
            EXPECT_TRUE(out.x == 0.0f && out.y == 0.0f && out.z == 0.0f);
        }
    }
}
