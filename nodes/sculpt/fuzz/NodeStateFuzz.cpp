// Any bytes a scene carries as a sculpt node's saved state end in a state read whole or in a
// clear error that leaves the node as it was. Each input goes through the saved-state value's
// binary reader, as a binary scene file hands it over, then onto the node's "blindData" and
// through the node's restore; a refused value must leave the node's state byte for byte.
#include <sstream>
#include <reze/MFnPluginData.h>
#include <reze/MPlug.h>
#include "nodes/sculpt/fuzz/FuzzNode.h"

namespace {

constexpr int kInputsPerSession = 200;

fuzznode::Session g_session;
std::vector<unsigned char> g_state;
int g_inputs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session.node || ++g_inputs % kInputsPerSession == 0) {
        g_session.fresh();
        g_state = fuzznode::Session::stateOf(*g_session.node);
    }
    MFnPluginData fn;
    MStatus st;
    MObject value = fn.create(MorvekBlindData::id, &st);
    MPxData* read = st ? fn.data() : nullptr;
    if (!read) std::abort();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (!read->readBinary(in, static_cast<unsigned int>(size))) return 0;

    MorvekNode2& node = *g_session.node;
    MFnDependencyNode(node.thisMObject()).findPlug("blindData").setValue(value);
    node.m_restored = false;
    g_session.run(29);
    const std::vector<unsigned char> after = fuzznode::Session::stateOf(node);
    if (!node.m_restored && after != g_state) std::abort();
    g_state = after;
    g_session.host->clearJournal();
    return 0;
}
