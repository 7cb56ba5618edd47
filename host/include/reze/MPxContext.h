#pragma once
// Base of tool contexts made by context commands. The host calls toolOnSetup when the context
// becomes the current tool and toolOffCleanup when it stops being it; mouse events on a view
// reach the current context as press, drag (only between a press and its release) and release.
#include <reze/MCursor.h>
#include <reze/MEvent.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

class MPxContext {
public:
    enum ImageIndex { kImage1 = 0, kImage2, kImage3 };

    MPxContext() = default;
    virtual ~MPxContext() = default;

    virtual void toolOnSetup(MEvent& event) {}
    virtual void toolOffCleanup() {}
    virtual MStatus doPress(MEvent& event);
    virtual MStatus doDrag(MEvent& event);
    virtual MStatus doRelease(MEvent& event);
    virtual MStatus doHold(MEvent& event);
    virtual MStatus doEnterRegion(MEvent& event);
    virtual void getClassName(MString& name) const { name = stringClassName(); }
    virtual MString stringClassName() const { return MString(); }

    MStatus setTitleString(const MString& s) { title_ = s; return MStatus::kSuccess; }
    MString titleString() const { return title_; }
    MStatus setHelpString(const MString& s) { help_ = s; return MStatus::kSuccess; }
    MString helpString() const { return help_; }
    MStatus setImage(const MString& image, ImageIndex index = kImage1);
    MString image(ImageIndex index = kImage1, MStatus* st = nullptr) const;
    MStatus setCursor(const MCursor& cursor) { cursor_ = cursor; return MStatus::kSuccess; }
    MCursor cursor(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return cursor_; }

private:
    MString title_, help_, images_[3];
    MCursor cursor_;
};
