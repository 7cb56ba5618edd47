// The performance-group blending tool: setup and cleanup, the drag that moves the pad point, and
// the choice of the current group, which may start the recorder.
#include "tools/MorvekGroupCtx.h"

#include <reze/M3dView.h>
#include <reze/MAnimControl.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekGroupRecorder.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"

using namespace MorvekCode;

namespace {

// Trigger values of the tool's requests; the node does not read them.
enum {
    kToFollowersValue = 98,
    kDragValue = 90,
    kBlendSelectValue = 198,
    kAnimSelectValue = 199,
    kSyncValue = 2,
    // Added to a slot number, so the four member slots trigger with 10, 11, 12 and 13.
    kFirstSlotValue = 10,
};
const int kMemberSlots = 4;

void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

}  // namespace

// Works in place on the caller's position. The half size is truncated: in a view 801 wide, x = 500
// becomes 500 - 400 = 100. Two positions taken at the same view size lose the same amount, so
// their difference is unaffected.
void ViewportCentreOffset(short& x, short& y) {
    M3dView view = M3dView::active3dView();
    MStatus st;
    const short width = static_cast<short>(view.portWidth(&st));
    if (!st) MGlobal::displayError("can not get viewport width\n");
    const short height = static_cast<short>(view.portHeight(&st));
    if (!st) MGlobal::displayError("can not get viewport height\n");
    x = static_cast<short>(x - width / 2);
    y = static_cast<short>(y - height / 2);
}

// Both positions must have the same origin, since only their difference counts. In a view 800
// wide, a move from x0 = -100 to x = 100 gives 200 / 400 = 0.5; a move of 500 gives 1.25 and is
// clamped to 1. The view size is read at each call, so the scale follows the view active at that
// moment.
void PadPoint(short x, short y, short x0, short y0, float& u, float& v) {
    M3dView view = M3dView::active3dView();
    const float halfW = static_cast<float>(view.portWidth()) * 0.5f;
    const float halfH = static_cast<float>(view.portHeight()) * 0.5f;
    u = static_cast<float>(x - x0) / halfW;
    v = static_cast<float>(y - y0) / halfH;
    u = u > 1.0f ? 1.0f : u < -1.0f ? -1.0f : u;
    v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
}

void SendPadPoint(MPlug& param0, MPlug& param1, MPlug& param3, MPlug& commnad, MPlug& trigger, int group, short x,
                  short y, short x0, short y0, int code, int value) {
    // Lives until the function returns, so it spans all the plug writes below.
    const MorvekCodeUndo::OwnSend own;
    float u = 0.0f, v = 0.0f;
    PadPoint(x, y, x0, y0, u, v);
    param0.setValue(group);
    // The pad's horizontal axis runs the other way from the view's.
    param1.setValue(-u);
    param3.setValue(v);
    commnad.setValue(code);
    // The trigger is written last, so that the group, the point and the code are already in place
    // when the request goes out.
    trigger.setValue(value);
}

MorvekGroupCtx::MorvekGroupCtx() : m_dragging(false), m_pressX(0), m_pressY(0), m_groupIndex(0) {
    setTitleString("Morvek Group Blending");
}

MorvekGroupCtx::~MorvekGroupCtx() {}

void MorvekGroupCtx::getClassName(MString& name) const { name = "MorvekGroupContext"; }

void MorvekGroupCtx::toolOnSetup(MEvent&) {
    // Every activation starts at group 0; the group chosen during an earlier use of the tool is
    // not kept.
    m_groupIndex = 0;
    setHelpString("Performance Group Blending");
    MObject node;
    MDagPath mesh;
    // The second finder is tried only when the first fails. If both fail, setup ends here without
    // a message, and a plain left press reports the null node later.
    if (!FindNodeAndMeshPath(node, mesh) && !FindNodeAndMeshPathFromComponents(node, mesh)) return;
    m_node = node;
    MFnDependencyNode fn(node);
    struct Row {
        MPlug* plug;
        const char* name;
        const char* missing;
    };
    // Ties each plug member to its attribute name and its own error text. The names must match the
    // node's attributes letter for letter.
    const Row rows[] = {
        {&m_param0, "param0", "MorvekGroupCtx: can not find param0 plug\n"},
        {&m_param1, "param1", "MorvekGroupCtx: can not find param1 plug\n"},
        {&m_param3, "param3", "MorvekGroupCtx: can not find param3 plug\n"},
        {&m_commnad, "commnad", "MorvekGroupCtx: can not find command plug\n"},
        {&m_execute, "execute", "MorvekGroupCtx: can not find the exe plug\n"},
        {&m_execute0, "execute0", "MorvekGroupCtx: can not find the exe0 plug\n"},
    };
    for (const Row& r : rows) {
        MStatus st;
        *r.plug = fn.findPlug(r.name, true, &st);
        if (!st || r.plug->isNull()) MGlobal::displayError(r.missing);
    }
    const MorvekCodeUndo::OwnSend own;
    // Opens the blending session on the node; toolOffCleanup sends the matching eEndGroupBlend.
    m_commnad.setValue(static_cast<int>(eBeginGroupBlend));
    m_execute.setValue(static_cast<int>(kToFollowersValue));
}

// Sends its last requests while the plugs are still bound, and only then lets go of the node and
// plugs. This is also the normal end of a recording: the tick that passes the last frame switches
// tools, which leads here and stops the timer.
void MorvekGroupCtx::toolOffCleanup() {
    const MorvekCodeUndo::OwnSend own;
    m_dragging = false;
    for (int slot = 0; slot < kMemberSlots; ++slot) {
        // Only the current group's slots are refreshed. Slot 2, for example, sends param1 = 2.0
        // and trigger 12.
        m_param0.setValue(m_groupIndex);
        m_param1.setValue(static_cast<float>(slot));
        m_commnad.setValue(static_cast<int>(eUpdateGroupSwatch));
        m_execute.setValue(kFirstSlotValue + slot);
    }
    runMel("MorvekUpdateGrpSwatches");
    m_commnad.setValue(static_cast<int>(eEndGroupBlend));
    m_execute.setValue(static_cast<int>(kSyncValue));
    m_node = MObject();
    for (MPlug* p : {&m_param0, &m_param1, &m_param3, &m_commnad, &m_execute, &m_execute0}) *p = MPlug();
    // The stop uses only the recorder's own state and the watcher, so it can follow the reset of
    // the plugs.
    MorvekGroupRecorder& recorder = GetGroupRecorder();
    if (recorder.recording) MorvekGroupTimerStop(&recorder);
}

MStatus MorvekGroupCtx::doEnterRegion(MEvent& event) {
    MStatus st = MPxContext::doEnterRegion(event);
    if (st) setCursor(MCursor::crossHairCursor);
    return st;
}

MStatus MorvekGroupCtx::doPress(MEvent& event) {
    // Keys of this press's pass are spared by the delete-key request.
    MorvekNode2::NextGroupKeyPass();
    // Only a plain left press starts a blend; other buttons and modified presses go straight to
    // the base class.
    if (event.mouseButton() == MEvent::kLeftMouse && !event.isModifierShift() && !event.isModifierControl() &&
        !event.isModifierMiddleMouseButton()) {
        if (m_node.isNull()) {
            MGlobal::displayError("MorvekGroupCtx: no deformer node\n");
            return MStatus::kFailure;
        }
        // During a recording the timer drives the pad point from the pointer, so a press must not
        // start a second source of blends.
        if (!GetGroupRecorder().recording) {
            event.getPosition(m_pressX, m_pressY);
            // The press point is stored relative to the centre, as doDrag does with each move, so
            // that the two can be subtracted.
            ViewportCentreOffset(m_pressX, m_pressY);
            m_dragging = true;
            m_blended = false;
        }
    }
    return MPxContext::doPress(event);
}

MStatus MorvekGroupCtx::doDrag(MEvent& event) {
    if (m_dragging && !GetGroupRecorder().recording) {
        short x = 0, y = 0;
        event.getPosition(x, y);
        ViewportCentreOffset(x, y);
        // The blend fills the work area of the node and of every follower, which repeats it:
        // strokes no target holds go into one undo entry for the whole drag, with a warning for
        // each node, before its first move replaces them.
        if (!m_blended) {
            // Done at the first move rather than at the press, so a click without a drag leaves
            // the strokes alone. doPress clears the flag, which gives each drag its own undo
            // entry.
            m_blended = true;
            keepWorkBeforeBlend(false);
        }
        // Each move sends the whole offset from the press point, not a step from the previous
        // move: dragging back to the press point sends (0, 0) again.
        SendPadPoint(m_param0, m_param1, m_param3, m_commnad, m_execute, m_groupIndex, x, y, m_pressX, m_pressY,
                     eBlendGroup, kDragValue);
    }
    return MStatus::kSuccess;
}

MStatus MorvekGroupCtx::doRelease(MEvent& event) {
    m_dragging = false;
    return MPxContext::doRelease(event);
}

void MorvekGroupCtx::writeMemberSwatches(int code) {
    // Needed here as well as in selectGroup, because setAutoAction calls this method without
    // holding one.
    const MorvekCodeUndo::OwnSend own;
    for (int slot = 0; slot < kMemberSlots; ++slot) {
        m_param0.setValue(m_groupIndex);
        m_param1.setValue(static_cast<float>(slot));
        m_commnad.setValue(code);
        m_execute.setValue(kFirstSlotValue + slot);
    }
}

void MorvekGroupCtx::keepWorkBeforeBlend(bool recording) {
    MObjectArray nodes;
    MorvekNodeAndFollowers(m_node, nodes);
    if (recording)
        MorvekFillBeforeBlends(nodes, "MorvekNode2: ", "the blend");
    else
        MorvekKeepWorkBeforeFill(nodes, "MorvekNode2: ", "the blend");
}

// Callers first check that no recording is running: a second start would overwrite the recorder's
// timerId, and the stop could then no longer remove the first timer.
void MorvekGroupCtx::startRecorder() {
    // Each frame recorded shows the group blended at the pointer's point, in place of the work
    // area of the node and its followers.
    keepWorkBeforeBlend(true);
    MorvekGroupTimerCbk(&GetGroupRecorder(), m_groupIndex, m_param0, m_param1, m_param3, m_commnad, m_execute,
                        m_execute0);
}

void MorvekGroupCtx::selectGroup(int g, int selectValue, int swatchCode) {
    const MorvekCodeUndo::OwnSend own;
    // Set before writeMemberSwatches, which takes the group from this member. The script that
    // updates the swatches runs last, once all four slots are written.
    m_groupIndex = g;
    m_param0.setValue(g);
    m_commnad.setValue(static_cast<int>(eSelectGroupController));
    m_execute.setValue(selectValue);
    writeMemberSwatches(swatchCode);
    runMel("MorvekUpdateGrpSwatches");
}

void MorvekGroupCtx::setGroupBlend(int g) { selectGroup(g, kBlendSelectValue, eWriteGroupSwatch); }

void MorvekGroupCtx::setGroupAnim(int g) {
    selectGroup(g, kAnimSelectValue, eWriteGroupSwatchAnim);
    // The swatches are written before the recorder starts. If a recording is already running, it
    // keeps the group index it was started with.
    if (!GetGroupRecorder().recording) startRecorder();
}

// Unlike the other two choices, this one sends no eSelectGroupController request: it changes the
// index and the swatches, and starts the recorder only in auto-key mode.
void MorvekGroupCtx::setAutoAction(int g) {
    m_groupIndex = g;
    writeMemberSwatches(eWriteGroupSwatch);
    runMel("MorvekUpdateGrpSwatches");
    if (MAnimControl::autoKeyMode() && !GetGroupRecorder().recording) startRecorder();
}
