#pragma once

#include <cstdint>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

// The chunk reader loop of the engine objects: notes the depth on entry,
// from the second pass on stops when the depth is back there, reads a chunk
// end whenever one is next, and otherwise reads a chunk begin and hands its
// tag to dispatch. dispatch answers 0 after reading the chunk's content (the
// loop then reads the chunk's end marker), kChunkOpened for a chunk whose
// content the loop goes on reading (the object's own chunk), or a stream
// error, which ends the read. With reportEndFailure false a failed end
// marker after a handled chunk is passed over.
enum { kChunkOpened = -1 };

template <class Dispatch>
int ReadChunkDepthLoop(KChunkStream& s, Dispatch dispatch, bool reportEndFailure)
{
    const int start = s.GetDepth();
    bool first = true;
    for (;;) {
        if (!first && s.GetDepth() == start) return 0;
        first = false;
        if (s.IsChunkEnd()) {
            int rc = s.ReadChunkEnd();
            if (rc) return rc;
            continue;
        }
        uint16_t tag = 0;
        int rc = s.ReadChunkBegin(tag);
        if (rc) return rc;
        rc = dispatch(tag);
        if (rc == kChunkOpened) continue;
        if (rc) return rc;
        rc = s.ReadChunkEnd();
        if (rc && reportEndFailure) return rc;
    }
}

}  // namespace DorvantaSDK
