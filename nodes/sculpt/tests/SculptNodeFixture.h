#pragma once
// Sessions for the sculpt node's tests: one with the module loaded as a user loads it, one with
// the node type registered from the library the tests link, so that a test reaches the node's
// own object.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "plugin/tests/ShellFixture.h"
#include "testing/HostSession.h"

namespace sculpttest {

inline MObject obj(const std::string& name) {
    MSelectionList sel;
    MObject o;
    if (sel.add(name.c_str())) sel.getDependNode(0, o);
    return o;
}

// A user directory of the session's own (a base listed before the session): the pictures and
// files the node writes there stay out of the one other test programs share, and go with the test.
struct OwnUserDir {
    const std::string dir = shelltest::tempDir() + "/sculptNodeUser" + std::to_string(getpid());
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", dir};
    ~OwnUserDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// The module loaded; "n" a new sculpt node.
struct LoadedNode : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run("createNode MorvekND -n n");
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
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator,
                                       MorvekNode2::initialize, MPxNode::kDependNode, api, base, nullptr));
    }
    MorvekNode2& node(const std::string& name) {
        run("createNode MorvekND -n " + name);
        return *static_cast<MorvekNode2*>(MFnDependencyNode(obj(name)).userNode());
    }
    // A skin cluster "skin" of the joints hip and knee (knee under hip) over a one-face plane
    // "body", feeding the node's input.
    void skinTwoJoints(const std::string& node) {
        run("createNode joint -n hip");
        run("createNode joint -n knee -p hip");
        run("polyPlane -n body -sx 1 -sy 1");
        run("createNode skinCluster -n skin");
        run("connectAttr hip.worldMatrix[0] skin.matrix[0]");
        run("connectAttr knee.worldMatrix[0] skin.matrix[1]");
        run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
        run("connectAttr skin.outputGeometry[0] " + node + ".inputGeom");
    }
};

}  // namespace sculpttest
