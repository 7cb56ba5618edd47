#pragma once
// Visits every node of the scene in creation order, optionally of one kind only.
#include <vector>
#include <reze/MObject.h>
#include <reze/MStatus.h>

class MItDependencyNodes {
public:
    MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* st = nullptr);
    MStatus reset(MFn::Type filter = MFn::kInvalid);
    bool isDone(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return pos_ >= nodes_.size(); }
    MStatus next() { ++pos_; return MStatus::kSuccess; }
    MObject thisNode(MStatus* st = nullptr) const;
    MObject item(MStatus* st = nullptr) const { return thisNode(st); }

private:
    std::vector<MObject> nodes_;
    size_t pos_ = 0;
};
