#pragma once
// The meshes of the current sculpt: the sculpt command empties and fills this list when it starts
// the tool, and a sculpt node adds each of them to the selection again when its session ends.
// Main thread only; lives while the plug-in is loaded.
#include <reze/MObjectArray.h>

MObjectArray& StartSelection();
