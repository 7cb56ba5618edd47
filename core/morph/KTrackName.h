#pragma once

#include <cstddef>

namespace DorvantaSDK {

// Writes a track name: prefix followed by pos + 1, with a leading "0" below
// 10 ("Phonemes 01"). A null prefix writes "Undefined".
void FormatTrackName(char* out, size_t size, const char* prefix, int pos);

}  // namespace DorvantaSDK
