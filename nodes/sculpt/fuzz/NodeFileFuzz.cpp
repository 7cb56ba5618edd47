// Any bytes imported as a node file into a sculpt node end in a state read whole or in a clear
// error that leaves the node as it was: never a crash, a sanitizer report or a half-read node.
// Each input is written to a file of this process and imported through the command protocol,
// as the commands do; a refused input must leave the node's saved state byte for byte.
#include <unistd.h>
#include <cstdio>
#include "nodes/sculpt/fuzz/FuzzNode.h"

namespace {

// A session lives for a number of inputs, then starts afresh with a new node.
constexpr int kInputsPerSession = 200;

fuzznode::Session g_session;
// The node's saved state since the last import that was read whole.
std::vector<unsigned char> g_state;
int g_inputs = 0;
std::string g_path;

void freshSession() {
    g_session.fresh();
    g_state = fuzznode::Session::stateOf(*g_session.node);
    g_session.host->mel("setAttr n.param2 -type \"string\" \"" + g_path + "\"");
    g_session.host->clearJournal();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* dir = std::getenv("TMPDIR");
    g_path = std::string(dir && *dir ? dir : "/tmp") + "/dorvanta-node-file-fuzz-" + std::to_string(getpid()) + ".mvn";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session.node || ++g_inputs % kInputsPerSession == 0) freshSession();
    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    MorvekNode2& node = *g_session.node;
    node.m_restored = false;
    g_session.run(31);
    // A refused file leaves the node exactly as it was.
    const std::vector<unsigned char> after = fuzznode::Session::stateOf(node);
    if (!node.m_restored && after != g_state) std::abort();
    g_state = after;
    g_session.host->clearJournal();
    return 0;
}
