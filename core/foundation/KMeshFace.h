#pragma once

#include <cstdint>
#include <type_traits>

namespace DorvantaSDK {

// One triangle: 20 bytes, also its stream layout (face arrays are written
// and read as raw blocks). Edge i runs from corner i to corner (i + 1) % 3.
struct KMeshFace {
    enum : uint8_t {
        kEdge0 = 0x01,  // edge 0 is an edge of the source polygon
        kEdge1 = 0x02,
        kEdge2 = 0x04,
        kAllEdges = 0x07,
        kDiag0 = 0x08,  // edge 0 is the diagonal that splits a source quad
        kDiag1 = 0x10,
        kDiag2 = 0x20,
    };

    int32_t v[3];     // corner vertex indices
    int32_t id;       // the face this triangle stands for
    uint8_t flags;
    uint8_t pad[3];   // no meaning; left as they are

    // A face made without values: corners 0, 0, 0, id -1, flags 7.
    KMeshFace() : v{0, 0, 0}, id(-1), flags(kAllEdges), pad{0, 0, 0} {}
    KMeshFace(int32_t a, int32_t b, int32_t c, int32_t faceId = -1, uint8_t f = kAllEdges)
        : v{a, b, c}, id(faceId), flags(f), pad{0, 0, 0}
    {
    }

    // The shared face of the default value, handed out for a face index out
    // of range.
    static const KMeshFace& Empty()
    {
        static const KMeshFace empty;
        return empty;
    }
};

static_assert(sizeof(KMeshFace) == 20, "KMeshFace is a 20-byte stream record");
static_assert(std::is_trivially_copyable<KMeshFace>::value, "KMeshFace is copied as raw bytes");

}  // namespace DorvantaSDK
