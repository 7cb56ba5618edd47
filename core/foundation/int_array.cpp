/*
 * Keeps a linearly growing list of ints and stores it in a chunk stream. Append allocates on first
 * use and then adds a fixed step; Borrow swaps in a lender's memory until growth moves the entries
 * out. New room is zero-filled because Write stores the whole capacity, and Read takes over the
 * block the stream hands out.
 */
#include "core/foundation/int_array.h"

#include <cstdlib>
#include <cstring>

#include "core/foundation/KChunkStream.h"

using DorvantaSDK::KChunkStream;

namespace {
enum : unsigned short {
    kTagArray = 2096,
    kTagData = 2097,
    kTagCount = 2098,
    kTagCapacity = 2099,
    kTagGrowth = 2100,
};
}

int_array::int_array(unsigned growth_)
    : data(nullptr), count(0), capacity(0), growth(growth_ ? growth_ : kDefaultGrowth) {}

// The copy owns its storage even when other borrows. A source without storage passes on nothing,
// not even its step: the copy gets the default growth.
int_array::int_array(const int_array& other)
    : data(nullptr), count(0), capacity(0), growth(kDefaultGrowth) {
    if (!other.data || other.capacity == 0) return;
    data = static_cast<int*>(calloc(other.capacity, sizeof(int)));
    if (!data) return;
    memcpy(data, other.data, (size_t)other.count * sizeof(int));
    count = other.count;
    capacity = other.capacity;
    growth = other.growth;
}

int_array::~int_array() { Clear(); }

void int_array::Clear() {
    if (!borrowed) free(data);
    borrowed = false;
    data = nullptr;
    count = 0;
    capacity = 0;
}

bool int_array::Append(int value) {
    if (!data) {
        // Zero-filled, so that the unused tail is written as zeros.
        int* p = static_cast<int*>(calloc(growth, sizeof(int)));
        if (!p) return false;
        data = p;
        count = 0;
        capacity = growth;
    } else if (count == capacity) {
        unsigned long long grown = (unsigned long long)capacity + growth;
        // Keeps the size in bytes within 32 bits, which Write needs for capacity * sizeof(int): at
        // most 1073741823 entries.
        if (grown > 0xFFFFFFFFull / sizeof(int)) return false;
        int* p;
        if (borrowed) {
            p = static_cast<int*>(malloc((size_t)grown * sizeof(int)));
            if (!p) return false;
            memcpy(p, data, (size_t)capacity * sizeof(int));
            borrowed = false;
        } else {
            // The result goes to p first: if realloc fails, data is still valid and the array
            // unchanged.
            p = static_cast<int*>(realloc(data, (size_t)grown * sizeof(int)));
        }
        if (!p) return false;
        memset(p + capacity, 0, (size_t)growth * sizeof(int));
        data = p;
        capacity = (unsigned)grown;
    }
    data[count++] = value;
    return true;
}

void int_array::Borrow(int* storage, unsigned room) {
    // Releases the array's own storage and sets count to 0; growth is kept.
    Clear();
    data = storage;
    capacity = storage ? room : 0;
    borrowed = storage != nullptr;
}

int int_array::Write(KChunkStream& s) const {
    int rc;
    if ((rc = s.BeginChunk(kTagArray))) return rc;
    if ((rc = s.WriteMemberUInt(kTagCount, count))) return rc;
    if ((rc = s.WriteMemberUInt(kTagCapacity, capacity))) return rc;
    if ((rc = s.WriteMemberUInt(kTagGrowth, growth))) return rc;
    if (data) {
        if ((rc = s.WriteMemberData(kTagData, data, capacity * (unsigned)sizeof(int), 4))) return rc;
    }
    return s.EndChunk();
}

int int_array::Read(KChunkStream& s) {
    // The storage always comes from the stream; the capacity is what the block holds.
    Clear();
    unsigned blockCapacity = 0;
    int rc = s.ReadObject(kTagArray, [&](uint16_t tag) -> int {
        switch (tag) {
            case kTagCount: return s.ReadUInt(count);
            case kTagCapacity: return s.ReadUInt(capacity);
            case kTagGrowth: return s.ReadUInt(growth);
            case kTagData: {
                void* block = nullptr;
                unsigned bytes = 0;
                int r = s.ReadData(block, bytes, 4);
                if (r) return r;
                free(data);
                // Taken over before the size check, so on a bad size the block still belongs to
                // the array and Clear frees it. 10 bytes give room for 2 ints and then error 8.
                data = static_cast<int*>(block);
                blockCapacity = bytes / sizeof(int);
                if (bytes % sizeof(int)) return 8;
                return 0;
            }
            default: return KChunkStream::kUnknownMember;
        }
    });
    // The block decides, not the stored number: a stated capacity of 9 with an 8-byte block
    // becomes 2, so Append grows before passing the real end.
    capacity = data ? blockCapacity : 0;
    // A step of 0 would make Append write past the storage; take the default.
    if (growth == 0) growth = kDefaultGrowth;
    if (rc) return rc;
    if (count > capacity) {
        count = 0;
        return 8;
    }
    return 0;
}
