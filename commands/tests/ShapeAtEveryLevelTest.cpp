// The shape a node shows is what its content computes for the user's input, at every output level,
// live and after a reopen, and the same on both node kinds where they share an operation.
// TwinSpheres: a sphere "ball" reaches node "n" through tweak node "tw"; a twin sphere reaches node
// "r" with the same offsets made in a mesh of its own ("mid", past which no bake looks), so that "r"
// shows, without any bake, what "n" must show once it took the tweaks in. BothKinds: one scene built
// on a sculpt node and on a legacy node, an operation both share run on each, and the two compared.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/MorvekNode2.h"

namespace {

using commandtest::uiStubs;
using DorvantaSDK::KPoint3;
using DorvantaSDK::KSubdivMesh;

struct TwinSpheres : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(uiStubs());
        run("polySphere -n ball -r 1 -sx 8 -sy 6; createNode tweak -n tw; createNode MorvekND -n n;"
            "createNode mesh -n out; connectAttr ballShape.outMesh tw.input[0].inputGeometry;"
            "connectAttr tw.outputGeometry[0] n.inputGeom; connectAttr n.outputGeom out.inMesh;"
            "connectAttr time1.outTime n.inTime;"
            "polySphere -n twin -r 1 -sx 8 -sy 6; createNode tweak -n rtw; createNode mesh -n mid;"
            "createNode MorvekND -n r; createNode mesh -n refOut;"
            "connectAttr twinShape.outMesh rtw.input[0].inputGeometry; connectAttr rtw.outputGeometry[0] mid.inMesh;"
            "connectAttr mid.outMesh r.inputGeom; connectAttr r.outputGeom refOut.inMesh;"
            "connectAttr time1.outTime r.inTime");
        points("out");
        points("refOut");
    }
    std::vector<MPoint> points(const std::string& shape) { return playtest::shapePoints(s, shape); }
    // Both nodes one level up, shown at output level `level`.
    void addLevel() { run("select -r n; MorvekSubdivs -newsubdiv; select -r r; MorvekSubdivs -newsubdiv"); }
    void showLevel(int level) {
        run("setAttr n.numRenderSubdivLvls " + std::to_string(level) + "; setAttr r.numRenderSubdivLvls " +
            std::to_string(level));
    }
    // Offset (x, y, z) on vertex k: in "tw" for the node under test, in "rtw" for the twin.
    void tweak(int k, const std::string& xyz) {
        run("setAttr tw.vlist[0].vertex[" + std::to_string(k) + "] " + xyz + "; setAttr rtw.vlist[0].vertex[" +
            std::to_string(k) + "] " + xyz);
    }
    void bake() { run("setAttr n.commnad 132; setAttr n.execute 1"); }
    // How far the two outputs lie apart at their furthest vertex.
    double apart() {
        size_t at = 0;
        const std::vector<MPoint> a = points("out"), b = points("refOut");
        EXPECT_EQ(a.size(), b.size());
        return playtest::apart(a, b, at);
    }
    void reopen(const std::string& name) {
        const std::string file = shelltest::tempDir() + "/shape_every_level_" + name + ".rzb";
        run("file -rename \"" + file + "\"; file -save; file -f -open \"" + file + "\"");
    }
    MorvekNode2& node(const std::string& name) {
        return *static_cast<MorvekNode2*>(MFnDependencyNode(sculpttest::obj(name)).userNode());
    }
    // The base offsets of "n"'s work area as code 105 answers them (x y z w per vertex).
    std::vector<float> baseDelta() {
        run("setAttr n.commnad 105; setAttr n.execute 1");
        std::vector<std::string> p;
        EXPECT_TRUE(s.melArray("getAttr n.param2", p)) << s.lastError();
        std::vector<float> f;
        for (size_t i = 0; i < p.size(); ++i)
            if (i % 4 != 3) f.push_back(std::stof(p[i]));
        return f;
    }
};

// A tweak of 0.0001 on vertex 9 baked on a node with a level, shown at level 1, once moved 112
// base-delta components by up to 0.117, and after a reopen the sphere shrank. The bake takes in
// what the tweak moves and nothing else: the output is the twin's at both levels, live, at another
// time and reopened.
TEST_F(TwinSpheres, ABakeOnANodeWithALevelMovesOnlyWhatTheTweakMoved) {
    addLevel();
    showLevel(1);
    tweak(9, "0 0.0001 0");
    bake();
    EXPECT_EQ(run("getAttr tw.vlist[0].vertex[9].yVertex"), "0");
    int moved = 0;
    float most = 0;
    for (float c : baseDelta()) {
        moved += c != 0.0f;
        most = std::max(most, std::fabs(c));
    }
    EXPECT_LE(most, 1.0001e-4f);
    EXPECT_LT(moved, 12);
    EXPECT_LT(apart(), 1e-6);
    run("currentTime 5");
    EXPECT_LT(apart(), 1e-6);
    reopen("level");
    EXPECT_LT(apart(), 1e-6);
    showLevel(0);
    run("currentTime 7");
    EXPECT_LT(apart(), 1e-4);
}

// After a bake outside a session the output showed the bare input (no sculpt, no tweak) through
// time changes until a session opened and closed. The sculpt and the baked tweak stay shown.
TEST_F(TwinSpheres, ABakeOutsideASessionKeepsTheSculptShown) {
    for (const char* name : {"n", "r"}) node(name).GetDeltaMesh()->AddToGlobalVert(20, KPoint3(0.3f, 0, 0));
    showLevel(0);
    tweak(9, "0 0.5 0");
    bake();
    for (const char* time : {"3", "9", "0"}) {
        run(std::string("currentTime ") + time);
        const std::vector<MPoint> p = points("out");
        ASSERT_EQ(p.size(), 42u);
        EXPECT_NEAR(p[20].x, -0.7, 1e-5) << time;
        EXPECT_NEAR(p[9].y, 0.0, 1e-5) << time;
        EXPECT_LT(apart(), 1e-5) << time;
    }
    reopen("session");
    EXPECT_LT(apart(), 1e-5);
}

// A scene saved with a tweak not yet baked reopened with the tweak twice (vertex 9 at y 0.5 where
// it was saved at 0): the first evaluation baked it over an object already built from the tweaked
// input. It reopens as it was saved; on a node with a level, as the twin shows the tweak.
TEST_F(TwinSpheres, ASceneSavedWithAnUnbakedTweakReopensAsSaved) {
    tweak(9, "0 0.5 0");
    EXPECT_NEAR(points("out")[9].y, 0.0, 1e-5);
    reopen("unbaked");
    EXPECT_NEAR(points("out")[9].y, 0.0, 1e-5);
    EXPECT_EQ(run("getAttr tw.vlist[0].vertex[9].yVertex"), "0");
    run("currentTime 4");
    EXPECT_LT(apart(), 1e-5);

    run("setAttr tw.vlist[0].vertex[9] 0 0 0; setAttr rtw.vlist[0].vertex[9] 0 0 0");
    for (const char* name : {"n", "r"}) node(name).GetDeltaMesh()->ZeroAllLevels();
    addLevel();
    tweak(12, "0.25 0 0");
    reopen("unbaked_level");
    for (int level : {1, 0}) {
        showLevel(level);
        EXPECT_LT(apart(), 1e-5) << level;
    }
}

// One node kind, driven as its own panels and commands drive it: MEL with "$n" naming the node,
// "$m" a tweak node whose output is the shape handed over, "$i" an index, "$f" a frame, "$lead"
// the lead's name.
struct NodeKind {
    const char* name;
    const char* create;   // on the sphere "head" (a lead: on "leadHead"), answering the node's name
    const char* setUp;
    const char* addLevel;   // one level more, shown
    const char* importTarget;
    const char* importNeutral;
    const char* key;
    const char* keyNeutral;
    const char* clearNeutral0;
    const char* clearNeutral1;
    const char* neutralFromWorkArea;
    const char* follow;   // the node made a follower of $lead
    const char* deleteGroupOnLead;
    const char* newTargetOnLead;
    int groupCount, targetCount;   // the codes answering the counts in "param0" (execute0)
};

const NodeKind kSculptKind{
    "sculpt node",
    "Morvek -create -node head",
    "",
    "select -r $n; MorvekSubdivs -newsubdiv; setAttr $n.numRenderSubdivLvls 1;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.commnad 193; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "select -r $n; MorvekTarget -keyframe $i $f;",
    "select -r $n; MorvekNeutral -keyframe $f;",
    "select -r $n; MorvekNeutral -cl 0;",
    "select -r $n; MorvekNeutral -cl 1;",
    "select -r $n; MorvekNeutral -l 0;",
    "select -r $n; MorvekFollow -c $lead;",
    "select -r $lead; MorvekGroups -dg 0;",
    "select -r $lead; MorvekTarget -nt;",
    45,
    19};

const NodeKind kLegacyKind{
    "legacy node",
    "MorvekNew -geometry head -isdeformer",
    "connectAttr -f time1.outTime $n.inTime; select -cl;",
    "setAttr $n.commnad 92; setAttr $n.execute 1; setAttr $n.numRenderSubdivLvls 1;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.param0 $i; setAttr $n.commnad 16; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "connectAttr -f $m.outputGeometry[0] $n.param2; setAttr $n.commnad 178; setAttr $n.execute 1;"
    "disconnectAttr $m.outputGeometry[0] $n.param2;",
    "setAttr $n.param0 $i; setAttr $n.param1 $f; setAttr $n.commnad 11; setAttr $n.execute 1;",
    "setAttr $n.param1 $f; setAttr $n.commnad 173; setAttr $n.execute 1;",
    "setAttr $n.param0 0; setAttr $n.commnad 175; setAttr $n.execute 1;",
    "setAttr $n.param0 1; setAttr $n.commnad 175; setAttr $n.execute 1;",
    "setAttr $n.param0 0; setAttr $n.commnad 170; setAttr $n.execute 1;",
    "connectAttr ($lead + \".followers\") $n.lead;",
    "setAttr ($lead + \".param0\") 0; setAttr ($lead + \".commnad\") 47; setAttr ($lead + \".execute\") 1;",
    "setAttr ($lead + \".commnad\") 22; setAttr ($lead + \".execute0\") 1;",
    42,
    19};

// An interactive session, as the panels run the codes.
struct BothKinds : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, uiStubs());
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, playtest::onNode(mel, n)); }
    std::vector<MPoint> points(const std::string& mesh) { return playtest::pulledPoints(s, mesh); }
    // The tweak node of a copy of the sphere with vertex v raised, made once.
    std::string raised(int v) {
        run(playtest::raisedShape(v));
        return "raise" + std::to_string(v);
    }
    // A new scene: the kind's node on a 12 x 8 sphere, `levels` levels up and shown there, targets 1,
    // 2 and 16 (vertices 10, 20, 30 raised) keyed at frames 12, 24 and 36 over a NEUTRAL (vertex 50
    // raised) keyed at 0; then `op`. The points at frames 12, 24 and 6.
    std::vector<std::vector<MPoint>> play(const NodeKind& k, int levels, const std::string& op) {
        n.clear();
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run(k.create);
        run(k.setUp);
        points("head");
        for (int l = 0; l < levels; ++l) run(k.addLevel);
        points("head");
        for (const auto& t : {std::make_pair(1, 10), std::make_pair(2, 20), std::make_pair(16, 30)})
            run(playtest::replaced(playtest::replaced(k.importTarget, "$i", std::to_string(t.first)), "$m", raised(t.second)));
        run(playtest::replaced(k.importNeutral, "$m", raised(50)));
        run(playtest::replaced(k.keyNeutral, "$f", "0"));
        for (const auto& key : {std::make_pair(1, 12), std::make_pair(2, 24), std::make_pair(16, 36)})
            run(playtest::replaced(playtest::replaced(k.key, "$i", std::to_string(key.first)), "$f", std::to_string(key.second)));
        run("select -cl");
        points("head");
        run(op);
        std::vector<std::vector<MPoint>> out;
        for (int f : {12, 24, 6}) {
            run("currentTime " + std::to_string(f));
            out.push_back(points("head"));
        }
        return out;
    }
    int ask(const std::string& node, int code) {
        return std::stoi(shelltest::runIn(s, "setAttr " + node + ".commnad " + std::to_string(code) + "; setAttr " + node +
                                               ".execute0 1; getAttr " + node + ".param0"));
    }
};

// The NEUTRAL operations both kinds share (emptied with and without the targets updated, made from
// the work area with the targets re-expressed) played at keyed frames, with the output at the
// base level and at a level above it: the two kinds show the same points.
TEST_F(BothKinds, TheNeutralOperationsPlayTheSameOnBothKinds) {
    const struct {
        const char* name;
        const char* NodeKind::*op;
        int levels;
    } rows[] = {{"NEUTRAL emptied, targets updated", &NodeKind::clearNeutral0, 1},
                {"NEUTRAL emptied", &NodeKind::clearNeutral1, 0},
                {"NEUTRAL from the work area", &NodeKind::neutralFromWorkArea, 1},
                {"NEUTRAL from the work area", &NodeKind::neutralFromWorkArea, 0}};
    const int frames[] = {12, 24, 6};
    for (const auto& row : rows) {
        const auto sculpt = play(kSculptKind, row.levels, kSculptKind.*row.op);
        const auto legacy = play(kLegacyKind, row.levels, kLegacyKind.*row.op);
        ASSERT_EQ(sculpt.size(), legacy.size());
        for (size_t f = 0; f < sculpt.size(); ++f) {
            ASSERT_EQ(sculpt[f].size(), legacy[f].size()) << row.name;
            size_t at = 0;
            EXPECT_LT(playtest::apart(sculpt[f], legacy[f], at), 1e-5)
                << row.name << ", level " << row.levels << ", frame " << frames[f] << ", vertex " << at;
        }
    }
}

// A lead's group deleted and a new target made on it reach its follower on both kinds alike: the
// follower loses the group and gains the target, as the lead does.
TEST_F(BothKinds, ALeadsListEditsReachItsFollowerAlikeOnBothKinds) {
    struct Counts {
        int leadGroups, followerGroups, leadTargets, followerTargets;
    };
    auto counts = [&](const NodeKind& k) {
        n.clear();
        run("file -f -new; polySphere -n leadHead -r 1 -sx 8 -sy 6; polySphere -n head -r 1 -sx 8 -sy 6");
        const std::string lead = run(playtest::replaced(k.create, "head", "leadHead"));
        n = lead;
        run(k.setUp);
        n = run(k.create);
        run(k.setUp);
        points("head");
        points("leadHead");
        run("{ string $lead = \"" + lead + "\"; " + std::string(k.follow) + " }");
        run("{ string $lead = \"" + lead + "\"; " + std::string(k.deleteGroupOnLead) + k.newTargetOnLead + " }");
        return Counts{ask(lead, k.groupCount), ask(n, k.groupCount), ask(lead, k.targetCount), ask(n, k.targetCount)};
    };
    const Counts sculpt = counts(kSculptKind), legacy = counts(kLegacyKind);
    EXPECT_EQ(sculpt.followerGroups, sculpt.leadGroups);
    EXPECT_EQ(sculpt.followerTargets, sculpt.leadTargets);
    EXPECT_EQ(legacy.followerGroups, legacy.leadGroups);
    EXPECT_EQ(legacy.followerTargets, legacy.leadTargets);
    EXPECT_EQ(sculpt.followerGroups, legacy.followerGroups);
    EXPECT_EQ(sculpt.followerTargets, legacy.followerTargets);
}

// Target t keyed at frame f: a row of the tables below.
struct Keyed {
    int target, frame;
};

// The sculpt node "$n" on a 12 x 8 sphere "head", with the node's work area reachable from C++.
struct EveryWay : BothKinds {
    void SetUp() override {
        BothKinds::SetUp();
        run("polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        n = run(kSculptKind.create);
        points("head");
    }
    MorvekNode2& node() { return *static_cast<MorvekNode2*>(MFnDependencyNode(sculpttest::obj(n)).userNode()); }
    NodeState state() { return NodeState::capture(sculpttest::obj(n)); }
    void importTarget(int t, int raisedVertex) {
        run(playtest::replaced(playtest::replaced(kSculptKind.importTarget, "$i", std::to_string(t)), "$m",
                               raised(raisedVertex)));
    }
    // Offset (0, y, 0) on base vertex k in the tweak node upstream of the node, baked into the
    // work area by the node's code; the output once baked.
    std::vector<MPoint> bakeTweak(int k, const std::string& y) {
        run("setAttr tweak1.vlist[0].vertex[" + std::to_string(k) + "] 0 " + y + " 0");
        points("head");
        run("setAttr $n.commnad 132; setAttr $n.execute 1");
        EXPECT_EQ(run("getAttr tweak1.vlist[0].vertex[" + std::to_string(k) + "].yVertex"), "0");
        return points("head");
    }
    // The target's load at output level `level` against the points given.
    double loadedApart(int t, int level, const std::vector<MPoint>& want) {
        run("setAttr $n.numRenderSubdivLvls " + std::to_string(level) + "; select -r $n; MorvekTarget -d " + std::to_string(t));
        const std::vector<MPoint> got = points("head");
        EXPECT_EQ(got.size(), want.size()) << "target " << t << ", level " << level;
        size_t at = 0;
        return playtest::apart(got, want, at);
    }
    void importNeutral(int raisedVertex) { run(playtest::replaced(kSculptKind.importNeutral, "$m", raised(raisedVertex))); }
    // Target t read from an OBJ file holding the sphere with vertex v raised.
    void importObj(int t, int v) {
        raised(v);
        const std::string src = "objSource" + std::to_string(v);
        run("createNode transform -n " + src + "; createNode mesh -n " + src + "Shape -p " + src + ";connectAttr raise" +
            std::to_string(v) + ".outputGeometry[0] " + src + "Shape.inMesh");
        const std::string obj = shelltest::tempDir() + "/shape_every_level_target" + std::to_string(v) + ".obj";
        std::FILE* f = std::fopen(obj.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const MPoint& p : points(src)) std::fprintf(f, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
        std::fclose(f);
        run("select -r $n; Morvek -iob " + std::to_string(t) + " \"" + obj + "\"");
        std::remove(obj.c_str());
    }
    void keyAll(const std::vector<Keyed>& keys) {
        run(playtest::replaced(kSculptKind.keyNeutral, "$f", "0"));
        for (const Keyed& k : keys)
            run(playtest::replaced(playtest::replaced(kSculptKind.key, "$i", std::to_string(k.target)), "$f",
                                   std::to_string(k.frame)));
        run("select -cl");
        points("head");
    }
    // Per output level 0 .. top, each keyed frame played, then each target loaded.
    std::vector<std::vector<MPoint>> shown(const std::vector<Keyed>& keys, int top) {
        std::vector<std::vector<MPoint>> out;
        for (int level = 0; level <= top; ++level) {
            run("setAttr $n.numRenderSubdivLvls " + std::to_string(level) + "; currentTime 3");
            points("head");
            for (const Keyed& k : keys) {
                run("currentTime " + std::to_string(k.frame));
                out.push_back(points("head"));
            }
            for (const Keyed& k : keys) {
                run("select -r $n; MorvekTarget -d " + std::to_string(k.target));
                out.push_back(points("head"));
            }
            run("select -r $n; MorvekTarget -d 5");
        }
        return out;
    }
    // Each keyed frame plays what loading its target shows at every output level 0 .. top, live and
    // after a reopen, and the reopened scene shows what the live one did.
    void expectEveryKeyedFramePlaysAsLoaded(const std::vector<Keyed>& keys, int top, const std::string& name) {
        auto expectPlaysAsLoaded = [&](const std::vector<std::vector<MPoint>>& got, const char* when) {
            const size_t k = keys.size();
            ASSERT_EQ(got.size(), 2 * k * static_cast<size_t>(top + 1));
            for (int level = 0; level <= top; ++level)
                for (size_t t = 0; t < k; ++t) {
                    const auto& played = got[2 * k * static_cast<size_t>(level) + t];
                    const auto& loaded = got[2 * k * static_cast<size_t>(level) + k + t];
                    ASSERT_EQ(played.size(), loaded.size());
                    size_t at = 0;
                    EXPECT_LT(playtest::apart(played, loaded, at), 1e-4)
                        << when << ", level " << level << ", target " << keys[t].target << ", vertex " << at;
                }
        };
        const auto live = shown(keys, top);
        expectPlaysAsLoaded(live, "live");
        const std::string file = shelltest::tempDir() + "/shape_every_level_" + name + ".rzb";
        run("file -rename \"" + file + "\"; file -save; file -f -open \"" + file + "\"");
        const auto reopened = shown(keys, top);
        expectPlaysAsLoaded(reopened, "reopened");
        for (size_t k = 0; k < live.size() && k < reopened.size(); ++k) {
            size_t at = 0;
            EXPECT_LT(playtest::apart(live[k], reopened[k], at), 1e-4) << "row " << k << ", vertex " << at;
        }
        std::remove(file.c_str());
    }
};

// Targets from a mesh (1) and from an OBJ file (2), keyed at frames 12 and 24, with two levels added
// after them. (At the base level the imported targets played their offsets turned once a level was
// added: vertex 30's (0.1, 0.4, -0.2) as (0.099, 0.386, -0.227).)
TEST_F(EveryWay, ImportedTargetsWithLevelsAddedAfterThem) {
    importTarget(1, 30);
    importObj(2, 20);
    run(kSculptKind.addLevel);
    run(kSculptKind.addLevel);
    const std::vector<Keyed> keys{{1, 12}, {2, 24}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 2, "imported");
}

// The same targets with three levels added and the top one deleted again: the delete leaves what the
// base level shows of each target as it was.
TEST_F(EveryWay, ImportedTargetsWithALevelDeleted) {
    importTarget(1, 30);
    importObj(2, 20);
    for (int l = 0; l < 3; ++l) run(kSculptKind.addLevel);
    run("select -r $n; MorvekSubdivs -delsubdiv");
    const std::vector<Keyed> keys{{1, 12}, {2, 24}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 2, "deleted");
}

// A target stored from the work area of a session at level 1 (a stroke's offsets written there).
TEST_F(EveryWay, ATargetStoredFromSessionWorkAtLevelOne) {
    run(kSculptKind.addLevel);
    run("setAttr $n.commnad 0; setAttr $n.execute 1; select -r $n; MorvekSubdivs -active 1");
    KSubdivMesh* work = node().GetDeltaMesh();
    ASSERT_NE(work, nullptr);
    const int first = work->GetLevelVertCount(0);
    for (int v = first + 40; v < first + 60; ++v) work->AddToGlobalVert(v, KPoint3(0.02f, 0.05f, -0.03f));
    run("select -r $n; MorvekTarget -load 1; setAttr $n.commnad 1; setAttr $n.execute 1");
    const std::vector<Keyed> keys{{1, 12}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 1, "session");
}

// A NEUTRAL imported (vertex 50 raised) and a target over it, then a level added. The base level
// shows each load as it did before the level came: target 1 loaded was 0.163 off at vertex 50
// (the targets' offsets, measured on the NEUTRAL's shape, were carried up through the bare cage's
// frames), and the NEUTRAL loaded with the sculpt object evaluated at the base level alone came
// out 0.57 off (its finer offsets laid unturned). The level add and a load each undo to the exact
// state they started from, and each keyed frame plays what loading its target shows.
TEST_F(EveryWay, ANeutralImportedBeforeALevelIsAdded) {
    importNeutral(50);
    importTarget(1, 30);
    auto loads = [&]() {
        std::vector<std::vector<MPoint>> out;
        for (const char* t : {"1", "5"}) {
            run(std::string("select -r $n; MorvekTarget -d ") + t);
            out.push_back(points("head"));
        }
        return out;
    };
    const auto before = loads();
    const NodeState unleveled = state();
    run("select -r $n; MorvekSubdivs -newsubdiv");
    run("undo");
    EXPECT_EQ(NodeState::difference(unleveled, state()), "") << "level add undone";
    run("redo; setAttr $n.numRenderSubdivLvls 0; currentTime 2");
    points("head");
    run("select -r $n");
    const NodeState unloaded = state();
    run("MorvekTarget -d 1; undo");
    EXPECT_EQ(NodeState::difference(unloaded, state()), "") << "load undone";
    const auto after = loads();
    for (size_t k = 0; k < before.size(); ++k) {
        ASSERT_EQ(before[k].size(), after[k].size());
        size_t at = 0;
        EXPECT_LT(playtest::apart(before[k], after[k], at), 1e-5) << "load " << k << ", vertex " << at;
    }
    const std::vector<Keyed> keys{{1, 12}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 1, "neutral_before_level");
}


// Targets stored from a work area a tweak bake filled, outside a session (the store once kept an
// empty target) and after a session opened and closed over the bake (0.0070 off): each load shows
// what the work area showed when it was stored, at the level it was shown and at the other, and
// each keyed frame plays what loading its target shows.
TEST_F(EveryWay, TargetsStoredAfterATweakBake) {
    importNeutral(50);
    run(kSculptKind.addLevel);
    std::vector<std::vector<MPoint>> stored(2);
    for (int t : {1, 2}) {
        run("setAttr $n.numRenderSubdivLvls 1; select -r $n; MorvekTarget -d 5; currentTime 0");
        const std::vector<MPoint> baked = bakeTweak(t == 1 ? 9 : 40, t == 1 ? "0.2" : "-0.15");
        run("setAttr $n.numRenderSubdivLvls 0");
        stored[t - 1] = points("head");
        run("setAttr $n.numRenderSubdivLvls 1");
        if (t == 2) {
            run("setAttr $n.commnad 0; setAttr $n.execute 1; setAttr $n.commnad 1; setAttr $n.execute 1");
            size_t at = 0;
            EXPECT_LT(playtest::apart(points("head"), baked, at), 1e-5) << "after the session, vertex " << at;
        }
        run("select -r $n");
        const NodeState unstored = state();
        run("MorvekTarget -l " + std::to_string(t) + "; undo");
        EXPECT_EQ(NodeState::difference(unstored, state()), "") << "store " << t << " undone";
        run("redo");
        EXPECT_LT(loadedApart(t, 1, baked), 1e-5) << "target " << t;
        EXPECT_LT(loadedApart(t, 0, stored[t - 1]), 1e-5) << "target " << t;
    }
    const std::vector<Keyed> keys{{1, 12}, {2, 24}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 1, "tweak_bake");
}

// A target stored from a session's strokes at level 1 on base vertices, over a NEUTRAL imported
// before the level came (so the target holds the NEUTRAL's offsets taken back at vertex 50): its
// cage, derived through the bare cage's frames rather than the NEUTRAL's shape's, played 0.16 off
// its load at the base level.
TEST_F(EveryWay, ASessionTargetOverANeutralImportedBeforeALevel) {
    importNeutral(50);
    run(kSculptKind.addLevel);
    run("setAttr $n.commnad 0; setAttr $n.execute 1; select -r $n; MorvekSubdivs -active 1");
    KSubdivMesh* work = node().GetDeltaMesh();
    ASSERT_NE(work, nullptr);
    for (int v = 5; v < 12; ++v) work->AddToGlobalVert(v, KPoint3(0.02f, 0.05f, -0.03f));
    run("select -r $n; MorvekTarget -l 1; setAttr $n.commnad 1; setAttr $n.execute 1");
    const std::vector<Keyed> keys{{1, 12}};
    keyAll(keys);
    expectEveryKeyedFramePlaysAsLoaded(keys, 1, "session_over_neutral");
}

}  // namespace
