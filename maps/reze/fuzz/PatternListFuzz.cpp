// Any bytes read as a pattern list file end in the patterns read up to the first bad record, or
// in a refusal: never a crash, a sanitizer report, a hang or unbounded memory. The list sits in a
// folder of this process on the icon search path. The folder holds no pictures: a pattern whose
// picture is missing is still appended (empty), and picture files have a target of their own,
// while building a pattern's maps from a picture costs seconds in this build.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <string>
#include "core/Host.h"
#include "host/fuzz/FuzzFile.h"
#include "maps/reze/MKPatternCollection.h"
#include "testing/HostSession.h"

namespace {

constexpr int kInputsPerSession = 256;

std::unique_ptr<reze::testing::HostSession> g_session;
int g_inputs = 0;
std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_dir = fuzzfile::pathFor("patterns");
    mkdir(g_dir.c_str(), 0700);
    setenv("XBMLANGPATH", g_dir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session || ++g_inputs % kInputsPerSession == 0) {
        g_session.reset();
        g_session = std::make_unique<reze::testing::HostSession>();
    }
    if (!fuzzfile::write(g_dir + "/list.cfg", data, size)) return 0;
    MKPatternCollection patterns(nullptr);
    patterns.ReadConfig("list.cfg", false);
    // Every pattern appended is a whole one.
    for (int i = 0; i < patterns.GetCount(); ++i)
        if (!patterns.GetPattern(i)) std::abort();
    g_session->clearJournal();
    return 0;
}
