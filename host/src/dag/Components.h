#pragma once
// Component names of meshes: "box.vtx[3]", "boxShape.f[0:5]", "box.e[*]", "box.map[2:4]".
#include <string>
#include <reze/MDagPath.h>
#include <reze/MObject.h>

namespace reze {
// False when the name is no component name or names no mesh or indices out of range.
bool parseComponentName(const std::string& name, MDagPath& path, MObject& component);
// "boxShape.f[0:3]" with runs joined; a name per run (a selection string list).
std::vector<std::string> componentNames(const MDagPath& path, const MObject& component);
}  // namespace reze
