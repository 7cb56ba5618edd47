#pragma once
// A lead sculpt node "head" over a 10 x 10 plane and two follower nodes "eyeL" and "eyeR" over
// 2 x 2 planes, each node feeding a mesh under a transform of its own ("headOut", "eyeLOut",
// "eyeROut"); the eyes' transforms put them 0.2 above the head at x = -2 and x = 2. The lead's
// "followers" feeds both eyes and "multiSculpt" is on, as the follow command leaves them.
#include <string>
#include <vector>
#include <reze/MFnMatrixData.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/tests/BrushTestNode.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "nodes/sculpt/tests/SessionFixture.h"
#include "reze/binding/MKPenPressure.h"

namespace sculpttest {

struct MultiMesh : Registered {
    MorvekNode2* head = nullptr;
    MorvekNode2* eyeL = nullptr;
    MorvekNode2* eyeR = nullptr;
    DorvantaSDK::testing::RampFalloff falloff, falloff2;

    void SetUp() override {
        Registered::SetUp();
        registerSurfaceShape(s.host().graph());
        run("global proc updateAE(string $n) {}");
        head = &bind("head", "-w 10 -h 10 -sx 10 -sy 10");
        eyeL = &bind("eyeL", "-w 2 -h 2 -sx 4 -sy 4");
        eyeR = &bind("eyeR", "-w 2 -h 2 -sx 4 -sy 4");
        run("setAttr eyeLOut.translate -2 0.2 0; setAttr eyeROut.translate 2 0.2 0");
        run("connectAttr head.followers eyeL.lead; connectAttr head.followers eyeR.lead; setAttr head.multiSculpt 1");
        if (!head->FalloffRef()) head->FalloffRef() = &falloff;
        if (!head->Falloff2Ref()) head->Falloff2Ref() = &falloff2;
        Tablet_SetPressure(1.0f);
    }
    void TearDown() override {
        if (head->FalloffRef() == &falloff) head->FalloffRef() = nullptr;
        if (head->Falloff2Ref() == &falloff2) head->Falloff2Ref() = nullptr;
        Tablet_SetPressure(0.0f);
    }
    // A sculpt node over a new plane, its output shown by "<name>OutShape" under "<name>Out".
    MorvekNode2& bind(const std::string& name, const std::string& plane) {
        run("polyPlane -n " + name + "Src " + plane);
        MorvekNode2& n = node(name);
        run("createNode transform -n " + name + "Out; createNode mesh -n " + name + "OutShape -p " + name + "Out");
        run("connectAttr " + name + "SrcShape.outMesh " + name + ".inputGeom; connectAttr " + name + ".outputGeom " +
            name + "OutShape.inMesh");
        MObject mesh = obj(name + "SrcShape");
        n.Init(mesh, false);
        n.m_initialized = true;
        n.plug(MorvekAttr::aOutputGeom).setValue(MFnDependencyNode(mesh).findPlug("outMesh").asMObject());
        return n;
    }
    void send(MorvekNode2& n, int code, MorvekAttr::Id trigger = MorvekAttr::aExecute) {
        ASSERT_TRUE(n.plug(MorvekAttr::aCommnad).setValue(code));
        ASSERT_TRUE(n.plug(trigger).setValue(1));
    }
    // A pull stroke of the lead from (x0, 0, 0) to (x1, 0, 0) in its object space.
    void stroke(float x0, float x1, float radius) {
        run("setAttr head.sculptMode 9; setAttr head.paintPressMult[9] 1");
        ASSERT_TRUE(head->MKNode::InitTransform(MVector(x0, 0, 0), MVector(0, 1, 0), MVector(0, 0, 1), MVector(0, 1, 0),
                                                0.0f, 0.0f, radius, head->getSculptMode(true), true));
        for (int i = 0; i <= 20; ++i) {
            MMatrix m;
            m[3][0] = x0 + (x1 - x0) * i / 20.0;
            MFnMatrixData data;
            ASSERT_TRUE(head->plug(MorvekAttr::aBrush).setValue(data.create(m)));
        }
        head->FinishTransform(true);
    }
    // Every vertex of a node's own sculpt delta over all its levels.
    static std::vector<DorvantaSDK::KPoint3> ownDelta(MorvekNode2& n) {
        std::vector<DorvantaSDK::KPoint3> out;
        DorvantaSDK::KSubdivMesh* d = n.GetDeltaMesh();
        const int count = d ? d->GetLevelVertCount(d->GetLevelCount() - 1) : 0;
        for (int i = 0; i < count; ++i) out.push_back(d->GetGlobalVert(i));
        return out;
    }
    static int changed(const std::vector<DorvantaSDK::KPoint3>& d) {
        int k = 0;
        for (const DorvantaSDK::KPoint3& v : d) k += v != DorvantaSDK::KPoint3();
        return k;
    }
    static DorvantaSDK::KSubdivMeshComp* deltaComposite(MorvekNode2& n) { return n.GetMorphDelta()->GetMeshComp(); }
    bool visible(const std::string& node) { return run("getAttr " + node + ".visibility") == "1"; }
    std::vector<std::string> destinations(const std::string& plug) {
        std::vector<std::string> out;
        s.melArray("listConnections -d 1 -s 0 " + plug, out);
        return out;
    }
};

}  // namespace sculpttest
