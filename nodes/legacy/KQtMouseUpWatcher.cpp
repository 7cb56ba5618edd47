/*
 * Acts on a mouse release only while the node's interrupted flag is set: it restarts sculpting
 * first, then restores the brush mode and refreshes the tool's interface through MEL.
 */
#include "nodes/legacy/KQtMouseUpWatcher.h"

#include <QEvent>
#include <reze/MGlobal.h>
#include "nodes/legacy/MorvekNode.h"

namespace {

void runMel(const MString& command) { MGlobal::executeCommand(command, false, false); }

// Runs "<procedure> <mode>" when the user-interface scripts define the procedure.
void runIfDefined(const char* procedure, int mode) {
    // MEL's whatIs answers "Unknown" for an undefined name, so a missing procedure is skipped
    // instead of raising an error.
    MString answer;
    MGlobal::executeCommand(MString("whatIs ") + procedure, answer, false, false);
    if (answer == "Unknown") return;
    MString line(procedure);
    line += " ";
    line += mode;
    runMel(line);
}

}  // namespace

bool KQtMouseUpWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && m_node && m_node->sculptInterrupted) {
        MorvekNode& n = *m_node;
        // Cleared before any MEL runs, so a release delivered meanwhile cannot start this again.
        n.sculptInterrupted = false;
        // The first channel the node paints decides the tool mode.
        const char* command = n.getAffectGeometry()            ? "MorvekSculpt -mode 0"
                              : n.getAffectTexture(false)      ? "MorvekSculpt -mode 2"
                              : n.getAffectTexStencil(false)   ? "MorvekSculpt -mode 3"
                              : n.getAffectVertColor()         ? "MorvekSculpt -mode 4"
                              : n.getAffectStencil()           ? "MorvekSculpt -mode 5"
                                                               : nullptr;
        // With no painted channel nothing restarts, yet the brush mode below is still set.
        if (command) runMel(command);
        const int mode = n.interruptedSculptMode;
        // Mode 3 gives "MorvekToolContext -e -brushMode 3 `currentCtx`;", where the backquotes
        // insert the current context's name.
        MString context("MorvekToolContext -e -brushMode ");
        context += mode;
        context += " `currentCtx`;";
        runMel(context);
        runIfDefined("MorvekToolContextButtonsUpdate", mode);
        runIfDefined("MorvekToolsParamEnables", mode);
    }
    return QObject::eventFilter(watched, event);
}
