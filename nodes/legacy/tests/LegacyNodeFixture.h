#pragma once
// Sessions for the legacy node's tests: one with the module loaded as a user loads it, one with the
// node type registered from the library the tests link, so that a test reaches the node's object.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/MDataHandle.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/MorvekBlindData.h"
#include "plugin/tests/ShellFixture.h"
#include "testing/HostSession.h"

namespace legacytest {

inline MObject obj(const std::string& name) {
    MSelectionList sel;
    MObject o;
    if (sel.add(name.c_str())) sel.getDependNode(0, o);
    return o;
}

// The points of a mesh shape as it evaluates now.
inline MPointArray points(const std::string& shape) {
    MPointArray p;
    MFnMesh(obj(shape)).getPoints(p);
    return p;
}

// The errors the node itself showed (other layers report their own, such as an empty ramp).
inline std::vector<std::string> nodeErrors(const reze::testing::HostSession& s) {
    std::vector<std::string> out;
    for (const std::string& l : s.lines(reze::testing::Line::kError))
        if (l.find("MorvekNode") != std::string::npos) out.push_back(l);
    return out;
}

// The module loaded; "n" a new legacy node without input.
struct LoadedNode : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run("createNode Morvek -n n");
    }
};

// The node type and its data types registered from the linked library.
struct Registered : shelltest::Session {
    void SetUp() override {
        reze::Graph& g = s.host().graph();
        ASSERT_TRUE(g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(),
                                       MorvekSurfaceCallback::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(),
                                       MorvekStencilCallback::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(),
                                       MorvekRefImageCallback::creator, nullptr));
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDeformerNode, &api);
        ASSERT_TRUE(g.registerNodeType("Morvek", MorvekNode::id.id(), MorvekNode::creator, MorvekNode::initialize,
                                       MPxNode::kDeformerNode, api, base, nullptr));
    }
    MorvekNode& node(const std::string& name) {
        return *static_cast<MorvekNode*>(MFnDependencyNode(obj(name)).userNode());
    }
    // A legacy node "name" deforming a plane "<name>Plane"; its first evaluation has run.
    MorvekNode& deformedPlane(const std::string& name) {
        run("polyPlane -n " + name + "Plane -sx 2 -sy 2; deformer -type Morvek -n " + name + " " + name + "Plane");
        evaluate(name);
        return node(name);
    }
    // Pulls the node's first output.
    void evaluate(const std::string& name) {
        MPlug(obj(name), MPxDeformerNode::outputGeom).elementByLogicalIndex(0).asMObject();
    }
};

}  // namespace legacytest
