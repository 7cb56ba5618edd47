#pragma once

namespace reze {
class Graph;
class Mel;
// The time and anim curve node types and the key commands.
void registerAnimation(Graph& g, Mel& mel);
// autoKeyframe: sets or queries the auto-key mode (-state).
void registerAutoKey(Mel& mel);
}  // namespace reze
