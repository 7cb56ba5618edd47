// What a command that keeps a sculpt node's state for its undo pays for it, on a big node: the
// state captured (content, settings, curves), beside the write of the content alone into a new
// stream, a plain copy of the same bytes into new memory (what any record that holds the bytes
// pays at least) and into memory held already (the copy alone), and the comparison of two equal
// states. The node: a sphere of S x S faces with two levels made and
// eight targets stored from the work area, five of them keyed on tracks, in a session with the
// module loaded.
//
//   build/rel/bench/bench_node_state_capture --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <reze/MSelectionList.h>
#include "commands/NodeState.h"
#include "core/foundation/KChunkStream.h"
#include "testing/HostSession.h"

namespace {

struct BigNode {
    std::unique_ptr<reze::testing::HostSession> session;
    MObject node;
    std::string error;

    bool Mel(const std::string& mel) {
        if (session->mel(mel)) return true;
        error = mel.substr(0, 200) + ": " + session->lastError();
        return false;
    }

    explicit BigNode(long side) {
        session = std::make_unique<reze::testing::HostSession>();
        if (!session->loadPlugin(MORVEK_MODULE)) {
            error = "the module does not load: " + session->lastError();
            return;
        }
        for (const char* proc : {"MorvekUpdateTrackList", "MorvekMixKeysUpdate", "MorvekUpdateGrpButtons",
                                 "MorvekUpdateSubdivLevelsList", "MorvekUpdateGrpSwatches"})
            if (!Mel(std::string("global proc ") + proc + "() {}")) return;
        const std::string s = std::to_string(side);
        std::string mel = "polySphere -n head -r 1 -sx " + s + " -sy " + s +
                          "; string $n = `Morvek -create -node head`; select -r $n;"
                          "MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv; getAttr head.vt[0];";
        for (int t = 0; t < 8; ++t) mel += "MorvekTarget -load " + std::to_string(t) + ";";
        for (int t = 0; t < 5; ++t) mel += "MorvekTarget -keyframe " + std::to_string(t) + " " + std::to_string(4 * t) + ";";
        if (!Mel(mel)) return;
        MSelectionList l;
        l.add("MorvekND1");
        if (!l.getDependNode(0, node) || !NodeState::capture(node).valid()) error = "no sculpt node to capture";
    }

    // The content as a capture writes it.
    std::unique_ptr<DorvantaSDK::KChunkStream> Content() const {
        auto s = std::make_unique<DorvantaSDK::KChunkStream>();
        MKNode* n = NodeState::engineOf(node);
        if (!n || s->BeginWrite() != 0 || n->WriteTo(*s, false) != 0 || s->EndWrite() != 0) return nullptr;
        return s;
    }
};

BigNode& Node(long side) {
    static std::unique_ptr<BigNode> made;
    static long madeSide = -1;
    if (madeSide != side) {
        made.reset();
        made = std::make_unique<BigNode>(side);
        madeSide = side;
    }
    return *made;
}

void Bytes(benchmark::State& state, uint32_t bytes) {
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void Capture(benchmark::State& state) {
    BigNode& b = Node(state.range(0));
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(NodeState::capture(b.node));
    Bytes(state, b.Content()->GetSize());
}

void ContentWrite(benchmark::State& state) {
    BigNode& b = Node(state.range(0));
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(b.Content());
    Bytes(state, b.Content()->GetSize());
}

// The same bytes copied into memory had anew, as a record of them would be.
void PlainCopy(benchmark::State& state) {
    BigNode& b = Node(state.range(0));
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const auto content = b.Content();
    const uint32_t n = content->GetSize();
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
        std::memcpy(copy.get(), content->GetData(), n);
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    Bytes(state, n);
}

// The same bytes copied into memory that is had and touched once beforehand: the copy alone.
void PlainCopyIntoHeld(benchmark::State& state) {
    BigNode& b = Node(state.range(0));
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const auto content = b.Content();
    const uint32_t n = content->GetSize();
    std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
    std::memset(copy.get(), 0, n);
    for (auto _ : state) {
        std::memcpy(copy.get(), content->GetData(), n);
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    Bytes(state, n);
}

void DifferenceOfEqual(benchmark::State& state) {
    BigNode& b = Node(state.range(0));
    if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
    const NodeState one = NodeState::capture(b.node), two = NodeState::capture(b.node);
    for (auto _ : state) benchmark::DoNotOptimize(NodeState::difference(one, two));
    Bytes(state, b.Content()->GetSize());
}

}  // namespace

BENCHMARK(Capture)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(ContentWrite)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopyIntoHeld)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(DifferenceOfEqual)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
