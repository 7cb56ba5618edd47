#pragma once
// A legacy node over a plane for the pose, corrective-sculpt, NEUTRAL and mix-target codes: the
// codes run as a user runs them (operands, "commnad", "execute"), and the targets' deltas are set
// and read per vertex.
#include <map>
#include <string>
#include "core/morph/KMorphTarget.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"

namespace legacytest {

struct TargetCodes : Registered {
    MorvekNode* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        // The editor's procedures that the codes call.
        for (const char* p : {"MorvekUpdatePoseSwatches", "MorvekUpdateNeutral", "MorvekUpdateSwatches",
                              "MorvekUpdateGrpSwatches", "MorvekUpdateFlexorSwatches", "MorvekUpdateTrackList",
                              "MorvekMixKeysUpdate"})
            run(std::string("global proc ") + p + "() {}");
    }
    void plane() { n = &deformedPlane("n"); }
    // A plane skinned by joints `joints` (in matrix order) feeding node "n".
    void skinnedPlane(const std::vector<std::string>& joints) {
        run("polyPlane -n p -sx 2 -sy 2; createNode skinCluster -n skin");
        for (size_t k = 0; k < joints.size(); ++k) {
            run("createNode joint -n " + joints[k]);
            run("connectAttr " + joints[k] + ".worldMatrix[0] skin.matrix[" + std::to_string(k) + "]");
        }
        run("connectAttr pShape.outMesh skin.input[0].inputGeometry; createNode Morvek -n n");
        run("connectAttr skin.outputGeometry[0] n.input[0].inputGeometry");
        evaluate("n");
        n = &node("n");
    }
    void code(int c) { run("setAttr n.commnad " + std::to_string(c) + "; setAttr n.execute 1"); }
    int answer(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code(c);
        return std::stoi(run("getAttr n.param0"));
    }
    std::string param2() { return run("getAttr n.param2"); }
    void setParam2(const std::string& text) { run("setAttr n.param2 -type \"string\" \"" + text + "\""); }

    // Gives `target` exactly these deltas (global vertex -> offset).
    void setDeltas(DorvantaSDK::KMorphTarget* target, const std::map<int, DorvantaSDK::KPoint3>& deltas) {
        DorvantaSDK::KSubdivMesh m(*n->GetDeltaMesh(), false);
        m.ZeroAllLevels();
        for (const auto& [v, d] : deltas) m.SetGlobalVert(v, d);
        ASSERT_TRUE(target->SetFromSubdivMesh(&m));
    }
    DorvantaSDK::KPoint3 deltaOf(DorvantaSDK::KMorphTarget* target, int v) {
        DorvantaSDK::KSubdivMesh m(*n->GetDeltaMesh(), false);
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&m);
        target->Traverse(copy, 1, -1);
        return m.GetGlobalVert(v);
    }
    // The work area's offset at a vertex.
    void sculpt(int v, const DorvantaSDK::KPoint3& d) { n->GetDeltaMesh()->SetGlobalVert(v, d); }
    int count(reze::testing::Line::Kind kind, const std::string& text) {
        int k = 0;
        for (const std::string& l : s.lines(kind)) k += l.find(text) != std::string::npos;
        return k;
    }
};

inline void expectNear(const DorvantaSDK::KPoint3& a, const DorvantaSDK::KPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace legacytest
