// The corrective pose delta per frame on the host side (every skin joint read
// from the scene, radial-basis weights, the whole-body mask and the weighted
// poses) beside a plain weighted sum of the same pose deltas.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MSelectionList.h>

#include "bench/BenchGrid.h"
#include "core/engine/tests/EngineFixtures.h"
#include "core/morph/tests/PoseDoubles.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "testing/HostSession.h"

using namespace DorvantaSDK;

namespace {

const int kJoints = 60;
const int kPoses = 40;

MPlug PlugOf(const std::string& node, const char* attr)
{
    MSelectionList l;
    l.add(node.c_str());
    MObject o;
    l.getDependNode(0, o);
    return MFnDependencyNode(o).findPlug(attr);
}

// A skin cluster fed by a chain of 60 joints, an engine over a grid of about
// 100k vertices and 40 dense poses, each sculpted with one joint bent. Each
// vertex is skinned to two neighbouring joints along the grid.
struct PoseScene {
    reze::testing::HostSession host;
    testing::PoseNode node;
    MObject skin;
    MKJointRBFdelta* delta = nullptr;
    std::vector<std::vector<KPoint3>> dense;

    PoseScene()
    {
        std::string mel = "createNode skinCluster -n skin;";
        for (int j = 0; j < kJoints; ++j) {
            const std::string name = "j" + std::to_string(j);
            mel += "createNode joint -n " + name + (j ? " -p j" + std::to_string(j - 1) : std::string()) + ";";
            mel += "connectAttr " + name + ".worldMatrix[0] skin.matrix[" + std::to_string(j) + "];";
        }
        host.mel(mel);
        MSelectionList l;
        l.add("skin");
        l.getDependNode(0, skin);

        node.settings.psdSpace = eSpaceTangent;
        node.settings.rbfExponent = 2.0f;
        node.settings.rbfScale = 1.0f;
        const int side = 315;
        std::unique_ptr<KMesh> grid = bench::MakeGrid(side, side, true);
        std::unique_ptr<testing::TestMeshObject> object(new testing::TestMeshObject(&node));
        object->SetMesh(new KSubdivMesh(*grid));
        object->StoreRestVerts();
        node.SetMeshObject(object.release());
        node.CreateMorphDelta();
        const int nv = node.GetDeltaMesh()->GetLevelVertCount(0);

        KSubdivMesh offsets(*node.GetDeltaMesh());
        for (int p = 0; p < kPoses; ++p) {
            dense.emplace_back(nv);
            for (int v = 0; v < nv; ++v) {
                dense[p][v] = KPoint3(0.001f * p, 0.0001f * (v % 7), 0.0f);
                offsets.SetGlobalVert(v, dense[p][v]);
            }
            testing::TestPose* pose = new testing::TestPose(&node, nv);
            pose->SetFromSubdivMesh(&offsets);
            for (int j = 0; j < kJoints; ++j)
                testing::AddJoint(*pose, ("j" + std::to_string(j)).c_str(),
                                  KPoint3(0.0f, 0.0f, j == p ? 1.2f : 0.0f));
            node.GetPoses().push_back(pose);
            node.GetPosesC().push_back(pose);
        }
        delta = new MKJointRBFdelta(skin, &node);
        *node.RbfDeltaRef() = delta;
        // The skin weights, two joints per vertex by row band.
        for (int j = 0; j < delta->GetJointCount(); ++j) delta->GetJoint(j)->baseWeights.assign(nv, 0.0f);
        for (int v = 0; v < nv; ++v) {
            const int band = (v / (side + 1)) * kJoints / (side + 1);
            delta->GetJoint(band)->baseWeights[v] = 0.75f;
            delta->GetJoint((band + 1) % kJoints)->baseWeights[v] = 0.25f;
        }
        host.clearJournal();
    }

    // Bends a few joints by an amount that changes every frame.
    void Pose(int frame)
    {
        for (int j = 0; j < kJoints; j += 7)
            PlugOf("j" + std::to_string(j), "rotateZ").setValue(0.6 + 0.5 * std::sin(0.1 * frame + j));
    }
};

PoseScene& Scene()
{
    static PoseScene scene;
    return scene;
}

void BM_PoseDeltaFrame(benchmark::State& state)
{
    PoseScene& scene = Scene();
    int frame = 0;
    for (auto _ : state) {
        scene.Pose(frame++);
        benchmark::DoNotOptimize(scene.delta->ComputeDelta(scene.skin, -1));
        state.PauseTiming();
        scene.host.clearJournal();
        state.ResumeTiming();
    }
    state.counters["verts"] = double(scene.node.GetDeltaMesh()->GetLevelVertCount(0));
}
BENCHMARK(BM_PoseDeltaFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The peer: the same 40 pose deltas added with one weight each on the
// node's workers, nothing read from the scene and no masks.
void BM_PlainWeightedSum(benchmark::State& state)
{
    PoseScene& scene = Scene();
    KSubdivMesh* out = scene.delta->GetDeltaMesh();
    const int nv = out->GetLevelVertCount(0);
    for (auto _ : state) {
        scene.node.RunPass(nv, [out](int b, int e) {
            for (int v = b; v < e; ++v) out->SetGlobalVert(v, KPoint3());
        });
        for (int p = 0; p < kPoses; ++p) {
            const KPoint3* src = scene.dense[p].data();
            const float w = 1.0f / kPoses;
            scene.node.RunPass(nv, [out, src, w](int b, int e) {
                for (int v = b; v < e; ++v) out->SetGlobalVert(v, out->GetGlobalVert(v) + src[v] * w);
            });
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainWeightedSum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
