#pragma once
// A sculpt node bound to a flat plane, with the calls a caller makes on it: codes through the
// protocol plugs, stroke samples through "brush".
#include <string>
#include <reze/MFnMatrixData.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"

namespace sculpttest {

// "plane": 10 x 10 units in x and z, 10 x 10 quads (121 vertices, normal +y), bound to node "n"
// as a first evaluation binds it.
struct PlaneNode : Registered {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        run("polyPlane -n plane -w 10 -h 10 -sx 10 -sy 10");
        MObject mesh;
        MFnDependencyNode(obj("planeShape")).findPlug("outMesh").getValue(mesh);
        n = &node("n");
        n->Init(mesh, false);
        n->m_initialized = true;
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
