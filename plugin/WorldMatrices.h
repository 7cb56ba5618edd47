#pragma once
// World matrices from the local matrices up the DAG.
#include <vector>

#include <reze/MMatrix.h>
#include <reze/MObject.h>

// The node's local matrix (when it is a transform), then one per transform
// ancestor, nearest first. Stops, after a message, at the first problem.
void GetAllWordTMs(const MObject& node, std::vector<MMatrix>& matrices);
// The product of those matrices from the node up; the identity when none
// was gathered.
MMatrix GetWorldTM(const MObject& node);
