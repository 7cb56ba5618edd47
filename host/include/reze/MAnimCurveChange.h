#pragma once
// Records the key edits made through MFnAnimCurve so that they can be undone and redone.
#include <memory>
#include <vector>
#include <reze/MObject.h>
#include <reze/MStatus.h>

namespace reze {
struct CurveChange;
struct KeyChange;
}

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

    // Host side only: a key one edit of the curve changed (the edits of one curve in a row share
    // a record); and the curve's settings around an edit.
    void record(const MObject& curve, const reze::KeyChange& key);
    void recordSettings(const MObject& curve, const reze::CurveChange& settings);
    // Host side only: the value the key at `seconds` held before the recorded edits of `curve`
    // (false when they added it); and a key that a key-edit listener gave another value after the
    // edit, recorded as the listener left it, so that redo makes that key again.
    bool valueBefore(const MObject& curve, double seconds, double& value) const;
    void settleValue(const MObject& curve, double seconds, double value);

private:
    reze::CurveChange& last(const MObject& curve);
    std::vector<std::unique_ptr<reze::CurveChange>> edits_;
};
