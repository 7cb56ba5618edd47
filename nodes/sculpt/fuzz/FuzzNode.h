#pragma once
// A host session holding one sculpt node "n" on a 2 x 2 plane, with the node's types registered
// from the library the fuzz target links, for the targets over the node's stream readers.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "core/foundation/KChunkStream.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/HostSession.h"

namespace fuzznode {

struct Session {
    std::unique_ptr<reze::testing::HostSession> host;
    MorvekNode2* node = nullptr;
    MPlug command, execute;

    // Runs operation `code` through the command protocol's plugs, as "setAttr n.commnad <code>;
    // setAttr n.execute 1" does, without parsing MEL for every input.
    void run(int code) {
        command.setValue(code);
        execute.setValue(1);
    }

    // The node's whole saved state, as a node file or a saved scene holds it.
    static std::vector<unsigned char> stateOf(MorvekNode2& n) {
        DorvantaSDK::KChunkStream s;
        s.BeginWrite();
        if (n.WriteTo(s) != 0) return {};
        s.EndWrite();
        return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
    }

    void fresh() {
        node = nullptr;
        command = execute = MPlug();
        host.reset();
        host = std::make_unique<reze::testing::HostSession>();
        reze::Graph& g = host->host().graph();
        g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr);
        g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(), MorvekSurfaceCallback::creator,
                           nullptr);
        g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(), MorvekStencilCallback::creator,
                           nullptr);
        g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(),
                           MorvekRefImageCallback::creator, nullptr);
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator, MorvekNode2::initialize,
                           MPxNode::kDependNode, api, base, nullptr);
        // The editor procedures the readers run by name.
        host->mel("global proc MorvekInvalidateSwatchFiles() {} global proc updateAE(string $n) {}");
        host->mel("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; createNode MorvekND -n n");
        MSelectionList sel;
        MObject n, shape;
        sel.add("n");
        sel.add("planeShape");
        sel.getDependNode(0, n);
        sel.getDependNode(1, shape);
        node = static_cast<MorvekNode2*>(MFnDependencyNode(n).userNode());
        command = MFnDependencyNode(n).findPlug("commnad");
        execute = MFnDependencyNode(n).findPlug("execute");
        MObject mesh = MFnDependencyNode(shape).findPlug("outMesh").asMObject();
        node->Init(mesh, false);
        host->clearJournal();
    }
};

}  // namespace fuzznode
