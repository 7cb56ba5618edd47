// Reading a flat MEL script of about a megabyte (commands, assignments, procedures, comments,
// as a scene or a long generated script holds them), beside a physical floor: one pass over
// the same bytes that only tells white space, words and line ends apart. Bytes per second are
// reported.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "mel/Mel.h"

namespace {

std::string flatScript(size_t bytes) {
    std::string s = "global proc int addUp(int $n) {\n    int $t = 0;\n    for ($i = 0; $i < $n; $i++) $t += $i;\n"
                    "    return $t;\n}\n";
    for (int i = 0; s.size() < bytes; ++i) {
        std::string n = std::to_string(i);
        s += "// node " + n + "\n";
        s += "createNode transform -n \"node" + n + "\" -p \"group" + std::to_string(i / 50) + "\";\n";
        s += "\tsetAttr \"node" + n + ".translate\" -type \"double3\" " + n + ".25 -1.5e-3 0.5;\n";
        s += "$total = $total + addUp(" + std::to_string(i % 7) + ") * 2 - " + n + ";\n";
        s += "string $name = \"node\" + " + n + " + \".rotateZ\";\n";
    }
    return s;
}

const std::string& script() {
    static const std::string s = flatScript(size_t(1) << 20);
    return s;
}

void BM_ParseFlatScript(benchmark::State& state) {
    const std::string& s = script();
    for (auto _ : state) {
        bool ok = reze::Mel::parses(s);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the script does not parse");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_ParseFlatScript)->Unit(benchmark::kMillisecond);

// The floor: every byte looked at once, as any reader must.
void BM_ScanFloor(benchmark::State& state) {
    const std::string& s = script();
    for (auto _ : state) {
        size_t lines = 0, words = 0;
        bool inWord = false;
        for (char c : s) {
            lines += c == '\n';
            bool space = std::isspace((unsigned char)c) != 0;
            words += !space && !inWord;
            inWord = !space;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
