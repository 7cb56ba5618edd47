// The undo of the operation codes written to a node's trigger plugs, and of the settings that have
// the node make its content again.
#include "nodes/common/MorvekCodeUndo.h"

#include <reze/MFnAttribute.h>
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

// Sent by the plug-in's own code, which owns its undo, or inside an operation already kept; or
// the host's own undo or redo.
bool sentByOwner(const MObject& self, bool nested) {
    return nested || g_ownSends > 0 || g_replaySends > 0 || g_keptRunning || g_inHand || self.isNull() ||
           MGlobal::isUndoing() || MGlobal::isRedoing();
}

// Runs `operation` inside an undo entry of its own that keeps the node's state, `written` (when
// not empty) naming the setting whose write the entry is made within; alone where the entry's
// command is not registered (a node type registered alone).
void runKept(const MObject& self, const MString& written, const std::function<void()>& operation) {
    int entryKnown = 0;
    MGlobal::executeCommand("exists MorvekStroke", entryKnown, false, false);
    if (!entryKnown) {
        operation();
        return;
    }
    MString entry = MString("MorvekStroke -content ") + MFnDependencyNode(self).name();
    if (written.length() > 0) entry += MString(" ") + written;
    g_inHand = &operation;
    MGlobal::executeCommand(entry, false, true);
    const bool ran = !g_inHand;
    g_inHand = nullptr;
    if (!ran) operation();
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
    MObject self;
    node.getNodeObject(self);
    if (!codes.changesContent(code) || sentByOwner(self, nested)) {
        operation();
        return;
    }
    // A session's caches are built on the content as it is: no entry can keep it.
    if (node.IsSculpting()) {
        if (!codes.isUpkeep(code)) MGlobal::displayWarning(sessionCodeWarning(MFnDependencyNode(self).name(), code));
        operation();
        return;
    }
    runKept(self, MString(), operation);
}

void RunSetting(MKNode& node, const MPlug& written, bool holdsContent, bool nested,
                const std::function<void()>& reaction) {
    MObject self;
    node.getNodeObject(self);
    // A node not set up yet holds nothing the write changes: its first evaluation reads the value.
    // A value a connection brings is no write of the user's (it changes with its source, a time
    // change among them). In a session the node shows its current level whatever the setting says.
    if (!holdsContent || written.isDestination() || sentByOwner(self, nested) || node.IsSculpting()) {
        reaction();
        return;
    }
    runKept(self, MFnAttribute(written.attribute()).name(), reaction);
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
