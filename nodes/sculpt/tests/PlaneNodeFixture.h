#pragma once
// A sculpt node bound to a flat plane, with the calls a caller makes on it: codes through the
// protocol plugs, stroke samples through "brush".
#include <string>
#include <reze/MFnMatrixData.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include "core/engine/tests/BrushTestNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "dg/Records.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKPenPressure.h"

namespace sculpttest {

// "plane": 10 x 10 units in x and z, 10 x 10 quads (121 vertices, normal +y), bound to node "n"
// as a first evaluation binds it, with linear brush falloffs where the node has none of its own and
// the full pen pressure a mouse stroke has.
struct PlaneNode : Registered {
    MorvekNode2* n = nullptr;
    DorvantaSDK::testing::RampFalloff falloff, falloff2;
    void SetUp() override {
        Registered::SetUp();
        run("polyPlane -n plane -w 10 -h 10 -sx 10 -sy 10");
        MObject mesh;
        MFnDependencyNode(obj("planeShape")).findPlug("outMesh").getValue(mesh);
        n = &node("n");
        n->Init(mesh, false);
        n->m_initialized = true;
        if (!n->FalloffRef()) n->FalloffRef() = &falloff;
        if (!n->Falloff2Ref()) n->Falloff2Ref() = &falloff2;
        Tablet_SetPressure(1.0f);
    }
    void TearDown() override {
        if (n->FalloffRef() == &falloff) n->FalloffRef() = nullptr;
        if (n->Falloff2Ref() == &falloff2) n->Falloff2Ref() = nullptr;
        Tablet_SetPressure(0.0f);
    }
    // Code, then trigger, as every caller writes them.
    void send(int code, MorvekAttr::Id trigger = MorvekAttr::aExecute) {
        ASSERT_TRUE(n->plug(MorvekAttr::aCommnad).setValue(code));
        ASSERT_TRUE(n->plug(trigger).setValue(1));
    }
    // One stroke sample: the brush matrix with its translation at p.
    MStatus sample(const MPoint& p) {
        MMatrix m;
        m[3][0] = p.x, m[3][1] = p.y, m[3][2] = p.z;
        MFnMatrixData data;
        return n->plug(MorvekAttr::aBrush).setValue(data.create(m));
    }
    // The stroke start the sculpt tool's connection to "brush" makes, straight on the engine.
    bool beginStroke(const MPoint& start, float radius) {
        return n->MKNode::InitTransform(MVector(start), MVector(0, 1, 0), MVector(0, 0, 1), MVector(0, 1, 0), 0.0f,
                                        0.0f, radius, n->getSculptMode(true), true);
    }
    void endStroke() { n->FinishTransform(true); }
    // Whether the node's plug is dirty in the host's graph; clean marks it clean.
    reze::PlugRef ref(MorvekAttr::Id a) {
        reze::PlugRef r;
        reze::Graph::toRef(n->plug(a), r);
        return r;
    }
    bool dirty(MorvekAttr::Id a) { return s.host().graph().isDirty(ref(a)); }
    void clean(MorvekAttr::Id a) { s.host().graph().setClean(ref(a)); }
    // The sculpt delta of every vertex of the current level.
    std::vector<DorvantaSDK::KPoint3> delta() const {
        std::vector<DorvantaSDK::KPoint3> d;
        DorvantaSDK::KSubdivMesh* mesh = n->GetSubdivMesh();
        const int count = mesh ? mesh->GetVertCount() : 0;
        for (int i = 0; i < count; ++i) d.push_back(n->GetDeltaVertex(i));
        return d;
    }
};

}  // namespace sculpttest
