#pragma once
// Converting one legacy deformer into a sculpt node in place: the new node takes the legacy
// node's place between the mesh's input geometry and the shape it feeds, receives its whole state
// through a node file of this session's own in the user's temporary directory (left there as
// "conversion.mvk", a name other sessions' conversions write at the same time), takes over the
// animation of its mix tracks, gets the defaults of its per-mode arrays and rebuilds its targets;
// the legacy node is deleted. Only the legacy node's type and attributes are used.
#include <reze/MObject.h>

// True when the conversion ran to its end; false when it stopped early (with an error, except
// when no shape transform lies upstream). Once the new node exists, `newNode` holds it.
bool ReplaceByND(MObject legacy, MObject& newNode);
