#pragma once

namespace DorvantaSDK {
class KChunkStream;
}

// A growable array of ints that persists itself. Growth is linear by a fixed
// step, because the many small per-vertex lists built from it must not double
// their memory; a step of 0 asks for the large default of 4000. The storage
// can be borrowed from a block the owner of many arrays holds (see Borrow):
// such an array never frees or reallocates it, and growing one moves its
// entries into storage of its own.
class int_array {
public:
    static const unsigned kDefaultGrowth = 4000;

    explicit int_array(unsigned growth);
    int_array(const int_array& other);
    virtual ~int_array();

    void Clear();
    bool Append(int value);
    // Uses room ints at storage (zero-filled, owned by the caller, who keeps
    // it until this array is cleared or destroyed) as empty storage.
    void Borrow(int* storage, unsigned room);
    bool IsBorrowed() const { return borrowed; }
    int* At(unsigned i) { return data + i; }
    const int* At(unsigned i) const { return data + i; }
    int Get(unsigned i) const { return data[i]; }
    unsigned GetCount() const { return count; }
    unsigned GetCapacity() const { return capacity; }
    unsigned GetGrowth() const { return growth; }

    int Write(DorvantaSDK::KChunkStream& stream) const;
    int Read(DorvantaSDK::KChunkStream& stream);

    int* data;
    unsigned count;
    unsigned capacity;
    unsigned growth;

private:
    bool borrowed = false;
    int_array& operator=(const int_array&) = delete;
};
