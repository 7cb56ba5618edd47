// The legacy node's NEUTRAL codes: the refusals and the switch of neutralizing, folding the NEUTRAL
// into the targets, keying it, importing it from an OBJ file, and the errors of a node without one.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <reze/MFnAnimCurve.h>
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackType.h"
#include "core/engine/KMeshObject.h"
#include "nodes/legacy/tests/TargetCodesFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

const char* const kUntick = "checkBoxGrp -e -v1 false mvNeutralizeCbx";

struct NeutralCodes : TargetCodes {
    void SetUp() override {
        TargetCodes::SetUp();
        plane();
        s.clearJournal();
    }
    bool neutralizing() { return run("getAttr n.neutralize") == "1"; }
};

}  // namespace

// Switching on with an empty NEUTRAL, then without its skin, is refused: the box is unticked, the
// warning shown and "neutralize" stays off. With the skin it switches on and off again.
TEST_F(NeutralCodes, NeutralizeRefusalsAndSwitch) {
    answer(169, 1);
    EXPECT_EQ(s.lines(Line::kWarning), std::vector<std::string>{"Morvek: can't neutralize. Create NUTRAL first."});
    EXPECT_EQ(count(Line::kMel, kUntick), 1);
    EXPECT_FALSE(neutralizing());

    DorvantaSDK::KMorphTarget* neutral = n->GetNeutralTarget();
    setDeltas(neutral, {{4, KPoint3(0, 0.5f, 0)}});
    if (!neutral->GetBaseVerts()) {
        s.clearJournal();
        answer(169, 1);
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can't neutralize - no neutral skin."));
        EXPECT_FALSE(neutralizing());
        int restCount = 0;
        const KPoint3* rest = n->GetMeshObject()->GetRestVerts(restCount);
        ASSERT_NE(rest, nullptr);
        neutral->SetBaseVerts(rest, restCount);
    }
    s.clearJournal();
    answer(169, 1);
    EXPECT_TRUE(s.lines(Line::kWarning).empty()) << s.lines(Line::kWarning)[0];
    EXPECT_EQ(count(Line::kMel, kUntick), 0);
    EXPECT_TRUE(neutralizing());
    answer(169, 0);
    EXPECT_FALSE(neutralizing());
    EXPECT_EQ(n->NeutralBasesRef(), nullptr);
}

// Folding with param0 0 moves the NEUTRAL into every target holding deltas; with 1 the targets keep
// their deltas. Either way the NEUTRAL ends empty; folding an empty NEUTRAL only says so.
TEST_F(NeutralCodes, FoldIntoTargets) {
    struct Case {
        int keep;
        KPoint3 expected;
    } cases[] = {{0, KPoint3(1.0f, 0.5f, 0)}, {1, KPoint3(1.0f, 0, 0)}};
    for (const Case& c : cases) {
        DorvantaSDK::KMorphTarget* target = n->GetTarget(0);
        DorvantaSDK::KMorphTarget* untouched = n->GetTarget(1);
        setDeltas(target, {{4, KPoint3(1.0f, 0, 0)}});
        setDeltas(n->GetNeutralTarget(), {{4, KPoint3(0, 0.5f, 0)}});
        answer(175, c.keep);
        expectNear(deltaOf(target, 4), c.expected);
        EXPECT_FALSE(untouched->HasDeltas()) << c.keep;
        EXPECT_FALSE(n->GetNeutralTarget()->HasDeltas()) << c.keep;
        EXPECT_EQ(answer(181, 0), 1);
    }
    s.clearJournal();
    answer(175, 0);
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekNode: NEUTRAL is empty already."));
    expectNear(deltaOf(n->GetTarget(0), 4), KPoint3(1.0f, 0, 0));
}

// A node without phoneme tracks gets one, active, keyed -1 (the NEUTRAL) at the operand's time, on
// its track and its "subTracks" curve. An empty NEUTRAL cannot be keyed.
TEST_F(NeutralCodes, NeutralKeyOnANewPhonemeTrack) {
    code(173);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: Can not create keyframe for an empty neutral target."));
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    EXPECT_EQ(tracks->GetCount(), 0);

    setDeltas(n->GetNeutralTarget(), {{4, KPoint3(0, 0.5f, 0)}});
    run("setAttr n.param1 12");
    code(173);
    ASSERT_EQ(tracks->GetCount(), 1);
    EXPECT_EQ(tracks->GetControl(0)->GetType(), DorvantaSDK::eTrackPhonemes);
    EXPECT_EQ(tracks->GetActive(), 0);
    DorvantaSDK::KMorphKey* key = tracks->GetControl(0)->FirstKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetValue(), -1);
    EXPECT_EQ(key->GetTime(), static_cast<int>(MTime(12.0, MTime::uiUnit()).as(MTime::kSeconds) * 4000.0));
    MFnAnimCurve curve(n->plug(MorvekLegacyAttr::aSubTracks).elementByLogicalIndex(0));
    ASSERT_EQ(curve.numKeys(), 1u);
    EXPECT_DOUBLE_EQ(curve.value(0), -1.0);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// An OBJ file with one position per vertex sets the NEUTRAL; a missing file, a pipe, a device, a
// folder, a file of another mesh and a vertex that is not a finite point are refused in words,
// fail the write that sent them and change nothing.
TEST_F(NeutralCodes, ImportFromObjFile) {
    setDeltas(n->GetNeutralTarget(), {{2, KPoint3(0, 0, 0.3f)}});
    const MPointArray p = points("nPlaneShape");
    auto write = [&](const std::string& name, int badVertex, const char* bad) {
        const std::string path = shelltest::tempDir() + "/" + name;
        std::ofstream obj(path);
        for (unsigned int v = 0; v < p.length(); ++v) {
            if (int(v) == badVertex) obj << "v " << bad << " 0 0\n";
            else obj << "v " << p[v].x << " " << p[v].y + (v == 4 ? 0.25 : 0.0) << " " << p[v].z << "\n";
        }
        return path;
    };
    const std::string fifo = shelltest::tempDir() + "/neutral-obj-neutral.fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string cut = shelltest::tempDir() + "/neutral-obj-short.obj";
    {
        std::ofstream obj(cut);
        for (unsigned int v = 1; v < p.length(); ++v) obj << "v 0 0 0\n";
    }
    const std::pair<std::string, std::string> refused[] = {
        {shelltest::tempDir() + "/neutral-obj-no-such-file.obj", "it can not be opened."},
        {fifo, "it is not a regular file."},
        {"/dev/zero", "it is not a regular file."},
        {shelltest::tempDir(), "it is not a regular file."},
        {cut, "it holds " + std::to_string(p.length() - 1) + " vertices, the mesh " + std::to_string(p.length()) + "."},
        {write("neutral-obj-nan.obj", 5, "nan"), "the vertex on line 6 is not a finite point."},
        {write("neutral-obj-big.obj", 0, "1e39"), "the vertex on line 1 is not a finite point."},
    };
    for (const auto& [path, words] : refused) {
        setParam2(path);
        run("setAttr n.commnad 179");
        s.clearJournal();
        EXPECT_FALSE(s.mel("setAttr n.execute 1")) << path;
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not import the OBJ file " + path + ": " + words))
            << s.lastError();
        expectNear(deltaOf(n->GetNeutralTarget(), 2), KPoint3(0, 0, 0.3f));
    }
    for (const std::string& made : {fifo, cut, refused[5].first, refused[6].first}) std::remove(made.c_str());

    const std::string path = write("neutral-obj-neutral.obj", -1, "");
    setParam2(path);
    code(179);
    // Loaded into the work area (object space), the NEUTRAL is the file's shape.
    code(172);
    expectNear(n->GetDeltaMesh()->GetGlobalVert(4), KPoint3(0, 0.25f, 0));
    expectNear(n->GetDeltaMesh()->GetGlobalVert(2), KPoint3(0, 0, 0));
    std::remove(path.c_str());
}

// Without a NEUTRAL each code that needs one reports it; the emptiness answer is 1.
TEST_F(NeutralCodes, NodeWithoutNeutral) {
    delete n->GetNeutralTarget();
    *n->NeutralTargetRef() = nullptr;
    struct Case {
        int code;
        const char* error;
    } cases[] = {{174, "MorvekNode: null neutral."}, {177, "MorvekNode: null neutral."},
                 {180, "MorvekNode: null neutral."}, {178, "MorvekNode: null neutral."},
                 {179, "MorvekNode: null netural."},  {172, "MorvekNode: null target\n"},
                 {170, "MorvekNode: null target."}};
    for (const Case& c : cases) {
        s.clearJournal();
        code(c.code);
        EXPECT_TRUE(s.saw(Line::kError, c.error)) << c.code;
    }
    EXPECT_EQ(answer(181, 0), 1);
}

// Inside a sculpt session without a display cache, switching neutralizing off refreshes what there
// is and marks the display changed, without touching a cache that is not there.
TEST_F(NeutralCodes, NeutralizeOffWhileSculptingWithoutDisplayCache) {
    ASSERT_EQ(n->GetDisplayCache(), nullptr);
    n->SculptingRef() = true;
    n->SetDisplayChanged(false);
    answer(169, 0);
    EXPECT_TRUE(n->DisplayChangedRef());
    n->SculptingRef() = false;
    EXPECT_FALSE(neutralizing());
}
