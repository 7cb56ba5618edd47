#pragma once
// The host-side engine base that the sculpt node builds on until the binding layer's own node
// base is part of the module: the members and operations of that base which the node's
// lifecycle and getters use, under the same names, so that moving to the real base replaces
// this header and the node's base-class line and nothing else.
//
// Filled here as the binding base fills them: the ten falloff constants and the empty
// notification at the release of the mesh object. The view and camera operations answer as
// without a view (pixel conversions refused, the default directions); the mesh set-up and the
// preference reading are not available from this base: InitFromMesh reports that it built
// nothing, and the iteration preferences keep their values from before any reading.
#include <reze/MObject.h>
#include <reze/MTime.h>
#include "core/engine/KNode.h"

class MorvekNode2Binding : public DorvantaSDK::KNode {
public:
    MorvekNode2Binding() = default;

    // ------------------------------------------------------------ view and camera
    bool objectToView(const DorvantaSDK::KPoint3&, float&, float&) override { return false; }
    bool worldToView(const DorvantaSDK::KPoint3&, float&, float&) override { return false; }
    void objectToWorld(const DorvantaSDK::KPoint3& objectPoint, DorvantaSDK::KPoint3& worldPoint) override {
        worldPoint = objectPoint;
    }
    DorvantaSDK::KPoint3 getViewDirection() override { return DorvantaSDK::KPoint3(0.0f, 0.0f, 1.0f); }
    DorvantaSDK::KPoint3 getUpDirection() override { return DorvantaSDK::KPoint3(1.0f, 0.0f, 0.0f); }
    DorvantaSDK::KPoint3 getObjViewDirection() override { return getViewDirection(); }
    DorvantaSDK::KPoint3 getObjUpDirection() override { return getUpDirection(); }
    DorvantaSDK::KPoint3 getObjEyePoint() override { return DorvantaSDK::KPoint3(0.0f, 0.0f, 0.0f); }
    void updateBrushTexture() override {}
    void onReleaseMeshObject() override {}

    // ------------------------------------------------------------ falloff constants
    // Both falloffs follow their curves, from 0.0 at the rim to 1.0 at the centre.
    bool getUseFalloffCurve() override { return true; }
    float getFalloffRimValue() override { return 0.0f; }
    float getFalloffCenterValue() override { return 1.0f; }
    float getFalloffExtra1() override { return 1.0f; }
    float getFalloffExtra2() override { return 1.0f; }
    bool getUseFalloff2Curve() override { return true; }
    float getFalloff2RimValue() override { return 0.0f; }
    float getFalloff2CenterValue() override { return 1.0f; }
    float getFalloff2Extra1() override { return 1.0f; }
    float getFalloff2Extra2() override { return 1.0f; }

    // ------------------------------------------------------------ set-up
    // Builds the engine's mesh object from a host mesh (and, with the flag, a new node's
    // default content); false here, where no mesh object can be built.
    bool InitFromMesh(const MObject&, bool, int) { return false; }
    DorvantaSDK::KMeshObject* GetMeshObject() const { return nullptr; }

    // The current pen pressure; the mouse's 1.0 until the pressure store is reached from here.
    static float penPressure() { return 1.0f; }

    // The smoothing and sharpening iteration preferences, process-wide.
    static int s_smoothIterations;
    static int s_sharpenIterations;

    // ------------------------------------------------------------ evaluation state
    MTime m_evalTime;
    int m_evalLevel = 0;
    MTime m_sculptTime;
    bool m_displayDirty = false;
    bool m_rebuildDisplayCaches = false;
    bool m_refreshPending = false;
};
