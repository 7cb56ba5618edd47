#pragma once
// The performance-group blending tool: a left-button drag in a 3D view moves the pad point of the
// tool's current group, the pointer's offset from the press point divided by half the view size,
// and the sculpt node applies it at once. The tool also chooses the current group for blending or
// recording (MorvekGroupContext -edit) and starts the group recorder. Main thread only.
#include <reze/MEvent.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPxContext.h>

// Makes a port position relative to the centre of the active 3D view (the port size halved with
// integer division); a size that cannot be read is reported and its value used as it came.
void ViewportCentreOffset(short& x, short& y);

// The pad point of a centre-relative position against a reference position: the offset divided
// by half the active view's size, each axis clamped to [-1, 1].
void PadPoint(short x, short y, short x0, short y0, float& u, float& v);

// Sends the pad point of (x, y) against (x0, y0) to group `group`: "param0" the group, "param1"
// the horizontal offset with its sign inverted, "param3" the vertical one, then `code` into
// "commnad" and `value` into the trigger.
void SendPadPoint(MPlug& param0, MPlug& param1, MPlug& param3, MPlug& commnad, MPlug& trigger, int group, short x,
                  short y, short x0, short y0, int code, int value);

class MorvekGroupCtx : public MPxContext {
public:
    MorvekGroupCtx();
    ~MorvekGroupCtx() override;

    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event) override;
    MStatus doRelease(MEvent& event) override;
    MStatus doDrag(MEvent& event) override;
    MStatus doEnterRegion(MEvent& event) override;
    void getClassName(MString& name) const override;
    MString stringClassName() const override { return "MorvekGroupContext"; }

    // Chooses group g for blending (green swatch frames), for recording (red frames, then the
    // recorder starts), or for blending with recording when the host's auto-key mode is on.
    void setGroupBlend(int g);
    void setGroupAnim(int g);
    void setAutoAction(int g);
    int getGroupIndex() const { return m_groupIndex; }

private:
    // Writes each member slot's swatch with the code (56 green, 57 red) and triggers 10 + slot.
    void writeMemberSwatches(int code);
    // Makes g the current group: its curve shows its keys and its swatches get their frames.
    void selectGroup(int g, int selectValue, int swatchCode);
    // Before a blend fills the work areas of the node and its followers: keeps their strokes no
    // target holds in one undo entry, with a warning for each. For a recording, whose blends the
    // nodes' evaluations make, the fill is reported to each node's work area as well.
    void keepWorkBeforeBlend(bool recording);
    void startRecorder();

    MObject m_node;
    MPlug m_param0, m_param1, m_param3, m_commnad, m_execute, m_execute0;
    bool m_dragging;
    // The drag has blended once: its first move asked to keep the strokes it replaces.
    bool m_blended = false;
    short m_pressX, m_pressY;
    int m_groupIndex;
};
