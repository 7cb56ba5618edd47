#pragma once
// "Morvek": the user interface's general entry to the sculpt node. Each invocation does one
// thing: the first row of the dispatch table whose flag is set (and whose mode fits) runs its
// operation, and the command returns what that operation returns. Most operations find the
// current sculpt node from the selection, the Attribute Editor or the selected components.
//
// Undo and redo replay the graph edits recorded in the modifier: the creation chain (-create,
// -addmulti), node deletion (-delete), the skin-cluster rewiring (-skinBefore, -skinAfter) and the
// replacements by tweaks (-purgeall, -purgethis, -purge: the tweak node, its offsets, the rewiring
// and the deletion). The operations that change the node's content (-importObj, -importFile,
// -importdisp, -fixTopo, -clearshots, -zerowork, -neutralize, -activeuvset, -updateuvsets,
// -wrapUVs) keep it, and the attribute -neutralize sets, the UV set index and the wrap switch, for
// their undo, as the replacements keep the content of each node they delete; -zerojoints keeps the
// channels of
// the joints it poses; the seven displacement-import settings keep their value. The proxy shape
// made or removed is taken back by undo. Other plug writes, operations sent to the node and MEL
// run by the command take effect at once and stay.
//
// The files: MorvekCmd.cpp (syntax, dispatch, the informational flags),
// MorvekCmdNodes.cpp (creation, deletion, UV check, skin-cluster order and graph queries),
// MorvekCmdData.cpp (node data import and export, the displacement import and neutralisation),
// MorvekCmdSettings.cpp (UV sets, settings, material queries, colour display and the proxy shape),
// MorvekCmdPurge.cpp (replacing nodes by their tweaks), MorvekCmdPlugs.h (the plug look-ups).
#include <cstddef>
#include <reze/MArgDatabase.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MString.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    // Only an invocation that recorded graph edits or kept the node's content takes an undo step:
    // queries and the other operations sent to the node leave the user's undo queue alone.
    bool isUndoable() const override;
    MStatus undoIt() override;
    MStatus redoIt() override;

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

    // Node data, the displacement import and neutralisation (MorvekCmdData.cpp).
    MStatus exportDelta(const MArgDatabase& db);
    MStatus importObj(const MArgDatabase& db);
    MStatus importFile(const MArgDatabase& db);
    MStatus exportFile(const MArgDatabase& db);
    MStatus nodeFile(const MArgDatabase& db, const char* flag, int code);
    MStatus fixTopo(const MArgDatabase& db);
    MStatus clearShots(const MArgDatabase& db);
    // The seven displacement settings, edit and query; the row being run names the setting.
    MStatus displacementSetting(const MArgDatabase& db);
    MStatus importDisp(const MArgDatabase& db);
    MStatus previewDisp(const MArgDatabase& db);
    MStatus neutralize(const MArgDatabase& db);

    // UV sets, settings, material queries, colour display and the proxy (MorvekCmdSettings.cpp).
    MStatus numUVSets(const MArgDatabase& db);
    MStatus uvSetName(const MArgDatabase& db);
    MStatus activeUVSet(const MArgDatabase& db);
    MStatus updateUVSets(const MArgDatabase& db);
    MStatus wrapUVs(const MArgDatabase& db);
    MStatus objSmIt(const MArgDatabase& db);
    MStatus recalcTMs(const MArgDatabase& db);
    MStatus zeroWork(const MArgDatabase& db);
    MStatus zeroJoints(const MArgDatabase& db);
    MStatus hasAllMaps(const MArgDatabase& db);
    MStatus hasMtlSet(const MArgDatabase& db);
    MStatus showColors(const MArgDatabase& db);
    MStatus proxy(const MArgDatabase& db);
    MStatus shape(const MArgDatabase& db);
    // A polygon primitive fed by the node's "outputProxy" and put under the driven mesh's
    // transform; nothing when the proxy is connected already.
    void createProxy(const MObject& node);
    // Deletes every node that "outputProxy" feeds.
    void removeProxy(const MObject& node);

    // Replacing nodes by their tweaks (MorvekCmdPurge.cpp).
    MStatus purgeAll(const MArgDatabase& db);
    MStatus purgeThis(const MArgDatabase& db);
    MStatus purge(const MArgDatabase& db);
    // False when the node was refused (its error shown) and nothing changed.
    bool replaceByType(const MObject& node, bool keepTweak, bool deleteNode);
    // The legacy deformer's base delta into its tweak node, its input joined to what it fed, and
    // the node deleted.
    bool replaceLegacyByTweak(const MObject& node);
    // The sculpt node's base delta into its tweak node (unless keepTweak), its input joined to
    // what it fed; the node is deleted when asked.
    bool replaceByTweak(const MObject& node, bool keepTweak, bool deleteNode);
    bool bypassIntoTweak(const MObject& node, int deltaCode, const MPlug& input, const MPlug& output,
                         bool keepTweak, bool deleteNode);

    // Runs what the modifier holds and marks the invocation undoable.
    MStatus commit();
    // Keeps the sculpt node's content before an operation changes it and marks the invocation
    // undoable; a node in a sculpt session keeps its content and the invocation takes no step
    // (where the operation changes the node, it says that it can not be undone).
    void keepForUndo(const MObject& node);
    // Sends a code that resets part of the node (-zerowork, -zerojoints).
    MStatus sendReset(int code);
    // Keeps the translate, rotate and scale of every joint that drives the node for undo.
    void keepJointChannels(const MObject& node);

    static const DispatchRow s_rows[];
    // The row being run, for the operations that name their flag.
    const DispatchRow* m_row = nullptr;
    bool m_recorded = false;
    // Removes the tweak offset entries a replacement made; run after the modifier's undo, taken
    // back before its redo.
    MDGModifier m_newElements;
    bool m_elementsRemoved = false;
    // A text setting the command set (a displacement import's picture), with its value before the
    // command and after it.
    MPlug m_text;
    MString m_textBefore, m_textAfter;
    bool m_textUndone = false;
};
