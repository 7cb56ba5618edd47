// The flexor (corrective-sculpt) operations through the command protocol: counting and the
// emptiness answer with their index checks, keying the current sculpt as a new flexor on the
// corrective-sculpt track, re-pointing a key, and the refusals.
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphKey.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using DorvantaSDK::KControlCollection;
using DorvantaSDK::KMorphControl2;

namespace {

struct FlexorCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateGrpSwatches", "MorvekUpdatePoseSwatches",
                                 "MorvekMixKeysUpdate"})
            run(std::string("global proc ") + proc + "() {}");
        n = &full("n");
        s.clearJournal();
    }
    int answer(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code("n", c);
        return param0("n");
    }
    KMorphControl2* activeTrack() { return n->getControlCollection()->GetActiveControl(); }
};

}  // namespace

// Code 177 makes "CS 00" from the sculpt, gives it an id of its own and keys it at the current
// time on a new corrective-sculpt track (type 2), which becomes active.
TEST_F(FlexorCodes, CreateKeysTheNewFlexor) {
    EXPECT_EQ(answer(175, 0), 0);
    run("currentTime 12");
    code("n", 177);
    ASSERT_EQ(n->GetNumFlexors(), 1);
    DorvantaSDK::KFlexorTarget* cs = n->GetFlexor(0);
    EXPECT_STREQ(cs->GetName(), "CS 00");
    EXPECT_NE(cs->GetFlexorId(), 0);
    EXPECT_EQ(answer(175, 0), 1);
    KMorphControl2* track = activeTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetType(), DorvantaSDK::eTrackCorrectiveSculpt);
    ASSERT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetKey(0)->GetValue(), cs->GetFlexorId());

    // Again at the same time: the old flexor goes and the key names the new one.
    code("n", 177);
    ASSERT_EQ(n->GetNumFlexors(), 1);
    EXPECT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetKey(0)->GetValue(), n->GetFlexor(0)->GetFlexorId());
    // At another time a second flexor with a different id.
    run("currentTime 20");
    code("n", 177);
    ASSERT_EQ(n->GetNumFlexors(), 2);
    EXPECT_STREQ(n->GetFlexor(1)->GetName(), "CS 01");
    EXPECT_NE(n->GetFlexor(1)->GetFlexorId(), n->GetFlexor(0)->GetFlexorId());
    EXPECT_EQ(track->GetCount(), 2);
}

// With neutralisation on nothing is made; with another kind of track active the flexor is made
// but not keyed.
TEST_F(FlexorCodes, CreateRefusals) {
    run("setAttr n.neutralize 1");
    code("n", 177);
    EXPECT_EQ(n->GetNumFlexors(), 0);
    EXPECT_TRUE(s.saw(reze::testing::Line::kWarning, "Morvek: you need to Off the 'Neturalize' to create CS keys"));
    run("setAttr n.neutralize 0");

    KControlCollection* tracks = n->getControlCollection();
    KMorphControl2* cs = tracks->CreateControl();
    cs->SetType(DorvantaSDK::eTrackCorrectiveSculpt);
    tracks->AddControl(cs);
    tracks->Activate(0);   // the phoneme track
    code("n", 177);
    EXPECT_EQ(n->GetNumFlexors(), 1);
    EXPECT_EQ(cs->GetCount(), 0);
    EXPECT_TRUE(sawError("MorvekNode2: CS animation track should be selected to add the keyframe."));
}

// 176 answers 1 for any index without a flexor holding offsets (negative ones too); the index
// codes refuse an index outside the list.
TEST_F(FlexorCodes, IndexChecks) {
    for (int i : {-1, -7, 0, 3}) EXPECT_EQ(answer(176, i), 1) << i;
    code("n", 177);
    EXPECT_EQ(answer(176, 0), n->GetFlexor(0)->HasDeltas() || n->GetFlexor(0)->HasColorDeltas() ? 0 : 1);
    n->GetFlexor(0)->SetZeroColors(9);
    EXPECT_EQ(answer(176, 0), 0);
    EXPECT_EQ(answer(176, -1), 1);
    for (int c : {178, 179, 180})
        for (int i : {-1, 1}) {
            s.clearJournal();
            answer(c, i);
            EXPECT_TRUE(sawError("MorvekNode2: there is no flexor target with such index.")) << c << " " << i;
        }
    // The skin is the rest shape; loading the flexor goes through without an error.
    s.clearJournal();
    answer(179, 0);
    EXPECT_NE(n->GetFlexor(0)->GetBaseVerts(), nullptr);
    answer(180, 0);
    EXPECT_FALSE(sawError("MorvekNode2: can not create delta from pose."));
}
