// The mix-target operations through the command protocol: creating targets from the sculpt (their
// names and curves), names and switches with their index checks, keys of the "mixTracks" curves,
// the refusal of a track without a curve, and importing from a blend shape.
#include <reze/MFnAnimCurve.h>
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/binding/MKMixTargetSet.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

struct MixTargetCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        run("global proc MorvekUpdateMixTargSliders() {}");
        n = &full("n");
        // Without its (empty) mix-target set, so that each test says when the node has one.
        delete *n->MixTargetsRef();
        *n->MixTargetsRef() = nullptr;
        s.clearJournal();
    }
    void withSet() { *n->MixTargetsRef() = new MKMixTargetSet(n); }
    int answer(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code("n", c);
        return param0("n");
    }
    // Runs code c on index i directly, to see the write's own outcome.
    // Whether the operation failed the write.
    // Whether the plug write that runs code c on mix target i fails, as a user's MEL sees it.
    bool failsWrite(int i, int c) {
        run("setAttr n.param0 " + std::to_string(i) + "; setAttr n.commnad " + std::to_string(c));
        return run("catch(`setAttr n.execute 1`)") == "1";
    }
    std::string nameOf(int i) {
        run("setAttr n.param0 " + std::to_string(i));
        code("n", 223);
        return param2("n");
    }
};

}  // namespace

// Without a set nothing is made and the count is 0. With one, each new target is named
// "<node>_BlendShape_<n + 1>", its track gets a curve of that name and its weight is 1.
TEST_F(MixTargetCodes, CreateNamesTargetsAndTracks) {
    code("n", 220);
    EXPECT_EQ(answer(219, 0), 0);
    withSet();
    code("n", 220);
    code("n", 220);
    EXPECT_EQ(answer(219, 0), 2);
    EXPECT_EQ(nameOf(0), "n_BlendShape_1");
    EXPECT_EQ(nameOf(1), "n_BlendShape_2");
    EXPECT_EQ(nameOf(2), "not found");
    EXPECT_EQ(nameOf(-1), "not found");
    EXPECT_EQ(run("connectionInfo -sfd n.mixTracks[1]"), "n_BlendShape_2.output");
    EXPECT_FLOAT_EQ(n->m_mixTrackWeights[1], 1.0f);

    // Switches: on by default, inverted by 228; show-keys inverted by 232; bad indices answer 0.
    EXPECT_EQ(answer(230, 0), 1);
    answer(228, 0);
    EXPECT_EQ(answer(230, 0), 0);
    EXPECT_EQ(answer(231, 1), 1);
    answer(232, 1);
    EXPECT_EQ(answer(231, 1), 0);
    for (int bad : {-1, 2}) {
        EXPECT_EQ(answer(230, bad), 0);
        EXPECT_EQ(answer(231, bad), 0);
    }
    run("setAttr n.param0 0");
    run("setAttr n.param2 -type \"string\" \"smile\"");
    code("n", 222);
    EXPECT_EQ(nameOf(0), "smile");
    EXPECT_EQ(run("connectionInfo -sfd n.mixTracks[0]"), "smile.output");
    answer(221, 0);
    EXPECT_EQ(answer(219, 0), 1);
    EXPECT_EQ(nameOf(0), "n_BlendShape_2");
}

// Keys of a track curve: a track without keys and without a kept weight is keyed 1.0; the key
// lies exactly at "inTime"; 237 removes every key. A track without a curve fails the write, though a
// later track's element stands at its place.
TEST_F(MixTargetCodes, TrackKeys) {
    MPlug element = n->plug(MorvekAttr::aMixTracks).elementByLogicalIndex(3);
    ASSERT_FALSE(morvekcodes::createTrackCurve(element).isNull());
    // Element 3 is track 3's, though it is the only element.
    n->m_mixTrackWeights[3] = MorvekNode2::kNoMixTrackWeight;
    run("setAttr n.inTime 10");
    EXPECT_EQ(answer(235, 3), 0);
    EXPECT_EQ(answer(234, 3), 0);
    answer(233, 3);
    EXPECT_EQ(answer(234, 3), 1);
    MFnAnimCurve curve(element);
    ASSERT_EQ(curve.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(curve.value(0), 1.0);
    run("setAttr n.inTime 11");
    EXPECT_EQ(answer(234, 3), 0);
    answer(233, 3);
    run("setAttr n.inTime 12");
    answer(233, 3);
    EXPECT_EQ(answer(235, 3), 3);
    answer(237, 3);
    EXPECT_EQ(answer(235, 3), 0);

    for (int c : {233, 234, 235, 236, 237}) {
        for (int index : {0, 5}) {
            s.clearJournal();
            EXPECT_TRUE(failsWrite(index, c)) << c << " " << index;
            EXPECT_TRUE(sawError("MorvekMixTargetCmd: can not get connected plug.")) << c << " " << index;
        }
    }
}

// Importing: an empty name, an unknown node and a blend shape with no mesh upstream are refused and
// fail the write; nothing is made.
TEST_F(MixTargetCodes, ImportRefusals) {
    withSet();
    auto refused = [this](const char* name) {
        n->plug(MorvekAttr::aParam2).setValue(MString(name));
        ASSERT_TRUE(n->plug(MorvekAttr::aCommnad).setValue(197));
        EXPECT_FALSE(n->plug(MorvekAttr::aExecute).setValue(1)) << name;
    };
    refused("");
    EXPECT_TRUE(sawError("MorvekNode2: can not get node name to import blendshapes from."));
    refused("nowhere");
    EXPECT_TRUE(sawError("MorvekNode2: can not find shape by DAG name nowhere"));
    run("createNode blendShape -n bs");
    refused("bs");
    EXPECT_TRUE(sawError("MorvekNode2: can not find blendShape targets."));
    EXPECT_EQ(answer(219, 0), 0);
}

// A target made from the work area can be carried into the other space and back: the space code
// writes "mixTargSpace" and converts it, keeping the offset's length in object space and the offset
// itself after the way back.
TEST_F(MixTargetCodes, ATargetFromTheWorkAreaChangesItsSpace) {
    withSet();
    code("n", 220);
    DorvantaSDK::KMixTarget* target = n->GetMixTargets()->GetTarget(0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->GetSpace(), 2);
    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
    offsets.ZeroAllLevels();
    const DorvantaSDK::KPoint3 tangent(0, 0.5f, 0);
    offsets.SetGlobalVert(4, tangent);
    ASSERT_TRUE(target->SetFromSubdivMesh(&offsets));
    auto offsetAt4 = [&] {
        DorvantaSDK::KSubdivMesh m(*n->GetDeltaMesh(), false);
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&m);
        target->Traverse(copy, 1, -1);
        return m.GetGlobalVert(4);
    };
    answer(224, 1);
    EXPECT_EQ(run("getAttr n.mixTargSpace"), "1");
    EXPECT_EQ(target->GetSpace(), 1);
    EXPECT_NEAR(offsetAt4().Length(), 0.5f, 1e-5f);
    answer(224, 2);
    EXPECT_EQ(target->GetSpace(), 2);
    const DorvantaSDK::KPoint3 back = offsetAt4();
    EXPECT_NEAR(back.x, tangent.x, 1e-5f);
    EXPECT_NEAR(back.y, tangent.y, 1e-5f);
    EXPECT_NEAR(back.z, tangent.z, 1e-5f);
}
