#pragma once

#include <cstddef>
#include <cstdint>

namespace reze {

// The binary scene's checksum: 32-bit FNV-1a over the bytes, continued from `h`.
const uint32_t kSceneChecksumStart = 2166136261u;
uint32_t sceneChecksum(const char* bytes, size_t count, uint32_t h = kSceneChecksumStart);

// The same sum taken one byte after the other, as the checksum is defined: what the fast form
// must always give.
uint32_t sceneChecksumBytewise(const char* bytes, size_t count, uint32_t h = kSceneChecksumStart);

}  // namespace reze
