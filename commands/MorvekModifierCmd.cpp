// The modifier-holding command base.
#include "commands/MorvekModifierCmd.h"

#include "commands/NodeContentUndo.h"

MorvekModifierCmd::MorvekModifierCmd() = default;
MorvekModifierCmd::~MorvekModifierCmd() = default;

// The content goes back before the recorded edits are taken back, and is put back after they are
// done again.
MStatus MorvekModifierCmd::undoIt() {
    if (m_content) m_content->undo();
    return m_modifier.undoIt();
}

MStatus MorvekModifierCmd::redoIt() {
    MStatus st = m_modifier.doIt();
    if (m_content) m_content->redo();
    return st;
}

bool MorvekModifierCmd::isUndoable() const { return m_undoable; }

bool MorvekModifierCmd::keepContent(const MObject& node) {
    if (m_content) return true;
    auto kept = std::make_unique<NodeContentUndo>();
    if (!kept->keep(node)) return false;
    m_content = std::move(kept);
    return true;
}
