// The legacy node's work area holds object-space offsets, in a sculpt session and outside one,
// while its targets, mix targets, NEUTRAL and evaluated tracks are tangent space over the surface's
// frames. A black displacement picture sinks every vertex of a plane 0.5 along its +y normal, so
// the work area holds (0, -0.5, 0) at each vertex: every path that stores it into a target and
// loads it back, or evaluates it from the NEUTRAL, must give that again, and the output must show
// the sunk plane once the session ends.
#include <cmath>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

using namespace legacytest;

namespace {

struct WorkArea : shelltest::Loaded {
    std::string black;
    void SetUp() override {
        Loaded::SetUp();
        // The editor's procedures the codes run by name.
        for (const char* proc : {"MorvekUpdateMixTargSliders", "MorvekUpdateSwatches", "MorvekUpdateTrackList",
                                 "MorvekInvalidateSwatchFiles", "MorvekUpdateNeutral", "MorvekUpdateGrpSwatches",
                                 "MorvekMixKeysUpdate", "UpdateCurrentAE"})
            run(std::string("global proc ") + proc + "() {}");
        run("global proc updateAE(string $n) {}");
        MImage image;
        image.create(8, 8, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = 0, p[4 * i + 3] = 255;
        black = shelltest::tempDir() + "/legacy_work_area_black.png";
        image.writeToFile(black.c_str(), "png");
    }
    // A one-quad plane "<node>P" deformed by legacy node `node`, evaluated once.
    void plane(const std::string& node) {
        run("polyPlane -n " + node + "P -sx 1 -sy 1; deformer -type Morvek -n " + node + " " + node + "P");
        run("pointPosition " + node + "P.vtx[0]");
    }
    void code(const std::string& node, int c) {
        run("setAttr " + node + ".commnad " + std::to_string(c) + "; setAttr " + node + ".execute 1");
    }
    void code(const std::string& node, int c, int param0) {
        run("setAttr " + node + ".param0 " + std::to_string(param0));
        code(node, c);
    }
    // Code 123 with the black picture: the work area sinks 0.5 below the surface.
    void sink(const std::string& node) {
        run("setAttr " + node + ".dimpDispFile -type \"string\" \"" + black + "\"");
        code(node, 123);
    }
    void clear(const std::string& node) {
        run("setAttr " + node + ".affectGeometry 1");
        code(node, 101);
    }
    // The work area's base offsets as code 100 answers them.
    std::vector<MPoint> workArea(const std::string& node) {
        code(node, 100);
        MObject data = MFnDependencyNode(obj(node)).findPlug("param2").asMObject();
        std::vector<MPoint> out;
        if (data.isNull()) return out;
        const MPointArray p = MFnPointArrayData(data).array();
        for (unsigned int i = 0; i < p.length(); ++i) out.push_back(p[i]);
        return out;
    }
    MPoint position(const std::string& vertex) {
        std::vector<std::string> p;
        EXPECT_TRUE(s.melArray("pointPosition " + vertex, p)) << s.lastError();
        return p.size() == 3 ? MPoint(std::stod(p[0]), std::stod(p[1]), std::stod(p[2])) : MPoint();
    }
};

void expectPoint(const MPoint& got, const MPoint& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

void expectEvery(const std::vector<MPoint>& all, const MPoint& want, const std::string& what) {
    ASSERT_EQ(all.size(), 4u) << what;
    for (const MPoint& p : all) expectPoint(p, want, what);
}

const MPoint kSunk(0, -0.5, 0);
const MPoint kZero(0, 0, 0);
// The plane's first vertex, at (-0.5, 0, 0.5) at rest, sunk 0.5 along its normal.
const MPoint kSunkVertex(-0.5, -0.5, 0.5);

}  // namespace

// Store the sunk work area into a target of each kind, clear it, load the target back: the work
// area is sunk again, inside a session and outside one, with the mix targets' weighted path on and
// off. A session is ended afterwards and the output shows the sunk plane.
TEST_F(WorkArea, StoredTargetsLoadBackInObjectSpace) {
    struct Path {
        const char* name;
        int store, load;           // codes; operands below
        int param0, param1;
        bool mixComp;              // mixTargComp while storing and loading
    };
    const Path paths[] = {
        {"mix target, weighted", 204, 209, 0, 0, true},
        {"mix target, plain", 204, 209, 0, 0, false},
        {"mix target stored over, weighted", 210, 209, 0, 0, true},
        {"list target", 9, 10, 0, 0, true},
        {"group member", 49, 50, 0, 1, true},
    };
    int k = 0;
    for (const Path& path : paths)
        for (bool session : {false, true}) {
            const std::string n = "n" + std::to_string(k++);
            const std::string what = std::string(path.name) + (session ? ", in a session" : ", outside a session");
            plane(n);
            run("setAttr " + n + ".mixTargComp " + (path.mixComp ? "1" : "0"));
            if (path.store == 210) code(n, 204);  // a target to store over
            if (path.store == 49) code(n, 46);    // a group to hold the member
            // The session the loading codes would open runs on the selection: none outside.
            run(session ? "select -r " + n + "P" : std::string("select -cl"));
            if (session) code(n, 0);
            code(n, 170, 0);  // the NEUTRAL the list and group targets need, from the rest shape
            sink(n);
            expectEvery(workArea(n), kSunk, what + ": imported");
            run("setAttr " + n + ".param1 " + std::to_string(path.param1));
            code(n, path.store, path.param0);
            clear(n);
            expectEvery(workArea(n), kZero, what + ": cleared");
            run("setAttr " + n + ".param1 " + std::to_string(path.param1));
            code(n, path.load, path.param0);
            expectEvery(workArea(n), kSunk, what + ": loaded");
            if (session) {
                code(n, 1);
                expectEvery(workArea(n), kSunk, what + ": session ended");
                expectPoint(position(n + "P.vtx[0]"), kSunkVertex, what + ": output");
            }
        }
}

// The NEUTRAL taken from the sunk work area and evaluated into it by code 228 in a session: the
// work area is sunk, and stays so when the session ends (the end turns nothing).
TEST_F(WorkArea, AnimationStateAndTheSessionEndKeepObjectSpace) {
    plane("n");
    sink("n");
    code("n", 170, 1);
    clear("n");
    expectPoint(position("nP.vtx[0]"), MPoint(-0.5, 0, 0.5), "cleared");
    run("select -r nP");
    code("n", 0);
    code("n", 228);
    expectEvery(workArea("n"), kSunk, "code 228");
    code("n", 1);
    expectEvery(workArea("n"), kSunk, "session ended");
    expectPoint(position("nP.vtx[0]"), kSunkVertex, "output");
}

// A multi-mesh session led by "a" with the follower "b" whose NEUTRAL sinks its sphere: code 228
// lays the follower's NEUTRAL into the composite in the lead's object space, so that after the
// session b shows its NEUTRAL where the work area showed it before. The same for b alone.
TEST_F(WorkArea, FollowersTakeTheirAnimationStateInObjectSpace) {
    for (bool multi : {true, false}) {
        run("file -f -new");
        run("polySphere -n ga -r 1 -sx 8 -sy 6; polySphere -n gb -r 1 -sx 8 -sy 6; setAttr gb.translateX 3");
        run("deformer -type Morvek -n a ga; deformer -type Morvek -n b gb");
        run("pointPosition ga.vtx[9]; pointPosition gb.vtx[9]");
        sink("b");
        const MPoint neutral = position("gb.vtx[9]");
        expectPoint(neutral, MPoint(3.3129, -0.2481, -0.3012), "b sunk");
        code("b", 170, 1);
        clear("b");
        std::string lead = "b";
        if (multi) {
            run("connectAttr a.followers b.lead; setAttr a.multiSculpt 1");
            lead = "a";
        }
        run("select -r g" + lead);
        code(lead, 0);
        code(lead, 228);
        code(lead, 1);
        expectPoint(position("gb.vtx[9]"), neutral, multi ? "follower" : "lone node");
    }
}
