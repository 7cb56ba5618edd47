// The target operations through the command protocol: names and counts, the index checks, a work
// area stored into an empty target, keys on the phoneme track, the extra target with its follower
// forms, the silent -100 and the joint-posing flag of the active track.
#include <string>
#include <utility>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;
using reze::testing::Line;

namespace {

struct TargetCodes : ContentNodes {
    // The neutral holds a zero shape, so that storing into a target is allowed.
    MorvekNode2& ready(const std::string& name) {
        MorvekNode2& n = bound(name);
        n.GetNeutralTarget()->SetZeroGeometry(9, 9);
        return n;
    }
    int answer(const std::string& node, int c, int p0) {
        run("setAttr " + node + ".param0 " + std::to_string(p0));
        code(node, c);
        return param0(node);
    }
};

}  // namespace

TEST_F(TargetCodes, NamesCountsAndIndexChecks) {
    MorvekNode2& n = ready("n");
    n.GetTarget(3)->SetName("AI");
    EXPECT_EQ(answer("n", 19, 0), 17);
    EXPECT_EQ(answer("n", 20, 0), 17);
    EXPECT_EQ(answer("n", 21, 0), 0);

    run("setAttr n.param0 3");
    code("n", 7);
    EXPECT_EQ(param2("n"), "AI");
    run("setAttr n.param2 -type \"string\" \"OO\"");
    code("n", 8);
    EXPECT_STREQ(n.GetTarget(3)->GetName(), "OO");

    // A+B is past the end for every check; the name codes answer "error".
    for (int c : {7, 8}) {
        s.clearJournal();
        run("setAttr n.param0 17");
        code("n", c);
        EXPECT_EQ(param2("n"), "error");
        EXPECT_TRUE(sawError("MorvekNode2: there is no target with this index"));
    }
    s.clearJournal();
    EXPECT_EQ(answer("n", 15, 17), 0);
    EXPECT_TRUE(sawError("MorvekNode2: there is no target with such index"));
    EXPECT_EQ(answer("n", 24, 17), 1);
    EXPECT_EQ(answer("n", 24, -1), 1);
    EXPECT_EQ(answer("n", 24, 3), 1);
}

// Outside a session an empty work area stored into an empty target leaves a zero target, which
// counts as holding deltas; a NEUTRAL without deltas stops the code with its warning.
TEST_F(TargetCodes, StoringIntoAnEmptyTargetLeavesOneZeroDelta) {
    MorvekNode2& n = ready("n");
    EXPECT_EQ(answer("n", 24, 5), 1);
    answer("n", 9, 5);
    EXPECT_EQ(answer("n", 24, 5), 0);
    const DorvantaSDK::KMorphTarget* t = n.GetTarget(5);
    ASSERT_EQ(t->GetDeltas().size(), 1u);
    EXPECT_EQ(t->GetDeltaMap()[0], 0);
    EXPECT_EQ(t->GetDeltas()[0], DorvantaSDK::KPoint3());
    EXPECT_TRUE(t->HasColorDeltas());
    EXPECT_NE(t->GetBaseVerts(), nullptr);

    MorvekNode2& m = bound("m");   // its NEUTRAL is empty
    s.clearJournal();
    answer("m", 9, 5);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: you need to create NEUTRAL first."));
    EXPECT_FALSE(m.GetTarget(5)->HasDeltas());
}

TEST_F(TargetCodes, MinusOneHundredSilencesWritingAndImportingSwatches) {
    ready("n");
    s.clearJournal();
    answer("n", 14, -100);
    answer("n", 16, -100);
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    EXPECT_TRUE(s.lines(Line::kWarning).empty());
}

// Keying makes a phoneme track when there is none; a second key within one tick of the first
// re-points it instead of adding another; the sub-track curve holds the keys.
TEST_F(TargetCodes, KeyingRePointsAKeyWithinOneTick) {
    MorvekNode2& n = ready("n");
    if (!n.getControlCollection()) *n.ControlsRef() = new MorvekControlCollection(&n);
    for (int i : {2, 4}) {
        n.GetTarget(i)->ResetDeltaStore(9);
        n.GetTarget(i)->AppendDelta(0, DorvantaSDK::KPoint3(0, 1, 0));
    }
    s.clearJournal();
    EXPECT_EQ(answer("n", 11, 3), 3);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Can not create keyframe for an empty target."));
    EXPECT_EQ(n.getControlCollection()->GetCount(), 0);

    run("setAttr n.param1 12");   // frames at 24 per second: 0.5 s, 2000 ticks
    answer("n", 11, 2);
    DorvantaSDK::KControlCollection* tracks = n.getControlCollection();
    ASSERT_EQ(tracks->GetCount(), 1);
    DorvantaSDK::KMorphControl2* track = tracks->GetControl(0);
    EXPECT_EQ(track->GetType(), DorvantaSDK::eTrackPhonemes);
    EXPECT_EQ(tracks->GetActive(), 0);
    ASSERT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetFirst()->GetTime(), 2000);
    EXPECT_EQ(track->GetFirst()->GetValue(), 2);

    run("setAttr n.param1 12.0048");   // 2000.8 ticks: the same key
    answer("n", 11, 4);
    ASSERT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetFirst()->GetValue(), 4);
    run("setAttr n.param1 24");
    answer("n", 11, 2);
    EXPECT_EQ(track->GetCount(), 2);
    EXPECT_EQ(run("connectionInfo -isDestination \"n.subTracks[0]\""), "1");

    // The joint-posing flag of the active phoneme track.
    EXPECT_EQ(answer("n", 27, 0), 1);
    EXPECT_EQ(answer("n", 25, 0), 0);
    answer("n", 26, 1);
    EXPECT_EQ(answer("n", 25, 0), 1);
    EXPECT_TRUE(track->GetJointFlag());
}

// Code 22 gives the new target index A+B; each follower adds its own, bakes its tweaks and
// stores its work area into the target of that same index.
TEST_F(TargetCodes, AnExtraTargetReachesTheFollowers) {
    MorvekNode2& lead = ready("lead");
    MorvekNode2& f = ready("f");
    run("connectAttr lead.followers f.lead");
    code("lead", 22);
    ASSERT_EQ(lead.GetTargetCount(), 18);
    EXPECT_STREQ(lead.GetTarget(17)->GetName(), "ext 0");
    ASSERT_EQ(f.GetTargetCount(), 18);
    EXPECT_EQ(answer("f", 24, 17), 0);   // stored from its work area: one zero delta
    EXPECT_EQ(answer("lead", 24, 17), 1);

    answer("lead", 23, 17);
    EXPECT_EQ(lead.GetTargetCount(), 17);
    s.clearJournal();
    answer("lead", 23, 17);
    EXPECT_TRUE(sawError("MorvekNode2: there is no target with such index."));
}

// A target from the "v" records of an OBJ file: one position per vertex of the active level sets
// it; a file with another count leaves the target as it was.
TEST_F(TargetCodes, ATargetFromAnObjFile) {
    MorvekNode2& n = ready("n");
    DorvantaSDK::KSubdivMesh* mesh = n.GetSubdivMesh();
    const int count = mesh->GetLevelVertCount(0);
    auto objText = [&](int vertices) {
        std::string text = "# shape\no plane\n";
        for (int i = 0; i < vertices; ++i) {
            const DorvantaSDK::KPoint3* p = mesh->GetLevelVert(i, 0);
            text += "v " + std::to_string(p->x) + " " + std::to_string(p->y + (i == 4 ? 0.5f : 0.0f)) + " " +
                    std::to_string(p->z) + "\n";
        }
        return text + "f 1 2 3\n";
    };
    const std::string good = shelltest::tempDir() + "/raised.obj", bad = shelltest::tempDir() + "/short.obj";
    writeFile(good, [&] { std::string t = objText(count); return Bytes(t.begin(), t.end()); }());
    writeFile(bad, [&] { std::string t = objText(count - 1); return Bytes(t.begin(), t.end()); }());

    run("setAttr n.param0 5");
    code("n", 17, good);
    const DorvantaSDK::KMorphTarget* t = n.GetTarget(5);
    ASSERT_TRUE(t->HasDeltas());
    // Stored as a target from a mesh is: in tangent space, where the plane's normal (+y) is the
    // third component.
    EXPECT_NEAR(t->GetDelta(4).x, 0.0f, 1e-5f);
    EXPECT_NEAR(t->GetDelta(4).y, 0.0f, 1e-5f);
    EXPECT_NEAR(t->GetDelta(4).z, 0.5f, 1e-5f);

    // A file one vertex short, or none at all, is refused in words, the write that sent it fails,
    // and the target keeps what it held.
    n.GetTarget(6)->ResetDeltaStore(count);
    n.GetTarget(6)->AppendDelta(2, DorvantaSDK::KPoint3(1, 0, 0));
    const std::string none = shelltest::tempDir() + "/none.obj";
    const std::pair<std::string, std::string> refused[] = {
        {bad, "it holds " + std::to_string(count - 1) + " vertices, the mesh " + std::to_string(count) + "."},
        {none, "it can not be opened."}};
    for (const auto& [path, why] : refused) {
        run("setAttr n.param0 6; setAttr n.param2 -type \"string\" \"" + path + "\"; setAttr n.commnad 17");
        s.clearJournal();
        EXPECT_FALSE(s.mel("setAttr n.execute 1")) << path;
        EXPECT_TRUE(sawError("MorvekNode2: can not import the OBJ file " + path + ": " + why)) << s.lastError();
        ASSERT_EQ(n.GetTarget(6)->GetDeltas().size(), 1u);
        EXPECT_EQ(n.GetTarget(6)->GetDelta(2).x, 1.0f);
    }
}
