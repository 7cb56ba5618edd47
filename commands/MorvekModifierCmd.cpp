// The modifier-holding command base.
#include "commands/MorvekModifierCmd.h"

#include "commands/NodeContentUndo.h"

MorvekModifierCmd::MorvekModifierCmd() = default;
MorvekModifierCmd::~MorvekModifierCmd() = default;

// The recorded edits are taken back before the content (whose undo deletes only the curves the
// node made itself), and the content is put back before they are done again.
MStatus MorvekModifierCmd::undoIt() {
    MStatus st = m_modifier.undoIt();
    if (m_content) m_content->undo();
    return st;
}

MStatus MorvekModifierCmd::redoIt() {
    if (m_content) m_content->redo();
    return m_modifier.doIt();
}

bool MorvekModifierCmd::isUndoable() const { return m_undoable; }

bool MorvekModifierCmd::keepContent(const MObject& node) {
    if (m_content) return true;
    auto kept = std::make_unique<NodeContentUndo>();
    if (!kept->keep(node)) return false;
    m_content = std::move(kept);
    return true;
}
