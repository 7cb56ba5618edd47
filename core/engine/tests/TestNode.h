#pragma once

// The one stand-in for a host node in the core tests: every setting answers
// from a plain record that a test fills, and the host hooks answer with fixed
// values (or nothing) and count the calls that tests look at.

#include "core/engine/KNode.h"
#include "core/engine/KSettingsTable.h"

namespace DorvantaSDK {
namespace testing {

// Every engine setting, with the default a new node answers.
struct NodeSettings {
#define DORVANTA_TEST_FIELD(use, Type, name, getter, params, deflt) Type name = deflt;
#define DORVANTA_TEST_PAIR(Type, name, getter, d0, d1) Type name[2] = {d0, d1};
#define DORVANTA_TEST_FLAGGED_PAIR(Type, name, getter, d0, d1) \
    Type name[2] = {d0, d1};                                    \
    bool name##Set = false;
    DORVANTA_ENGINE_SETTINGS(DORVANTA_TEST_FIELD, DORVANTA_TEST_PAIR, DORVANTA_TEST_FLAGGED_PAIR)
#undef DORVANTA_TEST_FIELD
#undef DORVANTA_TEST_PAIR
#undef DORVANTA_TEST_FLAGGED_PAIR
};

// Inside a node class with a NodeSettings member `settings`: one getter
// override per setting row, answering the row's field; the arguments change
// nothing. Host-side stand-in nodes use it too.
#define DORVANTA_TEST_GETTER(use, Type, name, getter, params, deflt) \
    Type getter params override { return settings.name; }
#define DORVANTA_TEST_PAIR_GETTER(Type, name, getter, d0, d1) \
    void getter(Type& first, Type& second) override         \
    {                                                         \
        first = settings.name[0];                             \
        second = settings.name[1];                            \
    }
#define DORVANTA_TEST_FLAGGED_GETTER(Type, name, getter, d0, d1) \
    bool getter(Type& first, Type& second) override            \
    {                                                            \
        first = settings.name[0];                                \
        second = settings.name[1];                               \
        return settings.name##Set;                               \
    }
#define DORVANTA_TEST_SETTING_GETTERS \
    DORVANTA_ENGINE_SETTINGS(DORVANTA_TEST_GETTER, DORVANTA_TEST_PAIR_GETTER, DORVANTA_TEST_FLAGGED_GETTER)

class TestNode : public KNode {
public:
    NodeSettings settings;
    int releaseHookCalls = 0;

    bool Marked() const { return mark; }
    void SetMtlSetForTest(KMaterialSet* set) { mtlSet = set; }

    bool queryOption1(int) override { return false; }
    bool queryOption2(int) override { return false; }
    bool queryOption3(int) override { return false; }
    bool CreateColorDelta(MObject&, int) override { return false; }

    bool objectToView(const KPoint3& p, float& x, float& y) override
    {
        x = p.x;
        y = p.y;
        return true;
    }
    bool worldToView(const KPoint3& p, float& x, float& y) override { return objectToView(p, x, y); }
    void objectToWorld(const KPoint3& in, KPoint3& out) override { out = in; }
    KPoint3 getViewDirection() override { return KPoint3(0.0f, 0.0f, 1.0f); }
    KPoint3 getUpDirection() override { return KPoint3(1.0f, 0.0f, 0.0f); }
    KPoint3 getObjViewDirection() override { return KPoint3(0.0f, 0.0f, 1.0f); }
    KPoint3 getObjUpDirection() override { return KPoint3(1.0f, 0.0f, 0.0f); }
    KPoint3 getObjEyePoint() override { return KPoint3(0.0f, 0.0f, 10.0f); }
    void updateBrushTexture() override {}
    KDisplayCache* createDisplayCache(bool) override { return nullptr; }
    void updateLowerLevelsDisplayCaches() override {}
    KProgressCallback* createProgressCallback() override { return nullptr; }
    void reservedHook() override {}
    void onReleaseMeshObject() override { ++releaseHookCalls; }
    bool updatePoseSkin(int) override { return false; }

    // Every getter answers its field; the arguments change nothing here.
    DORVANTA_TEST_SETTING_GETTERS
    void setVertexPaintColor(const KPoint3& color) override { settings.vertexPaintColor = color; }

    bool doMultiSculpt() override { return false; }
    bool initMultiSculpt() override { return false; }
    bool finishMultiSculpt() override { return false; }
};

} // namespace testing
} // namespace DorvantaSDK
