// The legacy node's object-space work area over its tangent-space targets, mix targets, NEUTRAL
// and evaluated tracks: every path that stores the sunk work area and loads it back, or evaluates
// it from the NEUTRAL, gives it again, and the output shows the sunk plane once the session ends;
// a group member stored in one mode (in a session or outside one) loads back in the other.
#include "plugin/tests/WorkAreaFixture.h"

using namespace worktest;

namespace {

// The plane's first vertex, at (-0.5, 0, 0.5) at rest, sunk 0.5 along its normal.
const MPoint kSunkVertex(-0.5, -0.5, 0.5);

// Vertex 9 of an 8 x 6 sphere of radius 1 rests at (0.6124, -0.5, -0.6124); raised 0.5 along +y
// it is at (0.6124, 0, -0.6124), and the work area holds (0, 0.5, 0) there and nothing elsewhere.
const int kRaisedIndex = 9;
const MPoint kRaise(0, 0.5, 0);
const MPoint kRaisedVertex(0.6123724, 0, -0.6123724);

}  // namespace

// Store the sunk work area into a target of each kind, clear it, load the target back: the work
// area is sunk again, inside a session and outside one, with the mix targets' weighted path on and
// off. A session is ended afterwards and the output shows the sunk plane.
TEST_F(WorkArea, StoredTargetsLoadBackInObjectSpace) {
    struct Path {
        const char* name;
        int store, storeParam0, storeParam1;  // the code storing the work area and its operands
        int load, loadParam0;                 // the code loading it back and its operands
        float loadParam1, loadParam3;
        bool mixComp = true;                  // mixTargComp while storing and loading
    };
    // The pad point at which a group shows its first member alone, at full weight.
    const float pad = 0.5f / 0.707106f;
    const Path paths[] = {
        {"mix target, weighted", 204, 0, 0, 209, 0, 0, 0},
        {"mix target, plain", 204, 0, 0, 209, 0, 0, 0, false},
        {"mix target stored over, weighted", 210, 0, 0, 209, 0, 0, 0},
        {"list target", 9, 0, 0, 10, 0, 0, 0},
        {"group member", 49, 0, 1, 50, 0, 1, 0},
        {"group blended at its first member", 49, 0, 0, 58, 0, pad, pad},
        {"NEUTRAL", 170, 1, 0, 172, 0, 0, 0},
    };
    int k = 0;
    for (const Path& path : paths)
        for (bool session : {false, true}) {
            const std::string n = "n" + std::to_string(k++);
            const std::string what = std::string(path.name) + (session ? ", in a session" : ", outside a session");
            plane(kLegacy, n);
            run("setAttr " + n + ".mixTargComp " + (path.mixComp ? "1" : "0"));
            if (path.store == 210) code(n, 204);  // a target to store over
            if (path.store == 49) code(n, 46);  // a group to hold the member
            // The session the loading codes would open runs on the selection: none outside.
            run(session ? "select -r " + n + "P" : std::string("select -cl"));
            if (session) code(n, 0);
            code(n, 170, 0);  // the NEUTRAL the list and group targets need, from the rest shape
            sink(kLegacy, n);
            expectEvery(workArea(kLegacy, n), kSunk, what + ": imported");
            run("setAttr " + n + ".param1 " + std::to_string(path.storeParam1) + "; setAttr " + n + ".param3 0");
            code(n, path.store, path.storeParam0);
            clear(kLegacy, n);
            expectEvery(workArea(kLegacy, n), kZero, what + ": cleared");
            run("setAttr " + n + ".param1 " + std::to_string(path.loadParam1) + "; setAttr " + n + ".param3 " +
                std::to_string(path.loadParam3));
            code(n, path.load, path.loadParam0);
            expectEvery(workArea(kLegacy, n), kSunk, what + ": loaded");
            if (session) {
                code(n, 1);
                expectEvery(workArea(kLegacy, n), kSunk, what + ": session ended");
                expectPoint(position(n + "P.vtx[0]"), kSunkVertex, what + ": output");
            }
        }
}

// The NEUTRAL taken from the sunk work area and evaluated into it by code 228 in a session: the
// work area is sunk, and stays so when the session ends (the end turns nothing).
TEST_F(WorkArea, AnimationStateAndTheSessionEndKeepObjectSpace) {
    plane(kLegacy, "n");
    sink(kLegacy, "n");
    code("n", 170, 1);
    clear(kLegacy, "n");
    expectPoint(position("nP.vtx[0]"), MPoint(-0.5, 0, 0.5), "cleared");
    run("select -r nP");
    code("n", 0);
    code("n", 228);
    expectEvery(workArea(kLegacy, "n"), kSunk, "code 228");
    code("n", 1);
    expectEvery(workArea(kLegacy, "n"), kSunk, "session ended");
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
        sink(kLegacy, "b");
        const MPoint neutral = position("gb.vtx[9]");
        expectPoint(neutral, MPoint(3.3129, -0.2481, -0.3012), "b sunk");
        code("b", 170, 1);
        clear(kLegacy, "b");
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

// A group member stored from the work area in one mode and loaded, or shown alone at its pad
// point, in the same mode or the other: the work area holds the raised vertex again and the output
// shows it where it was raised. The work area is raised by a list target imported from a sphere
// whose vertex 9 a tweak lifts, loaded with code 10.
TEST_F(WorkArea, GroupMembersLoadBackAcrossSessions) {
    struct Pair {
        bool storedInSession, loadedInSession;
    };
    const Pair pairs[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    struct Load {
        const char* name;
        int code;
        float param1, param3;
    };
    // The pad point at which a group shows its member 0 alone, at full weight.
    const float pad = 0.5f / 0.707106f;
    const Load loads[] = {{"loaded", 50, 0, 0}, {"shown at its pad point", 58, pad, pad}};
    auto mode = [](bool session) { return session ? std::string("in a session") : std::string("outside a session"); };
    auto open = [&](bool session) {
        run(session ? "select -r s" : "select -cl");
        if (session) code("g", 0);
    };
    for (const Pair& pair : pairs)
        for (const Load& load : loads) {
            const std::string what = "stored " + mode(pair.storedInSession) + ", " + load.name + " " +
                                     mode(pair.loadedInSession);
            run("file -f -new");
            run("polySphere -n s -r 1 -sx 8 -sy 6; deformer -type Morvek -n g s; pointPosition s.vtx[0]");
            code("g", 170, 0);  // the NEUTRAL the group members need, from the rest shape
            run("polySphere -n r -r 1 -sx 8 -sy 6; createNode tweak -n tw;"
                "connectAttr rShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[9] 0 0.5 0;"
                "connectAttr tw.outputGeometry[0] g.param2");
            code("g", 16, 0);
            run("disconnectAttr tw.outputGeometry[0] g.param2");
            open(pair.storedInSession);
            code("g", 10, 0);
            std::vector<MPoint> work = workArea(kLegacy, "g");
            ASSERT_EQ(work.size(), 42u) << what;
            expectPoint(work[kRaisedIndex], kRaise, what + ": raised");
            run("setAttr g.param1 0");
            code("g", 49, 0);
            if (pair.storedInSession) code("g", 1);
            clear(kLegacy, "g");
            expectPoint(workArea(kLegacy, "g")[kRaisedIndex], kZero, what + ": cleared");
            open(pair.loadedInSession);
            run("setAttr g.param1 " + std::to_string(load.param1) + "; setAttr g.param3 " + std::to_string(load.param3));
            code("g", load.code, 0);
            work = workArea(kLegacy, "g");
            ASSERT_EQ(work.size(), 42u) << what;
            for (size_t i = 0; i < work.size(); ++i)
                expectPoint(work[i], static_cast<int>(i) == kRaisedIndex ? kRaise : kZero,
                            what + ": vertex " + std::to_string(i));
            if (pair.loadedInSession) code("g", 1);
            expectPoint(position("s.vtx[9]"), kRaisedVertex, what + ": output");
        }
}
