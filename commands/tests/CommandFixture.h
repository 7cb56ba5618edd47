#pragma once
// The module loaded as a user loads it, a cube feeding sculpt node "n" whose output feeds
// "outShape", evaluated once and selected, and the user-interface procedures the commands call
// defined as empty stubs.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace commandtest {

using reze::testing::Line;
using sculpttest::obj;

inline const char* uiStubs() {
    return "global proc UpdateCurrentAE() {}"
           "global proc release_morvekDeleteTargetBox() {}"
           "global proc MorvekMixKeysUpdate() {}"
           "global proc MorvekUpdateTrackList() {}"
           "global proc MorvekUpdateSubdivLevelsList() {}"
           "global proc MorvekUpdateGrpSwatches() {}"
           "global proc MorvekUpdateSwatches() {}"
           "global proc MorvekUpdateNeutral() {}"
           "global proc MorvekUpdateGrpButtons() {}"
           "global proc MorvekInvalidateSwatchFiles() {}"
           "global proc updateAE(string $n) {}"
           "global proc string[] MorvekGetAENodes() { string $none[]; return $none; }";
}

// What rezebatch prints when it loads the module and runs the stubs, then the script.
inline std::string rezebatch(const std::string& script) {
    return shelltest::rezebatchOutput(std::string("-plugin ") + MORVEK_MODULE + " -command '" + uiStubs() + script +
                                      "'");
}

// A plane through node "n" and a second plane with its centre raised 0.5, imported as target 2.
inline const char* batchPlaneWithTarget() {
    return "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; createNode MorvekND -n n; "
           "connectAttr planeShape.outMesh n.inputGeom; createNode mesh -n outShape; "
           "connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0]; "
           "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n shaped; createNode tweak -n tw; "
           "connectAttr shapedShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[4] 0 0.5 0; "
           "connectAttr tw.outputGeometry[0] n.param2; setAttr n.param0 2; setAttr n.commnad 16; setAttr n.execute 1; "
           "select outShape; ";
}

struct Commands : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(uiStubs());
        run("polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
            "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
            "connectAttr time1.outTime n.inTime;");
        evaluate();
        run("select outShape");
    }
    // Pulls the node's output, as a redraw does.
    void evaluate() {
        MObject mesh;
        MFnDependencyNode(obj("outShape")).findPlug("outMesh").getValue(mesh);
    }
    // The MEL that ran since the journal was cleared, in order.
    std::vector<std::string> melRun() const { return s.lines(Line::kMel); }
    bool ran(const std::string& mel) const {
        std::vector<std::string> m = melRun();
        return std::find(m.begin(), m.end(), mel) != m.end();
    }
    // The string array MEL answers.
    std::vector<std::string> list(const std::string& mel) {
        std::vector<std::string> r;
        EXPECT_TRUE(s.melArray(mel, r)) << mel << "\n" << s.lastError();
        return r;
    }
    // Runs MEL that must fail.
    void refuse(const std::string& mel) { EXPECT_FALSE(s.mel(mel)) << mel; }
};

}  // namespace commandtest
