#pragma once

// An engine over a flat grid with its octrees and display caches released
// by the test node itself, and patterns whose samples are constant.

#include <cstring>
#include <memory>

#include "core/engine/KStrokeSettings.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KOctTree.h"
#include "display/core/KDisplayCache.h"
#include "core/foundation/KFalloffCache.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"

namespace DorvantaSDK {
namespace testing {

class BrushNode : public EngineNode {
public:
    ~BrushNode() override
    {
        ClearOctTrees();
        ClearDisplayCaches();
        delete sculptCache;
        sculptCache = nullptr;
        delete entryCache;
        entryCache = nullptr;
    }
    // A grid of n x n quads with `levels` levels, its sculpt delta and the
    // octree of the active level.
    void Bind(int n, int levels = 0)
    {
        SetMeshObject(GridObject(this, n, levels).release());
        CreateMorphDelta();
        octTrees.push_back(new KOctTree(this, -1));
        octTree = octTrees.back();
    }
    KDisplayCache* createDisplayCache(bool makeCurrent) override
    {
        ++displayCachesMade;
        KDisplayCache* c = throwing ? new ThrowingCache(this) : new KDisplayCache(this);
        if (makeCurrent) {
            displayCache = c;
            displayCaches.push_back(c);
        }
        return c;
    }
    struct ThrowingCache : KDisplayCache {
        explicit ThrowingCache(KNode* n) : KDisplayCache(n) {}
        void CalcAll() override { throw 1; }
    };
    int displayCachesMade = 0;
    bool throwing = false;
};

// A pattern whose swatch and map hold one value everywhere.
class FlatPattern : public KPattern {
public:
    FlatPattern(float swatchValue, float mapValue)
    {
        AllocateBlocks();
        for (int i = 0; i < kSwatchTexels; ++i) {
            swatch[i] = swatchValue;
            colorSwatch[i] = KPoint4(1.0f, 0.5f, 0.25f, swatchValue);
        }
        for (int i = 0; i < kMapTexels; ++i) {
            map[i] = mapValue;
            colorMap[i] = KPoint4(0.5f, 0.5f, 0.5f, mapValue);
        }
    }
    void UploadTexture(float, const KPoint3*, KFalloffCache*) override {}
    void BuildMaps(void* image) override
    {
        if (!image) Clear();
    }
    bool LoadFromFile() override { return false; }
    bool RebuildFromImage() override { return false; }
};

// A pattern collection that takes the patterns a test appends.
class TestPatterns : public KPatternCollection {
public:
    explicit TestPatterns(KNode* owner) : KPatternCollection(owner) {}
    KPattern* AddPattern() override { return nullptr; }
    bool RemovePattern(int) override { return false; }
    KPattern* CreatePattern() override { return nullptr; }
    void Add(KPattern* p) { Append(p); }
};

// The linear falloff 1 - x in 40 samples.
struct RampFalloff : KFalloffCache {
    RampFalloff() : KFalloffCache(40) { Update(); }
    void Update() override
    {
        for (int k = 0; k < 40; ++k) {
            positions[k] = float(k) * step;
            values[k] = 1.0f - positions[k];
        }
    }
};

// Sets the least items per range of a stroke pass while it lives: a small
// fixture's passes split over the workers only with small ranges.
using StrokeRangeScope = KSettingScope<GetStrokeRangeItems, SetStrokeRangeItems>;

}  // namespace testing
}  // namespace DorvantaSDK
