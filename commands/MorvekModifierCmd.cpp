// The modifier-holding command base.
#include "commands/MorvekModifierCmd.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MItDependencyNodes.h>
#include <reze/MGlobal.h>
#include "commands/NodeContentUndo.h"
#include "commands/NodeState.h"
#include "nodes/common/MorvekWorkArea.h"
#include "reze/util/NodeQueries.h"

MorvekModifierCmd::MorvekModifierCmd() = default;
MorvekModifierCmd::~MorvekModifierCmd() = default;

// Undo goes back in the order things were made: the recorded edits, the nodes made outside the
// modifier, the steps, then the content (whose undo deletes only the curves the node made itself)
// and the plugs the node wrote; redo goes forward again.
MStatus MorvekModifierCmd::undoIt() {
    m_sending.release();
    if (m_content && m_contentAfterFirst) m_content->keepAfterNow();
    MStatus st = m_modifier.undoIt();
    MStatus made = m_made.doIt();
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) (*it)->undoIt();
    if (m_content) m_content->undo();
    if (m_keying) m_keying->undo();
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
        it->after = it->plug.asDouble();
        it->plug.setValue(it->before);
    }
    m_undone = true;
    return st ? made : st;
}

// Commands also end their doIt with a redo of what the modifier holds; only after an undo is
// there more to do again.
MStatus MorvekModifierCmd::redoIt() {
    // The end of doIt (or a redo): what the node is sent from now on is no longer this doIt's.
    m_sending.release();
    MStatus made;
    if (m_undone) {
        for (KeptPlug& k : m_plugs) k.plug.setValue(k.after);
        if (m_content) m_content->redo();
        if (m_keying) m_keying->redo();
        for (auto& step : m_steps) step->doIt();
        made = m_made.undoIt();
        m_undone = false;
    }
    MStatus st = m_modifier.doIt();
    return st ? made : st;
}

// Asked as doIt ends (also of a command that did not end it with a redo).
bool MorvekModifierCmd::isUndoable() const {
    m_sending.release();
    if (m_content) m_content->noteUnchangedJoints();
    sayIfChangedInSession();
    return m_undoable;
}

namespace {

// The command and its first flag as the user gave them ("MorvekTarget -n"), from its text.
std::string commandAndFlag(const std::string& text) {
    std::istringstream words(text);
    std::string command, word;
    words >> command;
    while (words >> word)
        if (word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])))
            return command + " " + word;
    return command;
}

}  // namespace

bool MorvekModifierCmd::holdsChangesBesideNoted() const {
    if ((m_content && m_content->keepsAny()) || m_modifier.holdsEdits() || !m_steps.empty() || m_madeAny || m_keying)
        return true;
    return std::any_of(m_plugs.begin(), m_plugs.end(), [](const KeptPlug& k) { return k.plug.asDouble() != k.before; });
}

void MorvekModifierCmd::sayIfChangedInSession() const {
    if (!m_content) return;
    const bool noted = m_content->notesAny();
    const std::string changed = m_sessionAnswered ? std::string() : m_content->changedInSession();
    m_content->letGoOfNotes();
    // An entry whose undo and redo would change nothing is not taken.
    if (changed.empty() && noted && !m_sessionAnswered && m_undoable && !holdsChangesBesideNoted()) m_undoable = false;
    if (changed.empty()) return;
    const std::string command = commandAndFlag(commandString().asChar());
    MGlobal::displayWarning(MString((command.empty() ? "" : command + ": ").c_str()) + "the change to " +
                            changed.c_str() + " during a sculpt session can not be undone; undo leaves it in place.");
    m_sessionAnswered = true;
    m_undoable = false;
}

bool MorvekModifierCmd::keepContent(const MObject& node) {
    if (!m_content) m_content = std::make_unique<NodeContentUndo>();
    return m_content->keep(node);
}

bool MorvekModifierCmd::keepLink(const MObject& node) {
    const bool kept = keepContent(node);
    MObject lead;
    if (!FindLeadNode(node, lead)) return kept;
    MObjectArray link;
    MorvekNodeAndFollowers(lead, link);
    for (unsigned int i = 0; i < link.length(); ++i) keepContent(link[i]);
    return kept;
}

bool MorvekModifierCmd::keyNoted(const std::function<void()>& send, const char* what) {
    if (!m_keying) m_keying = std::make_unique<MorvekStrokeKeying>();
    m_keying->open();
    send();
    if (m_keying->close()) {
        m_sessionAnswered = true;
        return true;
    }
    sayNoUndo(MString(what) + " on " + m_keying->lostOn() +
              ", whose empty NEUTRAL it made again from the input during a sculpt session, can not be "
              "undone; undo leaves it in place.");
    m_keying.reset();
    return false;
}

bool MorvekModifierCmd::keepContentEndingSession(const MObject& node) {
    if (keepContent(node)) return true;
    MKNode* engine = NodeState::engineOf(node);
    if (!engine || !engine->IsSculpting()) return false;
    MGlobal::executeCommand("setToolTo selectSuperContext", false, false);
    return keepContent(node);
}

void MorvekModifierCmd::sayNoUndoInSession(const MObject& node, bool kept, const char* what) {
    MKNode* engine = NodeState::engineOf(node);
    if (kept || !m_undoable || !engine || !engine->IsSculpting()) return;
    sayNoUndo(MString(what) + " during a sculpt session can not be undone; undo leaves it in place.");
}

void MorvekModifierCmd::sayNoUndo(const MString& warning) {
    MGlobal::displayWarning(warning);
    m_sessionAnswered = true;
    m_undoable = false;
}

MorvekEntryReferrers::EditsKept MorvekModifierCmd::keepReferrerEdits() { return MorvekEntryReferrers::EditsKept(m_steps); }

void MorvekModifierCmd::fillEntryIsTheStep(bool kept) {
    if (kept) return;
    m_undoable = false;
    m_sessionAnswered = true;
}

MorvekFillSent MorvekModifierCmd::sendingFill(bool kept) {
    fillEntryIsTheStep(kept);
    return MorvekFillSent(kept);
}

void MorvekModifierCmd::keepWorkBeforeFill(const MObject& node, const char* what, bool kept) {
    MorvekKeepWorkBeforeFill(node, "MorvekNode2: ", what, kept);
    fillEntryIsTheStep(kept);
}

void MorvekModifierCmd::fillKeptInEdits(bool kept) {
    if (!kept) m_sessionAnswered = true;
}

void MorvekModifierCmd::keepPlug(const MPlug& plug) {
    if (plug.isNull()) return;
    for (const KeptPlug& k : m_plugs)
        if (k.plug == plug) return;
    m_plugs.push_back({plug, plug.asDouble(), plug.asDouble()});
}

void MorvekModifierCmd::keepJoints(const std::vector<MPlug>& channels) {
    if (!m_content) m_content = std::make_unique<NodeContentUndo>();
    m_content->keepJoints(channels);
}

void MorvekModifierCmd::noteNodes() {
    m_nodesBefore.clear();
    for (MItDependencyNodes it; !it.isDone(); it.next()) m_nodesBefore.push_back(it.thisNode());
}

void MorvekModifierCmd::keepMadeNodes(const char* exceptType) {
    auto isNew = [this](const MObject& node) {
        return std::find(m_nodesBefore.begin(), m_nodesBefore.end(), node) == m_nodesBefore.end();
    };
    std::vector<MObject> made;
    for (MItDependencyNodes it; !it.isDone(); it.next())
        if (isNew(it.thisNode())) made.push_back(it.thisNode());
    // A made DAG node under a made parent goes with its parent.
    for (const MObject& node : made) {
        if (exceptType && MFnDependencyNode(node).typeName() == exceptType) continue;
        if (node.hasFn(MFn::kDagNode)) {
            MFnDagNode dag(node);
            // A transform over a shape of the type left out is left out with it.
            bool holdsExcepted = false;
            for (unsigned int i = 0; exceptType && i < dag.childCount(); ++i)
                if (MFnDependencyNode(dag.child(i)).typeName() == exceptType) holdsExcepted = true;
            if (holdsExcepted) continue;
            bool parentMade = false;
            for (unsigned int i = 0; i < dag.parentCount(); ++i)
                if (isNew(dag.parent(i))) parentMade = true;
            if (parentMade) continue;
        }
        m_made.deleteNode(node);
        m_madeAny = true;
    }
    m_nodesBefore.clear();
}

MStatus MorvekModifierCmd::runStep(const MString& mel) {
    auto step = std::make_unique<MDGModifier>();
    step->commandToExecute(mel);
    MStatus st = step->doIt();
    if (st) m_steps.push_back(std::move(step));
    return st;
}

MStatus MorvekModifierCmd::setInStep(const MPlug& plug, bool value) {
    auto step = std::make_unique<MDGModifier>();
    step->newPlugValueBool(plug, value);
    MStatus st = step->doIt();
    if (st) m_steps.push_back(std::move(step));
    return st;
}
