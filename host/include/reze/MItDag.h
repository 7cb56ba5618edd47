#pragma once
// Walks the DAG below the world (or below a root) depth or breadth first; every path to an
// instanced node is visited. A filter limits what is returned, not what is walked.
#include <deque>
#include <reze/MDagPath.h>
#include <reze/MObject.h>
#include <reze/MStatus.h>

class MItDag {
public:
    enum TraversalType { kInvalidType = 0, kDepthFirst, kBreadthFirst };

    MItDag(TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid, MStatus* st = nullptr);
    MStatus reset();
    MStatus reset(const MObject& root, TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid);
    MStatus reset(const MDagPath& root, TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus prune();
    MObject currentItem(MStatus* st = nullptr) const { return item(st); }
    MObject item(MStatus* st = nullptr) const;
    MStatus getPath(MDagPath& path) const;
    MString fullPathName(MStatus* st = nullptr) const;
    MString partialPathName(MStatus* st = nullptr) const;
    // Levels below the world (a root node has depth 1).
    unsigned int depth(MStatus* st = nullptr) const;
    MObject root(MStatus* st = nullptr);
    bool isInstanced(bool indirect = true, MStatus* st = nullptr) const;
    TraversalType getType(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return type_; }

private:
    void settle();
    void expand(const MDagPath& p);

    TraversalType type_ = kDepthFirst;
    MFn::Type filter_ = MFn::kInvalid;
    MDagPath rootPath_;
    bool fromWorld_ = true;
    std::deque<MDagPath> frontier_;
    MDagPath current_;
    bool hasCurrent_ = false;
};
