#pragma once
// The face selection tool: a left-button marquee in a 3D view, drawn in XOR while it is dragged,
// hands its rectangle to the host's screen selection (Shift adds, Control removes, else replaces).
// Entering the tool ends the sculpt node's session and marks the node; leaving clears the mark.
// Main thread only.
#include <reze/M3dView.h>
#include <reze/MEvent.h>
#include <reze/MObject.h>
#include <reze/MPxContext.h>

class MorvekSelCtx : public MPxContext {
public:
    MorvekSelCtx();
    ~MorvekSelCtx() override;

    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event) override;
    MStatus doDrag(MEvent& event) override;
    MStatus doRelease(MEvent& event) override;
    MStatus doEnterRegion(MEvent& event) override;
    void getClassName(MString& name) const override;
    MString stringClassName() const override { return "MorvekSelectContext"; }

    // The node the tool drives, set by the selection command.
    void setNode(const MObject& node) { m_node = node; }
    const MObject& node() const { return m_node; }

private:
    // Writes the code, then the trigger value, each plug looked up first.
    void sendCode(int code, int trigger) const;

    MObject m_node;
    M3dView m_view;
    bool m_marqueeActive;
    bool m_addMode;
    bool m_removeMode;
    short m_startX, m_startY;
    short m_currentX, m_currentY;
    short m_drawnX, m_drawnY;
    bool m_marqueeDrawn;
};
