// Any text run as MEL in a host session ends in a value or a MEL error: never a crash, a
// sanitizer report, a hang or unbounded memory. Commands that reach files, plug-ins or the
// idle queue are left out, so that the inputs touch nothing outside the session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Host.h"
#include "mel/Mel.h"
#include "testing/HostSession.h"

namespace {

const char* const kAllowed[] = {
    // values and text
    "size", "substring", "strcmp", "gmatch", "match", "substitute", "floor", "ceil", "sqrt", "sin", "cos", "abs",
    "min", "max", "toupper", "tolower", "strip", "startsWith", "endsWith", "stringArrayContains",
    // output and running MEL
    "print", "warning", "error", "eval", "whatIs", "exists", "about", "getenv", "confirmDialog", "progressWindow",
    // the scene in memory
    "createNode", "delete", "setAttr", "getAttr", "connectAttr", "disconnectAttr", "ls", "select", "objExists",
    "nodeType", "undo", "redo", "flushUndo", "currentTime", "setKeyframe", "keyframe", "cutKey", "polyCube",
    "polyPlane", "polySphere", "polyPrimitive", "deformer", "sets", "connectionInfo", "listConnections",
    "polyEvaluate", "pointPosition", "xform", "playbackOptions",
};

// A session lives for a number of inputs, then starts afresh, so that globals and nodes that
// inputs leave behind never pile up.
constexpr int kInputsPerSession = 256;
constexpr unsigned long long kStepsPerInput = 20000;

std::unique_ptr<reze::testing::HostSession> g_session;
int g_inputs = 0;

void freshSession() {
    g_session.reset();
    g_session = std::make_unique<reze::testing::HostSession>();
    reze::Mel& mel = g_session->host().mel();
    std::set<std::string> allowed(std::begin(kAllowed), std::end(kAllowed));
    for (const std::string& name : mel.builtinNames())
        if (!allowed.count(name))
            mel.addBuiltin(name, [name](reze::Mel& m, const std::vector<reze::MelValue>&, reze::MelValue&) {
                return m.fail(name + " is left out of the fuzzed session.");
            });
    mel.stepLimit = kStepsPerInput;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session || ++g_inputs % kInputsPerSession == 0) freshSession();
    g_session->mel(std::string(reinterpret_cast<const char*>(data), size));
    g_session->clearJournal();
    return 0;
}
