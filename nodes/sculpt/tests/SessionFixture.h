#pragma once
// A sculpt node bound to a small mesh as the sculpt tool finds it: "src" (a plane of quads) feeds
// the node's "inputGeom", the node's "outputGeom" feeds the mesh "outShape" under the transform
// "out"; the surface shape type is registered beside the node. The MEL procedures the node runs
// by name are defined as recorders.
#include <reze/MFnDagNode.h>
#include <reze/MFnTypedAttribute.h>
#include "display/reze/MorvekSurfaceShape.h"
#include "dg/BaseTypes.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/util/MorvekTypeIds.h"

namespace sculpttest {

// The stencil and reference-image locators' inputs.
struct StandInLocator : MPxNode {
    static void* creator() { return new StandInLocator; }
    static MStatus initialize() {
        MFnTypedAttribute typed;
        MObject stencil = typed.create("stencil", "sc", MorvekStencilCallback::id);
        MObject image = typed.create("image", "im", MorvekRefImageCallback::id);
        addAttribute(stencil);
        return addAttribute(image);
    }
};

// The surface shape type registered beside the node, as the module registers it.
inline void registerSurfaceShape(reze::Graph& g) {
    if (g.nodeType("MorvekSurface")) return;
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kSurfaceShape, &api);
    ASSERT_TRUE(g.registerNodeType("MorvekSurface", MorvekTypeIds::kSurfaceShape, MorvekSurfaceShape::creator,
                                   MorvekSurfaceShape::initialize, MPxNode::kSurfaceShape, api, base, nullptr));
}

struct Bound : Registered {
    MorvekNode2* n = nullptr;
    // The plane's divisions.
    virtual int divisions() const { return 2; }
    void SetUp() override {
        Registered::SetUp();
        reze::Graph& g = s.host().graph();
        registerSurfaceShape(g);
        if (!g.nodeType("standInLocator")) {
            MFn::Type api;
            const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
            ASSERT_TRUE(g.registerNodeType("standInLocator", 0x7F001, StandInLocator::creator,
                                           StandInLocator::initialize, MPxNode::kDependNode, api, base, nullptr));
        }
        const std::string d = std::to_string(divisions());
        run("global proc updateAE(string $n) { print (\"AE:\" + $n + \"\\n\"); }");
        run("global proc morvekUpdateUseStencilBoxes() { print \"stencil boxes\\n\"; }");
        run("polyPlane -n src -sx " + d + " -sy " + d);
        n = &node("n");
        run("createNode transform -n out; createNode mesh -n outShape -p out");
        run("connectAttr srcShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh");
        MObject mesh = obj("srcShape");
        n->Init(mesh, false);
        // The output shows the input until the node evaluates.
        n->plug(MorvekAttr::aOutputGeom).setValue(MFnDependencyNode(mesh).findPlug("outMesh").asMObject());
    }
    int surfaceCount() {
        std::vector<std::string> shapes;
        s.melArray("ls -type MorvekSurface", shapes);
        return static_cast<int>(shapes.size());
    }
    bool visible(const std::string& node) { return run("getAttr " + node + ".visibility") == "1"; }
};

}  // namespace sculpttest
