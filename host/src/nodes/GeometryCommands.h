#pragma once

class MDagModifier;
class MObject;

namespace reze {
class Mel;
// Queues the deletion of a node. A deformer's chain closes over it: its input's source (above
// the groupParts that served only it) feeds what it fed, and that groupParts and its groupId go too.
void queueNodeDeletion(MDagModifier& mod, const MObject& node);
// deformer, polyPlane, polyCube, polySphere and polyPrimitive.
void registerGeometryCommands(Mel& mel);
}  // namespace reze
