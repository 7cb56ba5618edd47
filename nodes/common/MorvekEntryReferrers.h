#pragma once
// What refers to an entry of a node's lists, carried along when the list changes. The lists are
// kept by the engine (targets, the NEUTRAL, ...); what points into them lives elsewhere: the keys
// of the phoneme tracks name a target by its index, and so do the host curves that mirror the
// tracks on the node's "subTracks" elements; the tracks lay the NEUTRAL's shape under what they
// play. Every delete, replace and import of both node classes reports here, and this class alone
// mends what refers to the entry: a keyed frame goes on playing the shape it was keyed on, and
// what referred to an entry that is gone goes with it. Main thread only.
#include <reze/MPlug.h>

class MAnimCurveChange;
class MKNode;

class MorvekEntryReferrers {
public:
    // `subTracks`: the node's track array plug, whose curves mirror its tracks.
    MorvekEntryReferrers(MKNode& node, const MPlug& subTracks);

    // Target `index` (one index space over the standard and extra lists) has left its list: the
    // keys that played it go, and those that played a later target name it by its new index, in
    // the phoneme tracks and on their curves.
    void targetDeleted(int index);
    // The NEUTRAL was replaced, emptied or folded into the targets: the shape the tracks lay
    // under what they play is made again from it.
    void neutralChanged();

    // While one lives, the curve edits made here go into `change`, so that the command that holds
    // it takes them back in its own undo step.
    class CurveEditsTo {
    public:
        explicit CurveEditsTo(MAnimCurveChange& change);
        ~CurveEditsTo();
        CurveEditsTo(const CurveEditsTo&) = delete;
        CurveEditsTo& operator=(const CurveEditsTo&) = delete;

    private:
        MAnimCurveChange* m_was;
    };

private:
    MKNode& m_node;
    MPlug m_subTracks;
};
