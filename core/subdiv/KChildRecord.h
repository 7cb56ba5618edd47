#pragma once

#include <cstdint>
#include <type_traits>

namespace DorvantaSDK {

// The faces that replace one face on the next finer level, as global face
// indices; unused entries are -1. A triangle split fills four (corner
// children 0, 1, 2, then the centre), a quad level four or six. Child tables
// are written to streams as raw 24-byte records.
struct KChildRecord {
    static const int kSize = 6;
    int32_t child[kSize];

    int32_t& operator[](int i) { return child[i]; }
    int32_t operator[](int i) const { return child[i]; }

    // A record with no children.
    static const KChildRecord& None() {
        static const KChildRecord none = {{-1, -1, -1, -1, -1, -1}};
        return none;
    }
};

static_assert(sizeof(KChildRecord) == 24, "child records are 24-byte stream records");
static_assert(std::is_trivially_copyable<KChildRecord>::value, "child records are copied as raw bytes");

}  // namespace DorvantaSDK
