// The modifier-holding command base.
#include "commands/MorvekModifierCmd.h"

MorvekModifierCmd::~MorvekModifierCmd() = default;

MStatus MorvekModifierCmd::undoIt() { return m_modifier.undoIt(); }

MStatus MorvekModifierCmd::redoIt() { return m_modifier.doIt(); }

bool MorvekModifierCmd::isUndoable() const { return true; }
