#pragma once
// "Morvek": the user interface's general entry to the sculpt node. Each invocation does one
// thing: the first row of the dispatch table whose flag is set (and whose mode fits) runs its
// operation, and the command returns what that operation returns. Most operations find the
// current sculpt node from the selection, the Attribute Editor or the selected components.
//
// Undo and redo replay the graph edits recorded in the modifier: the creation chain (-create,
// -addmulti), node deletion (-delete) and the skin-cluster rewiring (-skinBefore, -skinAfter).
// Plug writes and operations sent to the node take effect at once and stay.
//
// The files: MorvekCmd.cpp (syntax, dispatch, the informational flags),
// MorvekCmdNodes.cpp (creation, deletion, UV check, skin-cluster order and graph queries).
#include <cstddef>
#include <reze/MArgDatabase.h>
#include <reze/MObject.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    // Only an invocation that recorded graph edits takes an undo step: queries and the operations
    // sent to the node leave the user's undo queue alone.
    bool isUndoable() const override;

    static void* creator();
    static MSyntax newSyntax();

    // ------------------------------------------------------------- the dispatch table
    enum class Mode { kEither, kQuery, kNotQuery };   // the query mode a row needs
    using Operation = MStatus (MorvekCmd::*)(const MArgDatabase& db);
    struct DispatchRow {
        const char* flag;        // long name, with its dash
        Mode mode;
        const char* operation;   // what the row runs, by name
        Operation run;
    };
    static const DispatchRow* DispatchTable(size_t& count);
    // The index of the first row whose test passes, or -1.
    static int FirstPassingRow(const MArgDatabase& db);

private:
    // Informational flags (MorvekCmd.cpp).
    MStatus readPrefs(const MArgDatabase& db);
    MStatus version(const MArgDatabase& db);
    MStatus versionInt(const MArgDatabase& db);
    MStatus buildDate(const MArgDatabase& db);
    // Operations that belong to the node's data, display and replacement flags and are not part of
    // this build: each names its flag in an error.
    MStatus notAvailable(const MArgDatabase& db);

    // Creation, deletion and skin-cluster order (MorvekCmdNodes.cpp).
    MStatus addMulti(const MArgDatabase& db);
    MStatus checkUVs(const MArgDatabase& db);
    MStatus create(const MArgDatabase& db);
    MStatus deleteNode(const MArgDatabase& db);
    MStatus showAE(const MArgDatabase& db);
    MStatus input(const MArgDatabase& db);
    MStatus hasPreSkin(const MArgDatabase& db);
    MStatus hasPostSkin(const MArgDatabase& db);
    MStatus hasSkin(bool upstream);
    MStatus skinBefore(const MArgDatabase& db);
    MStatus skinAfter(const MArgDatabase& db);
    MStatus moveSkin(bool before);

    // Runs what the modifier holds and marks the invocation undoable.
    MStatus commit();

    static const DispatchRow s_rows[];
    // The row being run, for the operations that name their flag.
    const DispatchRow* m_row = nullptr;
    bool m_recorded = false;
};
