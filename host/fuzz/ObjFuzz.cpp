// Any bytes imported as an OBJ file end in a new mesh or a clear failure that creates nothing:
// never a crash, a sanitizer report or unbounded memory.
#include <memory>

#include "FuzzFile.h"
#include "core/Host.h"
#include "scene/ObjImport.h"
#include "testing/HostSession.h"

namespace {

// A session lives for a number of inputs, then starts afresh, so that the meshes imported
// never pile up.
constexpr int kInputsPerSession = 128;

std::unique_ptr<reze::testing::HostSession> g_session;
int g_inputs = 0;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_path = fuzzfile::pathFor("mesh.obj");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session || ++g_inputs % kInputsPerSession == 0) {
        g_session.reset();
        g_session = std::make_unique<reze::testing::HostSession>();
    }
    if (!fuzzfile::write(g_path, data, size)) return 0;
    std::string before;
    g_session->mel("size(`ls`)", &before);
    std::string err;
    const bool ok = reze::importObj(g_path, err);
    std::string after;
    g_session->mel("size(`ls`)", &after);
    // A refused file creates nothing, and says why.
    if (!ok && (after != before || err.empty())) std::abort();
    g_session->clearJournal();
    return 0;
}
