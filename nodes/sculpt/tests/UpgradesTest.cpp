// The upgrades of older saved data chosen by the stored version: 5072 <= version < 5082 converts
// the targets to tangent space (restore and node-file import), version < 6525 gives the data a
// second neutral copied from the NEUTRAL (restore only); each moves the evaluation time on by one.
// And the timeline of data written before stream version 4.
#include <cstring>
#include <sstream>
#include <reze/MFnAnimCurve.h>
#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;

namespace {

struct Upgrades : ContentNodes {
    void SetUp() override {
        ContentNodes::SetUp();
        // The source: a NEUTRAL with a delta, a second neutral without one.
        MorvekNode2& a = full("a");
        a.GetNeutralTarget()->ResetDeltaStore(9);
        a.GetNeutralTarget()->AppendDelta(4, DorvantaSDK::KPoint3(0, 0, 0.25f));
        a.GetNeutralCTarget()->ResetDeltaStore(9);
        // Both keep the rest shape, over which their offsets can change space.
        a.copyRestVerts(a.GetNeutralTarget());
        a.copyRestVerts(a.GetTarget(2));
        code("a", 28);
    }
    void carry(const std::string& to) {
        std::ostringstream text;
        blindValue("a")->writeASCII(text);
        run("setAttr " + to + ".blindData -type MorvekBlindData " + text.str());
    }
    struct Outcome {
        double timeMoved;
        bool secondNeutralCopied;
    };
    Outcome restored(int version) {
        const std::string name = "v" + std::to_string(version);
        MorvekNode2& b = bound(name);
        carry(name);
        run("setAttr " + name + ".versionInt " + std::to_string(version));
        const double before = b.EvalTimeRef().value();
        code(name, 29);
        return {b.EvalTimeRef().value() - before, b.GetNeutralCTarget() && b.GetNeutralCTarget()->HasDeltas()};
    }
};

}  // namespace

TEST_F(Upgrades, TheRestoreGatesBothStepsOnTheVersion) {
    struct Case {
        int version;
        int steps;
        bool copied;
    };
    const Case cases[] = {{5071, 1, true}, {5072, 2, true}, {5081, 2, true}, {5082, 1, true},
                          {6524, 1, true}, {6525, 0, false}, {6527, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const Outcome o = restored(c.version);
        EXPECT_DOUBLE_EQ(o.timeMoved, c.steps);
        EXPECT_EQ(o.secondNeutralCopied, c.copied);
    }
}

TEST_F(Upgrades, AnImportNeverCopiesTheSecondNeutral) {
    const std::string file = shelltest::tempDir() + "/upgrade.mvn";
    code("a", 32, file);
    Bytes bytes = readFile(file);
    for (uint32_t version : {5075u, 6000u}) {
        SCOPED_TRACE(version);
        std::memcpy(bytes.data() + 4, &version, 4);
        writeFile(file, bytes);
        const std::string name = "i" + std::to_string(version);
        MorvekNode2& c = bound(name);
        const double before = c.EvalTimeRef().value();
        code(name, 31, file);
        EXPECT_DOUBLE_EQ(c.EvalTimeRef().value() - before, version == 5075u ? 1.0 : 0.0);
        EXPECT_FALSE(c.GetNeutralCTarget()->HasDeltas());
    }
}

// Data older than stream version 4: the group curves lose their keys and the active track's
// curve is written again from its keys.
TEST_F(Upgrades, OldStreamsRebuildTheTimeline) {
    MorvekNode2& b = bound("b");
    carry("b");
    MFnAnimCurve group;
    group.create(b.plug(MorvekAttr::aGroupTracks).elementByLogicalIndex(0));
    group.addKey(MTime(1.0, MTime::kSeconds), 3.0);
    // The stream's version is its first three digits.
    MorvekBlindData* value = blindValue("b");
    ASSERT_GE(value->GetSize(), 4u);
    std::memcpy(value->GetData(), "003", 3);
    code("b", 29);
    EXPECT_EQ(group.numKeys(), 0u);
    MFnAnimCurve track(b.plug(MorvekAttr::aSubTracks).elementByLogicalIndex(0));
    ASSERT_EQ(track.numKeys(), 2u);
    EXPECT_NEAR(track.time(0).as(MTime::kSeconds), 1.0, 1e-3);
    EXPECT_EQ(track.value(1), 17.0);
}

// Offsets of 5072 to 5081 are taken from object space into the tangent frames: on the plane (its
// normal +y, its U along x) the NEUTRAL's offset along z keeps its length and changes its
// components, a target's offset along x (the tangent) stays. Younger data keeps its offsets; the
// second step's way into object space and back changes nothing.
TEST_F(Upgrades, OldObjectSpaceOffsetsBecomeTangentOffsets) {
    using DorvantaSDK::KPoint3;
    auto offset = [](MorvekNode2& b, DorvantaSDK::KMorphTarget* t, int v) {
        DorvantaSDK::KSubdivMesh m(*b.GetDeltaMesh(), false);
        m.ZeroAllLevels();
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&m);
        t->Traverse(copy, 1, -1);
        return m.GetGlobalVert(v);
    };
    for (int version : {5075, 5082, 6525}) {
        SCOPED_TRACE(version);
        const std::string name = "s" + std::to_string(version);
        MorvekNode2& b = bound(name);
        carry(name);
        run("setAttr " + name + ".versionInt " + std::to_string(version));
        code(name, 29);
        const KPoint3 neutral = offset(b, b.GetNeutralTarget(), 4);
        EXPECT_NEAR(neutral.Length(), 0.25f, 1e-5f);
        EXPECT_NEAR(neutral.x, 0.0f, 1e-5f);
        EXPECT_NEAR(neutral.z, version == 5075 ? 0.0f : 0.25f, 1e-5f);
        const KPoint3 along = offset(b, b.GetTarget(2), 1);
        EXPECT_NEAR(along.x, 0.25f, 1e-5f);
        EXPECT_NEAR(along.Length(), 0.25f, 1e-5f);
    }
}
