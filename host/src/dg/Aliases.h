#pragma once
// Attribute aliases, on nodes whose type has the string-array attribute "aliasList": alias, plug,
// alias, plug, ... with each plug as its short path in long names ("weight[2]"). A plug name may
// use an alias in place of the plug, and MPlug::name gives an aliased plug by it.
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <reze/MStatus.h>

namespace reze {

class Graph;
class NodeRec;
struct PlugRef;

std::vector<std::pair<std::string, std::string>> plugAliases(const Graph& g, const std::shared_ptr<NodeRec>& n);
// The plug's alias, or "".
std::string aliasOf(const Graph& g, const PlugRef& r);
// Names `r` by `alias` (replacing its former alias; an empty alias removes it). Fails with the
// reason when the node takes no aliases or the alias is a name of another of its plugs.
MStatus setAlias(Graph& g, const PlugRef& r, const std::string& alias, std::string* err);

}  // namespace reze
