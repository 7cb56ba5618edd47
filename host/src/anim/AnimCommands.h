#pragma once

namespace reze {
class Graph;
class Mel;
// The time and anim curve node types and the key commands.
void registerAnimation(Graph& g, Mel& mel);
}  // namespace reze
