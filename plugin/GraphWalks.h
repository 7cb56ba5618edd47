#pragma once
// Walks over the host's graph that the binding layer and the commands share.
#include <functional>

#include <reze/MObject.h>
#include <reze/MObjectArray.h>

// Walks upstream, breadth first at node level, from the node itself; true
// with the first node that the test accepts.
bool FindUpstream(const MObject& node, const std::function<bool(const MObject&)>& accept, MObject& found);

// The first skin cluster met walking upstream from the node (breadth first,
// the node itself first).
bool FindSkinCluster(const MObject& node, MObject& skinCluster);
// Appends every DAG descendant of the node, each child followed by its own
// descendants; a node that is not a DAG node adds nothing. Answers the array
// length.
int EnumChildrenRecursive(const MObject& node, MObjectArray& out);
