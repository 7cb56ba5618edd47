#pragma once
// Host-wide services: MEL execution, output, selection and the session state.
#include <reze/MStatus.h>
#include <reze/MString.h>
#include <reze/MIntArray.h>
#include <reze/MDoubleArray.h>
#include <reze/MStringArray.h>
#include <reze/MSelectionList.h>

class MGlobal {
public:
    enum MRezeState { kInteractive = 0, kBatch, kLibraryApp, kBaseUIMode };
    enum ListAdjustment { kReplaceList = 0, kXORWithList, kAddToList, kRemoveFromList, kAddToHeadOfList };

    static MRezeState rezeState(MStatus* st = nullptr);
    static int apiVersion() { return 201300; }

    // Runs MEL at once. With undoEnabled false nothing it runs goes on the undo queue.
    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, int& result, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, double& result, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MString& result, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MIntArray& result, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MDoubleArray& result, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(const MString& command, MStringArray& result, bool displayEnabled = false, bool undoEnabled = false);
    // Queues MEL to run when the host is idle (the pump in batch and tests).
    static MStatus executeCommandOnIdle(const MString& command, bool displayEnabled = false);
    static MStatus sourceFile(const MString& fileName);
    // True while the host runs the undo (respectively the redo) of an entry of its undo queue:
    // what a node's reaction does then is part of that undo or redo.
    static bool isUndoing();
    static bool isRedoing();

    static void displayInfo(const MString& text);
    static void displayWarning(const MString& text);
    static void displayError(const MString& text);

    static MStatus getActiveSelectionList(MSelectionList& dest);
    static MStatus setActiveSelectionList(const MSelectionList& src, ListAdjustment mode = kReplaceList);
    static MStatus selectByName(const MString& name, ListAdjustment mode = kAddToList);
    static MStatus getSelectionListByName(const MString& name, MSelectionList& list);
    static MStatus clearSelectionList();

    // Selects what the active view shows at a port position (the nearest object there) or inside
    // a port rectangle (every object with a point inside), adjusting the active list as asked.
    enum SelectionMethod { kSurfaceSelectMethod = 0, kWireframeSelectMethod };
    static MStatus selectFromScreen(const short& x, const short& y, ListAdjustment mode = kReplaceList,
                                    SelectionMethod method = kSurfaceSelectMethod);
    static MStatus selectFromScreen(const short& startX, const short& startY, const short& endX, const short& endY,
                                    ListAdjustment mode = kReplaceList, SelectionMethod method = kSurfaceSelectMethod);
};
