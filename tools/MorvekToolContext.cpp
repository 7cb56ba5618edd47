// The sculpt tool's host-called operations: becoming the current tool (finding the node, starting
// its sculpting, making the cursor and installing the pointer watcher), the press that starts a
// stroke by connecting the cursor to the node's "brush", the drag of the manipulation modes, the
// release that ends the stroke, the pointer entering a view, and the clean-up when another tool
// takes over.
#include "tools/MorvekToolContext.h"

#include <QApplication>
#include <QWidget>
#include <reze/M3dView.h>
#include <reze/MDagModifier.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MTypeId.h>
#include "commands/MorvekToolContextLink.h"
#include "core/engine/KNode.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekStrokeKeying.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKProgressStep.h"
#include <reze/MPxNode.h>
#include "core/foundation/KLog.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/MorvekTypeIds.h"
#include "reze/util/NodeFinders.h"
#include "tools/KQtMouseWatcher.h"
#include "nodes/common/MorvekCursorState.h"
#include "nodes/common/MorvekMeshUVs.h"
#include "tools/MorvekToolLocator.h"
#include "tools/MorvekToolSettingsUndo.h"
#include "tools/MorvekToolState.h"

using namespace DorvantaSDK;
namespace Code = MorvekToolCode;

namespace {

// One watcher at most, shared by all instances of the tool and owned here. Set-up deletes the
// previous one before making its own; the destructor and the clean-up delete it only when its
// context is the tool at hand.
KQtMouseWatcher* g_watcher = nullptr;

const char* const kNoCommandPlug = "MorvekToolContext: can not find command plug\n";
const char* const kNoExePlug = "MorvekToolContext: can not find exe plug\n";
const char* const kNoExe0Plug = "MorvekToolContext: can not find exe0 plug\n";

// MEL the tool runs for itself: not echoed, not undoable.
void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

void refreshActive(bool all, bool force) { M3dView::active3dView().refresh(all, force); }

// Does nothing when the transform is null, has no child yet or its shape lacks the attribute, so
// it may be called at any stage of a locator's life.
void setVisibility2(const MObject& transform, bool on) {
    MPlug p = MorvekToolContext::shapePlug(transform, "visibility2");
    if (!p.isNull()) p.setValue(on);
}

// Only prepares the creation in the caller's modifier, which must still be run with doIt.
MObject createCursorLocator(MDagModifier& modifier, MStatus& st) {
    return modifier.createNode(MTypeId(MorvekTypeIds::kToolLocator), MObject::kNullObj, &st);
}

bool isLeft(MEvent& e) { return e.mouseButton() == MEvent::kLeftMouse; }

}  // namespace

// Shared by all instances; it advances only on drag events that arrive while a sample is in flight
// in a texture mode.
int MorvekToolContext::dragRefreshCounter = 0;

KQtMouseWatcher* MorvekToolContext::InstalledWatcher() { return g_watcher; }

MorvekToolContext::MorvekToolContext() {
    setTitleString("Morvek Sculpt Tool");
    setImage("mvscpt.png", MPxContext::kImage1);
}

// Both shared records are compared with this tool first, because a newer tool may already have
// replaced them.
MorvekToolContext::~MorvekToolContext() {
    if (GetCurrentToolContext() == this) SetCurrentToolContext(nullptr);
    if (g_watcher && g_watcher->context() == this) {
        delete g_watcher;
        g_watcher = nullptr;
    }
}

void MorvekToolContext::getClassName(MString& name) const { name = "MorvekToolContext"; }

// ------------------------------------------------------------------------------------- plugs

MPlug MorvekToolContext::nodePlug(const char* name, const char* missing) const {
    // The result is a null plug when there is no node or the lookup fails. Callers must test it;
    // passing no text in `missing` makes the lookup a silent probe.
    MPlug p;
    if (!node.isNull()) {
        MStatus st;
        p = MFnDependencyNode(node).findPlug(name, &st);
        if (!st) p = MPlug();
    }
    if (p.isNull() && missing) MGlobal::displayError(missing);
    return p;
}

void MorvekToolContext::send(int code, const char* trigger, int value, const char* missingCommand,
                             const char* missingTrigger) {
    // The code goes in before the trigger, so that the node finds it when the trigger plug
    // changes. Some triggers leave an answer in "param0", which runAutokey reads right after the
    // call.
    const MorvekCodeUndo::OwnSend own;
    MPlug commnad = nodePlug("commnad", missingCommand);
    MPlug exe = nodePlug(trigger, missingTrigger);
    if (!commnad.isNull()) commnad.setValue(code);
    if (!exe.isNull()) exe.setValue(value);
}

// The first child is taken as the shape, which holds for the tool's locators, each a transform
// over its own shape. Null comes back for a null transform or one without children.
MObject MorvekToolContext::shapeOf(const MObject& transform) {
    if (transform.isNull()) return MObject();
    MStatus st;
    MFnDagNode fn(transform, &st);
    if (!st || fn.childCount() == 0) return MObject();
    return fn.child(0);
}

MPlug MorvekToolContext::shapePlug(const MObject& transform, const char* name) {
    const MObject shape = shapeOf(transform);
    if (shape.isNull()) return MPlug();
    MStatus st;
    MPlug p = MFnDependencyNode(shape).findPlug(name, &st);
    return st ? p : MPlug();
}

// The locators are helpers that live as long as the tool, so they must not end up in a saved
// scene. The mark belongs to a single node, hence the transform and the shape each get it.
void MorvekToolContext::keepOutOfFiles(const MObject& transform) {
    if (transform.isNull()) return;
    MFnDependencyNode(transform).setDoNotWrite(true);
    const MObject shape = shapeOf(transform);
    if (!shape.isNull()) MFnDependencyNode(shape).setDoNotWrite(true);
}

// Called again at set-up, at region entry and at the start of each stroke, since the connection
// can change in between. The matrix is to be used only while the flag is true.
void MorvekToolContext::readTransformGeometry() {
    hasTransformGeometry = HasTransfromGeometryNodeConnected(node, transformGeometryMatrix) > 0;
}

// ----------------------------------------------------------------------------- set-up, clean-up

void MorvekToolContext::toolOnSetup(MEvent&) {
    SetCurrentToolContext(this);
    runMel("MorvekToolContextHotkeys on");
    // Locators are switched on in every view because the brush cursor is itself a locator; the OR
    // leaves the other display settings as they were.
    for (unsigned int i = 0; i < M3dView::numberOf3dViews(); ++i) {
        M3dView view;
        if (M3dView::get3dView(i, view)) view.setObjectDisplay(view.objectDisplay() | M3dView::kDisplayLocators);
    }
    anchorRequested = false;
    firstAnchorSet = false;
    secondAnchorSet = false;
    setHelpString("Sculpt Tool");

    // The result stays in a local until the UV test has passed. On either early return `node` is
    // not assigned, and a press then reports that there is no deformer node.
    MObject found, mesh;
    if (!FindNodeAndMesh(found, mesh) && !FindNodeAndMeshFromAE(found, mesh) &&
        !FindNodeAndMeshFromComponents(found, mesh)) {
        MGlobal::displayError("MorvekToolContext: can not find Morvek node.");
        return;
    }
    // A node on a mesh without UVs can neither sculpt nor show its surface: the tool stays idle.
    if (MorvekRefuseNodeWithoutUVs(found)) return;
    node = found;
    // The returned plugs are dropped on purpose: these two lookups report a missing plug once, and
    // the sends below can then stay silent.
    nodePlug("commnad", kNoCommandPlug);
    nodePlug("execute", kNoExePlug);

    MKProgressStep progress("Starting the sculpt tool");
    // Each Part call gives the step after it a share of the bar, as fractions of the whole: the
    // neutral update, for example, runs from 0.1 to 0.25.
    progress.Part(0.0f, 0.1f);
    refreshActive(false, false);
    progress.Part(0.1f, 0.25f);
    // The two neutral updates and the vertex list export are sent ahead of eStartSculpt, which is
    // the last of the four requests. Keep that order when adding a step.
    send(Code::eUpdateNeutralFromInput, "execute", 198, nullptr, nullptr);
    progress.Part(0.25f, 0.4f);
    send(Code::eUpdateNeutralFromInputPreDef, "execute", 197, nullptr, nullptr);
    progress.Part(0.4f, 0.5f);
    send(Code::eExportVertLists, "execute", 199, nullptr, nullptr);
    refreshActive(false, false);
    progress.Part(0.5f, 0.7f);
    send(Code::eStartSculpt, "execute", 200, nullptr, nullptr);
    progress.Part(0.7f, 1.0f);
    readTransformGeometry();

    MDagModifier modifier;
    MStatus st;
    const MObject cursor = createCursorLocator(modifier, st);
    // Without a cursor the set-up ends here with no watcher installed. The node has already been
    // told to start sculpting, and toolOffCleanup still ends that, because `node` is set.
    if (!st || cursor.isNull()) {
        MGlobal::displayWarning("Can not create Brush");
        return;
    }
    cursorLocator = cursor;
    setVisibility2(cursorLocator, false);
    modifier.doIt();
    // The shape may only exist once the modifier ran: hidden until the pointer enters a view.
    setVisibility2(cursorLocator, false);
    keepOutOfFiles(cursorLocator);

    // Deleting a watcher also takes it off the application's event filters, as Qt does for any
    // destroyed object, so a repeated set-up never leaves two filters active.
    delete g_watcher;
    g_watcher = new KQtMouseWatcher(this);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(g_watcher);
    progress.Report(1.0f);
}

// The shape goes first, in a modifier that has run before the transform's deletion is prepared.
// The caller's handle is not cleared, so the caller must reset its own member afterwards. A null
// handle is ignored, which lets the clean-up call this for locators that were never made.
void MorvekToolContext::deleteLocator(MObject& transform, const char* transformWarning) {
    if (transform.isNull()) return;
    const MObject shape = shapeOf(transform);
    MDagModifier shapeModifier;
    if (!shape.isNull()) {
        if (!shapeModifier.deleteNode(shape)) MGlobal::displayWarning("Can not delete locator");
        shapeModifier.doIt();
    }
    MDagModifier modifier;
    if (!modifier.deleteNode(transform)) MGlobal::displayWarning(transformWarning);
    modifier.doIt();
}

void MorvekToolContext::toolOffCleanup() {
    LogStepIfOpen("MorvekToolContext::toolOffCleanup() \n");
    // A manipulation drag the switch cut short keeps its undo step.
    MorvekToolSettingsUndo::End();
    runMel("MorvekToolContextHotkeys off");
    setPatternMode(0);
    setActiveRefImage(-1);

    // A stroke cut short by the tool switch still has the cursor's matrix connected to "brush".
    // The connection is taken down before the locator is deleted; after a normal release there is
    // none and only the deletion remains.
    if (!cursorLocator.isNull()) {
        MStatus st;
        MPlug matrix = MFnDependencyNode(cursorLocator).findPlug("matrix", &st);
        MPlug brush = nodePlug("brush");
        if (st && matrix.isConnected() && !brush.isNull()) {
            MDagModifier modifier;
            if (!modifier.disconnect(matrix, brush)) MGlobal::displayError("MorvekToolContext: can not disconnect locator.");
            modifier.doIt();
        }
        deleteLocator(cursorLocator, "Can not delete Brush");
    }
    deleteLocator(anchorLocator, "Can not delete Brush");
    deleteLocator(refImageLocator, "Can not delete Reference Image locator");
    deleteLocator(stencilLocator, "Can not delete Stencil locator");

    // A tool switch made by the selection or the sculpt command leaves the node sculpting for it.
    if (!selCmdRunning && !IsToolSwitching() && !node.isNull()) {
        // As in the set-up, these lookups only report missing plugs; the finish request itself
        // goes through "execute".
        nodePlug("commnad", kNoCommandPlug);
        nodePlug("execute0", kNoExe0Plug);
        send(Code::eFinishSculpt, "execute", 201, nullptr, kNoExePlug);
    }
    // The handles are dropped only now, since the disconnection and the finish request above still
    // needed the node and the cursor.
    cursorLocator = MObject();
    node = MObject();
    anchorLocator = MObject();
    stencilLocator = MObject();
    refImageLocator = MObject();

    if (g_watcher && g_watcher->context() == this) {
        delete g_watcher;
        g_watcher = nullptr;
    }
    if (GetCurrentToolContext() == this) SetCurrentToolContext(nullptr);
    runMel("selectMode -object");
    LogStepIfOpen("MorvekToolContext::toolOffCleanup() -- done\n");
}

// ------------------------------------------------------------------------------- region entry

MStatus MorvekToolContext::doEnterRegion(MEvent& event) {
    LogStepIfOpen("MorvekToolContext::doEnterRegion() \n");
    MStatus status = MPxContext::doEnterRegion(event);
    // Key presses in the view must reach the host's shell window, which owns the tool's hot keys.
    if (QWidget* viewWidget = M3dView::active3dView().widget()) {
        // The focus moves only when the focused widget lies in another window or there is none, so
        // a widget of the same window keeps the keyboard.
        QWidget* shell = viewWidget->window();
        QWidget* focus = QApplication::focusWidget();
        if (shell && (!focus || focus->window() != shell)) shell->setFocus();
    }
    LogStepIfOpen("set cursor \n");
    if (status) status = setCursor(MCursor::crossHairCursor);
    LogStepIfOpen("show locator \n");
    // A null cursor here means that the set-up stopped early: no node was found, the mesh had no
    // UVs or the locator could not be made.
    if (cursorLocator.isNull())
        MGlobal::displayError("MorvekToolContext: null locator\n");
    else
        setVisibility2(cursorLocator, true);
    readTransformGeometry();
    LogStepIfOpen("MorvekToolContext::doEnterRegion() -- done \n");
    return status;
}

// ------------------------------------------------------------------------------------- press

MStatus MorvekToolContext::doPress(MEvent& event) {
    // Read before the flag is cleared: the stencil branch below needs to know whether tracking was
    // on when this press arrived.
    const bool wasTrackingStencil = trackStencil;
    trackStencil = false;
    trackRefImage = false;

    short x = 0, y = 0;
    event.getPosition(x, y);
    // Both slots get the press point, so the first drag event measures its motion from here and
    // not from where the previous drag ended.
    pointerX[0] = pointerX[1] = x;
    pointerY[0] = pointerY[1] = y;

    // The clone brush's anchor: Control alone arms it at this press; the next press without it
    // fixes the offset between the two presses.
    if (getEffectiveSculptMode() == 18) {
        MorvekCursorState::Record& cs = MorvekCursorState::state();
        if (event.isModifierControl() && !event.isModifierShift()) {
            anchorRequested = true;
            firstAnchorSet = false;
            secondAnchorSet = false;
            cs.anchorArmed = true;
            cs.anchorPressX = x;
            cs.anchorPressY = y;
            cs.anchorOffsetX = 0;
            cs.anchorOffsetY = 0;
        } else if (cs.anchorArmed) {
            // Disarming first makes the offset final until Control arms the anchor again. Control
            // pressed at (100, 80) followed by a plain press at (130, 60) gives an offset of 30
            // and -20, which later presses leave alone.
            cs.anchorArmed = false;
            cs.anchorOffsetX = x - cs.anchorPressX;
            cs.anchorOffsetY = y - cs.anchorPressY;
        }
    }

    if (!stencilLocator.isNull() && wasTrackingStencil) {
        MPlug visible = shapePlug(stencilLocator, "visibility");
        MPlug command = shapePlug(stencilLocator, "command"), execute = shapePlug(stencilLocator, "execute");
        // The stencil is sent its command only while it is visible and both plugs exist; "execute"
        // follows "command" so that the command is in place by then.
        if (!visible.isNull() && visible.asBool() && !command.isNull() && !execute.isNull()) {
            command.setValue(3);
            execute.setValue(7);
        }
    }
    if (!refImageLocator.isNull()) {
        MPlug visible = shapePlug(refImageLocator, "visibility");
        if (!visible.isNull() && visible.asBool()) {
            MPlug command = shapePlug(refImageLocator, "command"), execute = shapePlug(refImageLocator, "execute");
            if (!command.isNull()) command.setValue(0);
            if (!execute.isNull()) execute.setValue(1100);
        }
    }

    // In these modes the drag changes a setting, so the left press must not connect the brush or
    // record a stroke; doDrag does the work instead.
    const bool manipulating = resizeTool || resizeStencil || rotateStencil || reopacStencil;
    if (isLeft(event) && !manipulating && !event.isModifierMiddleMouseButton()) {
        MStatus st = startStroke();
        // A failed start ends the press here, before the base class sees it.
        if (!st) return st;
    }
    return MPxContext::doPress(event);
}

// Everything the node needs is written before the cursor is connected to "brush": the start
// position, both falloff ramps, "brushadj" and "worldToObj". A failure on the way returns before
// the connection is run, before `stroking` is set and before the undoable command is recorded.
MStatus MorvekToolContext::startStroke() {
    if (node.isNull() || cursorLocator.isNull()) {
        if (node.isNull()) MGlobal::displayError("MorvekToolContext: no deformer node\n");
        if (cursorLocator.isNull()) MGlobal::displayError("MorvekToolContext: no locator node\n");
        return MStatus::kFailure;
    }
    MMatrix objToWorld;
    // When the node's user object is not an MKNode the matrix keeps its default, the identity, and
    // so does its inverse below.
    if (MKNode* engine = dynamic_cast<MKNode*>(MFnDependencyNode(node).userNode())) engine->getObjToWorldMatrix(objToWorld);
    const MMatrix worldToObj = objToWorld.inverse();
    const MVector p = MFnTransform(cursorLocator).getTranslation(MSpace::kPostTransform);

    const int mode = getEffectiveSculptMode();
    // Modes 1 to 7 leave a second locator standing at the press point and hide the moving cursor.
    // The standing one gets brushShape 1 in modes 2 to 4 and 0 in the others: mode 3 gives 1, mode
    // 6 gives 0. doRelease deletes it and shows the cursor again.
    if (mode != 0 && mode >= 1 && mode <= 7) {
        MDagModifier modifier;
        MStatus st;
        anchorLocator = createCursorLocator(modifier, st);
        modifier.doIt();
        keepOutOfFiles(anchorLocator);
        if (!anchorLocator.isNull()) {
            MFnTransform(anchorLocator).setTranslation(p, MSpace::kTransform);
            MPlug shape = shapePlug(anchorLocator, "brushShape");
            if (!shape.isNull()) shape.setValue(mode >= 2 && mode <= 4 ? 1 : 0);
            setVisibility2(anchorLocator, true);
        }
        setVisibility2(cursorLocator, false);
    }

    const char* startNames[3] = {"startX", "startY", "startZ"};
    const char* startMissing[3] = {"MorvekToolContext: can not find the startX plug\n",
                                   "MorvekToolContext: can not find the startY plug\n",
                                   "MorvekToolContext: can not find the startZ plug\n"};
    // The press position goes to the node as three separate floats, and a missing plug loses only
    // its own coordinate.
    for (int k = 0; k < 3; ++k) {
        MPlug s = nodePlug(startNames[k], startMissing[k]);
        if (!s.isNull()) s.setValue(float(p[k]));
    }

    MStatus st = syncFalloffRamp();
    if (!st) return st;
    st = syncFalloff2Ramp();
    if (!st) return st;

    // Read again right before use, because the transform may have been connected or changed since
    // the pointer entered the view.
    readTransformGeometry();
    MPlug adjust = nodePlug("brushadj");
    if (!adjust.isNull()) {
        MFnMatrixData data;
        // The inverse cancels the connected transform: one that moves by 5 along x becomes a
        // matrix moving by -5. Without such a transform the identity is written, so that nothing
        // from an earlier stroke stays in the plug.
        adjust.setValue(data.create(hasTransformGeometry ? transformGeometryMatrix.inverse() : MMatrix()));
    }
    MPlug toObject = nodePlug("worldToObj", "MorvekToolContext: can not find worldToObj plug");
    if (!toObject.isNull()) {
        MFnMatrixData data;
        toObject.setValue(data.create(worldToObj));
    }

    MPlug matrix = MFnDependencyNode(cursorLocator).findPlug("matrix", &st);
    if (!st || matrix.isNull()) {
        MGlobal::displayError("MorvekToolContext: can not retrieve matrix attribute\n");
        return MStatus::kFailure;
    }
    MPlug brush = nodePlug("brush");
    if (brush.isNull()) {
        MGlobal::displayError("MorvekToolContext: can not retrieve brush attribute\n");
        return MStatus::kFailure;
    }
    MDagModifier modifier;
    // This only queues the connection; it takes effect with the doIt at the end of the method.
    if (!modifier.connect(matrix, brush)) {
        MGlobal::displayError("MorvekToolContext: can not connect locator\n");
        return MStatus::kFailure;
    }
    stroking = true;
    resizeTool = false;
    // The one command a stroke records: its undo entry takes the stroke back, with what the
    // release keys (nothing an earlier stroke's entry noted is taken for this one's).
    MorvekStrokeKeying::Close();
    // Unlike in runMel, both flags are true: the command is echoed and goes on the undo queue.
    MGlobal::executeCommand("MorvekStroke", true, true);
    // The cursor starts to drive the node only here, after the undo entry exists, so that the
    // changes the stroke makes come after it.
    modifier.doIt();
    return MStatus::kSuccess;
}

// -------------------------------------------------------------------------------------- drag

MStatus MorvekToolContext::doDrag(MEvent& event) {
    // Resizing shows the cursor, as its size is what the user is setting, while modes 8 to 19 hide
    // it for the length of the drag. doRelease makes it visible again.
    if (!shapeOf(cursorLocator).isNull()) {
        if (resizeTool)
            setVisibility2(cursorLocator, true);
        else if (getEffectiveSculptMode() >= 8 && getEffectiveSculptMode() <= 19)
            setVisibility2(cursorLocator, false);
    }

    short x = 0, y = 0;
    event.getPosition(x, y);
    // Slot 0 takes the previous position before slot 1 is overwritten; swapping these steps would
    // make every difference zero.
    pointerX[0] = pointerX[1];
    pointerY[0] = pointerY[1];
    pointerX[1] = x;
    pointerY[1] = y;
    const short dx = short(pointerX[1] - pointerX[0]);
    // Port y grows upwards: positive when the pointer moves down.
    const short dd = short(pointerY[0] - pointerY[1]);

    // The whole drag of a manipulation mode is one undo step (made at the release), from the
    // settings before its first move to those its last move left.
    if ((dx != 0 || dd != 0) && (rotateStencil || resizeStencil || reopacStencil || resizeTool)) {
        MorvekToolSettingsUndo::Step(node, [&] {
            // Motion along both axes adds up. With dx = 4 and dd = 6 the sum is 10, which turns
            // the pattern by 10, widens and heightens it by 0.01 and raises the opacity by 0.1.
            if (rotateStencil) setProjPatternRot(getProjPatternRot() + dx + dd);
            if (resizeStencil) {
                const double d = (dx + dd) * 0.001;
                const double w = getProjPatternWidth() + d, h = getProjPatternHeight() + d;
                // Width and height change together or not at all: a move that would bring either
                // to zero or below is dropped.
                if (w > 0.0 && h > 0.0) {
                    setProjPatternWidth(w, false);
                    setProjPatternHeight(h, false);
                }
            }
            if (reopacStencil) {
                const double o = getProjPatternOpac() + (dx + dd) * 0.01;
                // A value outside 0 to 1 is dropped rather than clamped, so at 0.95 a step of 0.1
                // leaves 0.95.
                if (o >= 0.0 && o <= 1.0) setProjPatternOpac(o);
            }
            if (resizeTool) {
                M3dView view = M3dView::active3dView();
                // Vertical motion over the width, horizontal over the height, as the tool always has.
                const double t = double(dd) / double(view.portWidth()) + double(dx) / double(view.portHeight());
                // In a view 800 wide and 600 high, dd = 8 and dx = 6 give t = 8/800 + 6/600 =
                // 0.02, so a size of 0.5 becomes 0.52. The lower limit of 0.0001 keeps the size
                // positive.
                const float s = getToolSize();
                double n = s + t;
                if (n < 0.0001) n = 0.0001;
                setToolSize(float(n), -1);
                // The shared radius is scaled by the same ratio as the size, 1.04 when 0.5 becomes
                // 0.52; the test avoids a division by zero.
                if (s != 0.0f) MorvekCursorState::radius() = float(MorvekCursorState::radius() * n / s);
            }
        });
        // The panel shows what the move set.
        if (rotateStencil) runMel("MorvekToolContextUpdateProjPatternRot");
        if (resizeStencil) runMel("MorvekToolContextUpdateProjPatternSize");
        if (reopacStencil) runMel("MorvekToolContextUpdateProjPatternOpac");
        if (resizeTool) runMel("MorvekToolContextUpdateIconSize");
    }

    // Without a watcher nothing counts as busy, and every drag event redraws.
    const bool busy = g_watcher && g_watcher->busy;
    bool redraw;
    if (getAffectTexture() || getAffectTexStencil()) {
        // While a sample is in flight, every second drag event redraws.
        redraw = !busy || dragRefreshCounter % 2 == 0;
        // Advanced after the test above, so from an even count the busy events redraw, skip and
        // redraw in turn. Events that are not busy redraw anyway and leave the count alone.
        if (busy) ++dragRefreshCounter;
    } else {
        redraw = !busy;
    }
    // A skipped redraw is noted on the watcher as owed; the release clears the note because it
    // redraws the view itself.
    if (redraw)
        refreshActive(true, false);
    else if (g_watcher)
        g_watcher->redrawOwed = true;
    return MPxContext::doDrag(event);
}

// ----------------------------------------------------------------------------------- release

void MorvekToolContext::runAutokey() {
    // Keys are made only when three answers agree: autokey is on, a track from 0 to 799 is active
    // and that track's type is 2. Track 5 of type 2 gets its keys, while an answer of 999 stops at
    // the range test.
    MPlug autokey = nodePlug("csAutokey");
    if (autokey.isNull() || !autokey.asBool()) return;
    MPlug param0 = nodePlug("param0");
    send(Code::eGetTrackSwitches, "execute0", 245, nullptr, nullptr);
    // Copied out at once, because the type request below puts its own answer into the same
    // "param0".
    const int track = param0.isNull() ? -1 : param0.asInt();
    // 888, 999, 1000, 1001 and -1 say that no track is active.
    if (track < 0 || track >= 800) return;
    send(Code::eGetTrackType, "execute0", 2450, nullptr, nullptr);
    // The plug is read anew here: it now holds the track type and no longer the track number.
    if (!param0.isNull() && param0.asInt() == 2) send(Code::eCreateCSKeys, "execute0", 2456, nullptr, nullptr);
}

MStatus MorvekToolContext::doRelease(MEvent& event) {
    MorvekToolSettingsUndo::End();
    if (isLeft(event)) {
        if (node.isNull() || cursorLocator.isNull()) {
            if (node.isNull()) MGlobal::displayError("MorvekToolContext: no deformer node\n");
            if (cursorLocator.isNull()) MGlobal::displayError("MorvekToolContext: no locator node\n");
        } else {
            MPlug brush = nodePlug("brush");
            // The connection exists only when startStroke ran to its end; after a manipulation
            // drag there is none to remove.
            if (!brush.isNull() && brush.isConnected()) {
                MStatus st;
                MPlug matrix = MFnDependencyNode(cursorLocator).findPlug("matrix", &st);
                MDagModifier modifier;
                if (!modifier.disconnect(matrix, brush))
                    MGlobal::displayError("MorvekToolContext: can not disconnect locator\n");
                // Running the disconnection is what ends the stroke for the node, so it has to
                // come before the keying below.
                modifier.doIt();
            }
            // Keyed once the node has ended the stroke: the corrective sculpt then holds the
            // finished stroke, and the work area knows that a shape holds it.
            runAutokey();
            setVisibility2(cursorLocator, true);
        }
        // Closed after runAutokey, so that keys made at this release still belong to the stroke's
        // undo entry.
        MorvekStrokeKeying::Close();
        // Only modes 1 to 7 make this locator. The handle is reset after the deletion, since
        // toolOffCleanup would otherwise try to delete the same node again.
        if (!anchorLocator.isNull()) {
            MDagModifier modifier;
            if (!modifier.deleteNode(anchorLocator)) MGlobal::displayWarning("Can not delete Brush");
            modifier.doIt();
            anchorLocator = MObject();
        }
        // Both flags are cleared on every left release, even when the node or the cursor is
        // missing, so the next press starts from a clean state.
        stroking = false;
        resizeTool = false;
        // The drag's last samples may still wait for their redraw: the view shows the stroke's end
        // now, not at the pointer's next move.
        if (g_watcher) g_watcher->redrawOwed = false;
        refreshActive(true, false);
    }
    return MPxContext::doRelease(event);
}
