// Any bytes opened as a scene file (ASCII or binary, chosen by the extension this target is
// built with) end in an open scene or a clear refusal: never a crash, a sanitizer report or
// unbounded memory. The plug-in is loaded as a user has it, so scenes with sculpt nodes reach
// the nodes' saved-state values and their restore on open. A binary input gets its end marker and
// checksum made right after the mutation: otherwise almost every input would stop at the checksum
// and the reader behind it would go unfuzzed (the refusal of damaged sums has its own tests).
#include <cstring>
#include <string>

#include "core/Host.h"
#include "scene/SceneDoc.h"
#include "host/fuzz/FuzzFile.h"
#include "testing/HostSession.h"

namespace {

// One session for the whole run: the fuzzer keeps the coverage counters of every library it saw
// loaded, so the plug-in must never be unloaded. Each input ends with a new empty scene. The
// session is never deleted: at exit its windows would outlive the application object.
reze::testing::HostSession* g_session = nullptr;
std::string g_path;

void startSession() {
    g_session = new reze::testing::HostSession();
    if (!g_session->loadPlugin(MORVEK_MODULE)) std::abort();
    // The editor procedures the nodes run by name when a scene opens.
    g_session->mel("global proc MorvekInvalidateSwatchFiles() {} global proc updateAE(string $n) {}");
    g_session->clearJournal();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_path = fuzzfile::pathFor(std::string("scene") + SCENE_EXTENSION);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session) startSession();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (std::strcmp(SCENE_EXTENSION, ".rzb") == 0 && bytes.size() >= 13) {
        bytes[bytes.size() - 5] = 'E';
        const uint32_t sum = reze::binarySceneChecksum(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = (char)((sum >> (8 * i)) & 0xFF);
    }
    if (!fuzzfile::write(g_path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return 0;
    // A refused file leaves the empty scene as it was: only an opened one needs evaluating and
    // clearing, which keeps the cost of the many refused inputs down.
    if (g_session->mel("file -f -o \"" + g_path + "\"")) {
        g_session->mel("currentTime 2; currentTime 1");
        g_session->mel("file -f -new");
    }
    g_session->clearJournal();
    return 0;
}
