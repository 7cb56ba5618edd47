#pragma once

#include <cstdint>
#include <type_traits>

namespace DorvantaSDK {

// One quad of a quad level: four corners in cyclic order (edge k joins
// corner k and corner (k + 1) mod 4), its flags and the one or two source
// triangles it lies in (the same face twice for a child of a lone triangle).
// The corners come first, so adjacency lists can read quads as records whose
// first four ints are the corners.
struct KQuad {
    enum : uint8_t {
        kEdge0 = 0x02,  // quad edge 0 is a marked edge (of the source polygon)
        kEdge1 = 0x04,
        kEdge2 = 0x08,
        kEdge3 = 0x10,
        kSplit02 = 0x20,  // split into triangles along corner 0 - corner 2 (else 1 - 3)
    };

    int32_t corner[4];
    uint8_t flags;
    uint8_t pad[3];
    int32_t faceA;
    int32_t faceB;
};

static_assert(std::is_trivially_copyable<KQuad>::value, "quads live in block-allocated arrays");

}  // namespace DorvantaSDK
