#pragma once
// The context of an evaluation: the normal one, or at a given time.
#include <reze/MTime.h>
#include <reze/MStatus.h>

class MDGContext {
public:
    MDGContext() = default;
    MDGContext(const MTime& t) : timed_(true), time_(t) {}
    bool isNormal() const { return !timed_; }
    MStatus getTime(MTime& t) const { if (!timed_) return MStatus::kFailure; t = time_; return MStatus::kSuccess; }

    static MDGContext fsNormal;

private:
    bool timed_ = false;
    MTime time_;
};
