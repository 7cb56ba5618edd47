#pragma once

// Hand-built chunk-stream bytes for checking exact layouts and for feeding
// readers with streams the writers never make.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {
namespace testing {

struct Bytes {
    std::vector<uint8_t> b;

    Bytes& Raw(const void* p, size_t n)
    {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Bytes& Byte(uint8_t v) { return Raw(&v, 1); }
    Bytes& Begin(uint16_t tag) { return Byte('!').Raw(&tag, 2); }
    Bytes& End() { return Byte('*'); }
    Bytes& Int(int32_t v) { return Byte('@').Raw(&v, 4); }
    Bytes& Float3(float x, float y, float z)
    {
        float v[3] = {x, y, z};
        return Byte('+').Raw(v, 12);
    }
    Bytes& Float4(float x, float y, float z, float w)
    {
        float v[4] = {x, y, z, w};
        return Byte('~').Raw(v, 16);
    }
    Bytes& Data(const void* p, uint32_t n) { return Byte('$').Raw(&n, 4).Raw(p, n); }
    Bytes& Str(const char* s)
    {
        uint32_t n = static_cast<uint32_t>(std::strlen(s) + 1);
        return Byte('%').Raw(&n, 4).Raw(s, n);
    }
};

// The bytes written after the stream header.
inline std::vector<uint8_t> Written(const KChunkStream& s)
{
    const uint8_t* d = s.GetData();
    return std::vector<uint8_t>(d + 4, d + s.GetSize());
}

// Puts header, body and stream end into s and starts reading.
inline void LoadForRead(KChunkStream& s, const Bytes& body)
{
    Bytes all;
    all.Raw("007<", 4).Raw(body.b.data(), body.b.size()).Byte('>');
    s.Resize(static_cast<uint32_t>(all.b.size()));
    std::memcpy(s.GetData(), all.b.data(), all.b.size());
    s.BeginRead();
}

// Writes with f into a fresh stream and starts reading it back.
template <class F>
void WriteThenRead(KChunkStream& s, F&& write)
{
    s.BeginWrite();
    write(s);
    s.EndWrite();
    s.BeginRead();
}

} // namespace testing
} // namespace DorvantaSDK
