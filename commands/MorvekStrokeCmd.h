#pragma once
// MorvekStroke: the undo-queue entry of one sculpt stroke. The sculpt tool runs it, with undo on,
// when a stroke begins; the tool and the node carry the stroke out, and the entry only keeps the
// node to ask when the stroke is undone, with the corrective sculpts and keys the release added
// (see MorvekStrokeKeying), which undo takes back and redo puts back. Redo does not apply the
// stroke again.
// The same entry serves the tool's clear, fill and invert of a painted channel: its undo keeps
// what the edit left (see MorvekPaintEditResult), and its redo gives that back.
// "MorvekStroke -replaced NODE" is the entry of strokes no target held that a time change had the
// node's keyed tracks replace: the node runs it at the time change, and it keeps a copy of the
// work area; undo puts the copy back, redo has the tracks replace it again. The node learns from
// the copy whether the host kept the entry on its undo queue.
// "MorvekStroke -filled NODE..." is the entry of such strokes that an operation (a load, a clear,
// a blend) replaced with what it filled the work area with, on each node it names (a lead's blend
// fills its followers' work areas too): undo puts each node's strokes back, redo what its work
// area held before that undo. "MorvekStroke -edited NODE" is that of an edit of the node's work
// area in place (the tool's invert), which also keeps the painted channels the same edit changes,
// as the entry of the tool's invert of a painted channel does.
// "MorvekStroke -content NODE" is the entry of a code that changes the node, written by a script
// (see MorvekCodeUndo): the node runs it as the code starts, and it keeps the node's state (see
// NodeContentUndo) and the graph edits the operation makes, which it runs then; undo puts all of it
// back, redo gives the operation's result back. "MorvekStroke -content NODE SETTING" is that of
// a setting's write that has the node make its content again: the setting itself is the write's.
// "MorvekStroke -patterns NODE" is the entry of an edit of the node's brush-pattern list (a
// pattern added, deleted, renamed or given a picture), in a sculpt session too: the node runs it
// as the edit starts, and it keeps the list (see PatternListState); undo puts it back, redo puts
// back the list the edit left.
// "MorvekStroke -refImages NODE" is the entry of a reference picture loaded by the sculpt tool, in
// a sculpt session too: it keeps the node's reference pictures as they were; undo puts them back,
// redo puts back those the load left.
// "MorvekStroke -settings NODE" is the entry of an edit of the sculpt tool that sets settings of the
// node, in a sculpt session too: the tool runs it with the edit in hand, which runs inside it; it
// keeps every setting the edit changed (see MorvekToolSettingsUndo), and takes no undo step where
// the edit changed none.
#include <memory>
#include <vector>
#include <reze/MArgList.h>
#include <reze/MObject.h>
#include <reze/MTime.h>
#include "commands/MorvekModifierCmd.h"
#include "commands/PatternListState.h"
#include "nodes/common/MorvekMaterialSteps.h"
#include "nodes/common/MorvekStrokeKeying.h"
#include "tools/MorvekToolSettingsUndo.h"
class MKNode;

namespace DorvantaSDK { class KSubdivMesh; }

class MorvekStrokeCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    // Sends the node the stroke-undo code, then undoes the (empty) modifier.
    MStatus undoIt() override;
    // Replays the (empty) modifier and puts back what the release keyed; warns that the stroke
    // is not applied again where nothing plays it again.
    MStatus redoIt() override;
    bool hasSyntax() const override { return false; }

    static void* creator();

    // The undo's change value on "execute".
    static const int kUndoChange = 1000;
    static constexpr const char* kRedoWarning =
        "MorvekStroke: the stroke is not applied again by redo; it stays undone.";

    // Refusals of an entry that could not be undone: words other than "-replaced NODE", and no
    // sculpt tool working on a node.
    static constexpr const char* kArgumentsRefused =
        "MorvekStroke: takes no arguments but -replaced, -filled, -content or -patterns and a sculpt node; the sculpt tool runs it as a stroke begins.";
    static constexpr const char* kNoToolNode = "MorvekStroke: no sculpt tool works on a node, so there is no stroke to record.";

    static constexpr const char* kReplacedLost =
        "MorvekStroke: the sculpt the keyed tracks replaced can not come back: the node's levels changed since.";
    static constexpr const char* kFilledSculptLost =
        "MorvekStroke: the sculpt the load or clear replaced can not come back: the node's levels changed since.";
    static constexpr const char* kFillLost =
        "MorvekStroke: what the load or clear left can not come back: the node's levels changed since.";

    static constexpr const char* kStrokeRecordLost =
        "MorvekStroke: the stroke can not be undone: the node keeps no record of it any more (the active level "
        "changed since, or more strokes followed it than the node keeps); it stays.";

    static constexpr const char* kPatternsLost =
        "MorvekStroke: the brush pattern list can not be put back: the node holds no pattern list any more.";

    ~MorvekStrokeCmd() override;

    // Whether the node still holds the record of a stroke for a stroke's undo to take back.
    static bool StrokeRecordKept(const MKNode& engine);

private:
    // The node of a stroke's entry, and its time as the stroke began.
    MObject m_node;
    MTime m_time;
    // Whether the node used its stencil as the stroke began: a release that paints the stencil
    // switches it on, and the stroke's undo switches it back.
    bool m_usedStencil = false;
    // The stroke's undo found no record of it in the node, so the stroke stayed.
    bool m_stayed = false;
    // The stroke's undo took its record from the node, and no redo made the stroke again.
    bool m_recordTaken = false;
    // A stroke's entry number, which its texture copies carry, and whether it painted textures.
    long long m_entry = 0;
    bool m_texture = false;
    // The corrective sculpts and keys the stroke's release added (automatic keying).
    MorvekStrokeKeying m_keying;
    // A node's work area as the keyed tracks or a fill replaced it, and for a fill the work area
    // the entry's undo found (what the operation left), for its redo.
    struct Kept {
        MObject node;
        std::shared_ptr<DorvantaSDK::KSubdivMesh> replaced, filled;
        // Whether the work area kept held strokes no target holds (else what a fill left there).
        bool unstored = true;
        // Whether it held a load's work, and whether what the fill left did (for the redo).
        bool loaded = false, filledLoaded = false;
    };
    // Empty for a stroke's entry; one node for "-replaced", one or more for "-filled".
    std::vector<Kept> m_kept;
    bool m_fill = false;
    // The entry of a list operation: the base's kept content and graph edits are its undo.
    bool m_content = false;
    // For the entry of a setting's write, the setting, which it leaves to the write.
    MPlug m_written;
    MStatus contentStep(bool undo);
    // Whether the node has the plugs the undo code is sent through; each one missing is named.
    bool undoPlugs() const;
    // Sends the node the undo code of the entry's records, keeping what a whole edit of a painted
    // channel left for the redo; without `always` only where the node kept such an edit under the
    // entry's number. False where the plugs are missing.
    bool sendUndo(bool always = false);
    // For the entry of a whole edit of a painted channel (a clear, a fill, an invert), what the
    // edit left, kept at its undo for its redo.
    std::shared_ptr<MorvekPaintEditResult> m_paintEdit;
    // The entry of a pattern list edit: the list before it, and as the undo found it.
    PatternListState m_patterns, m_patternsAfter;
    // The entry of a reference picture load: the node's pictures before it, and as the undo found
    // them, as their stream bytes.
    bool m_refImages = false;
    std::vector<unsigned char> m_imagesBefore, m_imagesAfter;
    // The entry of the tool's settings set: what the edit changed.
    std::unique_ptr<MorvekToolSettingsUndo> m_settings;
};
