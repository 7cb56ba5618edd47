#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine/tests/BrushTestNode.h"
#include "core/engine/tests/StrokeScene.h"
#include "core/foundation/tests/OctTreeTestMeshes.h"
#include "core/foundation/KHostHook.h"
#include "core/foundation/KCoreSettings.h"
#include "core/foundation/KLog.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A node over a grid with two levels above the base and no octree yet.
struct LevelNode : BrushNode {
    LevelNode()
    {
        SetMeshObject(GridObject(this, 2, 2).release());
        CreateMorphDelta();
    }
    void Activate(int level)
    {
        GetMeshObject()->SetCurrentLevel(level);
        GetMorphDelta()->SetLevel(level, false);
    }
};

// Answers the log directory.
struct TmpDirHost : KHostHook {
    std::string dir;
    std::string RunMelString(const char*) override { return dir; }
    void ShowInformation(const char*) override {}
};

}  // namespace

TEST(KNodeOctTrees, UpdateSelectDropAndClear)
{
    LevelNode node;
    // Refit needs trees; rebuild makes the base level's.
    EXPECT_FALSE(node.UpdateOctTree());
    EXPECT_TRUE(node.OctTreesRef().empty());
    EXPECT_TRUE(node.UpdateOctTreeRebuild());
    ASSERT_EQ(node.OctTreesRef().size(), 1u);
    EXPECT_EQ(node.GetOctTree(), node.OctTreesRef()[0]);

    node.Activate(1);
    EXPECT_TRUE(node.UpdateOctTreeRefit());  // the next level: appended
    ASSERT_EQ(node.OctTreesRef().size(), 2u);
    EXPECT_EQ(node.GetOctTree()->GetMesh()->GetVertCount(), node.GetMeshObject()->GetVertCount());

    // Moving down keeps the finer tree; select reuses it.
    node.Activate(0);
    EXPECT_TRUE(node.SelectOctTree());
    EXPECT_EQ(node.GetOctTree(), node.OctTreesRef()[0]);

    node.Activate(2);
    EXPECT_FALSE(node.SelectOctTree());  // made for level 2, answered false
    EXPECT_EQ(node.OctTreesRef().size(), 3u);

    EXPECT_TRUE(node.DropTopOctTree());
    EXPECT_EQ(node.OctTreesRef().size(), 2u);
    EXPECT_EQ(node.GetOctTree(), nullptr);
    EXPECT_TRUE(node.DropTopOctTree());
    EXPECT_TRUE(node.DropTopOctTree());  // one left: kept
    EXPECT_EQ(node.OctTreesRef().size(), 1u);
    EXPECT_TRUE(node.ClearOctTrees());
    EXPECT_FALSE(node.DropTopOctTree());

    // With trees for levels 0 and 1 and a level beyond them active, both
    // updates refuse.
    node.Activate(0);
    node.UpdateOctTreeRebuild();
    node.Activate(1);
    node.UpdateOctTreeRebuild();
    node.OctTreesRef().pop_back();  // level 1's tree gone: levels 0 only, 2 active
    delete node.GetOctTree();
    *node.OctTreeRef() = nullptr;
    node.Activate(2);
    EXPECT_FALSE(node.UpdateOctTreeRefit());
    EXPECT_FALSE(node.UpdateOctTreeRebuild());
}

TEST(KNodeOctTrees, RebuildMakesOneTreePerLevel)
{
    LevelNode node;
    node.Activate(1);
    EXPECT_TRUE(node.RebuildOctTrees());
    ASSERT_EQ(node.OctTreesRef().size(), 3u);
    EXPECT_EQ(node.GetOctTree(), node.OctTreesRef()[1]);
    EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetCurrentLevel(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node.OctTreesRef()[i]->GetMesh()->GetVertCount(),
                  node.GetMeshObject()->GetMesh()->GetLevelVertCount(i));

    // A refit takes the sculpted positions of the active level.
    node.Activate(2);
    const int v = node.GetMeshObject()->GetVertCount() - 1;
    node.GetMorphDelta()->SetVertex(v, KPoint3(0, 0, 2));
    ASSERT_TRUE(node.UpdateOctTreeRefit());
    const KPoint3 expected = node.GetMeshObject()->GetVert(v) + KPoint3(0, 0, 2);
    EXPECT_EQ(*node.GetOctTree()->GetMesh()->GetVert(v), expected);
}

// The trees' build switches the sculpt object to each level and back to its current one; when
// the last level built is the current one, the switch back is left out. The object's selections,
// masks and trees are then those of a build followed by that switch, at every current level.
TEST(KNodeOctTrees, RebuildLeavesTheObjectAsASwitchBackWould)
{
    for (int current = 0; current < 3; ++current) {
        LevelNode built, switched;
        for (LevelNode* node : {&built, &switched}) {
            KMeshObject* object = node->GetMeshObject();
            ASSERT_TRUE(object->SetFaceSelected(1, 0, true));
            object->MaskFromSelection();
            ASSERT_TRUE(object->SetFaceSelected(2, 0, true));
            node->Activate(current);
            ASSERT_TRUE(node->RebuildOctTrees());
        }
        switched.Activate(current);
        KMeshObject* a = built.GetMeshObject();
        KMeshObject* b = switched.GetMeshObject();
        EXPECT_EQ(a->GetMesh()->GetCurrentLevel(), current);
        EXPECT_EQ(built.GetMorphDelta()->GetMesh()->GetCurrentLevel(), current);
        ASSERT_EQ(a->GetVertCount(), b->GetVertCount());
        for (int v = 0; v < a->GetVertCount(); ++v) {
            EXPECT_EQ(a->IsVertSelected(v), b->IsVertSelected(v)) << current << " vertex " << v;
            EXPECT_EQ(a->IsVertMasked(v), b->IsVertMasked(v)) << current << " vertex " << v;
        }
        for (int f = 0; f < a->GetMesh()->GetFaceCount(); ++f) {
            EXPECT_EQ(a->IsFaceSelected(f), b->IsFaceSelected(f)) << current << " face " << f;
            EXPECT_EQ(a->IsFaceUnmasked(f), b->IsFaceUnmasked(f)) << current << " face " << f;
        }
        for (int l = 0; l < 3; ++l) {
            ASSERT_NE(a->GetLevelFaceSelection(l), nullptr);
            EXPECT_EQ(*a->GetLevelFaceSelection(l), *b->GetLevelFaceSelection(l)) << current << " level " << l;
            EXPECT_EQ(octtest::TreeDifference(*built.OctTreesRef()[l], *switched.OctTreesRef()[l]), "") << current;
        }
        EXPECT_EQ(a->GetWeightCount(), b->GetWeightCount());
        EXPECT_EQ(built.GetOctTree(), built.OctTreesRef()[current]);
    }
}

namespace {

// A level node over a larger grid (its top level divided by the workers) that records the
// progress its rebuilds report.
struct ProgressNode : BrushNode {
    struct Recorder : KProgressCallback {
        std::vector<float>* out;
        explicit Recorder(std::vector<float>* o) : out(o) {}
        bool Begin() override { out->push_back(-1.0f); return true; }
        bool SetProgress(float f) override { out->push_back(f); return true; }
        float GetProgress() override { return out->empty() ? 0.0f : out->back(); }
        bool End() override { out->push_back(2.0f); return true; }
    };
    std::vector<float> reported;
    ProgressNode()
    {
        SetMeshObject(GridObject(this, 40, 2).release());
        CreateMorphDelta();
        GetMeshObject()->SetCurrentLevel(1);
        GetMorphDelta()->SetLevel(1, false);
        GetMorphDelta()->SetVertex(7, KPoint3(0.0f, 0.0f, -0.0f));
    }
    KProgressCallback* createProgressCallback() override { return new Recorder(&reported); }
};

}  // namespace

// The trees built on a thread of their own while other work runs on the calling thread are the
// trees built alone, the active level and its tree are set back the same, the progress reports
// the same values, and a failure on either side reaches the caller after both ended.
TEST(KNodeOctTreesParallel, TreesBuiltBesideOtherWorkAreTheTreesBuiltAlone)
{
    const int parallel = GetOctTreeParallelFaces();
    SetOctTreeParallelFaces(512);  // the top level's division runs on the workers, from the builder thread
    ProgressNode alone, beside;
    ASSERT_TRUE(alone.RebuildOctTrees());
    int ran = 0;
    ASSERT_TRUE(beside.RebuildOctTrees([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(beside.OctTreesRef().size(), 3u);
    ASSERT_EQ(alone.OctTreesRef().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(octtest::TreeDifference(*beside.OctTreesRef()[i], *alone.OctTreesRef()[i]), "") << "level " << i;
    EXPECT_EQ(beside.GetOctTree(), beside.OctTreesRef()[1]);
    EXPECT_EQ(beside.GetMeshObject()->GetMesh()->GetCurrentLevel(), 1);
    EXPECT_EQ(beside.GetMorphDelta()->GetMesh()->GetCurrentLevel(), 1);
    EXPECT_EQ(beside.reported, alone.reported);

    // The caller's work throws: the trees are still built, and the failure comes out.
    ProgressNode failing;
    EXPECT_THROW(failing.RebuildOctTrees([] { throw std::runtime_error("beside"); }), std::runtime_error);
    EXPECT_EQ(failing.OctTreesRef().size(), 3u);
    SetOctTreeParallelFaces(parallel);
}

TEST(KNodeDisplayCaches, SelectDropAndCaughtRecomputation)
{
    LevelNode node;
    node.Activate(1);
    // Past the end of the list: no current cache.
    node.SelectDisplayCache();
    EXPECT_EQ(node.GetDisplayCache(), nullptr);

    std::vector<KDisplayCache*>& caches = node.DisplayCachesRef();
    caches.push_back(new KDisplayCache(&node));
    caches.push_back(nullptr);
    node.SelectDisplayCache();  // an empty entry stays empty and current
    EXPECT_EQ(node.GetDisplayCache(), nullptr);
    EXPECT_EQ(node.displayCachesMade, 0);

    caches[1] = new KDisplayCache(&node);
    KDisplayCache* old = caches[1];
    node.SelectDisplayCache();  // replaced by a new, recomputed one
    EXPECT_EQ(node.displayCachesMade, 1);
    EXPECT_EQ(node.GetDisplayCache(), caches[1]);
    (void)old;

    // A throwing recomputation is caught and logged; the cache stays.
    TmpDirHost host;
    host.dir = ::testing::TempDir() + "brush_octrees_";
    KHostHook::Install(&host);
    ::testing::internal::CaptureStdout();
    ASSERT_NE(OpenLogFile(), nullptr);
    ::testing::internal::GetCapturedStdout();
    const std::string path = host.dir + "morvek_reze.log";
    node.throwing = true;
    node.SelectDisplayCache();
    EXPECT_NE(node.GetDisplayCache(), nullptr);
    node.Activate(2);
    caches.push_back(new BrushNode::ThrowingCache(&node));
    node.Activate(1);  // level 1 of 0 .. 2 active: drop deletes, keeps the rest
    node.DropTopDisplayCache(true);
    EXPECT_EQ(caches.size(), 2u);
    EXPECT_EQ(node.GetDisplayCache(), caches[1]);
    CloseLogFile();
    KHostHook::Install(nullptr);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("!!! exception in CalcAll 4 !!!"), std::string::npos);

    // With one cache left nothing is deleted.
    node.ClearDisplayCaches();
    caches.push_back(new KDisplayCache(&node));
    node.DropTopDisplayCache(true);
    EXPECT_EQ(caches.size(), 1u);
    EXPECT_TRUE(node.ClearDisplayCaches());
    EXPECT_EQ(node.GetDisplayCache(), nullptr);
    std::remove(path.c_str());
}

// Two strokes in a row of every mode, symmetry off and mirrored: after each, the node refits its
// octree for the vertices the stroke moved (the first refit after a build is whole, the second
// takes only their leaves), and every box, sphere and position is what a whole refit of the same
// tree gives.
TEST(KNodeOctTrees, AStrokesMovedVerticesRefitAsTheWholeTree)
{
    for (int mode = 0; mode < 20; ++mode) {
        for (int symmetry : {int(eSymmetryOff), int(eSymmetryX)}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " symmetry " + std::to_string(symmetry));
            StrokeScene scene(3);
            StrokeSceneNode& node = scene.node;
            node.settings.symmetry = symmetry;
            node.settings.sculptMode = mode;
            node.settings.paintPressMult = 0.5f;
            KOctTree whole(&node, -1);
            const float radius = scene.RadiusFor(10.0);
            float angle = 0.3f;
            for (int stroke = 0; stroke < 2; ++stroke) {
                scene.Open(angle, radius, mode);
                for (int step = 1; step <= 6; ++step) {
                    angle += 0.2f * radius / scene.sphereRadius;
                    scene.Step(angle, step);
                }
                scene.Close();
                EXPECT_TRUE(node.UpdateOctTreeOfStroke());
                EXPECT_EQ(node.GetOctTree()->GetMovedVertCount(), 0);
                whole.UpdateBounds();
                KOctTree& tree = *node.GetOctTree();
                EXPECT_EQ(octtest::TreeDifference(tree, whole), "") << "stroke " << stroke;
                const KMesh& a = *tree.GetMesh();
                const KMesh& b = *whole.GetMesh();
                ASSERT_EQ(a.GetVertCount(), b.GetVertCount());
                EXPECT_EQ(std::memcmp(a.GetVerts(), b.GetVerts(), size_t(a.GetVertCount()) * sizeof(KPoint3)), 0);
            }
        }
    }
}
