#pragma once
// A legacy node "n" deforming the plane "nPlane" (its first evaluation has run), with the surface
// shape type registered beside it as the module registers it, the editor procedures the codes
// run by name defined as recorders, and the command protocol driven through plug writes.
#include <reze/MFnDagNode.h>
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MorvekSurfaceShape.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "reze/util/MorvekTypeIds.h"

namespace legacytest {

struct SessionNode : Registered {
    MorvekNode* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        reze::Graph& g = s.host().graph();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kSurfaceShape, &api);
        ASSERT_TRUE(g.registerNodeType("MorvekSurface", MorvekTypeIds::kSurfaceShape, MorvekSurfaceShape::creator,
                                       MorvekSurfaceShape::initialize, MPxNode::kSurfaceShape, api, base, nullptr));
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() { print \"" + proc + "\\n\"; }");
        run("global proc updateAE(string $n) { print (\"AE:\" + $n + \"\\n\"); }");
        n = &deformedPlane("n");
    }
    // Runs `code` on node `name` through the protocol, with the trigger "execute".
    void send(int code, const std::string& name = "n") {
        run("setAttr " + name + ".commnad " + std::to_string(code) + "; setAttr " + name + ".execute 1");
    }
    int param0(MorvekNode& node) {
        int v = -7;
        node.plug(MorvekLegacyAttr::aParam0).getValue(v);
        return v;
    }
    MString param2(MorvekNode& node) {
        MString v;
        node.plug(MorvekLegacyAttr::aParam2).getValue(v);
        return v;
    }
    DorvantaSDK::KSubdivMesh* deltaMesh(MorvekNode& node) {
        return node.GetMorphDelta() ? node.GetMorphDelta()->GetDeltaMesh() : nullptr;
    }
    bool sawError(const std::string& text) { return s.saw(reze::testing::Line::kError, text); }
};

}  // namespace legacytest
