#pragma once

// A host session for the benchmarks that drive the sculpt node's own object: the node type and its
// data types registered from the linked library, the editor procedures the level codes refresh
// stubbed, and nodes bound to a mesh shape as their first evaluation binds them.

#include <cstdio>
#include <string>

#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>

#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/common/MorvekControlCollection.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/HostSession.h"

namespace DorvantaSDK {
namespace bench {

// Registers the sculpt node type and its data types with the session's graph.
inline void RegisterSculptNode(reze::Graph& g)
{
    g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr);
    g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(), MorvekSurfaceCallback::creator,
                       nullptr);
    g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(), MorvekStencilCallback::creator,
                       nullptr);
    g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(), MorvekRefImageCallback::creator,
                       nullptr);
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
    g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator, MorvekNode2::initialize,
                       MPxNode::kDependNode, api, base, nullptr);
}

struct SculptNodeSession {
    reze::testing::HostSession session;

    SculptNodeSession()
    {
        RegisterSculptNode(session.host().graph());
        Mel("global proc MorvekUpdateSubdivLevelsList() {}"
            "global proc MorvekUpdateTrackList() {}"
            "global proc MorvekUpdateGrpSwatches() {}");
    }

    void Mel(const std::string& text)
    {
        if (!session.mel(text))
            std::fprintf(stderr, "MEL failed: %s\n%s\n", text.c_str(), session.lastError().c_str());
    }

    static MObject Object(const std::string& name)
    {
        MSelectionList sel;
        MObject o;
        if (sel.add(name.c_str())) sel.getDependNode(0, o);
        return o;
    }

    // A new node `name`, its engine bound to the shape's geometry with the colour delta and the
    // track collection a first evaluation gives it.
    MorvekNode2& BoundNode(const std::string& name, const std::string& shape)
    {
        Mel("createNode MorvekND -n " + name);
        MorvekNode2& node = *static_cast<MorvekNode2*>(MFnDependencyNode(Object(name)).userNode());
        MObject mesh = MFnDependencyNode(Object(shape)).findPlug("outMesh").asMObject();
        *node.ColorDeltaRef() = new MKColorDelta(&node, mesh);
        node.Init(mesh, false);
        if (!node.getControlCollection()) *node.ControlsRef() = new MorvekControlCollection(&node);
        return node;
    }
};

// The process's session, made on first use and kept to the end: the host's closing steps would
// run after the statics they use are gone.
inline SculptNodeSession& Session()
{
    static SculptNodeSession* session = new SculptNodeSession;
    return *session;
}

}  // namespace bench
}  // namespace DorvantaSDK
