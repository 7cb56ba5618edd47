// The NEUTRAL operations through the command protocol: the refusals of neutralisation (each
// unticking the editor's box), switching it on and off, emptying the NEUTRAL with and without
// merging it into the targets, keying it, and the emptiness answer.
#include <functional>
#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KMorphTarget.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using DorvantaSDK::KMorphTarget;
using DorvantaSDK::KPoint3;
using reze::testing::Line;

namespace {

struct NeutralCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    KMorphTarget* neutral = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateGrpSwatches", "MorvekUpdatePoseSwatches",
                                 "MorvekUpdateFlexorSwatches"})
            run(std::string("global proc ") + proc + "() {}");
        n = &full("n");
        neutral = n->GetNeutralTarget();
        s.clearJournal();
    }
    // The NEUTRAL moves vertex 1 by (0, 0.5, 0).
    void shapeNeutral(bool withSkin) {
        neutral->ResetDeltaStore(9);
        neutral->AppendDelta(1, KPoint3(0, 0.5f, 0));
        int count = 0;
        if (withSkin) neutral->SetBaseVerts(n->GetMeshObject()->GetRestVerts(count), 9);
    }
    void neutralize(int on) {
        run("setAttr n.param0 " + std::to_string(on));
        code("n", 181);
    }
    int param0After196() {
        code("n", 196);
        return param0("n");
    }
    bool unticked() const { return s.saw(Line::kMel, "checkBoxGrp -e -v1 false mvNeutralizeCbx"); }
};

}  // namespace

// Each refusal unticks the box, warns and leaves "neutralize" off.
TEST_F(NeutralCodes, NeutralizeRefusals) {
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::string warning;
    } rows[] = {
        {"empty", [] {}, "Morvek: can't neutralize. Create NUTRAL first."},
        {"colours only", [&] { neutral->SetZeroColors(9); }, "Morvek: can't neutralize. Create NUTRAL first."},
        {"no UV set", [&] {
             shapeNeutral(false);
             run("setAttr n.UVchannel 7");
         }, "Morvek: can't neutralize - no UVs."},
        {"no skin", [&] {
             run("setAttr n.UVchannel 0");
             shapeNeutral(false);
         }, "Morvek: can't neutralize - no neutral skin."},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        s.clearJournal();
        r.prepare();
        neutralize(1);
        EXPECT_TRUE(unticked());
        EXPECT_TRUE(s.saw(Line::kWarning, r.warning));
        EXPECT_EQ(run("getAttr n.neutralize"), "0");
        EXPECT_EQ(n->GetBases(), nullptr);
    }
}

// On: the neutral bases are made over the NEUTRAL's skin; a second switch keeps them. Off: gone.
TEST_F(NeutralCodes, NeutralizeOnAndOff) {
    shapeNeutral(true);
    neutralize(1);
    EXPECT_FALSE(unticked());
    EXPECT_EQ(run("getAttr n.neutralize"), "1");
    DorvantaSDK::KMeshBasesUV2* bases = n->GetBases();
    ASSERT_NE(bases, nullptr);
    neutralize(1);
    EXPECT_EQ(n->GetBases(), bases);
    neutralize(0);
    EXPECT_EQ(run("getAttr n.neutralize"), "0");
    EXPECT_EQ(n->GetBases(), nullptr);
}

// 190 with 0: every target holding deltas takes the NEUTRAL's on top (target 2 moved vertex 1 by
// (0.25, 0, 0): now (0.25, 0.5, 0)); targets without deltas stay empty; the NEUTRAL is emptied.
// With 1 the targets stay as they were. On an empty NEUTRAL only the information line.
TEST_F(NeutralCodes, ClearMergesIntoTargets) {
    EXPECT_EQ(param0After196(), 1);
    shapeNeutral(true);
    EXPECT_EQ(param0After196(), 0);
    run("setAttr n.param0 0");
    code("n", 190);
    KMorphTarget* two = n->GetTarget(2);
    ASSERT_TRUE(two->HasDeltas());
    const KPoint3 d = two->GetDelta(1);
    EXPECT_FLOAT_EQ(d.x, 0.25f);
    EXPECT_FLOAT_EQ(d.y, 0.5f);
    EXPECT_FALSE(n->GetTarget(3)->HasDeltas());
    EXPECT_FALSE(neutral->HasDeltas());
    EXPECT_EQ(param0After196(), 1);

    shapeNeutral(true);
    run("setAttr n.param0 1");
    code("n", 190);
    EXPECT_FLOAT_EQ(n->GetTarget(2)->GetDelta(1).y, 0.5f);
    EXPECT_FALSE(neutral->HasDeltas());
    s.clearJournal();
    code("n", 190);
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekNode2: NEUTRAL is empty already."));
}

// 188 keys the NEUTRAL (-1) on the active phoneme track; at a frame that holds a key already it
// re-points that key instead of adding one. An empty NEUTRAL is refused.
TEST_F(NeutralCodes, KeyTheNeutral) {
    DorvantaSDK::KMorphControl2* track = n->getControlCollection()->GetActiveControl();
    const int before = track->GetCount();
    run("setAttr n.param1 24");
    code("n", 188);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Can not create keyframe for an empty neutral target."));
    EXPECT_EQ(track->GetCount(), before);

    shapeNeutral(false);
    code("n", 188);   // 24 frames: one second, where a key of target 2 lies
    EXPECT_EQ(track->GetCount(), before);
    EXPECT_EQ(track->GetKey(0)->GetValue(), -1);
    run("setAttr n.param1 60");
    code("n", 188);
    EXPECT_EQ(track->GetCount(), before + 1);
}
