#pragma once
// The host's own node types (transform, joint, mesh, deformers, shading, animation, ...) and
// the commands that come with them.

namespace reze {
class Host;
// Registers every built-in node type and command with a new session.
void registerBuiltinNodes(Host& host);
}  // namespace reze
