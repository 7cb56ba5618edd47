#pragma once

// A host engine node for tests: MKNode with every setting answered from the
// core tests' settings record and the node-class hooks answered with fixed
// values. It owns the material set a test gives it.

#include <string>

#include <reze/M3dView.h>
#include <reze/MObject.h>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KMaterialSet.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKProgressCallback.h"
#include "testing/HostSession.h"

namespace binding_test {

// Points the default view's camera down -z from (2, 2, z); false when the
// host refuses.
inline bool AimDefaultCamera(reze::testing::HostSession& session, int z)
{
    M3dView::active3dView();  // the views and their cameras exist from here on
    return static_cast<bool>(session.mel("setAttr persp.translateX 2; setAttr persp.translateY 2; setAttr persp.translateZ " +
                                         std::to_string(z) +
                                         "; setAttr persp.rotateX 0; setAttr persp.rotateY 0; setAttr persp.rotateZ 0;"));
}

// A falloff that runs straight from 1 at the centre to 0 at the rim.
class LinearFalloff : public DorvantaSDK::KFalloffCache {
public:
    LinearFalloff() : KFalloffCache(64) { Update(); }
    void Update() override
    {
        const int n = GetSampleCount();
        for (int k = 0; k < n; ++k) {
            positions[k] = k * step;
            values[k] = 1.0f - positions[k];
        }
    }
};

class HostNode : public MKNode {
public:
    DorvantaSDK::testing::NodeSettings settings;
    int progressObjects = 0;

    HostNode() { Falloff2Ref() = new LinearFalloff; }
    ~HostNode() override
    {
        delete mtlSet;
        mtlSet = nullptr;
        delete Falloff2Ref();
        Falloff2Ref() = nullptr;
    }
    void SetMaterialSet(DorvantaSDK::KMaterialSet* set) { *MtlSetRef() = set; }
    // Binds the sculpt object and makes the sculpt delta over it.
    int Bind(DorvantaSDK::KMeshObject* object)
    {
        const int bound = SetMeshObject(object);
        if (bound == eBound && !GetMorphDelta()) CreateMorphDelta();
        return bound;
    }

    bool queryOption1(int) override { return false; }
    bool queryOption2(int) override { return false; }
    bool queryOption3(int) override { return false; }
    bool CreateColorDelta(MObject&, int) override { return false; }
    DorvantaSDK::KDisplayCache* createDisplayCache(bool) override { return nullptr; }
    void updateLowerLevelsDisplayCaches() override {}
    DorvantaSDK::KProgressCallback* createProgressCallback() override
    {
        ++progressObjects;
        return new MKProgressCallback;
    }
    void reservedHook() override {}
    bool updatePoseSkin(int) override { return false; }

    // Every getter answers its field; MKNode's own constants are reached
    // with MKNode:: in the tests.
    DORVANTA_TEST_SETTING_GETTERS
    void setVertexPaintColor(const DorvantaSDK::KPoint3& color) override { settings.vertexPaintColor = color; }

    bool doMultiSculpt() override { return false; }
    bool initMultiSculpt() override { return false; }
    bool finishMultiSculpt() override { return false; }

    int updateNeutralFromInput() override { return 0; }
    int updateNeutralFromInputPreDef() override { return 0; }
    void getNodeObject(MObject& out) override { out = MObject(); }
    MKMesh* getSkinInputMesh() override { return nullptr; }
    DorvantaSDK::KGroupControl* createGroupControl() override { return nullptr; }

    // Test access to the engine's state.
    int HitFace1() { return HitFaceRef(1); }
    DorvantaSDK::KPoint3 HitBary1() { return HitBaryRef(1); }
    std::vector<DorvantaSDK::KDisplayCache*>& Caches() { return DisplayCachesRef(); }
    std::vector<DorvantaSDK::KOctTree*>& Trees() { return OctTreesRef(); }
};

}  // namespace binding_test
