#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KChunkStream;

// Which quads use each vertex, each quad once per vertex. Quads are read from
// any array of records whose first four ints are the corners (the quad
// mesh's records), given by the address of quad 0's first corner and the
// record size in bytes. Every vertex's list is a stretch of one block, its
// count first (a level of a million vertices would otherwise make a million
// allocations, and a table of views beside the block would double it).
class KAdjQuadList {
public:
    // The quads of one vertex, in increasing order: a view of its stretch of
    // the list's block, valid while the list lives. Only GetItem hands them
    // out; they cannot be copied.
    class QuadVector {
    public:
        typedef int value_type;
        typedef size_t size_type;
        typedef const int* iterator;
        typedef const int* const_iterator;

        QuadVector(const QuadVector&) = delete;
        QuadVector& operator=(const QuadVector&) = delete;

        // The quads follow the count in the block.
        const int* data() const { return reinterpret_cast<const int*>(this) + 1; }
        size_t size() const { return (uint32_t)count; }
        bool empty() const { return count == 0; }
        const int* begin() const { return data(); }
        const int* end() const { return data() + size(); }
        int operator[](size_t i) const { return data()[i]; }

        friend bool operator==(const QuadVector& a, const QuadVector& b) { return Same(a, b.begin(), b.size()); }
        friend bool operator==(const QuadVector& a, const std::vector<int>& b) { return Same(a, b.data(), b.size()); }

    private:
        QuadVector() = delete;
        static bool Same(const QuadVector& a, const int* b, size_t n)
        {
            if (a.size() != n) return false;
            for (size_t i = 0; i < n; ++i)
                if (a[i] != b[i]) return false;
            return true;
        }
        int32_t count;
    };
    static_assert(sizeof(QuadVector) == sizeof(int), "a list's view is its count in the block");

    // Empty list, to be filled by Read.
    KAdjQuadList();
    KAdjQuadList(int vertCount, int quadCount, const int* firstCorner, size_t recordBytes);
    // With mergeDuplicates a quad is also left out of a vertex's list when the
    // list already holds one with the same four corners in any order, or with
    // corners at exactly the same positions.
    KAdjQuadList(int vertCount, int quadCount, const int* firstCorner, size_t recordBytes,
                 const KPoint3* positions, bool mergeDuplicates);
    // A quad mesh (vertCount, quadCount, quads with corner[4], positions).
    template <class QuadMesh, class = decltype(std::declval<const QuadMesh&>().quads[0].corner[0])>
    explicit KAdjQuadList(const QuadMesh* qm)
        : KAdjQuadList(qm ? qm->vertCount : 0, qm ? qm->quadCount : 0,
                       qm && qm->quads ? &qm->quads[0].corner[0] : nullptr,
                       qm ? sizeof(qm->quads[0]) : 0) {}
    template <class QuadMesh, class = decltype(std::declval<const QuadMesh&>().quads[0].corner[0])>
    KAdjQuadList(const QuadMesh* qm, bool mergeDuplicates)
        : KAdjQuadList(qm ? qm->vertCount : 0, qm ? qm->quadCount : 0,
                       qm && qm->quads ? &qm->quads[0].corner[0] : nullptr,
                       qm ? sizeof(qm->quads[0]) : 0, qm ? qm->positions : nullptr,
                       mergeDuplicates) {}
    virtual ~KAdjQuadList();

    int GetVertCount() const { return vertCount; }
    int GetQuadCount() const { return quadCount; }
    // The quads of vertex i; null out of range, without a table, or for a
    // vertex that a read left without quads.
    const QuadVector* GetItem(int i) const;

    virtual int Write(KChunkStream& stream) const;
    virtual int Read(KChunkStream& stream);

private:
    KAdjQuadList(const KAdjQuadList&) = delete;
    KAdjQuadList& operator=(const KAdjQuadList&) = delete;

    void Build(const int* firstCorner, size_t recordBytes, const KPoint3* positions, bool merge);
    // Every vertex's list at `lists[i].first` (null: none) with its count,
    // copied into one block.
    bool Assemble(const std::vector<std::pair<const unsigned char*, uint32_t> >& lists);

    // Where a vertex without a list has its stretch.
    static const uint32_t kNoList = 0xffffffffu;

    int vertCount;
    int quadCount;
    // Per vertex (vertCount of them) where its stretch of the block starts:
    // the count, then the quads.
    std::unique_ptr<uint32_t[]> at;
    std::unique_ptr<int[]> block;
};

}  // namespace DorvantaSDK
