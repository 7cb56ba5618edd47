#pragma once
// Base of tool contexts made by context commands.
#include <reze/MStatus.h>
#include <reze/MString.h>

class MPxContext {
public:
    MPxContext() = default;
    virtual ~MPxContext() = default;
    virtual void toolOnSetup(class MEvent& event) {}
    virtual void toolOffCleanup() {}
    virtual MString stringClassName() const { return MString(); }
    MStatus setTitleString(const MString& s) { title_ = s; return MStatus::kSuccess; }
    MString titleString() const { return title_; }
    MStatus setImage(const MString& image, int location = 0) { image_ = image; return MStatus::kSuccess; }

private:
    MString title_, image_;
};
