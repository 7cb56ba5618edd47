#pragma once
// Copying the keys of one animation curve onto another, and the world matrix of a DAG node from
// the local matrices of the node and its ancestors (row vectors: child local times parent world).
#include <vector>
#include <reze/MMatrix.h>
#include <reze/MObject.h>

// Adds each key of the source curve (time, value, in and out tangent types) to the destination,
// keeping the destination's own keys; the number of keys added, 0 when a curve cannot be attached.
// A key the destination refuses is reported with `addFailure` and the copy goes on.
int CopyKeys(const MObject& source, const MObject& destination,
             const char* addFailure = "Morvek: CopyKeys, can not add key.");

// Appends the node's local matrix when it is a transform, then those of its transform ancestors
// from the nearest upward; stops, after an error line, at the first problem.
void GetAllWordTMs(const MObject& node, std::vector<MMatrix>& matrices);

// The node's local matrix times each ancestor's in turn up to the top; the identity when none.
MMatrix GetWorldTM(const MObject& node);
