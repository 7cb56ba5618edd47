#pragma once
// MorvekSubdivs: lists, adds, removes and activates the subdivision levels of the current sculpt
// node through its command protocol, and sets or reads the node's level-related render and
// smoothing switches. One flag acts per call. Undo takes back a setting (written through the
// modifier; an output-level setting with the node's content kept before, as what the node holds
// changes with it), an active-level change, and an added or deleted level with its detail (from
// the node's content kept before; in a sculpt session neither takes an undo step, and each warns
// that it cannot be undone). Queries take no undo step.
#include <reze/MArgList.h>
#include <reze/MObject.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekSubdivsCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;

    static void* creator();
    static MSyntax newSyntax();

    static constexpr const char* kStrokesForgotten =
        "MorvekSubdivs: the strokes made before the level change can not be undone any more.";

private:
    void sendAgain(int code, int change, int level);

    MObject m_node;
    // The level operation done (code and change value, -1 for none), the level it set and the
    // one active before.
    int m_code = -1;
    int m_change = 0;
    int m_redoLevel = -1;
    int m_undoLevel = -1;
    // The output level before and after a level was added or deleted.
    int m_outputLevel = -1;
    int m_outputLevelAfter = -1;
};
