#pragma once
// The tools' requests to the sculpt node go through its plugs by name; a plug that is missing is
// reported on the host's error output and yields a null plug, which the caller then skips.
#include <reze/MObject.h>
#include <reze/MPlug.h>

MPlug ToolNodePlug(const MObject& node, const char* name, const char* missing);
