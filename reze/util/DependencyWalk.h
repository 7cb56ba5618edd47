#pragma once
// The one walk the host utilities share: the host's dependency-graph iteration from a node, at
// node level, with a direction, an order and a type filter (which limits the nodes visited, not
// the nodes walked through). The start is visited first.
#include <reze/MItDependencyGraph.h>
#include <reze/MObject.h>

// Calls visit on each node of the walk until it answers true; false when it never does or the
// walk cannot start.
template <class F>
bool VisitWalk(const MObject& start, MItDependencyGraph::Direction direction, F&& visit,
               MFn::Type filter = MFn::kInvalid,
               MItDependencyGraph::Traversal order = MItDependencyGraph::kBreadthFirst) {
    MObject root = start;
    MStatus st;
    MItDependencyGraph it(root, filter, direction, order, MItDependencyGraph::kNodeLevel, &st);
    if (!st) return false;
    for (; !it.isDone(); it.next())
        if (visit(it.thisNode())) return true;
    return false;
}

// The first node of a breadth-first walk that accept takes; out is written only then.
template <class Accept>
bool FirstOnWalk(const MObject& start, MItDependencyGraph::Direction direction, Accept&& accept, MObject& out,
                 MFn::Type filter = MFn::kInvalid,
                 MItDependencyGraph::Traversal order = MItDependencyGraph::kBreadthFirst) {
    MObject found;
    if (!VisitWalk(
            start, direction,
            [&](const MObject& n) {
                if (!accept(n)) return false;
                found = n;
                return true;
            },
            filter, order))
        return false;
    out = found;
    return true;
}
