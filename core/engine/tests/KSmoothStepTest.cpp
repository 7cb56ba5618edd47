#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/tests/BrushTestNode.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KAdjVertList.h"
#include "core/foundation/KFlatVertAdjacency.h"
#include "core/foundation/KMeshSmoother.h"
#include "core/foundation/KThreadGroup.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A small deterministic scatter of values.
float Scatter(int v, int k) { return float((v * 7919 + k * 104729) % 97) / 97.0f - 0.5f; }

}  // namespace

// The step form (values by list position in two generations, unlisted
// neighbours read from a copy) gives exactly the buffer values of the plain
// passes (compute into scratch, write back), for the face and the neighbour
// form: over an uneven surface whose normals disagree, with a list in no
// particular order, and with unlisted neighbours whose buffer values are
// not their positions. Face smoothing also over a surface with no split
// flagged, where every face term has three points, and with every inner
// vertex listed, where the deeper ones read listed vertices only.
TEST(KSmoothStepParallel, StepFormGivesExactlyThePlainPasses)
{
    const StrokeRangeScope ranges(1);  // the few vertices split over every record
    const int n = 8, side = n + 1, passes = 3;
    const struct {
        int mode;
        bool diagonals;
        bool everyInner;
    } cases[] = {{eSculptSmooth, true, false},
                 {eSculptSmooth, false, false},
                 {eSculptSmooth, false, true},
                 {eSculptRelax, true, false}};
    for (const auto& c : cases) {
        const int mode = c.mode;
        SCOPED_TRACE(std::to_string(mode) + (c.diagonals ? ", splits flagged" : ", no split flagged") +
                     (c.everyInner ? ", every inner vertex" : ""));
        BrushNode node;
        node.Bind(n);
        KMesh* level = new KMesh(GridMesh(n));
        node.SculptCacheRef() = level;
        const int count = level->GetVertCount();
        for (int v = 0; v < count; ++v)
            node.GetMorphDelta()->SetVertex(v, KPoint3(Scatter(v, 0), Scatter(v, 1), Scatter(v, 2)));
        KDisplayCache* cache = new KDisplayCache(&node, node.GetMeshObject()->GetMesh(),
                                                 node.GetMorphDelta()->GetMesh(), nullptr);
        *node.DisplayCacheRef() = cache;
        node.DisplayCachesRef().push_back(cache);
        cache->CalcAll();
        // Every square's split flagged as a diagonal, which the face
        // smoothing of positions leaves out, or none.
        KSubdivMesh* topology = node.GetDeltaMesh();
        if (c.diagonals)
            for (int f = 0; f < topology->GetFaceCount(); ++f) {
                KMeshFace face = *topology->GetFace(f);
                face.flags |= KMeshFace::kDiag2;
                topology->SetFace(f, face);  // the mesh's copies keep their faces
            }
        KAdjFaceList faces(level, nullptr, nullptr);
        KAdjVertList neighbours(&faces, level);
        KMeshSmoother* smoother = new KMeshSmoother(level);
        node.GeometrySmootherRef() = smoother;
        KPoint3* values = smoother->GetValues();
        for (int v = 0; v < count; ++v) values[v] = KPoint3(Scatter(v, 3), Scatter(v, 4), 1.0f + Scatter(v, 5));
        const std::vector<KPoint3> initial(values, values + count);

        // The inner vertices (every other one of the even rows, or all)
        // and one border corner, listed from the far end.
        std::vector<int> verts;
        for (int y = side - 2; y >= 1; --y)
            for (int x = 1; x < side - 1; x += (y % 2) || c.everyInner ? 1 : 2) verts.push_back(y * side + x);
        verts.push_back(0);
        const std::vector<float> weights(verts.size(), 0.0f);  // the apply moves nothing
        KStrokeSettings s;
        node.PrepareThreadData();
        for (KStrokeThreadData& d : node.ThreadDataRef()) {
            d.node = &node;
            d.settings = &s;
            d.mode = mode;
            d.affectGeometry = 1;
            d.vertList = &verts;
            d.useStoredWeights = 1;
            d.storedWeights = &weights;
            d.vertFaces = &faces;
            d.vertNeighbours = mode == eSculptRelax ? &neighbours : nullptr;
            ASSERT_TRUE(d.SizeScratch(uint32_t(count)));
        }
        node.SplitVerts(uint32_t(verts.size()));

        for (int v : verts) values[v] = node.GetMeshObject()->GetVert(v) + *node.GetMorphDelta()->GetVertex(v);
        for (int pass = 0; pass < passes; ++pass)
            node.RunSmoothingPass(mode == eSculptRelax ? SmoothNeighboursCompute : SmoothFacesCompute);
        const std::vector<KPoint3> plain(values, values + count);

        // Both ways of ending the step (every pass then the finish, or the
        // last pass and the finish in one run), the vertex-face lists read
        // from their flat copy, and the face terms from a stroke's table.
        const KFlatVertAdjacency flat(
            KFlatVertAdjacency::FromLists{}, faces.GetVertCount(), faces.GetFaceCount(),
            [&](int v) { return int(faces.GetItem(v)->GetCount()); },
            [&](int v, int* out) {
                const int_array* a = faces.GetItem(v);
                std::copy(a->data, a->data + a->GetCount(), out);
            });
        const struct {
            bool fused;
            bool flatLists;
            bool table;
            bool chunked;  // every pass in one run of chunks of three entries
            // The chunks wait for whole passes and are cut into five of
            // one size (not a power of two).
            bool whole;
            // The whole step in one run (SmoothStepRun) of every record:
            // 1 with the bookkeeping ended before, each record's worker
            // taking a share of the passes; 2 with it ended while the
            // workers wait to finish (the passes on one share).
            int run;
        } forms[] = {{false, false, false, false, false, 0}, {true, false, false, false, false, 0},
                     {true, true, false, false, false, 0},   {true, true, true, false, false, 0},
                     {true, true, true, false, false, 0},    {false, false, false, true, false, 0},
                     {false, true, true, true, false, 0},    {false, true, true, true, true, 0},
                     {false, true, true, true, true, 1},     {false, true, true, true, true, 2}};
        // The table forms share their values: the second reads the terms
        // the first found.
        KStrokeThreadData::SmoothValues kept;
        for (const auto& form : forms) {
            const bool fused = form.fused;
            SCOPED_TRACE(std::string(fused ? "last pass with the finish" : "finish on its own") +
                         (form.flatLists ? ", flat lists" : "") + (form.table ? ", table" : "") +
                         (form.chunked ? ", chunks" : "") + (form.whole ? " of any size, whole passes" : "") +
                         (form.run ? ", one run, bookkeeping ended " + std::string(form.run == 1 ? "before" : "after")
                                   : ""));
            for (KStrokeThreadData& d : node.ThreadDataRef()) d.flatVertFaces = form.flatLists ? &flat : nullptr;
            std::copy(initial.begin(), initial.end(), values);
            KStrokeThreadData::SmoothValues fresh;
            KStrokeThreadData::SmoothValues& step = form.table ? kept : fresh;
            step.current = 0;
            step.slots.assign(size_t(count), -1);
            for (int k = 0; k < 2; ++k) {
                step.vec[k].resize(verts.size());
                step.val[k].resize(verts.size());
            }
            if (form.table && !step.listedOnce) {
                ASSERT_TRUE(step.facePairs.Begin(&flat, topology, count));
                step.listedOnce = true;
            }
            for (KStrokeThreadData& d : node.ThreadDataRef()) d.smoothValues = &step;
            step.chunkCount = 0;
            step.wholePasses = form.whole;
            if (form.chunked)
                BeginSmoothChunks(step, node.ThreadDataRef(), uint32_t(verts.size()), 3, form.whole ? 5 : 0);
            if (form.run) {
                LinkSmoothChunks(step, passes);
                BeginSmoothStepRun(step);
                int records = 0;
                for (const KStrokeThreadData& d : node.ThreadDataRef()) records += d.vertCount > 0 ? 1 : 0;
                step.chunkWorkers = form.run == 1 ? records : 1;
                if (form.run == 1) {
                    EndSmoothStepBookkeeping(step);
                    node.RunStrokePass(SmoothStepRun);
                } else {
                    // As the step hands it out: the workers run it, this
                    // thread takes its part of the set-up, then ends the
                    // bookkeeping and joins them.
                    std::vector<KStrokeThreadData>& records = node.ThreadDataRef();
                    KThreadGroup* group = node.GetThreads();
                    const std::vector<KPoint3> before(values, values + count);
                    for (size_t k = 0; k + 1 < records.size(); ++k)
                        if (!group || !group->Run(int(k), SmoothStepRun, &records[k])) SmoothStepRun(&records[k]);
                    SmoothStepSetUp(&records.back());
                    // Time for the workers to reach the finish: nothing is
                    // finished before the bookkeeping ends.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    for (int v = 0; v < count; ++v) ASSERT_EQ(values[v], before[v]) << "vertex " << v;
                    EndSmoothStepBookkeeping(step);
                    SmoothStepRun(&records.back());
                    if (group) group->WaitAll(-1);
                }
            } else {
                node.RunStrokePass(SmoothStepStart);
                node.RunStrokePass(SmoothStepPrepare);
            }
            if (form.run) {
                step.current = passes % 2;
            } else if (form.whole) {
                ASSERT_EQ(step.chunkCount, 5u);
                EXPECT_NE(step.chunkSize & (step.chunkSize - 1), 0u) << step.chunkSize;
                LinkSmoothChunks(step, passes);
                node.RunStrokePass(SmoothStepChunkPasses);
                step.current = passes % 2;
            } else if (form.chunked) {
                // Every chunk's row names exactly the chunks its entries'
                // terms read, whichever record found them.
                std::vector<uint64_t> rows(step.chunkReads.size(), 0);
                for (const KStrokeThreadData& d : node.ThreadDataRef()) {
                    if (d.smoothTermsList != d.vertList) continue;
                    for (size_t i = 0; i + 1 < d.smoothStarts.size(); ++i)
                        for (uint32_t t = d.smoothStarts[i]; t < d.smoothStarts[i + 1]; ++t) {
                            if (d.smoothTerms[t] < 0) continue;
                            const uint32_t row = (d.vertStart + uint32_t(i)) >> step.chunkShift;
                            const uint32_t k = uint32_t(d.smoothTerms[t]) >> step.chunkShift;
                            rows[size_t(row) * step.chunkWords + k / 64] |= uint64_t(1) << (k % 64);
                        }
                }
                EXPECT_EQ(step.chunkReads, rows);
                LinkSmoothChunks(step, passes);
                node.RunStrokePass(SmoothStepChunkPasses);
                step.current = passes % 2;
            } else {
                for (int pass = 0; pass < (fused ? passes - 1 : passes); ++pass) {
                    node.RunStrokePass(SmoothStepPass);
                    step.current = 1 - step.current;
                }
            }
            if (!form.run) node.RunStrokePass(fused ? SmoothStepLastPass : SmoothStepFinish);

            int moved = 0;
            for (int v = 0; v < count; ++v) {
                EXPECT_EQ(values[v], plain[v]) << "vertex " << v;
                moved += !(plain[v] == initial[v]);
            }
            EXPECT_GT(moved, int(verts.size()) / 2);
        }
        for (KStrokeThreadData& d : node.ThreadDataRef()) {
            d.flatVertFaces = nullptr;
            d.smoothValues = nullptr;
            d.vertList = nullptr;
            d.storedWeights = nullptr;
        }
    }
}
