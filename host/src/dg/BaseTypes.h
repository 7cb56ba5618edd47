#pragma once
#include <reze/MFn.h>
#include <reze/MPxNode.h>

namespace reze {
class Graph;
void registerBaseTypes(Graph& g);
// The base type a plug-in node of the given kind derives from, and its API type.
const char* baseTypeFor(MPxNode::Type kind, MFn::Type* apiType);
}  // namespace reze
