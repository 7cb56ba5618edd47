// The undo of the operation codes written to a node's trigger plugs.
#include "nodes/common/MorvekCodeUndo.h"

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MString.h>
#include "nodes/common/MorvekUnreadState.h"
#include "reze/binding/MKNode.h"

namespace {

int g_replaySends = 0;
int g_ownSends = 0;

// The operation waiting for its entry, and whether one runs.
const std::function<void()>* g_inHand = nullptr;
bool g_keptRunning = false;

// The warning of a code a script wrote during a sculpt session that changes the node.
MString sessionCodeWarning(const MString& node, int code) {
    MString text = node + ": code ";
    text += code;
    return text + " written during a sculpt session can not be undone; undo leaves what it did in place.";
}

}  // namespace

namespace MorvekCodeUndo {

bool RunsNow() { return g_replaySends > 0 || !(MGlobal::isUndoing() || MGlobal::isRedoing()); }

ReplaySend::ReplaySend() { ++g_replaySends; }
ReplaySend::~ReplaySend() { --g_replaySends; }

OwnSend::OwnSend() { ++g_ownSends; }
OwnSend::~OwnSend() { release(); }

void OwnSend::release() {
    if (m_held) --g_ownSends;
    m_held = false;
}

void Run(MKNode& node, const MorvekUnreadStateCodes& codes, int code, bool nested,
         const std::function<void()>& operation) {
    const bool changes = codes.changesContent(code);
    MObject self;
    node.getNodeObject(self);
    // Sent by the plug-in's own code, which owns its undo, or inside an operation already kept.
    const bool own = nested || g_ownSends > 0 || g_replaySends > 0 || g_keptRunning || g_inHand || self.isNull() ||
                     MGlobal::isUndoing() || MGlobal::isRedoing();
    if (!changes || own) {
        operation();
        return;
    }
    // A session's caches are built on the content as it is: no entry can keep it.
    if (node.IsSculpting()) {
        if (!codes.isUpkeep(code)) MGlobal::displayWarning(sessionCodeWarning(MFnDependencyNode(self).name(), code));
        operation();
        return;
    }
    // Without the entry's command (a node type registered alone) the code runs alone.
    int entryKnown = 0;
    MGlobal::executeCommand("exists MorvekStroke", entryKnown, false, false);
    if (!entryKnown) {
        operation();
        return;
    }
    g_inHand = &operation;
    MGlobal::executeCommand(MString("MorvekStroke -content ") + MFnDependencyNode(self).name(), false, true);
    const bool ran = !g_inHand;
    g_inHand = nullptr;
    if (!ran) operation();
}

bool RunOperationInHand() {
    const std::function<void()>* operation = g_inHand;
    if (!operation) return false;
    g_inHand = nullptr;
    g_keptRunning = true;
    (*operation)();
    g_keptRunning = false;
    return true;
}

}  // namespace MorvekCodeUndo
