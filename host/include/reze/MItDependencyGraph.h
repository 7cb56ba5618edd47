#pragma once
// Walks the dependency graph from a node or a plug, upstream or downstream, breadth or depth
// first. The root is visited first. A filter limits what is returned, not what is walked
// (unless pruning on the filter is switched on). A plug-level walk passes through a node only
// along the plugs that affect (upstream) or are affected by (downstream) the plug it came in by.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MStatus.h>

class MItDependencyGraph {
public:
    enum Direction { kDownstream = 0, kUpstream };
    enum Traversal { kDepthFirst = 0, kBreadthFirst };
    enum Level { kNodeLevel = 0, kPlugLevel };

    MItDependencyGraph(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* st = nullptr);
    MItDependencyGraph(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* st = nullptr);

    MStatus reset();
    MStatus resetTo(MObject& rootNode, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                    Traversal traversal = kDepthFirst, Level level = kNodeLevel);
    MStatus resetTo(MPlug& rootPlug, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                    Traversal traversal = kDepthFirst, Level level = kNodeLevel);

    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    // Skips what lies beyond the current item.
    MStatus prune();
    MObject currentItem(MStatus* st = nullptr) const { return thisNode(st); }
    MObject thisNode(MStatus* st = nullptr) const;
    MPlug thisPlug(MStatus* st = nullptr) const;
    MPlug previousPlug(MStatus* st = nullptr) const;
    MObject rootNode(MStatus* st = nullptr) const;
    MPlug rootPlug(MStatus* st = nullptr) const;
    bool atRoot(MStatus* st = nullptr) const;

    MFn::Type currentFilter(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return filter_; }
    MStatus setCurrentFilter(MFn::Type filter);
    MStatus resetFilter() { return setCurrentFilter(MFn::kInvalid); }
    bool isPruningOnFilter(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return pruneOnFilter_; }
    MStatus enablePruningOnFilter() { pruneOnFilter_ = true; return reset(); }
    MStatus disablePruningOnFilter() { pruneOnFilter_ = false; return reset(); }
    bool isDirectionDownStream(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return dir_ == kDownstream; }
    bool isTraversalDepthFirst(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return trav_ == kDepthFirst; }
    bool isTraversalAtPlugLevel(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return level_ == kPlugLevel; }

    // Everything the walk has returned so far.
    MStatus getNodesVisited(MObjectArray& nodes) const;
    MStatus getPlugsVisited(MPlugArray& plugs) const;

private:
    struct Item {
        MObject node;
        MPlug plug;   // the plug the walk entered this node by (the root plug at the root)
        MPlug prev;   // the plug it came from on the previous node
    };
    void start();
    void expand(const Item& it);
    // Moves on until the front item passes the filter.
    void settle();
    bool passes(const Item& it) const;
    std::string keyOf(const Item& it) const;

    MObject rootNode_;
    MPlug rootPlug_;
    bool fromPlug_ = false;
    MFn::Type filter_ = MFn::kInvalid;
    Direction dir_ = kDownstream;
    Traversal trav_ = kDepthFirst;
    Level level_ = kNodeLevel;
    bool pruneOnFilter_ = false;

    std::deque<Item> frontier_;
    std::set<std::string> seen_;
    bool hasCurrent_ = false;
    Item current_;
    std::vector<Item> returned_;
};
