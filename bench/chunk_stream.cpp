// What a node's content capture costs in the stream (the undo of every command that changes a
// node keeps one before and one after it): a mesh's blocks as a save writes them, a level's points,
// faces, UV corners and colours for a mesh of N vertices, written into a new stream and freed, as
// each capture's stream is. Beside it runs its floor: the same bytes copied plainly into a new
// block of their size. The two rows of a size are read together: the capture's time over the
// copy's is what the stream adds to the bytes it holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/foundation/KChunkStream.h"

using DorvantaSDK::KChunkStream;

namespace {

// A level's arrays for n vertices: 12 bytes a point, two triangles of 16 bytes a vertex, three
// UV corners of 8 bytes a triangle, 16 bytes of colour a vertex.
struct Blocks {
    std::vector<std::vector<unsigned char>> parts;
    size_t total = 0;
    explicit Blocks(size_t n)
    {
        for (size_t bytes : {12 * n, 2 * 16 * n, 2 * 3 * 8 * n, 16 * n}) {
            parts.emplace_back(bytes);
            for (size_t i = 0; i < bytes; ++i) parts.back()[i] = static_cast<unsigned char>(i * 131 + bytes);
            total += bytes;
        }
    }
};

void BM_ContentCapture(benchmark::State& state)
{
    const Blocks blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        KChunkStream s;
        s.BeginWrite();
        s.BeginChunk(0x0100);
        uint16_t tag = 1;
        for (const auto& part : blocks.parts) s.WriteMemberData(tag++, part.data(), static_cast<uint32_t>(part.size()));
        s.EndChunk();
        s.EndWrite();
        benchmark::DoNotOptimize(s.GetData());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.total));
}
BENCHMARK(BM_ContentCapture)->Arg(2000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state)
{
    const Blocks blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<unsigned char> copy(blocks.total);
        size_t at = 0;
        for (const auto& part : blocks.parts) {
            std::memcpy(copy.data() + at, part.data(), part.size());
            at += part.size();
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blocks.total));
}
BENCHMARK(BM_PlainCopy)->Arg(2000)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
