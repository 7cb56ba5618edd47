#pragma once
// Records the key edits made through MFnAnimCurve so that they can be undone and redone.
#include <memory>
#include <vector>
#include <reze/MStatus.h>

namespace reze { struct CurveSnapshot; }

class MAnimCurveChange {
public:
    MAnimCurveChange();
    ~MAnimCurveChange();
    MAnimCurveChange(const MAnimCurveChange&) = delete;
    MAnimCurveChange& operator=(const MAnimCurveChange&) = delete;
    MStatus undoIt();
    MStatus redoIt();
    bool isInteractive() const { return false; }
    void setInteractive(bool) {}

    // Host side only: the keys of a curve before and after one edit.
    void record(std::unique_ptr<reze::CurveSnapshot> s);

private:
    std::vector<std::unique_ptr<reze::CurveSnapshot>> edits_;
};
