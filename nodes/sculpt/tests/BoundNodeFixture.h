#pragma once
// A sculpt node whose engine is bound to a polygon cube, as its first evaluation binds it, for the
// tests of the codes that need a sculpt object: the level, track and group codes. Codes are sent
// as a user's MEL sends them; the editor procedures they refresh are stubbed, as the UI defines
// them.
#include <string>
#include <reze/MFnDependencyNode.h>
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKColorDelta.h"
#include "nodes/common/MorvekControlCollection.h"

namespace sculpttest {

// The editor procedures the codes run by name.
inline const char* editorStubs() {
    return "global proc MorvekUpdateSubdivLevelsList() {}"
           "global proc MorvekUpdateTrackList() {}"
           "global proc MorvekUpdateGrpSwatches() {}";
}

struct BoundNode : Registered {
    MorvekNode2* n = nullptr;
    MObject cube;

    void SetUp() override {
        Registered::SetUp();
        run(editorStubs());
        run("polyCube -n cube");
        n = &node("n");
        bind(*n, "cubeShape");
    }
    // Binds a node's engine to a mesh shape's geometry, with the colour delta and the track
    // collection a first evaluation gives it.
    void bind(MorvekNode2& node, const std::string& shape) {
        cube = MFnDependencyNode(obj(shape)).findPlug("outMesh").asMObject();
        if (!node.GetColorDelta()) *node.ColorDeltaRef() = new MKColorDelta(&node, cube);
        node.Init(cube, false);
        if (!node.getControlCollection()) *node.ControlsRef() = new MorvekControlCollection(&node);
    }
    // Sends a code to node `name` through "execute" (or the trigger named) and answers "param0".
    std::string code(int c, const std::string& name = "n", const char* trigger = "execute") {
        run("setAttr " + name + ".commnad " + std::to_string(c));
        run("setAttr " + name + "." + trigger + " 1");
        return run("getAttr " + name + ".param0");
    }
    std::string code(int c, int param0, const std::string& name = "n") {
        run("setAttr " + name + ".param0 " + std::to_string(param0));
        return code(c, name);
    }
};

}  // namespace sculpttest
