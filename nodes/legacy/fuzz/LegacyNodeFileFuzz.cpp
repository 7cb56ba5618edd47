// Any bytes imported as a node file into a legacy node end in a state read whole or in a clear
// error that leaves the node as it was: never a crash, a sanitizer report or a half-read node.
// Each input is written to a file of this process and imported through the command protocol, as
// the conversion of old scenes does; a refused input must leave the node's state byte for byte
// and no re-initialisation waiting.
#include <unistd.h>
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
#include "nodes/legacy/MorvekNode.h"
#include "reze/util/MorvekBlindData.h"
#include "testing/HostSession.h"

namespace {

// A session lives for a number of inputs, then starts afresh with a new node.
constexpr int kInputsPerSession = 200;

std::unique_ptr<reze::testing::HostSession> g_host;
MorvekNode* g_node = nullptr;
std::vector<unsigned char> g_state;
int g_inputs = 0;
std::string g_path;

std::vector<unsigned char> stateOf(MorvekNode& n) {
    DorvantaSDK::KChunkStream s;
    s.BeginWrite();
    if (n.WriteTo(s) != 0) return {};
    s.EndWrite();
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
}

// A legacy node "n" deforming a 2 x 2 plane, evaluated once.
void freshSession() {
    g_node = nullptr;
    g_host.reset();
    g_host = std::make_unique<reze::testing::HostSession>();
    reze::Graph& g = g_host->host().graph();
    g.registerDataType("MorvekBlindData", MorvekBlindData::id.id(), MorvekBlindData::creator, nullptr);
    g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(), MorvekSurfaceCallback::creator,
                       nullptr);
    g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(), MorvekStencilCallback::creator,
                       nullptr);
    g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(), MorvekRefImageCallback::creator,
                       nullptr);
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kDeformerNode, &api);
    g.registerNodeType("Morvek", MorvekNode::id.id(), MorvekNode::creator, MorvekNode::initialize,
                       MPxNode::kDeformerNode, api, base, nullptr);
    g_host->mel("global proc MorvekInvalidateSwatchFiles() {} global proc updateAE(string $n) {}");
    g_host->mel("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane; deformer -type Morvek -n n plane");
    MSelectionList sel;
    MObject n;
    sel.add("n");
    sel.getDependNode(0, n);
    g_node = static_cast<MorvekNode*>(MFnDependencyNode(n).userNode());
    MPlug(n, MPxDeformerNode::outputGeom).elementByLogicalIndex(0).asMObject();
    g_state = stateOf(*g_node);
    g_host->mel("setAttr n.param2 -type \"string\" \"" + g_path + "\"");
    g_host->clearJournal();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* dir = std::getenv("TMPDIR");
    g_path = std::string(dir && *dir ? dir : "/tmp") + "/dorvanta-legacy-file-fuzz-" + std::to_string(getpid()) +
             ".mvn";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_node || ++g_inputs % kInputsPerSession == 0) freshSession();
    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    MorvekNode& node = *g_node;
    node.reinitPending = false;
    g_host->mel("setAttr n.commnad 28; setAttr n.execute 1");
    const std::vector<unsigned char> after = stateOf(node);
    if (!node.reinitPending && after != g_state) std::abort();
    g_state = after;
    g_host->clearJournal();
    return 0;
}
