#pragma once

// The saved form of the host target classes: an outer chunk of the class's
// own tag holding an inner chunk of the next tag, which holds the core
// class's chunk. Writers report each failure on the host's error output
// with the class's prefix ("MKMorphTarget: ") and return the stream code.

#include <cstdint>
#include <functional>

namespace DorvantaSDK {
class KChunkStream;
}

// Begin outer, begin inner, body, end inner, end outer; the first non-zero
// code is returned after its error line.
int WriteNestedChunk(DorvantaSDK::KChunkStream& stream, uint16_t outer, uint16_t inner, const char* prefix,
                     const std::function<int()>& body);

// Entered at the outer chunk: notes the depth and reads until it is back
// there. The outer chunk is entered, the inner one read with body, any
// other chunk is expected to be empty. With a null prefix nothing is
// reported; otherwise a failed chunk start, body or chunk end is reported
// ("can not open chunk", "can not read chunk data", "can not finish to
// read chunk"). Returns 0 or the first failing code.
int ReadNestedChunk(DorvantaSDK::KChunkStream& stream, uint16_t outer, uint16_t inner, const char* prefix,
                    const std::function<int()>& body);
