// The legacy node's mix-target codes and the keys of their weight tracks: names and curves of new
// targets (whole for any node name), switches, the weight keys with the remembered weights, and
// the failing notification of a track without a curve.
#include <reze/MFnAnimCurve.h>
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"
#include "reze/binding/MKMixTarget.h"
#include "reze/binding/MKMixTargetSet.h"

using namespace legacytest;
using reze::testing::Line;
using namespace MorvekLegacyAttr;

namespace {

struct MixTargets : TargetCodes {
    void SetUp() override {
        TargetCodes::SetUp();
        run("global proc MorvekUpdateMixTargSliders() {}");
    }
    // Without its (empty) mix-target set, so that each test says when the node has one.
    void plane() {
        TargetCodes::plane();
        dropSet();
    }
    void dropSet() {
        delete *n->MixTargetsRef();
        *n->MixTargetsRef() = nullptr;
    }
    void withSet() { *n->MixTargetsRef() = new MKMixTargetSet(n); }
    std::string nameOf(int i) {
        run("setAttr n.param0 " + std::to_string(i));
        code(207);
        return param2();
    }
    // Runs code c on track i through the node's notification, as the host does; its status.
    MStatus notify(int c, int i) {
        n->plug(aParam0).setValue(i);
        n->plug(aCommnad).setValue(c);
        MPlugArray affected;
        return n->setDependentsDirty(n->plug(aExecute), affected);
    }
    MFnAnimCurve curveOf(int i) { return MFnAnimCurve(n->plug(aMixTracks).elementByLogicalIndex(i)); }
};

}  // namespace

// Without a set nothing is made. With one, target i is named "<node>_BlendShape_<i + 1>", drives a
// curve of that name from "mixTracks"[i] and remembers the weight 1.
TEST_F(MixTargets, CreateNamesTargetsAndCurves) {
    plane();
    code(204);
    EXPECT_EQ(answer(203, 0), 0);
    withSet();
    code(204);
    code(204);
    EXPECT_EQ(answer(203, 0), 2);
    EXPECT_EQ(nameOf(0), "n_BlendShape_1");
    EXPECT_EQ(nameOf(1), "n_BlendShape_2");
    EXPECT_EQ(nameOf(2), "not found");
    EXPECT_EQ(nameOf(-1), "not found");
    EXPECT_EQ(run("connectionInfo -sfd n.mixTracks[1]"), "n_BlendShape_2.output");
    EXPECT_FLOAT_EQ(n->mixWeightMemory[1], 1.0f);
    EXPECT_FLOAT_EQ(n->mixWeightMemory[2], MorvekNode::kNoMixWeight);

    // A rename renames the curve too; a deletion moves the later target down.
    run("setAttr n.param0 1");
    setParam2("smile");
    code(206);
    EXPECT_EQ(nameOf(1), "smile");
    EXPECT_EQ(run("connectionInfo -sfd n.mixTracks[1]"), "smile.output");
    answer(205, 0);
    EXPECT_EQ(nameOf(0), "smile");
    EXPECT_EQ(answer(203, 0), 1);
}

// A node name longer than any fixed buffer still gives the whole target name.
TEST_F(MixTargets, LongNodeNameGivesTheWholeName) {
    const std::string name(700, 'm');
    n = &deformedPlane(name);
    dropSet();
    withSet();
    run("setAttr " + name + ".commnad 204; setAttr " + name + ".execute 1");
    ASSERT_EQ(n->GetMixTargets()->GetCount(), 1);
    EXPECT_EQ(n->GetMixTargets()->GetTarget(0)->GetName(), name + "_BlendShape_1");
}

// Switches: on by default, inverted by 212 (twice: as before, the time moved twice), the second
// switch by 216; indices outside the set answer 0.
TEST_F(MixTargets, Switches) {
    plane();
    withSet();
    code(204);
    const double stamp = n->changeStamp.value();
    EXPECT_EQ(answer(214, 0), 1);
    answer(212, 0);
    EXPECT_EQ(answer(214, 0), 0);
    answer(212, 0);
    EXPECT_EQ(answer(214, 0), 1);
    EXPECT_DOUBLE_EQ(n->changeStamp.value(), stamp + 10.0);
    const int second = answer(215, 0);
    answer(216, 0);
    EXPECT_EQ(answer(215, 0), 1 - second);
    for (int bad : {-1, 1}) {
        EXPECT_EQ(answer(214, bad), 0);
        EXPECT_EQ(answer(215, bad), 0);
    }
    code(213);
    EXPECT_EQ(run("getAttr n.mixTracksOn"), "0");
}

// A curve without keys is keyed with the remembered weight (1 when none); with keys, with the
// weight the track shows. Keys are found at the exact time only, counted and removed.
TEST_F(MixTargets, WeightKeys) {
    plane();
    withSet();
    code(204);
    code(204);
    n->mixWeightMemory[0] = 0.4f;
    run("setAttr n.inTime 10");
    answer(217, 0);
    answer(217, 1);
    ASSERT_EQ(curveOf(0).numKeys(), 1u);
    EXPECT_NEAR(curveOf(0).value(0), 0.4, 1e-6);
    EXPECT_DOUBLE_EQ(curveOf(1).value(0), 1.0);
    EXPECT_EQ(answer(218, 0), 1);
    run("setAttr n.inTime 11");
    EXPECT_EQ(answer(218, 0), 0);
    answer(217, 0);
    ASSERT_EQ(curveOf(0).numKeys(), 2u);
    EXPECT_NEAR(curveOf(0).value(1), 0.4, 1e-6);
    EXPECT_EQ(answer(219, 0), 2);
    answer(221, 0);
    EXPECT_EQ(answer(219, 0), 0);
    EXPECT_EQ(run("connectionInfo -sfd n.mixTracks[0]"), "n_BlendShape_1.output");
    // The weight of a track without keys is remembered.
    run("setAttr n.param0 1; setAttr n.commnad 221; setAttr n.execute 1");
    answer(222, 1);
    EXPECT_FLOAT_EQ(n->mixWeightMemory[1], std::stof(run("getAttr n.mixTracks[1]")));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// A track without a connected curve: the key codes and the rename report it and fail the
// notification; remembering the weight stays silent.
TEST_F(MixTargets, TrackWithoutCurveFailsTheNotification) {
    plane();
    withSet();
    n->GetMixTargets()->Add(new MKMixTarget(n, "loose", n->GetBaseVertCount()));
    for (int c : {206, 217, 218, 219, 220, 221}) {
        s.clearJournal();
        EXPECT_FALSE(notify(c, 0)) << c;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekMixTargetCmd: can not get connected plug.")) << c;
        EXPECT_TRUE(notify(203, 0)) << c;   // the failure does not outlive its notification
    }
    s.clearJournal();
    EXPECT_TRUE(notify(222, 0));
    EXPECT_TRUE(s.lines(Line::kError).empty());
}

// The space code writes "mixTargSpace" and carries every mix target, one made from the work area
// too, into that space and back; clearing takes a target's offsets; the evaluated weight of an
// unkeyed track is its remembered one, and 1 for an index without a connected element, whatever is
// remembered for it.
TEST_F(MixTargets, SpaceClearAndEvaluatedWeight) {
    plane();
    withSet();
    code(204);
    DorvantaSDK::KMixTarget* target = n->GetMixTargets()->GetTarget(0);
    ASSERT_EQ(target->GetSpace(), 2);
    const DorvantaSDK::KPoint3 tangent(0, 0.5f, 0);
    setDeltas(target, {{4, tangent}});
    answer(208, 1);
    EXPECT_EQ(run("getAttr n.mixTargSpace"), "1");
    EXPECT_EQ(target->GetSpace(), 1);
    EXPECT_NEAR(deltaOf(target, 4).Length(), 0.5f, 1e-5f);
    answer(208, 2);
    EXPECT_EQ(target->GetSpace(), 2);
    expectNear(deltaOf(target, 4), tangent);

    answer(211, 0);
    EXPECT_FALSE(target->HasDeltas());

    auto weight = [&](int i) {
        answer(223, i);
        return std::stof(run("getAttr n.param1"));
    };
    EXPECT_FLOAT_EQ(weight(0), 1.0f);
    n->mixWeightMemory[0] = 0.25f;
    EXPECT_FLOAT_EQ(weight(0), 0.25f);
    n->mixWeightMemory[5] = 0.3f;
    EXPECT_FLOAT_EQ(weight(5), 1.0f);
}
