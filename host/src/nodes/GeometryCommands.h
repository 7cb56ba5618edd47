#pragma once

namespace reze {
class Mel;
// deformer, polyPlane, polyCube, polySphere and polyPrimitive.
void registerGeometryCommands(Mel& mel);
}  // namespace reze
