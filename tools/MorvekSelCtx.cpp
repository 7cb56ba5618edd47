// The face selection tool: entering and leaving it, and the marquee.
#include "tools/MorvekSelCtx.h"

#include <algorithm>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"
#include "tools/MorvekNodePlug.h"
#include "tools/MarqueeOverlay.h"
#include "tools/MorvekSelCtxCmd.h"

using namespace MorvekCode;

namespace {

// Trigger values of the two requests; the node does not read them.
enum { kSetupValue = 99, kCleanupValue = 21 };

}  // namespace

MorvekSelCtx::MorvekSelCtx()
    : m_marqueeActive(false), m_addMode(false), m_removeMode(false), m_startX(0), m_startY(0), m_currentX(0),
      m_currentY(0), m_drawnX(0), m_drawnY(0), m_marqueeDrawn(false) {
    setTitleString("Morvek Selection");
    setImage("MVSEL.png", MPxContext::kImage1);
}

// Clears the shared record, so that GetCurrentSelContext cannot hand out a deleted tool.
MorvekSelCtx::~MorvekSelCtx() { ForgetSelContext(this); }

void MorvekSelCtx::getClassName(MString& name) const { name = "MorvekSelectContext"; }

// The code is written before the trigger, so the node finds it in place when "execute" changes.
// With a null node the lookups are expected to give no plug, and each write is guarded for that.
void MorvekSelCtx::sendCode(int code, int trigger) const {
    const MorvekCodeUndo::OwnSend own;
    MPlug commnad = ToolNodePlug(m_node, "commnad", "MorvekSelCtx: can not find command plug\n");
    MPlug execute = ToolNodePlug(m_node, "execute", "MorvekSelCtx: can not find the exe plug\n");
    if (!commnad.isNull()) commnad.setValue(code);
    if (!execute.isNull()) execute.setValue(trigger);
}

void MorvekSelCtx::toolOnSetup(MEvent&) {
    m_addMode = false;
    m_removeMode = false;
    setHelpString("Morvek component selection");
    // A node set by the selection command is kept; the search serves an entry by any other way.
    // When nothing is found, the tool stays current without a node and no request is sent.
    if (m_node.isNull()) {
        MObject mesh;
        if (!FindNodeAndMesh(m_node, mesh) && !FindNodeAndMeshFromAE(m_node, mesh) &&
            !FindNodeAndMeshFromComponents(m_node, mesh))
            return;
    }
    // Ends the node's sculpting when the sculpt tool left it running for this tool.
    sendCode(eFinishSculptAndMark, kSetupValue);
}

void MorvekSelCtx::toolOffCleanup() {
    m_marqueeActive = false;
    // Sent while m_node is still set. Clearing it afterwards makes the next entry search again,
    // unless setNode is called first.
    sendCode(eClearMark, kCleanupValue);
    m_node = MObject();
}

// Both modes are reset at each press, so a modifier from an earlier marquee cannot leak into this
// one.
MStatus MorvekSelCtx::doPress(MEvent& event) {
    m_addMode = false;
    m_removeMode = false;
    if (event.mouseButton() != MEvent::kLeftMouse) return MPxContext::doPress(event);
    m_view = M3dView::active3dView();
    // Shift is tested first and wins when Control is held as well.
    if (event.isModifierShift()) m_addMode = true;
    else if (event.isModifierControl()) m_removeMode = true;
    if (event.isModifierMiddleMouseButton()) return MPxContext::doPress(event);
    event.getPosition(m_startX, m_startY);
    // The current corner starts on the press point, so a click without a drag hands the host a
    // rectangle of zero size at that point.
    m_currentX = m_startX;
    m_currentY = m_startY;
    m_marqueeActive = true;
    setCursor(MCursor::crossHairCursor);
    m_marqueeDrawn = false;
    return MStatus::kSuccess;
}

MStatus MorvekSelCtx::doDrag(MEvent& event) {
    if (m_marqueeActive) {
        event.getPosition(m_currentX, m_currentY);
        MarqueeOverlay overlay(m_view);
        // Drawing the same rectangle twice in XOR restores the picture, so the last one drawn is
        // repeated before the new one. After a drag to (20, 20) and then to (30, 25), the
        // rectangle ending at (20, 20) is erased and the one ending at (30, 25) appears. This is
        // why the drawn corner is stored apart from the current one.
        if (m_marqueeDrawn) overlay.rectangle(m_startX, m_startY, m_drawnX, m_drawnY);
        m_marqueeDrawn = true;
        overlay.rectangle(m_startX, m_startY, m_currentX, m_currentY);
        m_drawnX = m_currentX;
        m_drawnY = m_currentY;
    }
    return MPxContext::doDrag(event);
}

MStatus MorvekSelCtx::doRelease(MEvent& event) {
    if (event.mouseButton() != MEvent::kLeftMouse) return MPxContext::doRelease(event);
    setCursor(MCursor::crossHairCursor);
    m_marqueeActive = false;
    {
        MarqueeOverlay overlay(m_view);
        // Erases the last rectangle with the corners it was drawn with; after a plain click
        // nothing was drawn and there is nothing to erase.
        if (m_marqueeDrawn) overlay.rectangle(m_startX, m_startY, m_drawnX, m_drawnY);
    }
    // The rectangle on screen is gone; a later release without a new press must not erase it again.
    m_marqueeDrawn = false;
    // The rectangle ends at the last drag position; the release's own position is not read.
    const short x0 = std::min(m_startX, m_currentX), x1 = std::max(m_startX, m_currentX);
    // The corners are sorted, so a drag in any direction works: a press at (40, 10) with a last
    // drag at (15, 30) gives x from 15 to 40 and y from 10 to 30.
    const short y0 = std::min(m_startY, m_currentY), y1 = std::max(m_startY, m_currentY);
    const MGlobal::ListAdjustment mode =
        m_addMode ? MGlobal::kAddToList : (m_removeMode ? MGlobal::kRemoveFromList : MGlobal::kReplaceList);
    MGlobal::selectFromScreen(x0, y0, x1, y1, mode, MGlobal::kSurfaceSelectMethod);
    m_startX = m_startY = m_currentX = m_currentY = 0;
    return MStatus::kSuccess;
}

MStatus MorvekSelCtx::doEnterRegion(MEvent& event) {
    MStatus st = MPxContext::doEnterRegion(event);
    if (st) setCursor(MCursor::crossHairCursor);
    return st;
}
