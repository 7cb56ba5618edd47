#pragma once
// MorvekSubdivs: lists, adds, removes and activates the subdivision levels of the current sculpt
// node through its command protocol, and sets or reads the node's level-related render and
// smoothing switches. One flag acts per call. Undo takes back a setting (written through the
// modifier; outside a sculpt session an output-level setting with the node's content kept before,
// as what the node holds changes with it), an active-level change, and an added or deleted level with its detail (from
// the node's content kept before; in a sculpt session neither takes an undo step, and each warns
// that it cannot be undone). Queries take no undo step.
#include <vector>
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
    using RecordPoints = std::vector<std::vector<float>>;
    void sendAgain(int code, int change, int level);
    void setDetailRefresh() const;
    RecordPoints recordPoints() const;
    void putRecordPoints(const RecordPoints& points) const;

    MObject m_node;
    // The level operation done (code and change value, -1 for none), the level it set and the
    // one active before.
    int m_code = -1;
    int m_change = 0;
    int m_redoLevel = -1;
    int m_undoLevel = -1;
    // Whether the node's detail still had to be carried across levels before the active level
    // changed (-1 when not read): an undo leaves it so, and a redo starts from it, so that the redo
    // runs the change as it ran and leaves what it left.
    int m_detailRefresh = -1;
    // The points the sculpt object's subdivision records hold (a save writes them) before and after
    // the active level changed: they are the points of whichever mesh was last subdivided again
    // through them, which an undo or redo run at a later moment need not repeat.
    RecordPoints m_recordPointsBefore, m_recordPointsAfter;
    // The output level before and after a level was added or deleted.
    int m_outputLevel = -1;
    int m_outputLevelAfter = -1;
};
