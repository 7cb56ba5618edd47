#pragma once

// Whole chunk streams (header, body, stream end) for round trips: write an
// object with its own writer, read bytes back with its own reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {
namespace testing {

// write(stream) -> int
template <class Write>
std::vector<uint8_t> WrittenStream(Write write)
{
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(write(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetSize());
}

// read(stream) -> int, on the bytes of a whole stream; its result.
template <class Read>
int ReadStream(const std::vector<uint8_t>& bytes, Read read)
{
    KChunkStream s;
    s.Resize((uint32_t)bytes.size());
    std::memcpy(s.GetData(), bytes.data(), bytes.size());
    EXPECT_EQ(s.BeginRead(), 0);
    return read(s);
}

}  // namespace testing
}  // namespace DorvantaSDK
