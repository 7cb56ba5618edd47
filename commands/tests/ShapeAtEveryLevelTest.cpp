// The shape a node shows is what its content computes for the user's input, at every output level,
// live and after a reopen. A sphere "ball" reaches node "n" through tweak node "tw"; a twin sphere
// reaches node "r" with the same offsets made in a mesh of its own ("mid", past which no bake looks),
// so that "r" shows, without any bake, what "n" must show once it took the tweaks in.
#include <cmath>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/MorvekNode2.h"

namespace {

using commandtest::uiStubs;
using DorvantaSDK::KPoint3;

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



}  // namespace
