#pragma once
// What the sculpt and stroke commands share with the sculpt tool: the tool's context as the
// commands drive it (the node it works on, its affect switches and its brush mode), the current
// context (stored by the tool's setup, cleared by its cleanup), and the tool-switch flag that the
// sculpt command holds while its MEL batch changes tools. Main thread only; no locks.
#include <reze/MObject.h>

class MorvekToolContextLink {
public:
    virtual ~MorvekToolContextLink() = default;

    // A copy of the node the context works on; a null object when it has none.
    virtual MObject getNode() const = 0;

    virtual void setAffectGeometry(bool on) = 0;
    virtual void setAffectVertColor(bool on) = 0;
    virtual void setAffectStencil(bool on) = 0;
    virtual void setAffectTexture(bool on) = 0;
    virtual void setAffectTexSten(bool on) = 0;
    virtual void setBrushMode(int mode) = 0;
};

// The sculpt tool's context while it is the current tool, else null.
MorvekToolContextLink* GetCurrentToolContext();
// The tool's setup stores its context; its cleanup stores null.
void SetCurrentToolContext(MorvekToolContextLink* context);

// True only while the sculpt command's MEL batch runs: the tool's cleanup then leaves the node's
// session alone, since the tool is only being switched.
bool IsToolSwitching();
void SetToolSwitching(bool on);

// Runs the selection-changed handler once, so that every sculpt node behind the selected mesh
// components takes the current component selection.
void MorvekSelChangedRefresh();
