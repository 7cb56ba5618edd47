#pragma once

#include <vector>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

// Reads one object that make() creates and appends it to list only when its
// own read succeeded; an object whose read failed is deleted, so nothing
// half-read is kept. Answers the read's code.
template <class T, class Make>
int ReadAppend(KChunkStream& stream, std::vector<T*>& list, Make&& make)
{
    T* item = make();
    if (!item) return KChunkStream::kErrNoMemory;
    const int rc = item->Read(stream);
    if (rc == 0)
        list.push_back(item);
    else
        delete item;
    return rc;
}

} // namespace DorvantaSDK
