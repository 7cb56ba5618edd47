// A scene saved and opened again (in either form, in a fresh scene of the same session) shows what
// the live scene showed when it was saved, and plays every frame as the live one did, on both node
// kinds (a legacy node's scene opens converted to a sculpt node). Each row builds a small keyed
// sphere (targets 1 and 2, each one raised vertex, the NEUTRAL keyed at frame 0 and target 1 at
// frame 12), runs what a user runs at frame 12, reads the frame shown and frames 0, 6, 12 and 24,
// and reads them again after each reopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MSelectionList.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// How a node kind is made and driven: MEL with "$n" naming the node, "$m" a shape's tweak node,
// "$i" an index, "$f" a frame, "$w" a weight.
struct Kind {
    const char* name;
    const char* create;
    const char* setUp;
    const char* importTarget;
    const char* key;
    const char* keyNeutral;
    const char* loadTarget;
    const char* makeMix;   // a mix target from the work area holding target $i; the work area emptied
    const char* blendMix;  // mix target $i weighed $w on its track without keys
    // Group 0 with member 0 made from the work area holding target $i; the work area emptied.
    const char* makeGroup;
    // No command writes the weight: the test writes the curve's value as a slider does first.
    bool weighCurve = false;
    // A load of a target the node does not hold.
    const char* loadMissing = "select -r $n; MorvekTarget -d 99;";
};

const Kind kSculpt{
    "sculpt node",
    "Morvek -create -node head",
    "",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "select -r $n; MorvekTarget -keyframe $i $f;",
    "select -r $n; MorvekNeutral -keyframe $f;",
    "select -r $n; MorvekTarget -d $i;",
    "select -r $n; MorvekTarget -d $i; setAttr $n.mixTargComp 0; MorvekMixTarget -nt; MorvekTarget -d 5;",
    "select -r $n; MorvekMixTarget -b $i $w;",
    "select -r $n; MorvekGroups -ng; MorvekTarget -d $i; MorvekGroups -lo 0 0; MorvekTarget -d 5;",
};

const Kind kLegacy{
    "legacy node",
    "MorvekNew -geometry head -isdeformer",
    "connectAttr -f time1.outTime $n.inTime; select -cl;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "setAttr $n.param0 $i; setAttr $n.param1 $f; setAttr $n.commnad 11; setAttr $n.execute 1;",
    "setAttr $n.param1 $f; setAttr $n.commnad 173; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1; setAttr $n.mixTargComp 0;"
    "setAttr $n.commnad 204; setAttr $n.execute 1; setAttr $n.param0 5; setAttr $n.commnad 10; setAttr $n.execute 1;",
    // The slider writes the curve's value (weighCurve); the code has the node remember it.
    "setAttr $n.param0 $i; setAttr $n.commnad 222; setAttr $n.execute 1;",
    "setAttr $n.commnad 46; setAttr $n.execute0 1; setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1;"
    "setAttr $n.param0 0; setAttr $n.param1 0; setAttr $n.commnad 49; setAttr $n.execute 1;"
    "setAttr $n.param0 5; setAttr $n.commnad 10; setAttr $n.execute 1;",
    true,
    "setAttr $n.param0 99; setAttr $n.commnad 10; setAttr $n.execute 1;",
};

const Kind* const kKinds[] = {&kSculpt, &kLegacy};

using playtest::replaced;

const std::vector<int> kFrames{0, 6, 12, 24};

struct ReopenMatchesLive : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    const Kind* kind = nullptr;

    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, playtest::onNode(mel, n)); }
    std::string with(const char* mel, int i) { return replaced(mel, "$i", std::to_string(i)); }
    std::vector<MPoint> points() { return playtest::pulledPoints(s, "head"); }
    // A new scene: the sphere and the kind's node, targets 1 and 2 (vertices 10 and 20 raised), the
    // NEUTRAL keyed at frame 0 and target 1 at frame 12; shown at frame 12.
    void build() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run(kind->create);
        ASSERT_FALSE(n.empty());
        run(kind->setUp);
        points();
        for (auto [index, vertex] : {std::pair{1, 10}, std::pair{2, 20}})
            run(playtest::raisedShape(vertex) + replaced(with(kind->importTarget, index), "$m", "raise" + std::to_string(vertex)));
        run(replaced(kind->keyNeutral, "$f", "0"));
        run(replaced(with(kind->key, 1), "$f", "12"));
        run("currentTime 12");
        points();
    }
    std::string file(const char* form) { return shelltest::tempDir() + "/reopen_matches_live" + form; }
    // The scene as it stands saved in both forms.
    void save() {
        for (const char* form : {".rzb", ".rza"})
            run("file -rename \"" + file(form) + "\"; file -save" + (form[2] == 'a' ? " -type \"rezeAscii\"" : ""));
    }
    // The scene saved in `form` opened; the node found again (a legacy node opens converted under
    // a new name).
    void open(const char* form) {
        run("file -f -open \"" + file(form) + "\"");
        std::remove(file(form).c_str());
        n = run("string $all[] = `ls -type MorvekND`; $all[0]");
    }
    // The frame shown, then each frame played.
    std::vector<std::vector<MPoint>> play() {
        std::vector<std::vector<MPoint>> out{points()};
        for (int f : kFrames) {
            run("currentTime " + std::to_string(f));
            out.push_back(points());
        }
        return out;
    }
    void expectSame(const std::vector<std::vector<MPoint>>& got, const std::vector<std::vector<MPoint>>& want,
                    const std::string& when) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string what = i == 0 ? "the frame shown" : "frame " + std::to_string(kFrames[i - 1]);
            ASSERT_EQ(got[i].size(), want[i].size()) << when << ", " << what;
            size_t v = 0;
            EXPECT_LT(playtest::apart(got[i], want[i], v), 1e-4) << when << ", " << what << ", vertex " << v;
        }
    }
};

// One row: what the user runs at frame 12 on the built scene.
struct Row {
    const char* name;
    void (*op)(ReopenMatchesLive&);
};

// Mix target 0 (target 2's shape) weighed 0.5 on its track without keys; frame 12 played again.
void mixWeighed(ReopenMatchesLive& t) {
    t.run(t.with(t.kind->makeMix, 2));
    t.run("currentTime 0; pointPosition head.vtx[0]; currentTime 12");
    if (t.kind->weighCurve) {
        MSelectionList sel;
        MPlug curve;
        const std::string source = t.run("connectionInfo -sfd $n.mixTracks[0]");
        ASSERT_TRUE(sel.add(source.c_str()) && sel.getPlug(0, curve)) << source;
        curve.setValue(0.5f);
    }
    t.run(replaced(t.with(t.kind->blendMix, 0), "$w", "0.5"));
}

const Row kRows[] = {
    {"a mix track without keys weighed", mixWeighed},
};

}  // namespace

TEST_F(ReopenMatchesLive, EveryRowOnBothKindsPlaysAsLiveAfterEachReopen) {
    for (const Kind* k : kKinds) {
        kind = k;
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(k->name) + ": " + row.name);
            build();
            row.op(*this);
            save();
            const std::vector<std::vector<MPoint>> live = play();
            for (const char* form : {".rzb", ".rza"}) {
                open(form);
                expectSame(play(), live, std::string("reopened from ") + form);
            }
        }
    }
}

// The settings a user changed come back with the scene on both kinds (a legacy node's carried into
// the sculpt node its scene opens as): the pose weights' blur iterations, the multi-mesh switch,
// and the mix-target and group switches set off.
TEST_F(ReopenMatchesLive, ChangedSettingsComeBack) {
    const char* const settings[] = {"poseWeightsBlurIter", "multiSculpt", "mixTargComp", "mixTracksOn", "groupAnimOn"};
    const std::string want = "7 1 0 0 0";
    for (const Kind* k : kKinds) {
        kind = k;
        SCOPED_TRACE(k->name);
        build();
        run(k == &kSculpt ? "select -r $n; MorvekPose -uw 7; MorvekFollow -m 1 $n;"
                          : "setAttr $n.poseWeightsBlurIter 7; setAttr $n.multiSculpt 1;");
        run("setAttr $n.mixTargComp 0; setAttr $n.mixTracksOn 0; setAttr $n.groupAnimOn 0");
        auto read = [&] {
            std::string got;
            for (const char* setting : settings) got += (got.empty() ? "" : " ") + run("getAttr $n." + std::string(setting));
            return got;
        };
        ASSERT_EQ(read(), want);
        save();
        for (const char* form : {".rzb", ".rza"}) {
            open(form);
            EXPECT_EQ(read(), want) << "reopened from " << form;
        }
    }
}

