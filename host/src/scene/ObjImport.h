#pragma once
#include <string>

namespace reze {
// Reads a Wavefront OBJ file (v, vt, f; other lines are ignored) into a new mesh under a new
// transform named after the file. Fails with a reason, creating nothing, on a damaged file.
bool importObj(const std::string& path, std::string& err, std::string* transformName = nullptr);
}  // namespace reze
