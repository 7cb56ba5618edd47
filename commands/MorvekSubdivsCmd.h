#pragma once
// MorvekSubdivs: lists, adds, removes and activates the subdivision levels of the current sculpt
// node through its command protocol, and sets or reads the node's level-related render and
// smoothing switches. One flag acts per call. Undo takes back a setting (written through the
// modifier; outside a sculpt session an output-level setting with the node's content kept before,
// as what the node holds changes with it), an active-level change (from what it found and left,
// in a sculpt session too), and an added or deleted level with its detail (from the node's
// content kept before; in a sculpt session neither takes an undo step, and each warns that it
// cannot be undone). Queries take no undo step.
#include <reze/MArgList.h>
#include <reze/MObject.h>
#include <reze/MSyntax.h>
#include "commands/ActiveLevelRecord.h"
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
    static constexpr const char* kLevelNotPutBack =
        "MorvekSubdivs: the active level can not be put back: the node's levels changed since; it stays.";

private:
    void putLevelBack(const ActiveLevelRecord& record) const;

    MObject m_node;
    // What an active level change found and left, which its undo and redo put back (see
    // ActiveLevelRecord): neither sends the node the level code again.
    ActiveLevelRecord m_levelBefore, m_levelAfter;
    // The output level before and after a level was added or deleted.
    int m_outputLevel = -1;
    int m_outputLevelAfter = -1;
};
