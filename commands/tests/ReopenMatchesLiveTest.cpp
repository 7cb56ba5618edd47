// A scene saved and opened again (in either form, in a fresh scene of the same session) shows what
// the live scene showed when it was saved, and plays every frame as the live one did, on both node
// kinds (a legacy node's scene opens converted to a sculpt node). The table's rows build a small
// keyed sphere (targets 1 and 2, each one raised vertex, the NEUTRAL keyed at frame 0 and target 1
// at frame 12), run what a user runs at frame 12 (a mix track weighed, loads, a clear, a negate),
// read the frame shown and frames 0, 6, 12 and 24, and read them again after each reopen. Beside
// the table: the settings a user changed, a load's undo and a refused load, a picture shown with
// the tool up, and a legacy scene saved in a sculpt session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    // Run on the new node. A new sculpt node's NEUTRAL is empty, and while it is the node keys no
    // NEUTRAL and stores no target (each warns and changes nothing): the NEUTRAL is made first.
    const char* setUp;
    const char* importTarget;
    const char* key;
    const char* keyNeutral;
    const char* loadTarget;
    const char* makeMix;   // a mix target from the work area holding target $i; the work area emptied
    const char* blendMix;  // mix target $i weighed $w on its track without keys
    const char* loadNeutral;
    const char* clear;
    const char* negate;
    const char* store;   // the work area stored as target $i
    // No command writes the weight: the test writes the curve's value as a slider does first.
    bool weighCurve = false;
    // A load of a target the node does not hold.
    const char* loadMissing = "select -r $n; MorvekTarget -d 99;";
};

const Kind kSculpt{
    "sculpt node",
    "Morvek -create -node head",
    "pointPosition head.vtx[0]; select -r $n; MorvekNeutral -l 0;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "select -r $n; MorvekTarget -keyframe $i $f;",
    "select -r $n; MorvekNeutral -keyframe $f;",
    "select -r $n; MorvekTarget -d $i;",
    "select -r $n; MorvekTarget -d $i; setAttr $n.mixTargComp 0; MorvekMixTarget -nt; MorvekTarget -d 5;",
    "select -r $n; MorvekMixTarget -b $i $w;",
    "select -r $n; MorvekTarget -ln;",
    "select -r $n; Morvek -zerowork;",
    "setAttr $n.commnad 107; setAttr $n.execute 1;",
    "select -r $n; MorvekTarget -load $i;",
};

const Kind kLegacy{
    "legacy node",
    "MorvekNew -geometry head -isdeformer",
    "connectAttr -f time1.outTime $n.inTime; select -cl; pointPosition head.vtx[0]; setAttr $n.commnad 170;"
    "setAttr $n.execute 1;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16;"
    "setAttr $n.execute 1; disconnectAttr $m.outputGeometry[0] $n.param2;",
    "setAttr $n.param0 $i; setAttr $n.param1 $f; setAttr $n.commnad 11; setAttr $n.execute 1;",
    "setAttr $n.param1 $f; setAttr $n.commnad 173; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 10; setAttr $n.execute 1; setAttr $n.mixTargComp 0;"
    "setAttr $n.commnad 204; setAttr $n.execute 1; setAttr $n.param0 5; setAttr $n.commnad 10; setAttr $n.execute 1;",
    // The slider writes the curve's value (weighCurve); the code has the node remember it.
    "setAttr $n.param0 $i; setAttr $n.commnad 222; setAttr $n.execute 1;",
    "setAttr $n.param0 0; setAttr $n.commnad 172; setAttr $n.execute 1;",
    "setAttr $n.commnad 101; setAttr $n.execute 1;",
    "setAttr $n.commnad 102; setAttr $n.execute 1;",
    "setAttr $n.param0 $i; setAttr $n.commnad 9; setAttr $n.execute 1;",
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
        s.clearJournal();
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
        EXPECT_EQ(s.lines(reze::testing::Line::kWarning), std::vector<std::string>{}) << "building on the " << kind->name;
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

void loadTarget2(ReopenMatchesLive& t) { t.run(t.with(t.kind->loadTarget, 2)); }
void loadNeutral(ReopenMatchesLive& t) { t.run(t.kind->loadNeutral); }
void clearWork(ReopenMatchesLive& t) { t.run(t.kind->clear); }
void negateWork(ReopenMatchesLive& t) { t.run(t.kind->negate); }
void loadThenStore(ReopenMatchesLive& t) { t.run(t.with(t.kind->loadTarget, 2) + t.with(t.kind->store, 3)); }

const Row kRows[] = {
    // At keyed frame 12, where the tracks play target 1: the frame shown shows what was loaded.
    {"target 2 loaded", loadTarget2},
    {"the NEUTRAL loaded", loadNeutral},
    {"the work area cleared", clearWork},
    {"the work area negated", negateWork},
    {"target 2 loaded and stored as target 3", loadThenStore},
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


// A load at a keyed frame stays what the frame shows: the undo of a store made from it shows it
// again, and the time change after that has the tracks replace it without a warning and without
// an undo entry, so that the redo of the store is still there. A refused load changes nothing:
// after one, the loaded work is still what the save keeps and the frame shown shows.
TEST_F(ReopenMatchesLive, ALoadAtAKeyedFrameOutlivesAStoreUndoneAndARefusedLoad) {
    kind = &kSculpt;
    build();
    run(with(kind->loadTarget, 2));
    const std::vector<MPoint> loaded = points();
    run(with(kind->store, 1));
    run("undo");
    size_t v = 0;
    EXPECT_LT(playtest::apart(points(), loaded, v), 1e-4) << "the store undone, vertex " << v;
    s.clearJournal();
    run("currentTime 6; currentTime 12;");
    for (const auto& line : s.journal()) EXPECT_EQ(line.text.find("replace"), std::string::npos) << line.text;
    EXPECT_GT(playtest::apart(points(), loaded, v), 1e-3) << "the tracks play target 1 at frame 12";
    run("redo");
    run("currentTime 6; currentTime 12;");
    EXPECT_LT(playtest::apart(points(), loaded, v), 1e-4) << "the store redone: target 1 plays target 2's shape, vertex " << v;
    // Frame 6 plays the way from the NEUTRAL to the stored target, and frame 12 the stored target
    // again, whether or not the output was pulled in between.
    run("currentTime 6;");
    EXPECT_GT(playtest::apart(points(), loaded, v), 1e-3) << "frame 6 is on the way to target 1";
    run("currentTime 12;");
    EXPECT_LT(playtest::apart(points(), loaded, v), 1e-4) << "back at frame 12, vertex " << v;
    for (const Kind* k : kKinds) {
        kind = k;
        SCOPED_TRACE(k->name);
        build();
        run(with(k->loadTarget, 2));
        const std::vector<MPoint> shown = points();
        s.clearJournal();
        s.mel(playtest::onNode(k->loadMissing, n));
        bool refused = false;
        for (const auto& line : s.journal())
            refused = refused || line.text.find("there is no target with such index") != std::string::npos;
        EXPECT_TRUE(refused);
        EXPECT_LT(playtest::apart(points(), shown, v), 1e-6) << "vertex " << v;
        save();
        for (const char* form : {".rzb", ".rza"}) {
            open(form);
            EXPECT_LT(playtest::apart(points(), shown, v), 1e-4) << "reopened from " << form << ", vertex " << v;
        }
    }
}

// A load's work belongs to the frame it was made at. Where the frame changes before anything shows
// the load, the frame shown plays the tracks: live, and in the scene saved with the load when it is
// first looked at at another frame than the one it was saved at.
TEST_F(ReopenMatchesLive, ALoadsWorkFirstShownAtAnotherFrameGivesWayToTheTracks) {
    for (const Kind* k : kKinds) {
        kind = k;
        SCOPED_TRACE(k->name);
        build();
        run("currentTime 0");
        const std::vector<MPoint> tracks0 = points();
        run("currentTime 12");
        const std::vector<MPoint> tracks12 = points();
        run(with(k->loadTarget, 2));
        run("currentTime 0");
        size_t v = 0;
        EXPECT_LT(playtest::apart(points(), tracks0, v), 1e-4) << "live, vertex " << v;
        run("currentTime 12");
        run(with(k->loadTarget, 2));
        const std::vector<MPoint> loaded = points();
        ASSERT_GT(playtest::apart(loaded, tracks12, v), 1e-3);
        save();
        for (const char* form : {".rzb", ".rza"}) {
            open(form);
            run("currentTime 0");
            EXPECT_LT(playtest::apart(points(), tracks0, v), 1e-4) << "reopened from " << form << ", vertex " << v;
            run("currentTime 12");
            EXPECT_LT(playtest::apart(points(), tracks12, v), 1e-4) << "reopened from " << form << ", vertex " << v;
        }
    }
}

// A scene saved with the sculpt tool up and reference picture 0 shown opens as one saved with the
// tool put down: no picture is shown, and the first click on picture 0 shows it with its locator.
TEST_F(ReopenMatchesLive, APictureShownWithTheToolUpOpensAsWithTheToolDown) {
    kind = &kSculpt;
    build();
    const char* root = std::getenv("DORVANTA_SOURCE_DIR");
    const std::string picture = std::string(root ? root : ".") + "/resources/patterns/mvpat_ring.png";
    run("select -r head; MorvekSculpt -mode 1;");
    const std::string ctx = run("currentCtx");
    const std::string tool = " " + ctx + ";";
    run("MorvekToolContext -e -ril 0 \"" + picture + "\"" + tool + "MorvekToolContext -e -rit 0" + tool);
    ASSERT_EQ(run("MorvekToolContext -q -rit" + tool), "0");
    save();
    run("setToolTo selectSuperContext;");
    for (const char* form : {".rzb", ".rza"}) {
        SCOPED_TRACE(form);
        open(form);
        run("select -r head; MorvekSculpt -mode 1;");
        const std::string up = " " + run("currentCtx") + ";";
        EXPECT_EQ(run("MorvekToolContext -q -rit" + up), "-1");
        run("MorvekToolContext -e -rit 0" + up);
        EXPECT_EQ(run("MorvekToolContext -q -rit" + up), "0");
        EXPECT_EQ(run("size(`ls -type morvekRefImage`)"), "1");
        run("setToolTo selectSuperContext;");
    }
}

// A legacy scene saved while its node is sculpting opens as one saved after the session: the mesh
// is shown, and no surface shape of the session is left to draw nothing with errors.
TEST_F(ReopenMatchesLive, ALegacySceneSavedSculptingOpensWithItsMeshShown) {
    kind = &kLegacy;
    build();
    run("setAttr $n.sculptMode 0; setAttr $n.commnad 0; setAttr $n.execute 1;");
    ASSERT_EQ(run("getAttr headShape.visibility"), "0");
    save();
    run("setAttr $n.commnad 1; setAttr $n.execute 1;");
    for (const char* form : {".rzb", ".rza"}) {
        SCOPED_TRACE(form);
        open(form);
        EXPECT_EQ(run("getAttr headShape.visibility"), "1");
        EXPECT_EQ(run("size(`ls -type MorvekSurface`)"), "0");
        s.clearJournal();
        run("setAttr persp.translate 0 0 3.6; writeViewImage \"" + shelltest::tempDir() + "/reopen_session.png\";");
        for (const auto& line : s.journal()) EXPECT_NE(line.kind, reze::testing::Line::kError) << line.text;
    }
    std::remove((shelltest::tempDir() + "/reopen_session.png").c_str());
}
