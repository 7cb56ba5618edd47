// Any bytes imported as a node file into a sculpt node end in a state read whole or in a clear
// error that leaves the node as it was: never a crash, a sanitizer report or a half-read node.
// Each input is written to a file of this process and imported through the command protocol,
// as the commands do; a refused input must leave the node's saved state byte for byte.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "core/foundation/KChunkStream.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "plugin/MorvekBlindData.h"
#include "testing/HostSession.h"

namespace {

// A session lives for a number of inputs, then starts afresh with a new node.
constexpr int kInputsPerSession = 200;

std::unique_ptr<reze::testing::HostSession> g_session;
MorvekNode2* g_node = nullptr;
// The node's saved state since the last import that was read whole.
std::vector<unsigned char> g_state;
int g_inputs = 0;
std::string g_path;

std::vector<unsigned char> stateOf(MorvekNode2& n) {
    DorvantaSDK::KChunkStream s;
    s.BeginWrite();
    if (n.WriteTo(s) != 0) return {};
    s.EndWrite();
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
}

void freshSession() {
    g_node = nullptr;
    g_session.reset();
    g_session = std::make_unique<reze::testing::HostSession>();
    reze::Graph& g = g_session->host().graph();
    g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr);
    g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(), MorvekSurfaceCallback::creator,
                       nullptr);
    g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(), MorvekStencilCallback::creator,
                       nullptr);
    g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(), MorvekRefImageCallback::creator,
                       nullptr);
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
    g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator, MorvekNode2::initialize,
                       MPxNode::kDependNode, api, base, nullptr);
    // The editor procedures the import runs by name.
    g_session->mel("global proc MorvekInvalidateSwatchFiles() {} global proc updateAE(string $n) {}");
    g_session->mel("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; createNode MorvekND -n n");
    MSelectionList sel;
    MObject node, shape;
    sel.add("n");
    sel.add("planeShape");
    sel.getDependNode(0, node);
    sel.getDependNode(1, shape);
    g_node = static_cast<MorvekNode2*>(MFnDependencyNode(node).userNode());
    MObject mesh = MFnDependencyNode(shape).findPlug("outMesh").asMObject();
    g_node->Init(mesh, false);
    g_state = stateOf(*g_node);
    g_session->mel("setAttr n.param2 -type \"string\" \"" + g_path + "\"");
    g_session->clearJournal();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* dir = std::getenv("TMPDIR");
    g_path = std::string(dir && *dir ? dir : "/tmp") + "/dorvanta-node-file-fuzz-" + std::to_string(getpid()) + ".mvn";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_session || ++g_inputs % kInputsPerSession == 0) freshSession();
    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    g_node->m_restored = false;
    g_session->mel("setAttr n.commnad 31; setAttr n.execute 1");
    // A refused file leaves the node exactly as it was.
    const std::vector<unsigned char> after = stateOf(*g_node);
    if (!g_node->m_restored && after != g_state) std::abort();
    g_state = after;
    g_session->clearJournal();
    return 0;
}
